/*
 * Runs a device's draw calls in software: it checks each call, turns the stream's vertices into
 * screen-space RasterVertex records and hands the primitives to the rasterizer. A draw first calls
 * PrepareDraw, which chooses the vertex layout, combines world, view and projection into
 * m_DrawTransform and loads the rasterizer state from the render, stage-0 and sampler-0 states.
 * FetchVertices then reads m_DrawLayout and m_DrawTransform to fill m_Vertices. Emit reads
 * m_Vertices to assemble triangles or lines. The indexed draw also rebases its indices into
 * m_IndexScratch first, so they point into the fetched range.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/d3d9/D3D9Internal.h"

namespace D3D9Layer {

namespace {

struct Matrix {
    double m[4][4];
};

// Row-vector convention, as the fetch code uses: a point times Multiply(a, b) goes through a
// first, then b. The r{} start at zero is needed because each element is accumulated.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Widens the float D3DMATRIX to double so the combined transform is built in double precision.
Matrix ToMatrix(const D3DMATRIX& d) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = d.m[i][j];
    return r;
}

// Vertices or indices needed for count primitives; for example, a strip of 4 triangles needs 6.
// Point lists and unknown types give 0, which callers treat as invalid.
UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT count) {
    switch (type) {
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    default: return 0;
    }
}

// Offsets follow FVF element order: position (12 bytes, or 16 with RHW), normal 12, diffuse 4,
// specular 4, then texcoords. For XYZ|DIFFUSE|TEX1, colour is at 12 and texcoord at 16. Normal and
// specular are not read, but they still move later offsets. Colour and texcoord are set only when
// their flag is present.
VertexLayout LayoutOfFvf(DWORD fvf) {
    VertexLayout layout;
    int offset = 0;
    layout.position = 0;
    layout.pretransformed = (fvf & D3DFVF_XYZRHW) != 0;
    offset += layout.pretransformed ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_DIFFUSE) {
        layout.color = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    if (fvf & D3DFVF_TEX1) layout.texcoord = offset;
    return layout;
}

// Bytes a fetch reads from one vertex, up to the end of the last element used, not the stride. For
// the XYZ|DIFFUSE|TEX1 case: max(12, 16, 24) = 24.
int LayoutSize(const VertexLayout& l) {
    int size = l.position + (l.pretransformed ? 16 : 12);
    if (l.color >= 0) size = std::max(size, l.color + 4);
    if (l.texcoord >= 0) size = std::max(size, l.texcoord + 8);
    return size;
}

// Any argument other than the texture, diffuse or current for example, is treated as diffuse.
Source ArgSource(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE ? Source::Texture : Source::Diffuse; }

// MODULATE of two equal sources is just that source; texture times diffuse gives Modulate. Every
// other op, disable included, falls back to diffuse.
Source OpSource(DWORD op, DWORD arg1, DWORD arg2) {
    switch (op) {
    case D3DTOP_SELECTARG1: return ArgSource(arg1);
    case D3DTOP_SELECTARG2: return ArgSource(arg2);
    case D3DTOP_MODULATE: {
        Source a = ArgSource(arg1), b = ArgSource(arg2);
        return a == b ? a : Source::Modulate;
    }
    default: return Source::Diffuse;
    }
}

// Clip space to the viewport, where w is 1.
inline void ToViewport(double cx, double cy, const D3DVIEWPORT9& viewport, RasterVertex& v) {
    // Maps -1..1 onto the viewport with y flipped, so cy = 1 lands on viewport.Y. With Width 640,
    // cx = 0 gives X + 320.
    v.x = float(viewport.X + (cx + 1.0) * viewport.Width * 0.5);
    v.y = float(viewport.Y + (1.0 - cy) * viewport.Height * 0.5);
}

// 2D draws: a transform that leaves w at 1, a colour and texture coordinates
// in every vertex. The arithmetic of the general loop in FetchVertices, without
// its choices per vertex; a vertex that is not finite anywhere is dropped by
// the rasterizer whichever way it was fetched.
void FetchAffine(const uint8_t* base, size_t stride, UINT count, const VertexLayout& l, const double (*m)[4],
                 const D3DVIEWPORT9& viewport, uint32_t colorMask, RasterVertex* out) {
    // Used only when colour and texcoord are both present, because their offsets are read without
    // checking.
    for (UINT i = 0; i < count; ++i) {
        const uint8_t* p = base + size_t(i) * stride;
        float pos[3];
        std::memcpy(pos, p + l.position, sizeof(pos));
        const double x = pos[0], y = pos[1], z = pos[2];
        const double cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
        const double cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
        RasterVertex& v = out[i];
        ToViewport(cx, cy, viewport, v);
        std::memcpy(&v.color, p + l.color, 4);
        v.color &= colorMask;
        std::memcpy(&v.u, p + l.texcoord, 4);
        std::memcpy(&v.v, p + l.texcoord + 4, 4);
    }
}

}  // namespace

// Must run before FetchVertices, which uses m_DrawLayout and m_DrawTransform. A false return with
// result D3D_OK means the device is not operational, and the caller returns success without
// drawing.
bool Device::PrepareDraw(const char* call, HRESULT& result) {
    result = D3D_OK;
    // A lost device takes draw calls and drops them, as the real one does.
    if (m_State != DeviceState::Operational) return false;
    // Every early failure below reports D3DERR_INVALIDCALL.
    result = D3DERR_INVALIDCALL;
    if (!m_InScene) {
        Invalid(call, "drawing outside BeginScene/EndScene");
        return false;
    }
    if (!m_Stream) {
        Invalid(call, "no vertex stream");
        return false;
    }
    // A vertex declaration takes precedence over an FVF.
    if (m_Declaration)
        m_DrawLayout = m_Declaration->Layout();
    else if (m_Fvf)
        m_DrawLayout = LayoutOfFvf(m_Fvf);
    else {
        Invalid(call, "no vertex declaration or FVF");
        return false;
    }
    // With a 20-byte stride and a 24-byte layout, each vertex's reads would run into the next
    // vertex.
    if (LayoutSize(m_DrawLayout) > int(m_StreamStride)) {
        Invalid(call, "the stride is smaller than the vertex");
        return false;
    }

    // World is applied first, then view, then projection.
    Matrix combined = Multiply(Multiply(ToMatrix(m_World), ToMatrix(m_View)), ToMatrix(m_Projection));
    std::memcpy(m_DrawTransform, combined.m, sizeof(m_DrawTransform));

    RasterState rs;
    rs.target = m_RenderTarget->Buffer();
    rs.clipX0 = int(m_Viewport.X);
    rs.clipY0 = int(m_Viewport.Y);
    rs.clipX1 = int(m_Viewport.X + m_Viewport.Width);
    rs.clipY1 = int(m_Viewport.Y + m_Viewport.Height);
    rs.cullMode = int(m_RenderStates[D3DRS_CULLMODE]);
    const DWORD* ts = m_StageStates[0];
    const DWORD colorOp = ts[D3DTSS_COLOROP];
    rs.colorSource = OpSource(colorOp, ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2]);
    // When the colour op is disabled, alpha comes from diffuse whatever the alpha op says.
    rs.alphaSource = colorOp == D3DTOP_DISABLE ? Source::Diffuse
                                               : OpSource(ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]);
    // Only stage 0's texture, and only its top level, is sampled.
    if (m_Textures[0]) rs.texture = m_Textures[0]->Level(0)->Buffer();
    const DWORD* ss = m_SamplerStates[0];
    rs.magLinear = ss[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR;
    rs.minLinear = ss[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR;
    // Every address mode other than clamp is rasterized as wrap.
    rs.wrapU = ss[D3DSAMP_ADDRESSU] != D3DTADDRESS_CLAMP;
    rs.wrapV = ss[D3DSAMP_ADDRESSV] != D3DTADDRESS_CLAMP;
    const DWORD* r = m_RenderStates;
    rs.blend = r[D3DRS_ALPHABLENDENABLE] != FALSE;
    rs.srcBlend = int(r[D3DRS_SRCBLEND]);
    rs.destBlend = int(r[D3DRS_DESTBLEND]);
    rs.blendOp = int(r[D3DRS_BLENDOP]);
    // Without separate alpha blending, alpha uses the colour blend factors and op.
    const bool separate = r[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
    rs.srcBlendAlpha = separate ? int(r[D3DRS_SRCBLENDALPHA]) : rs.srcBlend;
    rs.destBlendAlpha = separate ? int(r[D3DRS_DESTBLENDALPHA]) : rs.destBlend;
    rs.blendOpAlpha = separate ? int(r[D3DRS_BLENDOPALPHA]) : rs.blendOp;
    m_Rasterizer.SetState(rs);
    result = D3D_OK;
    return true;
}

// first is signed 64-bit because the indexed draw passes baseVertex + minIndex, which can be
// negative and is rejected here. The check covers the last vertex's start plus the layout size:
// offset 0, stride 24, first 2, count 3 and size 24 need a buffer of at least 0 + 4*24 + 24 = 120
// bytes.
bool Device::FetchVertices(const char* call, int64_t first, UINT count) {
    const BufferStore& vb = m_Stream->Store();
    const int size = LayoutSize(m_DrawLayout);
    if (first < 0 ||
        int64_t(m_StreamOffset) + (first + int64_t(count) - 1) * m_StreamStride + size > int64_t(vb.Length())) {
        Invalid(call, "vertices beyond the vertex buffer");
        return false;
    }
    const VertexLayout& l = m_DrawLayout;
    // Pretransformed vertices are never lit.
    const bool lighting = m_RenderStates[D3DRS_LIGHTING] != FALSE && !l.pretransformed;
    const double(*m)[4] = m_DrawTransform;
    const double vx = m_Viewport.X, vy = m_Viewport.Y, vw = m_Viewport.Width, vh = m_Viewport.Height;
    // Grown, never shrunk: draws of other sizes in turn do not clear it anew.
    if (m_Vertices.size() < count) m_Vertices.resize(count);
    const uint8_t* base = vb.Data() + m_StreamOffset + first * m_StreamStride;
    // A last column of (0, 0, 0, 1) makes w equal to 1 for every vertex, so the affine loop can
    // skip the per-vertex w cases.
    if (!l.pretransformed && l.color >= 0 && l.texcoord >= 0 && m[0][3] == 0 && m[1][3] == 0 && m[2][3] == 0 &&
        m[3][3] == 1) {
        FetchAffine(base, m_StreamStride, count, l, m, m_Viewport, lighting ? 0xFF000000u : 0xFFFFFFFFu,
                    m_Vertices.data());
        return true;
    }
    for (UINT i = 0; i < count; ++i) {
        const uint8_t* p = base + size_t(i) * m_StreamStride;
        float pos[3];
        std::memcpy(pos, p + l.position, sizeof(pos));
        RasterVertex& out = m_Vertices[i];
        if (l.pretransformed) {
            out.x = pos[0];
            out.y = pos[1];
        } else {
            const double x = pos[0], y = pos[1], z = pos[2];
            const double cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
            const double cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
            const double w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
            // A NaN position makes the rasterizer drop any primitive that uses this vertex.
            if (w <= 0) {
                // No near-plane clipping: primitives behind the eye are dropped.
                out.x = out.y = std::numeric_limits<float>::quiet_NaN();
            } else if (w == 1.0) {
                // Orthographic, as 2D draws are: x / 1 is x, without the divisions.
                ToViewport(cx, cy, m_Viewport, out);
            } else {
                // Perspective divide by w, then the same viewport mapping as ToViewport.
                out.x = float(vx + (cx / w + 1.0) * vw * 0.5);
                out.y = float(vy + (1.0 - cy / w) * vh * 0.5);
            }
        }
        // Vertices without a colour draw opaque white.
        out.color = 0xFFFFFFFFu;
        if (l.color >= 0) std::memcpy(&out.color, p + l.color, 4);
        // Lighting without lights leaves only the material (vertex) alpha.
        if (lighting) out.color &= 0xFF000000u;
        // Vertices without texcoords sample at (0, 0).
        out.u = out.v = 0.0f;
        if (l.texcoord >= 0) {
            std::memcpy(&out.u, p + l.texcoord, 4);
            std::memcpy(&out.v, p + l.texcoord + 4, 4);
        }
    }
    return true;
}

// count is in primitives. Triangle lists go to the rasterizer in one call, with indices that may
// be null. Every other type is assembled here one primitive at a time, and at() goes through
// indices when they are given.
void Device::Emit(D3DPRIMITIVETYPE type, const uint32_t* indices, UINT count) {
    if (type == D3DPT_TRIANGLELIST) {
        m_Rasterizer.TriangleList(m_Vertices.data(), indices, count);
        m_Rasterizer.Flush();
        return;
    }
    auto at = [&](UINT i) -> const RasterVertex& { return m_Vertices[indices ? indices[i] : i]; };
    for (UINT i = 0; i < count; ++i) {
        switch (type) {
        case D3DPT_TRIANGLESTRIP:
            // Odd strip triangles swap their first two vertices to keep one winding for culling:
            // for i = 1 the triangle is 2, 1, 3.
            if (i % 2 == 0)
                m_Rasterizer.Triangle(at(i), at(i + 1), at(i + 2));
            else
                m_Rasterizer.Triangle(at(i + 1), at(i), at(i + 2));
            break;
        case D3DPT_TRIANGLEFAN: m_Rasterizer.Triangle(at(0), at(i + 1), at(i + 2)); break;
        case D3DPT_LINELIST: m_Rasterizer.Line(at(2 * i), at(2 * i + 1)); break;
        case D3DPT_LINESTRIP: m_Rasterizer.Line(at(i), at(i + 1)); break;
        default: break;
        }
    }
    // Flushes once, after all primitives of this draw.
    m_Rasterizer.Flush();
}

// start is a vertex number in the stream. The point-list test comes before the zero test so that
// it is reported as unsupported, not invalid.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
    const char* call = "DrawPrimitive";
    auto guard = Guard();
    const UINT vertices = VertexCountFor(type, count);
    if (type == D3DPT_POINTLIST) return Unsupported(call, "a point list");
    // count is tested on its own because for strips and fans count + 2 is nonzero even when count
    // is 0.
    if (vertices == 0 || count == 0) return Invalid(call, "bad primitive type or count");
    HRESULT hr;
    if (!PrepareDraw(call, hr)) return hr;
    if (!FetchVertices(call, start, vertices)) return D3DERR_INVALIDCALL;
    Emit(type, nullptr, count);
    return D3D_OK;
}

// Indices are rebased by minIndex, and only numVertices vertices are fetched, starting at
// baseVertex + minIndex. With baseVertex 10, minIndex 4 and index 5, the scratch value is 1, and
// it selects stream vertex 15 = 10 + 5.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT count) {
    const char* call = "DrawIndexedPrimitive";
    auto guard = Guard();
    const UINT indexCount = VertexCountFor(type, count);
    if (type == D3DPT_POINTLIST) return Unsupported(call, "a point list");
    if (indexCount == 0 || count == 0 || numVertices == 0) return Invalid(call, "bad primitive type or count");
    HRESULT hr;
    if (!PrepareDraw(call, hr)) return hr;
    // Checked after PrepareDraw, so a lost device returns success even with no index buffer.
    if (!m_Indices) return Invalid(call, "no index buffer");
    const BufferStore& ib = m_Indices->Store();
    const UINT size = m_Indices->Format() == D3DFMT_INDEX16 ? 2 : 4;
    // The byte range is computed in 64 bits so that startIndex + indexCount cannot wrap.
    if ((uint64_t(startIndex) + indexCount) * size > ib.Length()) return Invalid(call, "indices beyond the index buffer");
    m_IndexScratch.resize(indexCount);
    for (UINT i = 0; i < indexCount; ++i) {
        uint32_t index;
        if (size == 2) {
            uint16_t v;
            std::memcpy(&v, ib.Data() + (size_t(startIndex) + i) * 2, 2);
            index = v;
        } else {
            std::memcpy(&index, ib.Data() + (size_t(startIndex) + i) * 4, 4);
        }
        // Accepts only minIndex..minIndex + numVertices - 1. The first test keeps the unsigned
        // subtraction from wrapping.
        if (index < minIndex || index - minIndex >= numVertices) {
            Log(LogLevel::Error, "%s: index %u outside %u..%u", call, index, minIndex, minIndex + numVertices - 1);
            return D3DERR_INVALIDCALL;
        }
        m_IndexScratch[i] = index - minIndex;
    }
    // Fetches exactly the range that the rebased indices address.
    if (!FetchVertices(call, int64_t(baseVertex) + minIndex, numVertices)) return D3DERR_INVALIDCALL;
    Emit(type, m_IndexScratch.data(), count);
    return D3D_OK;
}

}  // namespace D3D9Layer

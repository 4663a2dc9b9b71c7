/*
 * Turns the context's settings and shape into triangles and lines in the shared buffers. An image
 * or fill draw transforms the shape into the reused work quad and tests it against the top clip.
 * It applies the current colour and hands the quad to EmitClipped, which emits it whole or as the
 * polygon left by clipping. DrawQuad and DrawPolygon reserve a triangle slice, write the vertices,
 * pass the slice to the renderer and write fan indices. The clip, colour and transformation stacks
 * each keep the composed value on top, so a pop restores the previous state.
 */
#include <cmath>

#include "engine/core/Assert.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/Renderer.h"
#include "engine/math/GameMath.h"
#include "engine/math/VertexMath.h"

namespace KX2 {

namespace {

// Images carry colour, alpha and texture coordinates through clipping, while fills carry only
// colour and alpha.
const PointMembers kImageMembers = kPointProp_Color | kPointProp_Alpha | kPointProp_U | kPointProp_V;
const PointMembers kFillMembers = kPointProp_Color | kPointProp_Alpha;

// Vertices sit on pixel centres.
constexpr float kHalfPixel = 0.5f;

// Channel-wise product. For example, (1, 1, 0.5, 0.5) times (0.5, 1, 1, 0.2) gives (0.5, 1, 0.5,
// 0.1).
Color Multiply(const Color& a, const Color& b) {
    Color product(a.a * b.a, a.r * b.r, a.g * b.g, a.b * b.b);
    product.SetChanged();
    return product;
}

bool HasArea(const RectF& bounds) { return bounds.w > 0.0f && bounds.h > 0.0f; }

// A pure translation lets the shape be moved by (m02, m12) instead of being fully transformed.
bool IsTranslation(const Matrix3x3& m) { return m.m00 == 1.0f && m.m11 == 1.0f && m.m10 == 0.0f && m.m01 == 0.0f; }

Vertex MakeVertex(const VertexPoint& point, float shift) {
    Color color = point.color;
    return Vertex{point.x - shift, point.y - shift, 0.0f, color.GetARGB(), point.u, point.v};
}

}  // namespace

void Graphics::ResetSettings() {
    GraphicsSettings::ResetSettings();
    m_X = 0.0f;
    m_Y = 0.0f;
    m_SettingsDirty = false;
}

void Graphics::CopySettings(const GraphicsSettings& settings) {
    GraphicsSettings::CopySettings(settings);
    m_X = settings.GetX();
    m_Y = settings.GetY();
    m_SettingsDirty = false;
}

void Graphics::SetX(float x) {
    if (x == m_X) return;
    m_X = x;
    m_Dirty = true;
}

void Graphics::SetY(float y) {
    if (y == m_Y) return;
    m_Y = y;
    m_Dirty = true;
}

bool Graphics::GetTransform(Matrix3x3& m) {
    const bool fromStack = !m_Transformations.empty();
    if (fromStack) m = m_Transformations.back();
    const bool appended = GraphicsSettings::GetTransform(m);
    // Rounding applies to the translation only. ceil(x - 0.5) gives 2 for 2.5, 3 for 2.6 and -2
    // for -1.5.
    if (HasFlag(kGraphicsFlag_RoundPos)) {
        // Halves round down.
        m.m02 = std::ceil(m.m02 - 0.5f);
        m.m12 = std::ceil(m.m12 - 0.5f);
    }
    // False only when neither the stack nor the settings supplied a transform.
    return fromStack || appended;
}

Color Graphics::GetCurrentColor() const {
    // For example, a settings colour with alpha 0.8 and a stack top with alpha 0.5 give alpha 0.4.
    return m_ColorStack.empty() ? m_Color : Multiply(m_Color, m_ColorStack.back());
}

void Graphics::SetShape(const boost::shared_ptr<Quad>& shape) {
    m_Shape = shape;
    // An outside shape is never written to. The next SetShapeRect allocates a new quad instead.
    m_OwnShape = false;
}

void Graphics::SetShapeRect(const RectF& rect) {
    if (m_OwnShape && m_Shape) {
        m_Shape->SetRect(rect);
        return;
    }
    m_Shape.reset(new Quad(rect));
    m_OwnShape = true;
}

bool Graphics::TransformShape(Quad& out) {
    if (!m_Shape) {
        out.Reset();
        return false;
    }
    out = *m_Shape;
    Matrix3x3 m;
    if (!GetTransform(m)) return true;
    if (IsTranslation(m)) {
        out.Translate(m.m02, m.m12);
    } else {
        out.Transform(m);
    }
    return true;
}

void Graphics::PushClip(const RectF& rect) { PushClipPolygon(Quad(rect)); }

void Graphics::PushClipPolygon(const Quad& shape) {
    // Once the base clip has been popped, the new shape becomes the clip without any intersection.
    if (m_ClipPolygons.empty()) {
        PolygonF clip(shape);
        if (!m_Transformations.empty()) clip.Transform(m_Transformations.back());
        m_ClipPolygons.push_back(clip);
        return;
    }
    Quad work = shape;
    if (!m_Transformations.empty()) work.Transform(m_Transformations.back());
    // A copy: pushing may move the stack.
    const PolygonF current = m_ClipPolygons.back();
    PolygonF clip;
    // For example, a clip of (0, 0, 100, 100) and a new rectangle (50, 50, 100, 100) partly
    // overlap. The rectangle fast path then pushes (50, 50, 50, 50).
    switch (Math::GetClipState(current, work)) {
        // The current clip lies wholly inside the new shape, so it stays as it is.
        case Math::kClipState_ClipInside:
            clip = current;
            break;
        case Math::kClipState_Inside:
            clip = PolygonF(work);
            break;
        case Math::kClipState_ClipsParts:
            if (current.IsRectangle() && work.IsRectangle()) {
                clip.SetRect(RectF::Intersect(current.GetBounds(), work.GetBounds()));
                clip.MakeRectangle();
            } else {
                Math::Intersect(current, work, clip, kPointProp_None);
            }
            break;
        // An empty polygon is pushed, so the matching PopClip still balances.
        default:
            // Outside: everything is clipped away.
            break;
    }
    m_ClipPolygons.push_back(clip);
}

void Graphics::PopClip() {
    KX2_ASSERT(m_ClipPolygons.size() > 0, "");
    if (!m_ClipPolygons.empty()) m_ClipPolygons.pop_back();
}

void Graphics::PushAlpha(float alpha) {
    // An empty stack starts from opaque white. For example, PushAlpha(0.5) twice leaves alpha 0.25
    // on top, and one PopColor returns to 0.5.
    Color top = m_ColorStack.empty() ? Color() : m_ColorStack.back();
    top.a *= alpha;
    top.SetChanged();
    m_ColorStack.push_back(top);
}

void Graphics::PushColorRGB(float r, float g, float b) {
    Color top = m_ColorStack.empty() ? Color() : m_ColorStack.back();
    top.r *= r;
    top.g *= g;
    top.b *= b;
    top.SetChanged();
    m_ColorStack.push_back(top);
}

void Graphics::PushColor(const Color& color) {
    Color top = m_ColorStack.empty() ? color : Multiply(m_ColorStack.back(), color);
    top.SetChanged();
    m_ColorStack.push_back(top);
}

void Graphics::PopColor() {
    KX2_ASSERT(!m_ColorStack.empty(), "");
    if (!m_ColorStack.empty()) m_ColorStack.pop_back();
}

void Graphics::PushTransformation(const Matrix3x3& m) {
    // The top is the product of all pushed matrices, with each new one multiplied on the right.
    m_Transformations.push_back(m_Transformations.empty() ? m : m_Transformations.back() * m);
}

void Graphics::PushTranslation(float x, float y) {
    Matrix3x3 translation;
    translation.MakeTranslationMatrix(x, y);
    PushTransformation(translation);
}

void Graphics::PopTransformation() {
    KX2_ASSERT(m_Transformations.size() > 0, "");
    if (!m_Transformations.empty()) m_Transformations.pop_back();
}

void Graphics::CheckDrawState() const {
    KX2_ASSERT(!m_SettingsDirty, "");
    KX2_ASSERT(m_IsBatchActive, "");
}

int32_t Graphics::ClipStateOfWorkQuad() const {
    return m_ClipPolygons.empty() ? Math::kClipState_Inside : Math::GetClipState(m_ClipPolygons.back(), m_WorkQuad);
}

void Graphics::Draw() {
    switch (m_DrawMode) {
        case kDrawMode_Color:
            FillShape();
            return;
        case kDrawMode_Lines:
            DrawOutline();
            return;
        default:
            break;
    }
    CheckDrawState();
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    if (!renderer || !renderer->IsDrawEnabled()) return;
    Color color = GetCurrentColor();
    const boost::shared_ptr<ImageFrame>& frame = m_ImageFrame;
    if (m_PlaceholderEffect && frame && frame->GetImageData() && frame->GetImageData()->IsPlaceholder()) {
        color.g = 0.0f;
        color.SetChanged();
    }
    if (color.a == 0.0f || !frame || !m_Shape || !HasArea(m_Shape->GetBounds())) return;
    TransformShape(m_WorkQuad);
    // Unlike fills, image draws also skip shapes whose bounds miss the target rectangle.
    if (!m_WorkQuad.GetBounds().Intersects(m_TargetRect)) return;
    const int32_t clipState = ClipStateOfWorkQuad();
    if (clipState == Math::kClipState_Outside) return;
    // Texture coordinates are set before colours. Both are then interpolated if clipping cuts the
    // quad.
    MapTextureCoordinates(*frame);
    m_WorkQuad.MultiplyColor(color);
    EmitClipped(clipState, frame, UseAlphaFor(color, frame.get()), kImageMembers);
}

void Graphics::MapTextureCoordinates(const ImageFrame& frame) {
    const float u0 = frame.GetU();
    const float v0 = frame.GetV();
    const float uSize = frame.GetUSize();
    const float vSize = frame.GetVSize();
    // A frame at (0, 0) with size (1, 1), as judged by IsNonZero, covers the whole texture.
    const bool wholeTexture = !Math::IsNonZero(u0) && !Math::IsNonZero(uSize - 1.0f) && !Math::IsNonZero(v0) &&
                              !Math::IsNonZero(vSize - 1.0f);
    const bool flipH = (m_Flip & kFlip_Horizontal) != 0;
    const bool flipV = (m_Flip & kFlip_Vertical) != 0;
    const RectF& tile = m_TileRect;
    // The tile rectangle is relative to the frame. For example, a frame at u 0.5 with width 0.25
    // and a tile at x 0.5 with width 0.5 map to u 0.625 with width 0.125.
    if (tile != RectF(0.0f, 0.0f, 1.0f, 1.0f)) {
        m_WorkQuad.SetTextureRect(
            wholeTexture ? tile : RectF(u0 + tile.x * uSize, v0 + tile.y * vSize, tile.w * uSize, tile.h * vSize),
            flipH, flipV);
    } else if (!wholeTexture || flipH || flipV) {
        m_WorkQuad.SetTextureRect(RectF(u0, v0, uSize, vSize), flipH, flipV);
    }
}

bool Graphics::UseAlphaFor(const Color& color, const ImageFrame* frame) const {
    // For example, alpha 0.9 blends in any mode, while at alpha 1 a buffer-mode draw never blends.
    if (color.a < 1.0f) return true;
    switch (m_BlendMode) {
        case kBlendMode_Blend:
        case kBlendMode_CopyColor:
            return frame != nullptr && frame->GetImageData() && frame->GetImageData()->HasAlphaBlending();
        case kBlendMode_Buffer:
            return false;
        default:
            return HasFlag(kGraphicsFlag_UseAlpha);
    }
}

void Graphics::EmitClipped(int32_t clipState, const boost::shared_ptr<ImageFrame>& frame, bool alpha,
                          PointMembers members) {
    if (clipState == Math::kClipState_Inside) {
        DrawQuad(m_WorkQuad, frame, alpha);
        return;
    }
    const PolygonF& clip = m_ClipPolygons.back();
    if (clipState == Math::kClipState_ClipInside) {
        // The shape covers the clip: the clip itself is drawn with the
        // shape's colours and texture at its corners.
        m_WorkPolygon = clip;
        // Each clip corner takes its colour, and for images its texture coordinates, interpolated
        // from the shape quad.
        Math::InterpolatePoints(m_WorkQuad, members, m_WorkPolygon);
        DrawPolygon(m_WorkPolygon, frame, alpha);
        return;
    }
    // Two rectangles intersect to a rectangle, so the result stays a quad and skips the general
    // polygon path.
    if (m_WorkQuad.IsRectangle() && clip.IsRectangle()) {
        Math::IntersectRectangles(m_WorkQuad, clip.GetBounds(), m_WorkQuad, members);
        DrawQuad(m_WorkQuad, frame, alpha);
        return;
    }
    // The work polygon is reused between draws, so its old points are cleared first.
    m_WorkPolygon.EditPoints().clear();
    Math::Intersect(clip, m_WorkQuad, m_WorkPolygon, members);
    DrawPolygon(m_WorkPolygon, frame, alpha);
}

void Graphics::FillShape() {
    CheckDrawState();
    if (!m_Shape || !HasArea(m_Shape->GetBounds())) return;
    TransformShape(m_WorkQuad);
    const int32_t clipState = ClipStateOfWorkQuad();
    if (clipState == Math::kClipState_Outside) return;
    m_WorkQuad.MultiplyColor(GetCurrentColor());
    // A fill has no frame and always blends. The current colour is multiplied into the quad's
    // corners, whereas FillRect sets it outright.
    EmitClipped(clipState, boost::shared_ptr<ImageFrame>(), true, kFillMembers);
}

void Graphics::FillRect(const RectF& rect) {
    CheckDrawState();
    // FillRect ignores the stored shape and transforms the given rectangle itself.
    m_WorkQuad.SetRect(rect);
    Matrix3x3 m;
    if (GetTransform(m)) m_WorkQuad.Transform(m);
    if (!HasArea(m_WorkQuad.GetBounds())) return;
    const int32_t clipState = ClipStateOfWorkQuad();
    if (clipState == Math::kClipState_Outside) return;
    m_WorkQuad.SetColor(GetCurrentColor());
    EmitClipped(clipState, boost::shared_ptr<ImageFrame>(), true, kFillMembers);
}

void Graphics::DrawOutline() {
    CheckDrawState();
    if (!m_Shape || !HasArea(m_Shape->GetBounds())) return;
    TransformShape(m_WorkQuad);
    // Outlines and lines are not tested against the clip stack.
    Math::OffsetOutlineCorners(m_WorkQuad);
    // Five points: the four corners, then the first again to close the loop.
    const float points[] = {
        m_WorkQuad.GetPoint(0).x, m_WorkQuad.GetPoint(0).y, m_WorkQuad.GetPoint(1).x, m_WorkQuad.GetPoint(1).y,
        m_WorkQuad.GetPoint(2).x, m_WorkQuad.GetPoint(2).y, m_WorkQuad.GetPoint(3).x, m_WorkQuad.GetPoint(3).y,
        m_WorkQuad.GetPoint(0).x, m_WorkQuad.GetPoint(0).y,
    };
    EmitLines(kSlicePrimitive_Strip, points, 5);
}

void Graphics::DrawLine(float x1, float y1, float x2, float y2) {
    CheckDrawState();
    Matrix3x3 m;
    if (GetTransform(m)) {
        m.MapPoint(x1, y1);
        m.MapPoint(x2, y2);
    }
    const float points[] = {x1, y1, x2, y2};
    // A two-point list, so consecutive DrawLine calls with the same state can join into one draw
    // call. Outline strips cannot.
    EmitLines(kSlicePrimitive_List, points, 2);
}

void Graphics::EmitLines(int32_t primitive, const float* points, uint32_t count) {
    VertexBufferSlice& slice = TakeSlice(count, 0);
    if (slice.m_VertexBuffer == nullptr) return;
    slice.texture.reset();
    slice.blendMode = m_BlendMode;
    // Lines blend like fills.
    slice.alpha = true;
    slice.type = kSliceType_Lines;
    slice.primitive = primitive;
    Vertex* vertices = slice.GetCurrentVertices();
    if (vertices == nullptr) return;
    Color color = GetCurrentColor();
    const uint32_t packed = color.GetARGB();
    for (uint32_t i = 0; i < count; ++i) {
        // Line vertices are not shifted by half a pixel and carry zero texture coordinates.
        vertices[i] = Vertex{points[2 * i], points[2 * i + 1], 0.0f, packed, 0.0f, 0.0f};
    }
}

void Graphics::Clear() {
    CheckDrawState();
    VertexBufferSlice& slice = TakeSlice(0, 0);
    slice.type = kSliceType_Clear;
    slice.color = GetCurrentColor();
}

VertexBufferSlice* Graphics::TakeTriangleSlice(uint32_t vertices, uint32_t indices,
                                               const boost::shared_ptr<ImageFrame>& frame, bool alpha) {
    VertexBufferSlice& slice = TakeSlice(vertices, indices);
    // Triangles need both buffers. A failed reservation gives null, and the draw is dropped.
    if (slice.m_VertexBuffer == nullptr || slice.m_IndexBuffer == nullptr) return nullptr;
    slice.texture = frame ? frame->GetImageData() : boost::shared_ptr<ImageData>();
    slice.blendMode = m_BlendMode;
    slice.alpha = alpha;
    slice.type = kSliceType_Triangles;
    slice.primitive = kSlicePrimitive_List;
    return slice.GetCurrentVertices() != nullptr ? &slice : nullptr;
}

uint16_t* Graphics::CacheAndGetIndices(const VertexBufferSlice& slice) {
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    if (!renderer) return nullptr;
    renderer->CacheSlice(slice);
    // The slice reaches the renderer before its indices are written. While the device is lost, the
    // indices are skipped.
    return renderer->IsDeviceLost() ? nullptr : slice.GetCurrentIndices();
}

void Graphics::DrawQuad(const Quad& quad, const boost::shared_ptr<ImageFrame>& frame, bool alpha) {
    if (!HasArea(quad.GetBounds())) return;
    VertexBufferSlice* slice = TakeTriangleSlice(Quad::kCornerCount, 6, frame, alpha);
    if (slice == nullptr) return;
    Vertex* vertices = slice->GetCurrentVertices();
    for (int i = 0; i < Quad::kCornerCount; ++i) vertices[i] = MakeVertex(quad.GetPoint(i), kHalfPixel);
    uint16_t* indices = CacheAndGetIndices(*slice);
    if (indices == nullptr) return;
    // Indices are absolute buffer positions. A slice starting at vertex 40 gets 40, 41, 42, 40,
    // 42, 43.
    const uint16_t c = static_cast<uint16_t>(slice->firstVertex);
    const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) indices[i] = static_cast<uint16_t>(c + corners[i]);
}

void Graphics::DrawPolygon(const PolygonF& polygon, const boost::shared_ptr<ImageFrame>& frame, bool alpha) {
    const KXVector<VertexPoint>& points = polygon.GetPoints();
    const uint32_t n = static_cast<uint32_t>(points.size());
    if (n < 3) return;
    // A fan of n - 2 triangles needs 3n - 6 indices.
    VertexBufferSlice* slice = TakeTriangleSlice(n, 3 * n - 6, frame, alpha);
    if (slice == nullptr) return;
    Vertex* vertices = slice->GetCurrentVertices();
    for (uint32_t i = 0; i < n; ++i) vertices[i] = MakeVertex(points[static_cast<int32_t>(i)], kHalfPixel);
    uint16_t* indices = CacheAndGetIndices(*slice);
    if (indices == nullptr) return;
    const uint16_t c = static_cast<uint16_t>(slice->firstVertex);
    // For example, a pentagon starting at vertex c gives (c, c+1, c+2), (c, c+2, c+3) and (c, c+3,
    // c+4).
    for (uint32_t k = 0; k + 2 < n; ++k) {
        indices[3 * k] = c;
        indices[3 * k + 1] = static_cast<uint16_t>(c + k + 1);
        indices[3 * k + 2] = static_cast<uint16_t>(c + k + 2);
    }
}

}  // namespace KX2

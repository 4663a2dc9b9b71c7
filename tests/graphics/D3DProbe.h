/*
 * Wraps an IDirect3DDevice9 so that render, texture-stage and sampler states, textures, render
 * targets, transforms, draws, clears, fills, scene brackets, presents, cursor calls and resets are
 * each written as a short text line, then forwarded unchanged. Getters, resource creation,
 * viewport, shader, vertex format and buffer binding calls pass through without a line. Tests put
 * the probe in front of the renderer's device and read the lines back with Take. The probe takes
 * over the caller's reference to the real device and frees it, along with itself, when its own
 * count reaches zero. Enum values are written as plain numbers.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d9/D3D9.h"

namespace KX2Test {

// A device that passes every call on to the real one and writes the calls
// that change state or draw into m_Calls, so tests see exactly what reaches
// the device: "rs <state>=<value>", "tss <type>=<value>", "sampler <type>=<value>",
// "texture <null|set>", "target", "transform <state>", "clear <flags> <argb>",
// "fill <left>,<top>,<right>,<bottom>", "draw <type> <first> <primitives>",
// "draw indexed <type> <min> <count> <start> <primitives>", "begin scene",
// "end scene", "present", "show cursor <0|1>", "cursor <x>,<y>", "reset".
class DeviceProbe final : public IDirect3DDevice9 {
public:
    // The device pointer is stored as is, with no AddRef; the reference it already carries becomes
    // the probe's and is given back in Release.
    explicit DeviceProbe(IDirect3DDevice9* device) : m_Device(device) {}

    // Swapping with an empty vector returns the gathered lines and leaves the log empty, so each
    // call sees only what happened since the one before.
    std::vector<std::string> Take() {
        std::vector<std::string> calls;
        calls.swap(m_Calls);
        return calls;
    }
    // The wrapped device, for work that must bypass the log, such as the fixture reading the
    // presented frame.
    IDirect3DDevice9* Real() const { return m_Device; }

    ULONG AddRef() override { return ++m_Refs; }
    // When the last reference goes, the real device gets its reference back and the probe deletes
    // itself. The count is copied to a local first because the members are gone after delete this.
    ULONG Release() override {
        const ULONG refs = --m_Refs;
        if (refs == 0) {
            m_Device->Release();
            delete this;
        }
        return refs;
    }
    // Queries like this one pass straight through and leave no line.
    HRESULT TestCooperativeLevel() override { return m_Device->TestCooperativeLevel(); }
    UINT GetAvailableTextureMem() override { return m_Device->GetAvailableTextureMem(); }
    HRESULT EvictManagedResources() override { return m_Device->EvictManagedResources(); }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return m_Device->GetDeviceCaps(caps); }
    HRESULT GetDisplayMode(UINT chain, D3DDISPLAYMODE* mode) override { return m_Device->GetDisplayMode(chain, mode); }
    HRESULT SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) override {
        Note("cursor " + std::to_string(x) + "," + std::to_string(y));
        return m_Device->SetCursorProperties(x, y, bitmap);
    }
    BOOL ShowCursor(BOOL show) override {
        Note(std::string("show cursor ") + (show ? "1" : "0"));
        return m_Device->ShowCursor(show);
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
        Note("reset");
        return m_Device->Reset(parameters);
    }
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) override {
        Note("present");
        return m_Device->Present(source, dest, window, dirty);
    }
    HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override {
        return m_Device->GetBackBuffer(chain, index, type, out);
    }
    // Resource creation and surface copies are forwarded without a line, so uploads never show in
    // the log.
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out, HANDLE* shared) override {
        return m_Device->CreateTexture(w, h, levels, usage, format, pool, out, shared);
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                               HANDLE* shared) override {
        return m_Device->CreateVertexBuffer(length, usage, fvf, pool, out, shared);
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                              HANDLE* shared) override {
        return m_Device->CreateIndexBuffer(length, usage, format, pool, out, shared);
    }
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* rect, IDirect3DSurface9* dest,
                          const POINT* point) override {
        return m_Device->UpdateSurface(source, rect, dest, point);
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override {
        return m_Device->UpdateTexture(source, dest);
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) override {
        return m_Device->GetRenderTargetData(target, dest);
    }
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override {
        // Only the rectangle is written, as left,top,right,bottom; the surface and the colour are
        // not.
        Note("fill " + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
             std::to_string(rect->right) + "," + std::to_string(rect->bottom));
        return m_Device->ColorFill(surface, rect, color);
    }
    HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** out,
                                        HANDLE* shared) override {
        return m_Device->CreateOffscreenPlainSurface(w, h, format, pool, out, shared);
    }
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override {
        Note("target");
        return m_Device->SetRenderTarget(index, target);
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override {
        return m_Device->GetRenderTarget(index, out);
    }
    HRESULT BeginScene() override {
        Note("begin scene");
        return m_Device->BeginScene();
    }
    HRESULT EndScene() override {
        Note("end scene");
        return m_Device->EndScene();
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
        char text[48];
        // Flags are written in decimal and the colour as eight upper-case hex digits, so a colour
        // of 0xFF000000 reads as FF000000 after the flags; the 48-byte buffer holds the longest
        // such line.
        std::snprintf(text, sizeof text, "clear %u %08X", static_cast<unsigned>(flags), static_cast<unsigned>(color));
        Note(text);
        return m_Device->Clear(count, rects, flags, color, z, stencil);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        // The transform is named by its enum number, and the matrix itself is not written.
        Note("transform " + std::to_string(state));
        return m_Device->SetTransform(state, matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return m_Device->GetTransform(state, matrix);
    }
    // Viewport changes are forwarded without a line.
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override { return m_Device->SetViewport(viewport); }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return m_Device->GetViewport(viewport); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        // The state's enum value and its DWORD value are both written in decimal, so a value that
        // carries a packed colour or a float's bits shows as one large integer.
        Note("rs " + std::to_string(state) + "=" + std::to_string(value));
        return m_Device->SetRenderState(state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return m_Device->GetRenderState(state, value);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        // Only whether a texture is bound is written; the stage and the texture's identity are
        // not.
        Note(std::string("texture ") + (texture ? "set" : "null"));
        return m_Device->SetTexture(stage, texture);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
        return m_Device->GetTextureStageState(stage, type, value);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        // The stage number is left out, so lines from different stages look alike.
        Note("tss " + std::to_string(type) + "=" + std::to_string(value));
        return m_Device->SetTextureStageState(stage, type, value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        return m_Device->GetSamplerState(sampler, type, value);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        Note("sampler " + std::to_string(type) + "=" + std::to_string(value));
        return m_Device->SetSamplerState(sampler, type, value);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        Note("draw " + std::to_string(type) + " " + std::to_string(start) + " " + std::to_string(count));
        return m_Device->DrawPrimitive(type, start, count);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT vertices, UINT start,
                                 UINT count) override {
        // The base vertex index is forwarded but not written.
        Note("draw indexed " + std::to_string(type) + " " + std::to_string(minIndex) + " " + std::to_string(vertices) +
             " " + std::to_string(start) + " " + std::to_string(count));
        return m_Device->DrawIndexedPrimitive(type, base, minIndex, vertices, start, count);
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) override {
        return m_Device->CreateVertexDeclaration(elements, out);
    }
    // Vertex declarations, vertex formats, shaders, streams and index buffers are forwarded
    // without a line.
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
        return m_Device->SetVertexDeclaration(declaration);
    }
    HRESULT SetFVF(DWORD fvf) override { return m_Device->SetFVF(fvf); }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override { return m_Device->SetVertexShader(shader); }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override { return m_Device->SetPixelShader(shader); }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) override {
        return m_Device->SetStreamSource(stream, data, offset, stride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override { return m_Device->SetIndices(indices); }

private:
    // Every logged call goes through here, in the order the calls arrive.
    void Note(const std::string& call) { m_Calls.push_back(call); }

    // The real device, which every override forwards to after any note.
    IDirect3DDevice9* m_Device;
    // Starts at 1: the reference held by whoever created the probe.
    ULONG m_Refs = 1;
    // Lines gathered since the last Take.
    std::vector<std::string> m_Calls;
};

}  // namespace KX2Test

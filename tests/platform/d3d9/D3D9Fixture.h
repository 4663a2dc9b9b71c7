#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Layer.h"

namespace D3D9Test {

// The engine's vertex: position, colour, texture coordinate (24 bytes).
struct Vertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};

D3D9Layer::Adapter TestAdapter();

// A headless device over a fake adapter, with a log that tests can read.
class D3D9Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Applies `options` (adapters default to TestAdapter) and creates the object.
    void CreateObject(D3D9Layer::Options options = {});
    HRESULT CreateDevice(UINT width, UINT height, D3DFORMAT format = D3DFMT_X8R8G8B8, DWORD flags = 0);
    void MakeDevice(UINT width = 16, UINT height = 16, D3DFORMAT format = D3DFMT_X8R8G8B8);
    D3DPRESENT_PARAMETERS Windowed(UINT width, UINT height, D3DFORMAT format) const;

    // The states the renderer sets: no lighting, bilinear, textures modulated by
    // diffuse colour, blending off; projection maps pixels 1:1.
    void RendererStates();
    void SetPixelProjection(UINT width, UINT height);
    void Blend(DWORD src, DWORD dest, DWORD op = D3DBLENDOP_ADD);
    void Untextured();

    // Draws through one dynamic vertex buffer with the engine's declaration.
    void Draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices);
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR color, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1);

    IDirect3DTexture9* MakeTexture(UINT width, UINT height, const std::vector<uint32_t>& pixels,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8);
    std::vector<uint32_t> ReadSurface(IDirect3DSurface9* surface);
    std::vector<uint32_t> ReadTarget();
    void FillTarget(D3DCOLOR color);
    bool Logged(const std::string& text) const;
    static void Unbind(IDirect3DDevice9* device);

    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
    IDirect3DVertexBuffer9* m_Buffer = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    std::vector<std::string> m_Log;
};

}  // namespace D3D9Test

#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/graphics/VertexBuffer.h"
#include "platform/d3d9/D3D9.h"

namespace KX2 {

class RendererD3D;

// The device's description of the engine's 24-byte vertex.
class VertexDeclarationD3D {
public:
    explicit VertexDeclarationD3D(IDirect3DDevice9* device);
    virtual ~VertexDeclarationD3D();
    VertexDeclarationD3D(const VertexDeclarationD3D&) = delete;
    VertexDeclarationD3D& operator=(const VertexDeclarationD3D&) = delete;

    void ReleaseResources();
    IDirect3DVertexDeclaration9* GetDeclaration() const { return m_Declaration; }

private:
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
};

// The shared vertex buffer: dynamic and write-only, locked discarding when a
// batch starts over and without overwriting when one goes on.
class VertexBufferD3D : public VertexBuffer {
public:
    VertexBufferD3D(int32_t elementCount, int32_t elementSize, const boost::shared_ptr<RendererD3D>& renderer);
    ~VertexBufferD3D() override;

    void* GetLockedData() override { return m_LockCount > 0 ? m_Data : nullptr; }
    void ReleaseResources() override;
    IDirect3DVertexBuffer9* GetBuffer() const { return m_Buffer; }

protected:
    // `readOnly` false: a discarding lock.
    bool DoLock(bool readOnly) override;
    bool DoUnlock() override;

private:
    boost::weak_ptr<RendererD3D> m_Renderer;
    IDirect3DVertexBuffer9* m_Buffer = nullptr;
    void* m_Data = nullptr;
};

// The shared index buffer, of 16- or 32-bit indices.
class IndexBufferD3D : public IndexBuffer {
public:
    IndexBufferD3D(int32_t elementCount, int32_t elementSize, const boost::shared_ptr<RendererD3D>& renderer);
    ~IndexBufferD3D() override;

    void* GetLockedData() override { return m_LockCount > 0 ? m_Data : nullptr; }
    void ReleaseResources() override;
    IDirect3DIndexBuffer9* GetBuffer() const { return m_Buffer; }

protected:
    bool DoLock(bool discard) override;
    bool DoUnlock() override;

private:
    IDirect3DIndexBuffer9* m_Buffer = nullptr;
    void* m_Data = nullptr;
};

}  // namespace KX2

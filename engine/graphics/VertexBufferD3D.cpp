/*
 * Creates and drives the Direct3D 9 buffers behind the shared batch buffers and the vertex
 * declaration that describes the engine's vertex to the device. Both buffer kinds are dynamic,
 * write-only and in the default pool, so ReleaseResources must give them back before the device is
 * reset. A discarding lock restarts the used count at 0 and lets the device hand out fresh memory.
 * A lock without overwrite keeps the count so a batch can append after what it already wrote.
 */
#include "engine/graphics/VertexBufferD3D.h"

#include "engine/core/Assert.h"
#include "engine/graphics/D3DHelpers.h"
#include "engine/graphics/RendererD3D.h"

namespace KX2 {

VertexDeclarationD3D::VertexDeclarationD3D(IDirect3DDevice9* device) {
    // Offsets follow the Vertex layout: three floats of position take bytes 0 to 11, the colour
    // bytes 12 to 15 and the two texture floats bytes 16 to 23, 24 in all.
    static const D3DVERTEXELEMENT9 kElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    // Without a device, or when creation fails, the declaration stays null and GetDeclaration
    // returns null.
    if (!device || FAILED(device->CreateVertexDeclaration(kElements, &m_Declaration))) {
        m_Declaration = nullptr;
        KX2_ERROR("D3D CreateVertexDeclaration failed.");
    }
}

// Inside the destructor this resolves to this class's own ReleaseResources.
VertexDeclarationD3D::~VertexDeclarationD3D() { ReleaseResources(); }

void VertexDeclarationD3D::ReleaseResources() { ReleaseD3D(m_Declaration); }

VertexBufferD3D::VertexBufferD3D(int32_t elementCount, int32_t elementSize,
                                 const boost::shared_ptr<RendererD3D>& renderer)
    : VertexBuffer(elementCount, elementSize), m_Renderer(renderer) {
    // Without a renderer there is no device, so creation below is skipped and every later lock
    // fails on the null buffer.
    IDirect3DDevice9* device = renderer ? renderer->GetDevice() : nullptr;
    DWORD usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    // A device without hardware transform and lighting gets a buffer usable by software vertex
    // processing.
    if (renderer && !(renderer->GetCaps().DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (!device || FAILED(device->CreateVertexBuffer(static_cast<UINT>(m_BufferSize), usage, 0, D3DPOOL_DEFAULT,
                                                     &m_Buffer, nullptr))) {
        m_Buffer = nullptr;
        KX2_ERROR("CreateVertexBuffer failed.");
    }
}

VertexBufferD3D::~VertexBufferD3D() { ReleaseResources(); }

bool VertexBufferD3D::DoLock(bool readOnly) {
    // The renderer is held weakly, so once it is gone the device-lost check is skipped and only
    // the buffer is checked.
    const boost::shared_ptr<RendererD3D> renderer = m_Renderer.lock();
    if (renderer && renderer->CheckDeviceLost()) return false;
    if (!m_Buffer) return false;
    // readOnly false is a discarding lock, so the run of handed-out vertices starts again at 0.
    if (!readOnly) m_UsedCount = 0;
    // Offset and size 0 lock the whole buffer, and D3DLOCK_NOOVERWRITE lets appending continue
    // while the device may still read earlier vertices.
    return SUCCEEDED(m_Buffer->Lock(0, 0, &m_Data, readOnly ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD));
}

bool VertexBufferD3D::DoUnlock() {
    m_Data = nullptr;
    return m_Buffer && SUCCEEDED(m_Buffer->Unlock());
}

void VertexBufferD3D::ReleaseResources() {
    // The buffer must be unlocked before it is given back.
    KX2_ASSERT(!IsLocked(), "");
    m_Data = nullptr;
    ReleaseD3D(m_Buffer);
}

IndexBufferD3D::IndexBufferD3D(int32_t elementCount, int32_t elementSize,
                               const boost::shared_ptr<RendererD3D>& renderer)
    : IndexBuffer(elementCount, elementSize) {
    // A 2-byte element maps to 16-bit indices and a 4-byte element to 32-bit ones.
    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (elementSize == 2) {
        format = D3DFMT_INDEX16;
    } else if (elementSize == 4) {
        format = D3DFMT_INDEX32;
    } else {
        KX2_ERROR("Invalid size for an index buffer. Must be 2 or 4.");
    }
    IDirect3DDevice9* device = renderer ? renderer->GetDevice() : nullptr;
    if (!device || FAILED(device->CreateIndexBuffer(static_cast<UINT>(m_BufferSize),
                                                    D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, format,
                                                    D3DPOOL_DEFAULT, &m_Buffer, nullptr))) {
        m_Buffer = nullptr;
        KX2_ERROR("CreateIndexBuffer failed.");
    }
}

IndexBufferD3D::~IndexBufferD3D() { ReleaseResources(); }

bool IndexBufferD3D::DoLock(bool discard) {
    // Unlike the vertex buffer, the flag here means discard itself, as the base class passes it
    // unchanged.
    if (discard) m_UsedCount = 0;
    if (!m_Buffer || FAILED(m_Buffer->Lock(0, 0, &m_Data, discard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE))) {
        m_Data = nullptr;
        KX2_ERROR("D3D Indexbuffer Lock failed");
        return false;
    }
    return true;
}

bool IndexBufferD3D::DoUnlock() {
    if (!m_Buffer || FAILED(m_Buffer->Unlock())) {
        KX2_ERROR("D3D Indexbuffer Unlock failed");
        return false;
    }
    m_Data = nullptr;
    return true;
}

void IndexBufferD3D::ReleaseResources() {
    KX2_ASSERT(!IsLocked(), "");
    m_Data = nullptr;
    ReleaseD3D(m_Buffer);
}

}  // namespace KX2

/*
 * Implements the layer's resources: surfaces, textures, vertex and index buffers and vertex
 * declarations, each holding its pixels or bytes in memory. Each standalone resource owns a
 * ResourceLink, which keeps its device referenced and reports its pool and byte size to
 * Device::Track for as long as it lives. Texture levels and the implicit back buffer are Surfaces
 * that pass reference counts on to their texture or to the device instead of owning their own
 * lifetime. Locks take the device's guard and are checked against size, pool and usage rules
 * before a pointer into the stored data is returned.
 */
#include <algorithm>
#include <cstring>

#include "platform/d3d9/D3D9Internal.h"

namespace D3D9Layer {

// Adds a device reference and records one object of `bytes` in `pool`; the destructor reverses
// both, so the device outlives every linked resource and the per-pool totals stay balanced.
ResourceLink::ResourceLink(Device* device, D3DPOOL pool, uint64_t bytes)
    : m_Device(device), m_Pool(pool), m_Bytes(bytes) {
    m_Device->AddRef();
    m_Device->Track(pool, int64_t(bytes), 1);
}

ResourceLink::~ResourceLink() {
    // Track comes before Release so the device is still alive while its totals are taken down.
    m_Device->Track(m_Pool, -int64_t(m_Bytes), -1);
    m_Device->Release();
}

namespace {

HRESULT CheckRect(const char* call, const RECT* rect, UINT width, UINT height, RECT& out) {
    // A null rect means the whole surface. Right and bottom are exclusive: on a 4x4 surface
    // {0,0,4,4} passes, while {0,0,5,4} or the empty {1,1,1,2} fails.
    out = rect ? *rect : RECT{0, 0, LONG(width), LONG(height)};
    if (out.left < 0 || out.top < 0 || out.left >= out.right || out.top >= out.bottom || out.right > LONG(width) ||
        out.bottom > LONG(height))
        return Invalid(call, "rectangle outside the surface");
    return D3D_OK;
}

HRESULT ReturnDevice(Device* device, IDirect3DDevice9** out) {
    if (!out) return Invalid("GetDevice", "null pointer");
    // The caller gets a reference of its own to the device.
    device->AddRef();
    *out = device;
    return D3D_OK;
}

}  // namespace

Surface::Surface(Device* device, Kind kind, Texture* container, const D3DSURFACE_DESC& desc, bool scramble)
    : m_Device(device),
      m_Kind(kind),
      m_Container(container),
      m_Desc(desc),
      m_Pitch(int(device->PitchOf(desc.Width))),
      m_Pixels(size_t(m_Pitch) * desc.Height, desc.Format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u) {
    // Implicit surfaces start at zero references; their count tracks only outside references, each
    // of which also holds the device.
    if (kind == Kind::Implicit) m_Refs = 0;
    if (kind == Kind::Standalone)
        m_Link = std::make_unique<ResourceLink>(device, desc.Pool, uint64_t(m_Pixels.size()) * 4);
    if (scramble) Scramble();
}

Surface::~Surface() = default;

ULONG Surface::AddRef() {
    // A level shares its texture's count, so a reference to a level keeps the whole texture alive.
    if (m_Kind == Kind::Level) return m_Container->AddRef();
    ULONG refs = ++m_Refs;
    if (m_Kind == Kind::Implicit) m_Device->AddRef();
    return refs;
}

ULONG Surface::Release() {
    if (m_Kind == Kind::Level) return m_Container->Release();
    ULONG refs = --m_Refs;
    // An implicit surface is never deleted here; only the device reference taken in AddRef is
    // given back.
    if (m_Kind == Kind::Implicit)
        m_Device->Release();
    else if (refs == 0)
        delete this;
    return refs;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** out) { return ReturnDevice(m_Device, out); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return Invalid("GetDesc", "null pointer");
    *desc = m_Desc;
    return D3D_OK;
}

void Surface::Scramble() {
    // Seeded from the object's address, so the seed differs per surface; ORing in 1 keeps it
    // nonzero. Every stored pixel is overwritten, padding included.
    uint64_t state = reinterpret_cast<uintptr_t>(this) | 1;
    for (uint32_t& px : m_Pixels) px = uint32_t(NextScramble(state));
}

PixelBuffer Surface::Buffer() {
    PixelBuffer b;
    b.bits = m_Pixels.data();
    b.width = int(m_Desc.Width);
    b.height = int(m_Desc.Height);
    b.pitch = m_Pitch;
    // Only A8R8G8B8 counts as having alpha; X8R8G8B8 and every other format do not.
    b.hasAlpha = m_Desc.Format == D3DFMT_A8R8G8B8;
    return b;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    const char* call = "IDirect3DSurface9::LockRect";
    auto guard = m_Device->Guard();
    if (!locked) return Invalid(call, "null pointer");
    // One lock at a time: UnlockRect must come before the next LockRect.
    if (m_Locked) return Invalid(call, "the surface is already locked");
    if (m_Kind == Kind::Implicit && !lockableBackBuffer)
        return Invalid(call, "the back buffer is not lockable (use GetRenderTargetData)");
    // Managed and system-memory levels lock freely; default-pool levels need DYNAMIC usage.
    if (m_Kind == Kind::Level && m_Desc.Pool == D3DPOOL_DEFAULT && !(m_Desc.Usage & D3DUSAGE_DYNAMIC))
        return Invalid(call, "default-pool textures are not lockable unless dynamic");
    RECT r;
    if (HRESULT hr = CheckRect(call, rect, m_Desc.Width, m_Desc.Height, r); FAILED(hr)) return hr;
    // Pitch is reported in bytes, 4 per pixel of m_Pitch; pBits points at the rect's top-left
    // pixel, e.g. top 2 and left 3 with a pitch of 256 give an offset of 2 * 256 + 3 pixels.
    locked->Pitch = m_Pitch * 4;
    locked->pBits = m_Pixels.data() + size_t(r.top) * m_Pitch + r.left;
    // The flag covers the whole surface whatever the rect; lock flags are ignored.
    m_Locked = true;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    auto guard = m_Device->Guard();
    if (!m_Locked) return Invalid("IDirect3DSurface9::UnlockRect", "the surface is not locked");
    m_Locked = false;
    return D3D_OK;
}

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                 uint64_t bytes, bool scramble)
    : m_Link(device, pool, bytes), m_Usage(usage) {
    for (UINT i = 0; i < levels; ++i) {
        D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0,
                             std::max(1u, width >> i), std::max(1u, height >> i)};
        // Levels get this texture as container, so their AddRef and Release go to it; the level
        // count is taken as given, with no check against the size.
        m_Levels.push_back(std::make_unique<Surface>(device, Surface::Kind::Level, this, desc, scramble));
    }
}

Texture::~Texture() = default;

HRESULT Texture::GetDevice(IDirect3DDevice9** out) { return ReturnDevice(m_Link.GetDevice(), out); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= m_Levels.size()) return Invalid("GetLevelDesc", "level out of range");
    return m_Levels[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** out) {
    if (!out || level >= m_Levels.size()) return Invalid("GetSurfaceLevel", "level out of range or null pointer");
    // The level is handed out under a texture reference, matching how Surface::AddRef treats
    // levels.
    AddRef();
    *out = m_Levels[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= m_Levels.size()) return Invalid("IDirect3DTexture9::LockRect", "level out of range");
    return m_Levels[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= m_Levels.size()) return Invalid("IDirect3DTexture9::UnlockRect", "level out of range");
    return m_Levels[level]->UnlockRect();
}

HRESULT Texture::AddDirtyRect(const RECT* rect) {
    RECT r;
    // Only checks the rect against level 0; a null rect (the whole texture) always succeeds, and
    // nothing is recorded.
    return rect ? CheckRect("AddDirtyRect", rect, m_Levels[0]->Desc().Width, m_Levels[0]->Desc().Height, r)
                : D3D_OK;
}

BufferStore::BufferStore(Device* device, UINT length, DWORD usage, D3DPOOL pool, bool scramble)
    : m_Link(device, pool, length), m_Usage(usage), m_Data(length), m_Scramble(scramble) {}

HRESULT BufferStore::Lock(const char* call, UINT offset, UINT size, void** data, DWORD flags) {
    auto guard = m_Link.GetDevice()->Guard();
    if (!data) return Invalid(call, "null pointer");
    // Size 0 means from offset to the end: offset 16 on a 64-byte buffer locks 48 bytes, and
    // offset 64 gives an empty range that still succeeds.
    if (size == 0) {
        if (offset > Length()) return Invalid(call, "offset beyond the buffer");
        size = Length() - offset;
    }
    // The sum is taken in 64 bits so offset + size cannot wrap around UINT.
    if (uint64_t(offset) + size > Length()) return Invalid(call, "range beyond the buffer");
    if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(m_Usage & D3DUSAGE_DYNAMIC))
        return Invalid(call, "D3DLOCK_DISCARD and D3DLOCK_NOOVERWRITE need a dynamic buffer");
    // With scrambling on, DISCARD overwrites the whole buffer, not only the locked range.
    if ((flags & D3DLOCK_DISCARD) && m_Scramble)
        for (uint8_t& b : m_Data) b = uint8_t(NextScramble(m_ScrambleState));
    // Locks nest: each Lock raises the count and needs its own Unlock.
    ++m_LockCount;
    *data = m_Data.data() + offset;
    return D3D_OK;
}

HRESULT BufferStore::Unlock(const char* call) {
    auto guard = m_Link.GetDevice()->Guard();
    if (m_LockCount == 0) return Invalid(call, "the buffer is not locked");
    --m_LockCount;
    return D3D_OK;
}

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, bool scramble)
    : m_Store(device, length, usage, pool, scramble), m_Fvf(fvf) {}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** out) { return ReturnDevice(m_Store.GetDevice(), out); }

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return m_Store.Lock("IDirect3DVertexBuffer9::Lock", offset, size, data, flags);
}

HRESULT VertexBuffer::Unlock() { return m_Store.Unlock("IDirect3DVertexBuffer9::Unlock"); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return Invalid("GetDesc", "null pointer");
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_Store.Usage(), m_Store.Pool(), m_Store.Length(), m_Fvf};
    return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, bool scramble)
    : m_Store(device, length, usage, pool, scramble), m_Format(format) {}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** out) { return ReturnDevice(m_Store.GetDevice(), out); }

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return m_Store.Lock("IDirect3DIndexBuffer9::Lock", offset, size, data, flags);
}

HRESULT IndexBuffer::Unlock() { return m_Store.Unlock("IDirect3DIndexBuffer9::Unlock"); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return Invalid("GetDesc", "null pointer");
    *desc = {m_Format, D3DRTYPE_INDEXBUFFER, m_Store.Usage(), m_Store.Pool(), m_Store.Length()};
    return D3D_OK;
}

VertexDeclaration::VertexDeclaration(Device* device, const VertexLayout& layout)
    : m_Link(device, D3DPOOL_MANAGED, 0), m_Layout(layout) {}

HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** out) { return ReturnDevice(m_Link.GetDevice(), out); }

}  // namespace D3D9Layer

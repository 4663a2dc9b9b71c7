/*
 * Declares the objects behind the Direct3D 9 interfaces, which draw with a software Rasterizer,
 * plus the logging, window and present helpers they share. Textures, buffers and declarations each
 * hold a ResourceLink (a standalone Surface holds one through m_Link), so the Device can count
 * default-pool objects and video memory. The Device owns the back buffer, depth values, pipeline
 * state, bound resources and its Rasterizer, and serializes work through the recursive mutex
 * behind Guard. Object lists adapters and creates devices; a Device is built first and then needs
 * Initialize before use.
 */
#pragma once
// The objects behind the Direct3D 9 interfaces. Not for the engine.

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/d3d9/Rasterizer.h"

namespace D3D9Layer {

// The format attribute marks argument 2 as a printf format checked against the arguments from
// position 3, so the compiler flags mismatched specifiers.
void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Logs "<call>: <what> is not supported" and gives the failure value.
HRESULT Unsupported(const char* call, const char* what, HRESULT result = D3DERR_INVALIDCALL);
// Logs "<call>: <why>" as an error and gives D3DERR_INVALIDCALL.
HRESULT Invalid(const char* call, const char* why);

// True only for A8R8G8B8 and X8R8G8B8; every other format, including depth formats, gives false.
bool IsColorFormat(D3DFORMAT format);
// Advances the caller's state in place with three xorshift steps and returns the new state. A zero
// state stays zero, so seeds must be nonzero.
uint64_t NextScramble(uint64_t& state);
// Gives null when the window is null or no resolver has been set; otherwise gives whatever the
// resolver returns.
SDL_Window* ResolveWindow(HWND window);
// True when the present handler took the frame.
bool HandOverFrame(HWND window, const PixelBuffer& buffer);
// Does nothing when no cursor handler is set.
void NotifyCursor(const Cursor& cursor);

class Device;
class Texture;

// Pixels on whole cache lines: the rasterizer's vector loads and stores of a
// row then split no line.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    // The same alignment goes to the aligned operator new and operator delete; freeing with a
    // different alignment than was used to allocate is not allowed.
    static constexpr std::align_val_t kAlign{64};
    CacheLineAllocator() = default;
    // The converting constructor lets containers rebind the allocator to their own node or element
    // types.
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
    // Stateless, so every instance compares equal and memory from one can be freed by any other.
    template <class U>
    bool operator==(const CacheLineAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const CacheLineAllocator<U>&) const { return false; }
};

// The reference count of an interface object that lives as long as its references.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++m_Refs; }
    // Returns the value from the decrement itself rather than reading m_Refs again, because after
    // delete this the member no longer exists.
    ULONG Release() override {
        ULONG refs = --m_Refs;
        if (refs == 0) delete this;
        return refs;
    }

private:
    // Starts at 1, so whoever creates the object holds the first reference and no AddRef is needed
    // after new.
    std::atomic<ULONG> m_Refs{1};
};

// Bookkeeping shared by every resource: a reference on the device, and the
// default-pool count and video memory that Reset and the budget look at.
class ResourceLink {
public:
    ResourceLink(Device* device, D3DPOOL pool, uint64_t bytes);
    ~ResourceLink();
    // Copying is deleted, so each link stays the single holder of its device reference and its
    // counted bytes.
    ResourceLink(const ResourceLink&) = delete;
    ResourceLink& operator=(const ResourceLink&) = delete;
    Device* GetDevice() const { return m_Device; }
    D3DPOOL GetPool() const { return m_Pool; }

private:
    Device* m_Device;
    D3DPOOL m_Pool;
    // The byte count this resource reported, kept so the same amount can be taken off the totals.
    uint64_t m_Bytes;
};

// Keeps its own atomic reference count instead of deriving from RefCounted, with its own AddRef
// and Release. Its 32-bit pixels sit in rows m_Pitch pixels apart, and the container pointer is
// set for texture levels.
class Surface final : public IDirect3DSurface9 {
public:
    enum class Kind { Standalone, Level, Implicit };
    Surface(Device* device, Kind kind, Texture* container, const D3DSURFACE_DESC& desc, bool scramble);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& Desc() const { return m_Desc; }
    PixelBuffer Buffer();
    bool IsLocked() const { return m_Locked; }
    bool IsRenderTarget() const { return (m_Desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    // A snapshot of the count, turned into an int; another thread may change it right after.
    int ExternalRefs() const { return int(m_Refs.load()); }
    void Scramble();
    bool lockableBackBuffer = false;

private:
    Device* m_Device;
    Kind m_Kind;
    Texture* m_Container;
    D3DSURFACE_DESC m_Desc;
    // In pixels, not bytes. It comes from Device::PitchOf, which may widen rows, so row y starts
    // at index y * m_Pitch and not at y * width.
    int m_Pitch;  // pixels
    // Uses CacheLineAllocator, so the first pixel of the buffer starts on a 64-byte boundary.
    std::vector<uint32_t, CacheLineAllocator<uint32_t>> m_Pixels;
    std::atomic<ULONG> m_Refs{1};
    bool m_Locked = false;
    std::unique_ptr<ResourceLink> m_Link;  // standalone surfaces only
};

// Owns one Surface per mip level through unique_ptr; all levels go away with the texture.
class Texture final : public RefCounted<IDirect3DTexture9> {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
            uint64_t bytes, bool scramble);
    ~Texture() override;

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    // The level count is simply how many level surfaces were built.
    DWORD GetLevelCount() override { return DWORD(m_Levels.size()); }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    HRESULT AddDirtyRect(const RECT* pDirtyRect) override;

    // No range check here; callers must pass a level below GetLevelCount().
    Surface* Level(UINT level) const { return m_Levels[level].get(); }
    D3DPOOL Pool() const { return m_Link.GetPool(); }
    DWORD Usage() const { return m_Usage; }

private:
    // One link covers the whole texture, with the byte total given to the constructor.
    ResourceLink m_Link;
    DWORD m_Usage;
    std::vector<std::unique_ptr<Surface>> m_Levels;
};

// Storage and lock rules shared by vertex and index buffers.
class BufferStore {
public:
    // Lock and Unlock take the calling interface method's name for their log messages.
    BufferStore(Device* device, UINT length, DWORD usage, D3DPOOL pool, bool scramble);
    HRESULT Lock(const char* call, UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock(const char* call);
    // Callers read vertex or index bytes through this pointer; it changes if m_Data reallocates.
    const uint8_t* Data() const { return m_Data.data(); }
    // The size is stored as a size_t and narrowed to UINT here.
    UINT Length() const { return UINT(m_Data.size()); }
    DWORD Usage() const { return m_Usage; }
    D3DPOOL Pool() const { return m_Link.GetPool(); }
    Device* GetDevice() const { return m_Link.GetDevice(); }

private:
    ResourceLink m_Link;
    DWORD m_Usage;
    std::vector<uint8_t> m_Data;
    // A count rather than a flag, so it can track more than one outstanding lock.
    int m_LockCount = 0;
    bool m_Scramble;
    // A nonzero seed for NextScramble, since a zero state would only ever give zeros.
    uint64_t m_ScrambleState = 0x9E3779B97F4A7C15ull;
};

// Adds the FVF code that GetDesc reports to a BufferStore that does the storage and locking.
class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, bool scramble);
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;
    const BufferStore& Store() const { return m_Store; }

private:
    BufferStore m_Store;
    DWORD m_Fvf;
};

// Adds the index format to a BufferStore that does the storage and locking.
class IndexBuffer final : public RefCounted<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, bool scramble);
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
    const BufferStore& Store() const { return m_Store; }
    D3DFORMAT Format() const { return m_Format; }

private:
    BufferStore m_Store;
    D3DFORMAT m_Format;
};

// The attribute placement a VertexDeclaration stores; the Device keeps another copy as
// m_DrawLayout.
struct VertexLayout {
    int position = -1;  // byte offsets, -1: absent
    bool pretransformed = false;
    int color = -1;
    int texcoord = -1;
};

class VertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device* device, const VertexLayout& layout);
    ~VertexDeclaration() override = default;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    const VertexLayout& Layout() const { return m_Layout; }

private:
    ResourceLink m_Link;
    VertexLayout m_Layout;
};

class Object;

// Mirrors the device-lost cycle: LoseDevice sets Lost and AllowReset sets NotReset.
enum class DeviceState { Operational, Lost, NotReset };

class Device final : public RefCounted<IDirect3DDevice9> {
public:
    Device(Object* parent, UINT adapter, const Adapter& info, const Options& options, HWND focus,
           DWORD behavior);
    ~Device() override;
    // Second step of creation: gives D3D_OK or the failure CreateDevice returns.
    HRESULT Initialize(D3DPRESENT_PARAMETERS* params);

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override;
    BOOL ShowCursor(BOOL bShow) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                          IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
    HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;

    // Layer side.
    std::unique_lock<std::recursive_mutex> Guard();
    // Takes signed byte and count deltas, so one call can lower the totals as well as raise them.
    void Track(D3DPOOL pool, int64_t bytes, int count);
    bool Reserve(D3DPOOL pool, uint64_t bytes);
    // Row length in pixels of a new surface (the strict option widens rows).
    UINT PitchOf(UINT width) const;
    void SetState(DeviceState state);
    // Read from outside through LiveDefaultPoolObjects.
    int LiveDefaultObjects();
    // Backs GetPresentedFrame; the bool says whether a frame was copied.
    bool CopyFrame(Frame& frame);
    bool CopyCursor(Cursor& cursor);

private:
    HRESULT ApplyParameters(const char* call, D3DPRESENT_PARAMETERS* params);
    void SetDefaultStates();
    // Static and takes the slot by reference, so one helper can fill any pointer field of a
    // matching resource type.
    template <class Resource>
    static void Bind(Resource*& slot, Resource* resource);
    void BindRenderTarget(Surface* target);
    void ReleaseBindings();
    HRESULT CheckTextureSize(const char* call, UINT width, UINT height);
    bool PrepareDraw(const char* call, HRESULT& result);
    bool FetchVertices(const char* call, int64_t first, UINT count);
    void Emit(D3DPRIMITIVETYPE type, const uint32_t* indices, UINT count);
    void PresentToWindow(HWND window);

    Object* m_Parent;
    UINT m_AdapterIndex;
    Adapter m_Adapter;
    Options m_Options;
    HWND m_Focus;
    // Recursive, so a method that already holds Guard() can call another guarded method on the
    // same thread without deadlocking.
    std::recursive_mutex m_Mutex;
    bool m_Multithreaded;
    // Atomic, so SetState from LoseDevice or AllowReset can change it from another thread without
    // taking m_Mutex.
    std::atomic<DeviceState> m_State{DeviceState::Operational};

    // Value-initialized, so every field reads as zero before the first ApplyParameters.
    D3DPRESENT_PARAMETERS m_Params{};
    std::unique_ptr<Surface> m_BackBuffer;
    std::vector<float> m_Depth;
    int m_LiveDefault = 0;
    uint64_t m_VideoBytes = 0;
    bool m_InScene = false;

    // Fixed table sizes: a render state index must stay below 256, stages below 8, stage state
    // types below 33 and sampler state types below 14.
    DWORD m_RenderStates[256];
    DWORD m_StageStates[8][33];
    DWORD m_SamplerStates[8][14];
    D3DMATRIX m_World, m_View, m_Projection;
    D3DVIEWPORT9 m_Viewport{};
    // Eight texture stage slots, all null until a texture is set.
    Texture* m_Textures[8] = {};
    Surface* m_RenderTarget = nullptr;
    VertexBuffer* m_Stream = nullptr;
    UINT m_StreamOffset = 0;
    UINT m_StreamStride = 0;
    IndexBuffer* m_Indices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    DWORD m_Fvf = 0;

    Rasterizer m_Rasterizer;
    std::vector<RasterVertex> m_Vertices;
    std::vector<uint32_t> m_IndexScratch;
    VertexLayout m_DrawLayout;
    // Doubles, unlike the float D3DMATRIX fields it is kept next to.
    double m_DrawTransform[4][4];

    Frame m_Frame;
    uint64_t m_PresentCount = 0;
    // A separate nonzero seed from the buffers', for the device's own NextScramble sequence.
    uint64_t m_ScrambleState = 0x2545F4914F6CDD1Dull;
    Cursor m_Cursor;
};

class Object final : public RefCounted<IDirect3D9> {
public:
    explicit Object(const Options& options);
    ~Object() override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
    HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
    HMONITOR GetAdapterMonitor(UINT Adapter) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override;

    // Static, so the caps can be filled from an Adapter without an Object instance.
    static void FillCaps(const Adapter& adapter, UINT index, D3DCAPS9& caps);

private:
    Options m_Options;
    std::vector<Adapter> m_Adapters;
    bool m_OwnsSdlVideo = false;
};

}  // namespace D3D9Layer

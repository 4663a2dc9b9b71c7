#pragma once
// What the kit draws through. The engine implements the device; the order of
// the virtual operations is part of the contract between kit and engine.

namespace EmberParticles {
namespace EmberGraphics {

class IDeviceObject {
public:
    virtual int Invalidate() = 0;
    virtual int Restore() = 0;
};

class ITexture : public IDeviceObject {
public:
    virtual ~ITexture() = default;
};

// The older buffer form the device's default operations adapt.
class IVertexBuffer : public IDeviceObject {
public:
    virtual void* Lock() = 0;
    virtual int Unlock() = 0;
    virtual ~IVertexBuffer() = default;
};

class IVertexBuffer2 : public IDeviceObject {
public:
    enum { VF_POSITION = 0x1, VF_RHW = 0x4, VF_DIFFUSE = 0x8, VF_TEXTURE0 = 0x10000 };
    virtual int CopyData(const void* src, int offsetBytes, int sizeBytes, int discard) = 0;
    virtual ~IVertexBuffer2() = default;
};

class IIndexBuffer : public IDeviceObject {
public:
    enum { IF_WORD = 0 };
    virtual void* Lock() = 0;
    virtual int Unlock() = 0;
    virtual void* GetIndexData() = 0;
    virtual ~IIndexBuffer() = default;
};

// The device's bitmap: it does not free the pixels; the kit does.
class CBitmap {
public:
    CBitmap(void* rgbaPixels, int width, int height, int flags)
        : pixels(rgbaPixels), width(width), height(height), flags(flags) {}
    virtual ~CBitmap() = default;
    void* pixels;
    int width;
    int height;
    int flags;
};

// An older vertex buffer seen as an IVertexBuffer2.
class CVertexBuffer2Adaptor : public IVertexBuffer2 {
public:
    CVertexBuffer2Adaptor(IVertexBuffer* buffer, int sizeBytes) : m_buffer(buffer), m_size(sizeBytes) {}
    ~CVertexBuffer2Adaptor() override { delete m_buffer; }
    CVertexBuffer2Adaptor(const CVertexBuffer2Adaptor&) = delete;
    CVertexBuffer2Adaptor& operator=(const CVertexBuffer2Adaptor&) = delete;
    int Invalidate() override { return m_buffer->Invalidate(); }
    int Restore() override { return m_buffer->Restore(); }
    int CopyData(const void* src, int offsetBytes, int sizeBytes, int discard) override;
    IVertexBuffer* GetBuffer() const { return m_buffer; }

private:
    IVertexBuffer* m_buffer;
    int m_size;
};

class IDevice {
public:
    virtual int SetRenderState(int state, int value) = 0;
    virtual int SetBlendMode(int src, int dst) = 0;
    virtual int CreateVertexBuffer(IVertexBuffer** out, int vertexCount, int stride, unsigned format, int flags);
    virtual int CreateVertexBuffer2(IVertexBuffer2** out, int vertexCount, int stride, unsigned format, int flags);
    virtual int CreateIndexBuffer(IIndexBuffer** out, int indexCount, int format, int flags);
    virtual int CreateTexture(ITexture** out, CBitmap* bitmap, int flags) = 0;
    virtual int CreateBitmap(CBitmap** out, void* rgbaPixels, int width, int height, int flags) = 0;
    virtual int SetWorldMatrix(const float* matrix3x4) = 0;
    virtual int SetTexture(int stage, ITexture* texture) = 0;
    virtual int RenderQuads(IVertexBuffer* buffer, int firstQuad, int quadCount, int flags);
    virtual int RenderQuads2(IVertexBuffer2* buffer, int firstQuad, int quadCount, int flags);
    // Nonzero: colours pack as (A << 24) + (B << 16) + (G << 8) + R; else as ARGB.
    virtual int IsColorRGBA() = 0;
    virtual ~IDevice() = default;
};

}  // namespace EmberGraphics
}  // namespace EmberParticles

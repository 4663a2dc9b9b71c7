#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/Mutex.h"
#include "particlekit/EmberGraphics.h"

namespace KX2 {

class Graphics;
class Image;
class ImageFrame;
class ParticleManager;
class Renderer;

// The device the particle kit draws through. Every particle picture becomes
// a frame of a shared 1024 x 1024 atlas ("Ember texture") with a border of
// its own edge pixels, and the kit's quads become engine vertices in the
// current context's batch: they take the context's colour, transform and
// clipping, and share the batch with the sprites.
//
// Textures are made on the resource loader thread and released on the game
// thread, so the atlas list is locked. Once the device has drawn, pictures
// that arrive from another thread wait until the next draw to be copied
// into their atlas: the renderer may be reading it in the meantime.
class ParticleDevice : public BaseObject, public EmberParticles::EmberGraphics::IDevice {
public:
    static constexpr int32_t kAtlasSize = 1024;

    ParticleDevice(const boost::shared_ptr<ParticleManager>& manager, const boost::shared_ptr<Renderer>& renderer);
    ~ParticleDevice() override;
    ParticleDevice(const ParticleDevice&) = delete;
    ParticleDevice& operator=(const ParticleDevice&) = delete;

    int SetRenderState(int state, int value) override;
    int SetBlendMode(int src, int dst) override;
    int CreateVertexBuffer2(EmberParticles::EmberGraphics::IVertexBuffer2** out, int vertexCount, int vertexSize,
                            unsigned vertexFormat, int flags) override;
    int CreateIndexBuffer(EmberParticles::EmberGraphics::IIndexBuffer** out, int count, int indexFormat,
                          int flags) override;
    int CreateTexture(EmberParticles::EmberGraphics::ITexture** out, EmberParticles::EmberGraphics::CBitmap* bitmap,
                      int flags) override;
    int CreateBitmap(EmberParticles::EmberGraphics::CBitmap** out, void* pixels, int width, int height,
                     int flags) override;
    // Mesh particles have no world matrix here (reported).
    int SetWorldMatrix(const float* matrix) override;
    int SetTexture(int stage, EmberParticles::EmberGraphics::ITexture* texture) override;
    // The quads always start the buffer; 0 when the batch is full.
    int RenderQuads2(EmberParticles::EmberGraphics::IVertexBuffer2* vertexBuffer, int firstQuad, int quadCount,
                     int flags) override;
    int IsColorRGBA() override { return 1; }

    // Set around each emitter draw; pending pictures are copied in first.
    void SetGraphics(const boost::shared_ptr<Graphics>& graphics);
    // The picture into its frame, now or at the next draw (see above).
    void WritePicture(const boost::shared_ptr<ImageFrame>& frame, const EmberParticles::EmberGraphics::CBitmap& bitmap);
    // Takes the frame out of its atlas; an atlas left empty goes.
    void ReleaseFrame(const boost::shared_ptr<ImageFrame>& frame);

    std::vector<boost::shared_ptr<Image>> GetAtlases() const;
    const boost::shared_ptr<ImageFrame>& GetCurrentFrame() const { return m_CurrentFrame; }

private:
    struct PendingPicture {
        boost::weak_ptr<ImageFrame> frame;
        std::vector<uint32_t> pixels;  // 0xAARRGGBB
    };

    // A new frame of w x h in the first atlas with room, else in a new one;
    // empty when no atlas can be made. Called with the atlas lock held.
    boost::shared_ptr<ImageFrame> PlaceFrame(int32_t w, int32_t h);
    bool MayWriteNow() const;

    boost::weak_ptr<ParticleManager> m_Manager;
    boost::weak_ptr<Renderer> m_Renderer;
    boost::shared_ptr<Graphics> m_Graphics;
    boost::shared_ptr<ImageFrame> m_CurrentFrame;
    std::vector<boost::shared_ptr<Image>> m_Atlases;
    std::vector<PendingPicture> m_Pending;
    // The thread that draws, once it has; guarded by the atlas lock.
    std::thread::id m_DrawThread;
    std::unique_ptr<Mutex> m_AtlasMutex;
};

// The kit's vertex buffer: bytes in system memory that RenderQuads2 reads.
class ParticleVertexBuffer : public EmberParticles::EmberGraphics::IVertexBuffer2 {
public:
    ParticleVertexBuffer(std::unique_ptr<unsigned char[]> data, int32_t size) : m_Data(std::move(data)), m_Size(size) {}
    int Invalidate() override { return 0; }
    int Restore() override { return 0; }
    // A copy that would leave the buffer is refused with -1.
    int CopyData(const void* src, int offsetBytes, int sizeBytes, int discard) override;

    const unsigned char* GetData() const { return m_Data.get(); }
    int32_t GetSize() const { return m_Size; }

private:
    std::unique_ptr<unsigned char[]> m_Data;
    int32_t m_Size;
};

class ParticleIndexBuffer : public EmberParticles::EmberGraphics::IIndexBuffer {
public:
    explicit ParticleIndexBuffer(std::unique_ptr<uint16_t[]> indices) : m_Indices(std::move(indices)) {}
    int Invalidate() override { return 0; }
    int Restore() override { return 0; }
    void* Lock() override { return m_Indices.get(); }
    int Unlock() override { return 1; }
    void* GetIndexData() override { return m_Indices.get(); }

private:
    std::unique_ptr<uint16_t[]> m_Indices;
};

// A particle picture as the kit holds it: a frame of one of the device's
// atlases, which owns the frame.
class ParticleImageData : public EmberParticles::EmberGraphics::ITexture {
public:
    ParticleImageData(const EmberParticles::EmberGraphics::CBitmap& bitmap,
                      const boost::shared_ptr<ParticleDevice>& device, const boost::shared_ptr<ImageFrame>& frame);
    // Gives the frame back to its atlas while the device lives.
    ~ParticleImageData() override;
    ParticleImageData(const ParticleImageData&) = delete;
    ParticleImageData& operator=(const ParticleImageData&) = delete;
    int Invalidate() override { return 0; }
    int Restore() override { return 0; }

    boost::shared_ptr<ImageFrame> GetFrame() const { return m_Frame.lock(); }

private:
    boost::weak_ptr<ImageFrame> m_Frame;
    boost::weak_ptr<ParticleDevice> m_Device;
};

}  // namespace KX2

#pragma once
// A graphics device for tests and the preview tool: it records the textures,
// vertex buffers, state changes and drawn quads the kit asks for.
#include "particlekit/EmberGraphics.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace EmberTools {

struct RecordedVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

struct RecordedQuad {
    RecordedVertex corners[4];
    int texture;  // index into the device's textures, -1 for none
    int blendSrc, blendDst;
};

class RecordingDevice : public EmberParticles::EmberGraphics::IDevice {
public:
    // What a texture was made from; kept after the kit deletes the texture.
    struct TextureRecord {
        int width = 0, height = 0, restores = 0;
        std::vector<unsigned char> rgba;
    };
    struct Texture : EmberParticles::EmberGraphics::ITexture {
        Texture(RecordingDevice* device, int index) : device(device), index(index) {}
        int Invalidate() override { return 0; }
        int Restore() override { return ++device->textures[static_cast<size_t>(index)].restores, 0; }
        RecordingDevice* device;
        int index;
    };
    struct Buffer : EmberParticles::EmberGraphics::IVertexBuffer2 {
        explicit Buffer(RecordingDevice* device, int bytes) : device(device), data(static_cast<size_t>(bytes)) {}
        int Invalidate() override { return 0; }
        int Restore() override { return 0; }
        int CopyData(const void* src, int offsetBytes, int sizeBytes, int discard) override;
        RecordingDevice* device;
        std::vector<unsigned char> data;
        int stride = 0;
        unsigned format = 0;
    };

    int SetRenderState(int state, int value) override;
    int SetBlendMode(int src, int dst) override;
    int CreateVertexBuffer2(EmberParticles::EmberGraphics::IVertexBuffer2** out, int vertexCount, int stride,
                            unsigned format, int flags) override;
    int CreateTexture(EmberParticles::EmberGraphics::ITexture** out, EmberParticles::EmberGraphics::CBitmap* bitmap,
                      int flags) override;
    int CreateBitmap(EmberParticles::EmberGraphics::CBitmap** out, void* rgbaPixels, int width, int height,
                     int flags) override;
    int SetWorldMatrix(const float* matrix3x4) override;
    int SetTexture(int stage, EmberParticles::EmberGraphics::ITexture* texture) override;
    int RenderQuads2(EmberParticles::EmberGraphics::IVertexBuffer2* buffer, int firstQuad, int quadCount,
                     int flags) override;
    int IsColorRGBA() override { return rgba ? 1 : 0; }

    // Knobs
    bool rgba = true;
    int failCreateBuffer = 0;   // nonzero: the result of every CreateVertexBuffer2
    int failCopy = 0;           // nonzero: the result of every CopyData
    int failTexture = 0;
    // Records
    std::vector<TextureRecord> textures;  // every texture made, in order
    std::vector<Buffer*> buffers;
    std::vector<RecordedQuad> quads;
    std::vector<int> batches;  // quads per RenderQuads2 call
    std::vector<int> renderStates;
    std::vector<std::vector<float>> worldMatrices;
    int bitmapsMade = 0;

private:
    int m_texture = -1;
    int m_blendSrc = 0, m_blendDst = 0;
};

}  // namespace EmberTools

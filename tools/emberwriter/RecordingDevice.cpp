/*
 * Implements the recording device's calls: each stores what the kit asked for in public vectors
 * and returns 0, unless a failure knob is set. SetTexture and SetBlendMode keep a current texture
 * index and blend pair, which RenderQuads2 stamps on every quad it copies out of a Buffer. The
 * order of those calls therefore decides what each recorded quad carries.
 */
#include "tools/emberwriter/RecordingDevice.h"

#include <cstring>

namespace EmberTools {

using namespace EmberParticles::EmberGraphics;

int RecordingDevice::Buffer::CopyData(const void* src, int offsetBytes, int sizeBytes, int)
{
    if (device->failCopy)
        return device->failCopy;
    // A span outside the bytes sized at creation returns -1 and leaves the data untouched.
    if (offsetBytes < 0 || sizeBytes < 0 || static_cast<size_t>(offsetBytes) + sizeBytes > data.size())
        return -1;
    std::memcpy(data.data() + offsetBytes, src, static_cast<size_t>(sizeBytes));
    return 0;
}

int RecordingDevice::SetRenderState(int state, int value)
{
    // Packs state and value into one int: state 7 with value 2 is recorded as 7002.
    renderStates.push_back(state * 1000 + value);
    return 0;
}

int RecordingDevice::SetBlendMode(int src, int dst)
{
    m_blendSrc = src;
    m_blendDst = dst;
    return 0;
}

int RecordingDevice::CreateVertexBuffer2(IVertexBuffer2** out, int vertexCount, int stride, unsigned format, int)
{
    if (failCreateBuffer) {
        *out = nullptr;
        return failCreateBuffer;
    }
    // The buffer gets vertexCount * stride zeroed bytes, which CopyData fills and RenderQuads2
    // reads.
    auto* buffer = new Buffer(this, vertexCount * stride);
    buffer->stride = stride;
    buffer->format = format;
    buffers.push_back(buffer);
    *out = buffer;
    return 0;
}

int RecordingDevice::CreateTexture(ITexture** out, CBitmap* bitmap, int)
{
    if (failTexture)
        return failTexture;
    TextureRecord record;
    record.width = bitmap->width;
    record.height = bitmap->height;
    const auto* pixels = static_cast<const unsigned char*>(bitmap->pixels);
    record.rgba.assign(pixels, pixels + static_cast<size_t>(bitmap->width) * bitmap->height * 4);
    textures.push_back(std::move(record));
    *out = new Texture(this, static_cast<int>(textures.size()) - 1);
    return 0;
}

int RecordingDevice::CreateBitmap(CBitmap** out, void* rgbaPixels, int width, int height, int flags)
{
    *out = new CBitmap(rgbaPixels, width, height, flags);
    ++bitmapsMade;
    return 0;
}

int RecordingDevice::SetWorldMatrix(const float* matrix3x4)
{
    worldMatrices.emplace_back(matrix3x4, matrix3x4 + 12);
    return 0;
}

int RecordingDevice::SetTexture(int, ITexture* texture)
{
    // -1 means no texture, matching what RecordedQuad::texture uses.
    m_texture = texture ? static_cast<Texture*>(texture)->index : -1;
    return 0;
}

int RecordingDevice::RenderQuads2(IVertexBuffer2* buffer, int firstQuad, int quadCount, int)
{
    const auto* data = static_cast<Buffer*>(buffer)->data.data();
    for (int q = firstQuad; q < firstQuad + quadCount; ++q) {
        RecordedQuad quad;
        // Each quad is taken as four 28-byte RecordedVertex corners, 112 bytes in all. Quad q
        // therefore starts at byte q * 112, whatever stride the buffer was created with.
        std::memcpy(quad.corners, data + q * 112, 112);
        quad.texture = m_texture;
        quad.blendSrc = m_blendSrc;
        quad.blendDst = m_blendDst;
        quads.push_back(quad);
    }
    batches.push_back(quadCount);
    return 0;
}

}  // namespace EmberTools

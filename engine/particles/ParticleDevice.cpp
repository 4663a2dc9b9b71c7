/*
 * Lets the particle kit draw through the engine: the kit creates buffers and textures here, then
 * sets state and calls RenderQuads2, which turns its pre-transformed quads into engine vertices in
 * the current Graphics batch. Each texture's pixels go into a frame of a shared atlas Image.
 * PlaceFrame picks that frame under m_AtlasMutex, and WritePicture fills it either at once or,
 * from a thread other than the drawing one, at the next SetGraphics. A ParticleImageData holds
 * only weak pointers to its frame and the device, and gives the frame back through ReleaseFrame
 * when destroyed. SetTexture chooses the frame that later RenderQuads2 calls map their texture
 * coordinates into.
 */
#include "engine/particles/ParticleDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/ImageUtils.h"
#include "engine/graphics/Renderer.h"
#include "engine/graphics/VertexBuffer.h"
#include "engine/math/Matrix3x3.h"

namespace KX2 {

using EmberParticles::EmberGraphics::CBitmap;
using EmberParticles::EmberGraphics::IIndexBuffer;
using EmberParticles::EmberGraphics::ITexture;
using EmberParticles::EmberGraphics::IVertexBuffer2;

namespace {

// The kit's pre-transformed vertex.
struct KitVertex {
    // Laid out as the kit writes it: four floats, four colour bytes and two floats, 28 bytes with
    // no padding, which RenderQuads2 reads straight from the buffer bytes.
    float x, y, z, rhw;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(KitVertex) == 28, "the kit writes 28-byte vertices");

// Quads come pre-transformed, so they carry rhw as well; CreateVertexBuffer2 accepts only this
// format and kMeshFormat.
constexpr unsigned kQuadFormat =
    IVertexBuffer2::VF_POSITION | IVertexBuffer2::VF_RHW | IVertexBuffer2::VF_DIFFUSE | IVertexBuffer2::VF_TEXTURE0;
// Mesh vertex buffers: position, colour and texture coordinates, no rhw.
constexpr unsigned kMeshFormat = IVertexBuffer2::VF_POSITION | IVertexBuffer2::VF_DIFFUSE | IVertexBuffer2::VF_TEXTURE0;

// Maps the kit's source and destination factor numbers to an engine blend mode, and any pair not
// listed falls back to blend. For example, src 4 with dst 1 gives additive, and src 1 with dst 0
// gives copy colour.
int32_t BlendModeOf(int src, int dst) {
    if (src == 4) return dst == 1 ? kBlendMode_Additive : kBlendMode_Blend;
    if (src == 1) {
        if (dst == 1) return kBlendMode_Multiply;
        return dst == 0 ? kBlendMode_CopyColor : kBlendMode_Blend;
    }
    if (src == 2 && dst == 0) return kBlendMode_Copy;
    return kBlendMode_Blend;
}

// Packs four components, each expected in 0..255, as 0xAARRGGBB; a larger component would spill
// into its neighbour's byte.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// The kit's red, green, blue, alpha bytes as engine pixels.
std::vector<uint32_t> PixelsOf(const CBitmap& bitmap) {
    // Reads four bytes per pixel, rows packed with no gaps, width times height pixels in all.
    const auto* rgba = static_cast<const uint8_t*>(bitmap.pixels);
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
    // A bitmap without pixels still yields a picture of the right size, all zero, which is
    // transparent black.
    if (rgba == nullptr) return pixels;
    for (size_t i = 0; i < pixels.size(); ++i, rgba += 4) pixels[i] = Argb(rgba[3], rgba[0], rgba[1], rgba[2]);
    return pixels;
}

// Copies the picture into the frame, repeats its edge into the border and
// gives transparent pixels a neighbour's colour, so that filtering at the
// edge of a particle neither samples the next picture nor darkens it.
void WriteFrame(const ImageFrame& frame, const std::vector<uint32_t>& pixels) {
    ImageData* data = frame.GetImageData().get();
    // If the atlas cannot be locked, nothing is written and the frame keeps its old contents.
    if (data == nullptr || !data->Lock(false)) return;
    const int32_t w = frame.GetWidth();
    for (int32_t row = 0; row < frame.GetHeight(); ++row) {
        // Each frame row has its own address because the atlas is wider than the frame, while
        // pixels holds the rows packed at w per row; rows with no address are skipped.
        uint32_t* target = data->GetPixelAddress(frame.GetX(), frame.GetY() + row);
        if (target != nullptr) std::memcpy(target, &pixels[static_cast<size_t>(row) * w], static_cast<size_t>(w) * 4);
    }
    ImageUtils::CopyPaddingPixels(data, frame.GetX(), frame.GetY(), frame.GetWidth(), frame.GetHeight());
    ImageUtils::FillTransparentColors(data, frame.GetX(), frame.GetY(), frame.GetWidth(), frame.GetHeight());
    data->Unlock();
}

}  // namespace

ParticleDevice::ParticleDevice(const boost::shared_ptr<ParticleManager>& manager,
                               const boost::shared_ptr<Renderer>& renderer)
    : m_Manager(manager), m_Renderer(renderer), m_AtlasMutex(Mutex::Create("ParticleDevice::m_AtlasMutex")) {}

ParticleDevice::~ParticleDevice() = default;

int ParticleDevice::SetRenderState(int state, int value) {
    // Only state 0 is handled, as the alpha flag; every other state is ignored, and every call
    // reports success.
    if (m_Graphics && state == 0) m_Graphics->SetFlag(kGraphicsFlag_UseAlpha, value != 0);
    return 1;
}

int ParticleDevice::SetBlendMode(int src, int dst) {
    if (m_Graphics) m_Graphics->SetBlendMode(BlendModeOf(src, dst));
    return 1;
}

int ParticleDevice::CreateVertexBuffer2(IVertexBuffer2** out, int vertexCount, int vertexSize, unsigned vertexFormat,
                                        int) {
    KX2_ASSERT(vertexFormat == kQuadFormat || vertexFormat == kMeshFormat, "");
    if (vertexCount <= 0 || vertexSize <= 0 || out == nullptr) return 0;
    *out = nullptr;
    // Computed in 64 bits so that count times size cannot overflow; anything above INT32_MAX is
    // refused, because the buffer keeps its size as int32_t.
    const int64_t size = static_cast<int64_t>(vertexCount) * vertexSize;
    if (size > INT32_MAX) return 0;
    // The () zero-fills the bytes, so quads read before the kit copies data in are all zero.
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[static_cast<size_t>(size)]());
    if (!data) return 0;
    *out = new (std::nothrow) ParticleVertexBuffer(std::move(data), static_cast<int32_t>(size));
    return *out != nullptr ? 1 : 0;
}

int ParticleDevice::CreateIndexBuffer(IIndexBuffer** out, int count, int indexFormat, int) {
    if (count <= 0 || out == nullptr) return 0;
    KX2_ASSERT(indexFormat == EmberParticles::EmberGraphics::IIndexBuffer::IF_WORD, "");
    *out = nullptr;
    // Holds count 16-bit indices, zero-filled; RenderQuads2 never reads this buffer and builds its
    // own indices.
    std::unique_ptr<uint16_t[]> indices(new (std::nothrow) uint16_t[static_cast<size_t>(count)]());
    if (!indices) return 0;
    *out = new (std::nothrow) ParticleIndexBuffer(std::move(indices));
    return *out != nullptr ? 1 : 0;
}

int ParticleDevice::CreateTexture(ITexture** out, CBitmap* bitmap, int) {
    if (bitmap == nullptr || out == nullptr) return 0;
    const int w = bitmap->width;
    const int h = bitmap->height;
    // At most 1022 per side, so the picture plus a one-pixel border on each side fits in one
    // atlas.
    if (!(w > 0 && w <= kAtlasSize - 2 && h > 0 && h <= kAtlasSize - 2)) {
        KX2_ERROR("Particle image too large");
        return 0;
    }
    boost::shared_ptr<ImageFrame> frame;
    {
        // Only placement is locked here; the pixels are written by the texture's constructor
        // through WritePicture, which takes the lock itself.
        MutexLock lock(m_AtlasMutex.get());
        frame = PlaceFrame(w, h);
    }
    if (!frame) return 0;
    // The texture keeps the device weakly; if the lock yields no device, self is empty and the
    // constructor writes no pixels.
    const auto self = boost::dynamic_pointer_cast<ParticleDevice>(weak_from_this().lock());
    ITexture* texture = new (std::nothrow) ParticleImageData(*bitmap, self, frame);
    if (texture == nullptr) {
        // The frame is already in an atlas, so it is taken out again when the texture cannot be
        // made.
        ReleaseFrame(frame);
        return 0;
    }
    *out = texture;
    return 1;
}

// Frames sit two pixels apart, so each keeps one border pixel on every side.
boost::shared_ptr<ImageFrame> ParticleDevice::PlaceFrame(int32_t w, int32_t h) {
    for (const boost::shared_ptr<Image>& img : m_Atlases) {
        const int32_t count = img->GetFrameCount();
        KX2_ASSERT(img->GetFrameCount() != 0, "Encountered empty image");
        if (count == 0) continue;
        const boost::shared_ptr<ImageFrame> last = img->GetFrame(count - 1);
        const boost::shared_ptr<ImageData>& data = last->GetImageData();
        // Tries first to the right of the newest frame, past its border and the new one's.
        // Example: a last frame at x 1 with width 30 gives x 33; a 40-wide picture then needs 33 +
        // 40 + 1 <= 1024, or it starts again at x 1.
        int32_t x = last->GetX() + last->GetWidth() + 2;
        if (x + w + 1 > data->GetWidth()) x = 1;
        int32_t y = 1;
        // Below every frame whose span, with both borders, meets the new one's.
        for (int32_t i = 0; i < count; ++i) {
            const boost::shared_ptr<ImageFrame> placed = img->GetFrame(i);
            // Example: a placed frame at x 1, y 1, 30 x 30, against a new one at x 1 with width
            // 20: 33 > 1 and -1 < 21, so y becomes 33.
            if (placed->GetX() + placed->GetWidth() + 2 > x && placed->GetX() - 2 < x + w) {
                y = std::max(y, placed->GetY() + placed->GetHeight() + 2);
            }
        }
        // Too tall for the room left below, so this atlas is skipped and the next one is tried.
        if (y + h + 1 > data->GetHeight()) continue;
        const auto frame = boost::make_shared<ImageFrame>(x, y, w, h, 0.0f, 0.0f, data);
        img->AddFrame(frame);
        return frame;
    }
    // No atlas had room. If the renderer is gone or no image data can be made, an empty frame
    // comes back and CreateTexture fails.
    const boost::shared_ptr<Renderer> renderer = m_Renderer.lock();
    if (!renderer) return boost::shared_ptr<ImageFrame>();
    const boost::shared_ptr<ImageData> data = renderer->CreateImageDataManaged("Ember texture", kAtlasSize, kAtlasSize, true);
    if (!data) return boost::shared_ptr<ImageFrame>();
    // In a new atlas the frame sits at 1,1, just inside its border.
    const auto frame = boost::make_shared<ImageFrame>(1, 1, w, h, 0.0f, 0.0f, data);
    m_Atlases.push_back(boost::make_shared<Image>(Image::FrameList()));
    m_Atlases.back()->AddFrame(frame);
    return frame;
}

bool ParticleDevice::MayWriteNow() const {
    // Writing is allowed before any draw, while m_DrawThread still holds the default id, and after
    // that only on the drawing thread.
    return m_DrawThread == std::thread::id() || m_DrawThread == std::this_thread::get_id();
}

void ParticleDevice::WritePicture(const boost::shared_ptr<ImageFrame>& frame, const CBitmap& bitmap) {
    // Converted before taking the lock, so the lock is not held during the conversion.
    std::vector<uint32_t> pixels = PixelsOf(bitmap);
    MutexLock lock(m_AtlasMutex.get());
    if (MayWriteNow()) {
        WriteFrame(*frame, pixels);
        return;
    }
    // The frame is kept weakly, so a texture released before the next draw leaves nothing to
    // write.
    m_Pending.push_back(PendingPicture{frame, std::move(pixels)});
}

void ParticleDevice::ReleaseFrame(const boost::shared_ptr<ImageFrame>& frame) {
    MutexLock lock(m_AtlasMutex.get());
    // RemoveFrame tells which atlas held the frame; erase invalidates the iterator, hence the
    // return straight after.
    for (auto atlas = m_Atlases.begin(); atlas != m_Atlases.end(); ++atlas) {
        if (!(*atlas)->RemoveFrame(frame)) continue;
        if ((*atlas)->GetFrameCount() == 0) m_Atlases.erase(atlas);
        return;
    }
}

std::vector<boost::shared_ptr<Image>> ParticleDevice::GetAtlases() const {
    MutexLock lock(m_AtlasMutex.get());
    // A copy taken under the lock, so callers can walk it while textures are made or released.
    return m_Atlases;
}

int ParticleDevice::CreateBitmap(CBitmap** out, void* pixels, int width, int height, int flags) {
    if (out != nullptr) *out = new (std::nothrow) CBitmap(pixels, width, height, flags);
    return 1;
}

int ParticleDevice::SetWorldMatrix(const float*) {
    KX2_ERROR("This function is not implemented.");
    return 1;
}

int ParticleDevice::SetTexture(int stage, ITexture* texture) {
    if (!m_Graphics) return 0;
    KX2_ASSERT(stage == 0, "");
    // A null texture, one not made by CreateTexture, or one whose frame is gone leaves no frame
    // and switches to colour drawing.
    const auto* picture = dynamic_cast<ParticleImageData*>(texture);
    m_CurrentFrame = picture != nullptr ? picture->GetFrame() : boost::shared_ptr<ImageFrame>();
    m_Graphics->SetImageFrame(m_CurrentFrame);
    m_Graphics->SetDrawMode(m_CurrentFrame ? kDrawMode_Image : kDrawMode_Color);
    return 1;
}

void ParticleDevice::SetGraphics(const boost::shared_ptr<Graphics>& graphics) {
    // m_Graphics is set outside the lock; clearing it, as after each draw, keeps the draw thread
    // recorded.
    m_Graphics = graphics;
    if (!graphics) return;
    MutexLock lock(m_AtlasMutex.get());
    // From here on, pictures written from other threads wait in m_Pending until the next call.
    m_DrawThread = std::this_thread::get_id();
    for (const PendingPicture& picture : m_Pending) {
        if (const boost::shared_ptr<ImageFrame> frame = picture.frame.lock()) WriteFrame(*frame, picture.pixels);
    }
    m_Pending.clear();
}

int ParticleDevice::RenderQuads2(IVertexBuffer2* pVertexBuffer, int, int quadCount, int) {
    KX2_ASSERT(pVertexBuffer, "");
    const auto* quads = dynamic_cast<ParticleVertexBuffer*>(pVertexBuffer);
    // Without graphics, that is outside an emitter draw, nothing is drawn and 0 is returned.
    if (quads == nullptr || !m_Graphics) return 0;
    if (quadCount <= 0) return 1;
    Graphics& g = *m_Graphics;
    Color color = g.GetCurrentColor();
    // A fully transparent colour draws nothing but still counts as success, and so does image mode
    // without a frame.
    if (color.a <= 0.0f) return 1;
    if (!m_CurrentFrame && g.GetDrawMode() == kDrawMode_Image) return 1;
    // Never more quads than the buffer holds, at 112 bytes per quad. Example: a 28000-byte buffer
    // holds 250 quads, so a request for 300 draws 250.
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(quadCount, quads->GetSize() / (4 * sizeof(KitVertex))));
    if (n == 0) return 1;
    VertexBufferSlice& slice = g.TakeSlice(4 * n, 6 * n);
    if (slice.m_VertexBuffer == nullptr || slice.m_IndexBuffer == nullptr) return 0;
    slice.type = kSliceType_Triangles;
    slice.primitive = kSlicePrimitive_List;
    slice.texture = m_CurrentFrame ? m_CurrentFrame->GetImageData() : boost::shared_ptr<ImageData>();
    slice.blendMode = g.GetBlendMode();
    slice.alpha = g.UseAlphaFor(color, m_CurrentFrame.get());
    Vertex* vertices = slice.GetCurrentVertices();
    uint16_t* indices = slice.GetCurrentIndices();
    if (vertices == nullptr || indices == nullptr) return 0;
    for (uint32_t k = 0; k < n; ++k) {
        // Indices are absolute 16-bit positions in the slice's vertex buffer, hence firstVertex;
        // quad b..b+3 becomes triangles b, b+1, b+2 and b, b+2, b+3.
        const uint16_t b = static_cast<uint16_t>(slice.firstVertex + 4 * k);
        const uint16_t corners[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                     b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
        std::copy(corners, corners + 6, indices + 6 * k);
    }
    // With no frame, the defaults span the whole texture.
    float u0 = 0.0f, v0 = 0.0f, uSize = 1.0f, vSize = 1.0f;
    if (m_CurrentFrame) {
        u0 = m_CurrentFrame->GetU();
        v0 = m_CurrentFrame->GetV();
        uSize = m_CurrentFrame->GetUSize();
        vSize = m_CurrentFrame->GetVSize();
    }
    Matrix3x3 m;
    const bool transformed = g.GetTransform(m);
    // Opaque white leaves the kit's colours as they are.
    const bool modulate = color != Color();
    const uint32_t argb = color.GetARGB();
    const uint32_t ca = argb >> 24, cr = (argb >> 16) & 0xFF, cg = (argb >> 8) & 0xFF, cb = argb & 0xFF;
    const auto* kit = reinterpret_cast<const KitVertex*>(quads->GetData());
    for (uint32_t i = 0; i < 4 * n; ++i) {
        KitVertex in;
        // Copied out byte by byte, because the buffer bytes need not be aligned for floats.
        std::memcpy(&in, kit + i, sizeof in);
        Vertex& out = vertices[i];
        out.x = in.x;
        out.y = in.y;
        if (transformed) m.MapPoint(out.x, out.y);
        out.z = in.z;
        // The kit's 0..1 coordinates map into the frame's part of the atlas. Example: u0 0.25,
        // uSize 0.0625 and in.u 0.5 give 0.28125.
        out.u = u0 + uSize * in.u;
        out.v = v0 + vSize * in.v;
        // Each channel is scaled by the context's channel over 256. Example: kit alpha 200 under
        // context alpha 128 gives 200 * 128 / 256 = 100.
        out.color = modulate ? Argb(in.a * ca / 256, in.r * cr / 256, in.g * cg / 256, in.b * cb / 256)
                             : Argb(in.a, in.r, in.g, in.b);
    }
    // The filled slice goes to the renderer only while the context has one.
    if (const boost::shared_ptr<Renderer> renderer = g.GetRenderer()) renderer->CacheSlice(slice);
    return 1;
}

int ParticleVertexBuffer::CopyData(const void* src, int offsetBytes, int sizeBytes, int) {
    // The size check is a difference, so offset plus size cannot overflow. Example: m_Size 112,
    // offset 100, size 20: 20 > 12, so the copy is refused.
    if (src == nullptr || offsetBytes < 0 || sizeBytes < 0 || offsetBytes > m_Size || sizeBytes > m_Size - offsetBytes) {
        return -1;
    }
    std::memcpy(m_Data.get() + offsetBytes, src, static_cast<size_t>(sizeBytes));
    return 0;
}

ParticleImageData::ParticleImageData(const CBitmap& bitmap, const boost::shared_ptr<ParticleDevice>& device,
                                     const boost::shared_ptr<ImageFrame>& imageFrame)
    : m_Frame(imageFrame), m_Device(device) {
    KX2_ASSERT(imageFrame, "");
    // Writes the picture when the texture is made, either now or at the next draw.
    if (imageFrame && device) device->WritePicture(imageFrame, bitmap);
}

ParticleImageData::~ParticleImageData() {
    const boost::shared_ptr<ParticleDevice> device = m_Device.lock();
    const boost::shared_ptr<ImageFrame> frame = m_Frame.lock();
    // If the device or the frame is already gone, there is nothing to release.
    if (device && frame) device->ReleaseFrame(frame);
}

}  // namespace KX2

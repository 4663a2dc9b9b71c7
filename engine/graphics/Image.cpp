/*
 * Keeps an ordered list of frames, built from a given list or cut from one image data as a grid.
 * Each constructor registers the image with LiveObjects, and the destructor removes it. That
 * registry is what lets FromBoxPointer turn a pointer handed back by scripts into a shared owner
 * again. Frame lookups report bad indices and an empty list through assertions and return empty
 * pointers.
 */
#include "engine/graphics/Image.h"

#include "engine/core/LiveObjects.h"
#include "engine/core/Log.h"
#include "engine/framework/Application.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/iRenderTarget.h"

namespace KX2 {

Image::Image(const FrameList& frames) : m_ImageFrames(frames) { LiveObjects<Image>::Add(this); }

Image::Image(int32_t frameCount, int32_t horizontalFrameCount, const boost::shared_ptr<ImageData>& imageData) {
    // Registered before the data check so the destructor's Remove matches, even when no frames are
    // built.
    LiveObjects<Image>::Add(this);
    KX2_ASSERT(imageData, "");
    if (!imageData) {
        KX2_LOG(LOG_ERROR, "ImageData not created. FrameCount: %d, HorizontalFrameCount: %d", frameCount,
                horizontalFrameCount);
        return;
    }
    // The grid covers the whole data, from (0,0) to its full width and height.
    CreateFrames(frameCount, horizontalFrameCount,
                 RectF(0.0f, 0.0f, static_cast<float>(imageData->GetWidth()),
                       static_cast<float>(imageData->GetHeight())),
                 imageData);
}

Image::~Image() { LiveObjects<Image>::Remove(this); }

boost::shared_ptr<Image> Image::FromBoxPointer(const void* pointer) { return LiveObjects<Image>::Find(pointer); }

void Image::CreateFrames(int32_t frameCount, int32_t horizontalFrameCount, const RectF& rect,
                         const boost::shared_ptr<ImageData>& imageData) {
    // A zero or negative count leaves nothing to divide by: no frames.
    const int32_t verticalFrameCount =
        horizontalFrameCount > 0 ? (frameCount + horizontalFrameCount - 1) / horizontalFrameCount : 0;
    KX2_ASSERT(imageData, "");
    KX2_ASSERT(frameCount > 0, "");
    KX2_ASSERT(horizontalFrameCount > 0, "");
    KX2_ASSERT(verticalFrameCount > 0, "");
    // A zero or negative horizontal count already gives a vertical count of 0, so this check
    // covers it too.
    if (!imageData || frameCount <= 0 || verticalFrameCount <= 0) return;
    KX2_ASSERT(imageData->GetWidth() > 0, "Image width must be > 0");
    KX2_ASSERT(imageData->GetHeight() > 0, "Image height must be > 0");
    KX2_ASSERT((imageData->GetWidth() % horizontalFrameCount) == 0, "");
    KX2_ASSERT((imageData->GetHeight() % verticalFrameCount) == 0, "");
    // Sizes come from the rectangle with integer division: 10 frames, 4 across, over 128 by 96
    // give 3 rows of 32 by 32 frames.
    const int32_t frameWidth = static_cast<int32_t>(rect.w) / horizontalFrameCount;
    const int32_t frameHeight = static_cast<int32_t>(rect.h) / verticalFrameCount;
    for (int32_t i = 0; i < frameCount; ++i) {
        // Row-major order: in that example frame 9 is row 2, column 1, at (32,64).
        const int32_t row = i / horizontalFrameCount;
        const int32_t column = i % horizontalFrameCount;
        m_ImageFrames.push_back(boost::shared_ptr<ImageFrame>(
            new ImageFrame(static_cast<int32_t>(rect.x) + column * frameWidth,
                           static_cast<int32_t>(rect.y) + row * frameHeight, frameWidth, frameHeight, imageData)));
    }
}

boost::shared_ptr<ImageFrame> Image::GetFrame(int32_t frameIdx) const {
    KX2_ASSERT(frameIdx >= 0, "");
    KX2_ASSERT(frameIdx < m_ImageFrames.size(), "");
    // Out-of-range indices, negative included, return an empty pointer.
    if (frameIdx < 0 || frameIdx >= m_ImageFrames.size()) return boost::shared_ptr<ImageFrame>();
    return m_ImageFrames[frameIdx];
}

boost::shared_ptr<ImageFrame> Image::GetFirstFrame() const {
    KX2_ASSERT(m_ImageFrames.size() > 0, "");
    if (m_ImageFrames.size() == 0) return boost::shared_ptr<ImageFrame>();
    return m_ImageFrames[0];
}

void Image::AddFrame(const boost::shared_ptr<ImageFrame>& imageFrame) {
    // Duplicates are checked only by the assertion; the append itself does not test.
    KX2_ASSERT(!m_ImageFrames.contains(imageFrame), "");
    m_ImageFrames.push_back(imageFrame);
}

bool Image::RemoveFrame(const boost::shared_ptr<ImageFrame>& imageFrame) {
    if (!m_ImageFrames.contains(imageFrame)) return false;
    m_ImageFrames.Remove(imageFrame);
    return true;
}

boost::shared_ptr<Graphics> Image::CreateGraphics() const {
    KX2_ASSERT(GetFirstFrame(), "");
    boost::shared_ptr<iRenderTarget> renderTarget;
    // An empty list gives no frame, and so an empty render target.
    const boost::shared_ptr<ImageFrame> frame = m_ImageFrames.empty() ? boost::shared_ptr<ImageFrame>() : m_ImageFrames[0];
    // The cast is empty when the frame's data is not a render target.
    if (frame) renderTarget = boost::dynamic_pointer_cast<iRenderTarget>(frame->GetImageData());
    KX2_ASSERT(renderTarget, "");
    const Application* application = Application::Instance();
    // Without an application instance the context gets an empty renderer.
    return boost::shared_ptr<Graphics>(
        new Graphics(renderTarget, application ? application->GetRenderer() : boost::shared_ptr<Renderer>()));
}

}  // namespace KX2

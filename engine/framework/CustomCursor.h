#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

namespace KX2 {

class Image;
class ImageFrame;

// A cursor the renderer draws from an image; its frames animate at a fixed
// time per frame.
class CustomCursor {
public:
    CustomCursor(const boost::shared_ptr<Image>& image, int32_t hotSpotX, int32_t hotSpotY, int32_t frameTime);
    virtual ~CustomCursor();

    // Advances the animation by `ms`; true when the frame changed.
    bool Update(int32_t ms);
    // Back to the first frame.
    void Restart();
    // Empty without an image or when the index lies beyond its frames.
    boost::shared_ptr<ImageFrame> GetCurrentFrame() const;

    const boost::shared_ptr<Image>& GetImage() const { return m_Image; }
    int32_t GetHotSpotX() const { return m_HotSpotX; }
    int32_t GetHotSpotY() const { return m_HotSpotY; }
    int32_t GetFrameTime() const { return m_FrameTime; }
    int32_t GetFrameIndex() const { return m_FrameIndex; }

private:
    boost::shared_ptr<Image> m_Image;
    int32_t m_HotSpotX;
    int32_t m_HotSpotY;
    int32_t m_FrameTime;  // ms per frame; 0 or less: not animated
    int32_t m_Elapsed = 0;
    int32_t m_FrameIndex = 0;
};

}  // namespace KX2

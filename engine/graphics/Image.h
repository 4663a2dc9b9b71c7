#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/math/RectF.h"

namespace KX2 {

class Graphics;
class ImageData;

// A picture: an ordered list of frames, on one image data or several.
class Image : public BaseObject {
public:
    typedef KXVector<boost::shared_ptr<ImageFrame>> FrameList;

    explicit Image(const FrameList& frames);
    // A grid of frames over the whole data; without data, no frames (logged).
    Image(int32_t frameCount, int32_t horizontalFrameCount, const boost::shared_ptr<ImageData>& imageData);
    ~Image() override;

    // Appends frameCount frames cut from the rectangle, row by row, left to
    // right; the last row may be partly empty.
    void CreateFrames(int32_t frameCount, int32_t horizontalFrameCount, const RectF& rect,
                      const boost::shared_ptr<ImageData>& imageData);
    int32_t GetFrameCount() const { return m_ImageFrames.size(); }
    // Empty outside the list (reported).
    boost::shared_ptr<ImageFrame> GetFrame(int32_t frameIdx) const;
    // Empty when there is no frame (reported).
    boost::shared_ptr<ImageFrame> GetFirstFrame() const;
    void AddFrame(const boost::shared_ptr<ImageFrame>& imageFrame);
    // False when the frame is not in the list.
    bool RemoveFrame(const boost::shared_ptr<ImageFrame>& imageFrame);
    // A context that draws into the first frame's data, which must be a
    // render target, with the application's renderer.
    boost::shared_ptr<Graphics> CreateGraphics() const;

    // The live, shared-owned image at an address that scripts handed back
    // (images are boxed as light user data); empty for anything else.
    static boost::shared_ptr<Image> FromBoxPointer(const void* pointer);

private:
    FrameList m_ImageFrames;
};

}  // namespace KX2

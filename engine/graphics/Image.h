#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/graphics/ImageFrame.h"

namespace KX2 {

// A picture: an ordered list of frames.
class Image : public BaseObject {
public:
    typedef KXVector<boost::shared_ptr<ImageFrame>> FrameList;

    explicit Image(const FrameList& frames);
    ~Image() override;

    int32_t GetFrameCount() const { return m_ImageFrames.size(); }
    // Empty outside the list (reported).
    boost::shared_ptr<ImageFrame> GetFrame(int32_t frameIdx) const;
    // Empty when there is no frame (reported).
    boost::shared_ptr<ImageFrame> GetFirstFrame() const;
    void AddFrame(const boost::shared_ptr<ImageFrame>& imageFrame);

private:
    FrameList m_ImageFrames;
};

}  // namespace KX2

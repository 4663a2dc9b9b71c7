#pragma once

#include <functional>
#include <string>

#include <boost/make_shared.hpp>

#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/sprite/DialogPainter.h"
#include "tests/support/RecordingRenderer.h"

namespace KX2Test {

// A painter whose pieces are given directly: w x h pictures of one colour,
// on image data of the maker's kind (memory by default).
class PiecePainter : public KX2::DialogPainter {
public:
    typedef std::function<boost::shared_ptr<KX2::ImageData>(const std::string&, int32_t, int32_t)> MakeData;

    explicit PiecePainter(MakeData make = MakeData()) : m_Make(make) {
        if (!m_Make) {
            m_Make = [](const std::string& name, int32_t w, int32_t h) {
                return boost::make_shared<MemoryImageData>(name, w, h);
            };
        }
    }

    void SetPiece(int32_t index, int32_t w, int32_t h, uint32_t argb) {
        m_AreImagesLoaded = true;
        while (m_ImageFrames.size() <= index) m_ImageFrames.push_back(boost::shared_ptr<KX2::ImageFrame>());
        const boost::shared_ptr<KX2::ImageData> data = m_Make("piece" + std::to_string(index), w, h);
        EXPECT_TRUE(data->Lock(false));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) *data->GetPixelAddress(x, y) = argb;
        }
        data->Unlock();
        m_ImageFrames[index] = boost::make_shared<KX2::ImageFrame>(0, 0, w, h, data);
    }
    // Corners c x c and edges e x e in the given colours.
    void SetFrame(int32_t c, int32_t e, uint32_t cornerColor, uint32_t edgeColor) {
        for (int32_t corner : {kTopLeft, kTopRight, kBottomLeft, kBottomRight}) SetPiece(corner, c, c, cornerColor);
        for (int32_t edge : {kTop, kBottom, kLeft, kRight}) SetPiece(edge, e, e, edgeColor);
    }

private:
    MakeData m_Make;
};

}  // namespace KX2Test

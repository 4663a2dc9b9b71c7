/*
 * Shared drawing helpers for renderer tests: they issue draws through a Graphics context, build
 * managed textures from pixel lists and draw into render-target images.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/Renderer.h"
#include "engine/graphics/iRenderTarget.h"

namespace KX2Test {

// What renderer tests draw with, on any renderer: the drawing protocol of a
// drawable (settings, shape, draw, settings dirty) and pictures of given
// pixels.
struct SceneDrawing {
    // Starting from reset settings means only the color and blend mode given here apply to this
    // fill.
    static void FillRect(KX2::Graphics& graphics, const KX2::RectF& rect, uint32_t argb, int32_t blendMode = 0) {
        graphics.ResetSettings();
        graphics.SetColorARGB(argb);
        graphics.SetBlendMode(blendMode);
        graphics.FillRect(rect);
        graphics.SetSettingsDirty(true);
    }
    // Clears the whole target to one color, with the same reset-then-dirty framing as the other
    // helpers.
    static void ClearTo(KX2::Graphics& graphics, uint32_t argb) {
        graphics.ResetSettings();
        graphics.SetColorARGB(argb);
        graphics.Clear();
        graphics.SetSettingsDirty(true);
    }
    // Draws the whole frame stretched into rect; argb defaults to opaque white and the blend mode
    // to 0.
    static void DrawImage(KX2::Graphics& graphics, const boost::shared_ptr<KX2::ImageFrame>& frame,
                          const KX2::RectF& rect, uint32_t argb = 0xFFFFFFFF, int32_t blendMode = 0) {
        graphics.ResetSettings();
        graphics.SetImageFrame(frame);
        graphics.SetColorARGB(argb);
        graphics.SetBlendMode(blendMode);
        graphics.SetShapeRect(rect);
        graphics.Draw();
        graphics.SetSettingsDirty(true);
    }

    // Managed image data holding `pixels` (rows of `width`), and a frame over all of it.
    static boost::shared_ptr<KX2::ImageFrame> MakeTexture(KX2::Renderer& renderer, const std::string& name,
                                                          int32_t width, int32_t height,
                                                          const std::vector<uint32_t>& pixels) {
        const boost::shared_ptr<KX2::ImageData> data = renderer.CreateImageDataManaged(name, width, height, true);
        Fill(*data, width, pixels);
        return WholeFrame(data);
    }
    static void Fill(KX2::ImageData& data, int32_t width, const std::vector<uint32_t>& pixels) {
        EXPECT_TRUE(data.Lock(false));
        // Writes the pixels row by row, index i to column i % width and row i / width, while the
        // data is locked.
        for (size_t i = 0; i < pixels.size(); ++i)
            *data.GetPixelAddress(int32_t(i % size_t(width)), int32_t(i / size_t(width))) = pixels[i];
        data.Unlock();
    }
    static boost::shared_ptr<KX2::ImageFrame> WholeFrame(const boost::shared_ptr<KX2::ImageData>& data) {
        // The frame starts at 0,0 and spans the full width and height of the data.
        return boost::make_shared<KX2::ImageFrame>(0, 0, data->GetWidth(), data->GetHeight(), data);
    }

    // Draws into a render-target image through a context of its own.
    template <class Draw>
    static bool DrawInto(const boost::shared_ptr<KX2::ImageData>& image, Draw draw) {
        // The image must be a render target; the caller gets the result of EndBatch, after draw
        // has run inside the batch.
        const boost::shared_ptr<KX2::Graphics> graphics =
            boost::dynamic_pointer_cast<KX2::iRenderTarget>(image)->CreateGraphics();
        graphics->BeginBatch();
        draw(*graphics);
        return graphics->EndBatch();
    }
};

}  // namespace KX2Test

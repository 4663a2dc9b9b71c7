#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/FontLineList.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Mask.h"
#include "engine/io/ImageLoader.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceFont.h"
#include "engine/io/ResourceManager.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/PropertyValues.h"

namespace KX2Test {

// The bundled font through its resource, as the game loads it.
inline boost::shared_ptr<KX2::BitmapFont> LoadBundledFont(const boost::shared_ptr<KX2::Renderer>& renderer) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::string(KX2_SOURCE_DIR) + "/data");
    KX2::PropertyNode node("FONT_DEFAULT", "Font");
    SetValues(node, "file=fonts/default.xml");
    KX2::ResourceFont resource(renderer);
    resource.SetProperties(&node);
    KX2::ResourceManager manager;
    resource.Load(manager);
    std::filesystem::current_path(previous);
    EXPECT_EQ(resource.GetError(), -1);
    return boost::dynamic_pointer_cast<KX2::BitmapFont>(resource.GetObject());
}

// A text of the bundled font: letters, look-alikes it has, and a snowman it
// has not, drawn as a box.
inline KX2::FontLineList BundledFontText() {
    KX2::FontLineList lines;
    KX2::FontLine line;
    line.m_Text = KX2::UTF8String("Velmorant \xE2\x80\x93 25\xC2\xB0 \xE2\x80\x9C\xC3\x84\xE2\x80\x9D \xE2\x98\x83");
    line.m_X = 6;
    line.m_Y = 5;
    lines.m_Lines.push_back(line);
    return lines;
}

// Draws the text with the font on a cleared context.
inline void DrawText(KX2::Graphics& graphics, KX2::BitmapFont& font, const KX2::FontLineList& lines,
                     uint32_t background) {
    graphics.ResetSettings();
    graphics.SetColorARGB(background);
    graphics.Clear();
    graphics.ResetSettings();
    font.Render(graphics, lines);
}

// What the text must look like, worked out on the CPU from the font's
// mask pages: each layer, the last first, blends its colour by the page's
// values over the glyph's padded cell; a character the font lacks is a box.
inline Picture ExpectedText(KX2::BitmapFont& font, const KX2::FontLineList& lines, int32_t width, int32_t height,
                            uint32_t background) {
    const std::string pages[] = {std::string(KX2_SOURCE_DIR) + "/data/fonts/default.png",
                                 std::string(KX2_SOURCE_DIR) + "/data/fonts/default_outline.png"};
    Picture picture(width, height, background);
    auto blend = [&](int32_t x, int32_t y, uint32_t color, uint32_t alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint32_t& pixel = picture.At(x, y);
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t c = (color >> shift) & 0xFF, d = (pixel >> shift) & 0xFF;
            out |= ((c * alpha + d * (255 - alpha) + 127) / 255) << shift;
        }
        pixel = out;
    };
    const KX2::FontLine& line = lines.m_Lines[0];
    KX2::FontCharPositions positions;
    font.GetCharPositions(line.m_Text, positions, 0.0f, 0, -1);
    for (int32_t layerIndex = font.GetLayerCount() - 1; layerIndex >= 0; --layerIndex) {
        const KX2::FontLayer& layer = *font.GetLayer(layerIndex);
        const int32_t p = static_cast<int32_t>(layer.GetPadding());
        const uint32_t color = KX2::Color(layer.GetColor()).GetARGB();
        KX2::ImageLoader page(pages[layerIndex]);
        const std::unique_ptr<KX2::MaskData> values = page.CreateMask(KX2::MASK_ALPHAMASK);
        if (!values) {
            ADD_FAILURE() << "cannot read " << pages[layerIndex];
            return picture;
        }
        int32_t k = 0;
        for (KX2::UTF8String::iterator it(line.m_Text); !it.IsAtEnd(); ++it, ++k) {
            if (KX2::BitmapFont::IsSpaceCharacter(*it)) continue;
            const float left = line.m_X + positions[k].x - static_cast<float>(p);
            const float top = line.m_Y + positions[k].y - static_cast<float>(p);
            const uint32_t resolved = font.ResolveCharacter(*it);
            if (resolved == 0) {
                // The box is a fill: the pixels whose centres it holds. The
                // default record's offset (a mean) need not be whole.
                const float w = font.GetDefaultChar().width + 2.0f * p - 1.0f;
                const float h = font.GetCharHeight() - 2.0f * font.GetPadding() + 2.0f * p - 1.0f;
                auto first = [](float edge) { return static_cast<int32_t>(std::ceil(edge - 0.5f)); };
                for (int32_t y = first(top + 1.0f); y < first(top + 1.0f + h); ++y)
                    for (int32_t x = first(left + 1.0f); x < first(left + 1.0f + w); ++x) blend(x, y, color, 255);
                continue;
            }
            const int32_t x = static_cast<int32_t>(left);
            const int32_t y = static_cast<int32_t>(top);
            const KX2::FontChar& r = font.GetFontChar(resolved);
            const int32_t x0 = static_cast<int32_t>(r.sx) + 2 * p * r.ix;
            const int32_t y0 = static_cast<int32_t>(r.sy) + 2 * p * r.iy;
            for (int32_t yy = 0; yy < static_cast<int32_t>(r.sh) + 2 * p; ++yy) {
                for (int32_t xx = 0; xx < static_cast<int32_t>(r.sw) + 2 * p; ++xx) {
                    blend(x + xx, y + yy, color, values->m_Data[size_t((y0 + yy) * values->m_Width + x0 + xx)]);
                }
            }
        }
    }
    return picture;
}

// Draws the bundled font's text with a fixture's `frame` (which draws one
// frame and gives the picture) and compares it with the worked-out picture.
template <class FrameOf>
::testing::AssertionResult BundledTextLooksRight(const std::string& name,
                                                 const boost::shared_ptr<KX2::Renderer>& renderer, int32_t width,
                                                 int32_t height, FrameOf frame) {
    const uint32_t background = 0xFF3060A0u;
    const boost::shared_ptr<KX2::BitmapFont> font = LoadBundledFont(renderer);
    if (!font) return ::testing::AssertionFailure() << "the bundled font did not load";
    const KX2::FontLineList lines = BundledFontText();
    const Picture drawn = frame([&](KX2::Graphics& graphics) { DrawText(graphics, *font, lines, background); });
    return SamePicture(name, drawn, ExpectedText(*font, lines, width, height, background), 2);
}

}  // namespace KX2Test

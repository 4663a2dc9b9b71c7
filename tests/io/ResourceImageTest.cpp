/*
 * Tests how ResourceImage turns PNG files written into the test folder into an Image made of
 * frames. Each test writes pictures, loads a resource from a one-line property description through
 * the fixture's Load, and then checks frame layout, pixels, error codes or flags. Frames reduces
 * every frame to a text "x,y wxh of WxH", so a whole grid can be compared in one vector equality.
 * Every load in a test shares the fixture's RecordingRenderer and ResourceManager. Load expects
 * the resource to be marked loaded even when it fails, because a failed load also ends in the
 * loaded state, with an error code.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceImage.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaState.h"
#include "tests/io/ResourceTestSupport.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/PropertyValues.h"
#include "tests/support/RecordingRenderer.h"
#include "tools/imagewriter/ImageWriter.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::ResourceImage;
using KX2Test::MemoryImageData;
using KX2Test::RecordingRenderer;

typedef std::vector<uint8_t> Bytes;

// An RGBA picture whose pixel (x, y) is 0xAARRGGBB = (alpha, x, y, 7).
Bytes Rgba(int32_t width, int32_t height, uint8_t alpha) {
    Bytes pixels;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Bytes pixel = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, alpha};
            pixels.insert(pixels.end(), pixel.begin(), pixel.end());
        }
    }
    return pixels;
}

// Packs the colour Rgba wrote for (x, y) into the 0xAARRGGBB form that MemoryImageData::Pixel
// returns. The & 0xFF matches the uint8_t truncation in Rgba, so Expected(1546, 20, 255) is the
// same value as Expected(10, 20, 255), 0xFF0A1407.
uint32_t Expected(int32_t x, int32_t y, uint8_t alpha) {
    return (uint32_t{alpha} << 24) | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | 7u;
}

class ResourceImageTest : public KX2Test::ResourceTest {
protected:
    // The picture is always written as 8-bit RGBA, so any alpha other than 255 makes every pixel
    // partly transparent.
    void WritePng(const std::string& name, int32_t width, int32_t height, uint8_t alpha = 255) {
        WriteFile(name, ImageWriter::EncodePng(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, Rgba(width, height, alpha)));
    }

    // Builds an "IMAGE" node of type "Image" from the given values, hands it to a fresh resource
    // that draws with m_Renderer, and loads it at once through m_Manager. The values text is
    // passed on in every failure message, so a failing case can be identified.
    boost::shared_ptr<ResourceImage> Load(const std::string& values) {
        KX2::PropertyNode node("IMAGE", "Image");
        KX2Test::SetValues(node, values);
        auto image = boost::make_shared<ResourceImage>(m_Renderer);
        image->SetProperties(&node);
        image->Load(m_Manager);
        EXPECT_TRUE(image->IsLoaded()) << values;
        return image;
    }

    // x,y is the frame's offset inside its ImageData, and WxH is the size of that data. Frames
    // that share one texture therefore show the same "of WxH", and padding shows as an offset of 1
    // with a larger data size.
    static std::vector<std::string> Frames(const KX2::Image& image) {
        std::vector<std::string> frames;
        for (int32_t i = 0; i < image.GetFrameCount(); ++i) {
            const boost::shared_ptr<KX2::ImageFrame> frame = image.GetFrame(i);
            const KX2::ImageData& data = *frame->GetImageData();
            frames.push_back(std::to_string(frame->GetX()) + "," + std::to_string(frame->GetY()) + " " +
                             std::to_string(frame->GetWidth()) + "x" + std::to_string(frame->GetHeight()) + " of " +
                             std::to_string(data.GetWidth()) + "x" + std::to_string(data.GetHeight()));
        }
        return frames;
    }

    // Reads a pixel relative to the frame's own origin, so an offset of -1 or the frame width
    // reaches into the padding around it. The static_cast relies on the renderer having made
    // MemoryImageData for every frame.
    static uint32_t Pixel(const KX2::ImageFrame& frame, int32_t x, int32_t y) {
        const MemoryImageData& data = static_cast<const MemoryImageData&>(*frame.GetImageData());
        return data.Pixel(frame.GetX() + x, frame.GetY() + y);
    }

    boost::shared_ptr<RecordingRenderer> m_Renderer = RecordingRenderer::Create();
    KX2::ResourceManager m_Manager;
};

TEST_F(ResourceImageTest, GridsOfFrames) {
    WritePng("pics/strip.png", 256, 64);
    WritePng("pics/six.png", 96, 96);
    typedef std::vector<std::string> Texts;
    struct Case {
        const char* values;
        Texts frames;
    };
    // Without padding, four 64-wide columns of a 256x64 strip share one 256x64 data. With padding,
    // each frame gets one pixel on every side, so the data is 4*(64+2)=264 by 66 and frame i
    // starts at 1+66*i: 1, 67, 133, 199. framecount=5 over two rows of six.png needs three
    // columns, so the frames are 32x48 and the fifth sits at 32,48. separateframes gives each
    // frame its own 48x96 data.
    const Case cases[] = {
        {"file=pics/strip.png columncount=4 padding=false",
         {"0,0 64x64 of 256x64", "64,0 64x64 of 256x64", "128,0 64x64 of 256x64", "192,0 64x64 of 256x64"}},
        {"file=pics/strip.png columncount=4 padding=true",
         {"1,1 64x64 of 264x66", "67,1 64x64 of 264x66", "133,1 64x64 of 264x66", "199,1 64x64 of 264x66"}},
        {"file=pics/six.png framecount=5 rowcount=2 padding=false",
         {"0,0 32x48 of 96x96", "32,0 32x48 of 96x96", "64,0 32x48 of 96x96", "0,48 32x48 of 96x96",
          "32,48 32x48 of 96x96"}},
        {"file=pics/six.png columncount=2 rowcount=3 padding=false",
         {"0,0 48x32 of 96x96", "48,0 48x32 of 96x96", "0,32 48x32 of 96x96", "48,32 48x32 of 96x96",
          "0,64 48x32 of 96x96", "48,64 48x32 of 96x96"}},
        {"file=pics/six.png columncount=2 rowcount=1 separateframes=true padding=false",
         {"0,0 48x96 of 48x96", "0,0 48x96 of 48x96"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        boost::shared_ptr<ResourceImage> resource = Load(c.values);
        // -1 is the no-error code.
        EXPECT_EQ(resource->GetError(), -1);
        ASSERT_TRUE(resource->GetImage());
        EXPECT_EQ(Frames(*resource->GetImage()), c.frames);
    }
    // The padded strip: each frame's pixels, and its edges copied outwards.
    const boost::shared_ptr<KX2::Image> padded = Load("file=pics/strip.png columncount=4 padding=true")->GetImage();
    // The third frame shows source columns 128 to 191. The padding column at x=-1 repeats source
    // column 128, the one at x=64 repeats column 191, and the row below, at y=64, repeats source
    // row 63 (source x 5+128=133).
    const KX2::ImageFrame& third = *padded->GetFrame(2);
    EXPECT_EQ(Pixel(third, 0, 0), Expected(128, 0, 255));
    EXPECT_EQ(Pixel(third, 63, 63), Expected(191, 63, 255));
    EXPECT_EQ(Pixel(third, -1, 5), Expected(128, 5, 255));
    EXPECT_EQ(Pixel(third, 64, 5), Expected(191, 5, 255));
    EXPECT_EQ(Pixel(third, 5, 64), Expected(133, 63, 255));
}

TEST_F(ResourceImageTest, PicturesBeyondTheTextureSizeAreCutIntoFrames) {
    WritePng("pics/wide.png", 2048, 512);
    WritePng("pics/huge.png", 1030, 8);
    struct Case {
        const char* values;
        int32_t error;
        std::string firstFrame;
        int32_t dataCount;
    };
    // The wide strip comes back as four frames, each with its own 512x512 data (514x514 with
    // padding) instead of one 2048x512 texture. The 1030x8 picture has only one column to split
    // into, so it ends in error 7 with no image.
    const Case cases[] = {
        {"file=pics/wide.png columncount=4 padding=false", -1, "0,0 512x512 of 512x512", 4},
        {"file=pics/wide.png columncount=4 padding=true", -1, "1,1 512x512 of 514x514", 4},
        {"file=pics/huge.png", 7, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        KX2Test::ExpectReports reports;
        boost::shared_ptr<ResourceImage> resource = Load(c.values);
        EXPECT_EQ(resource->GetError(), c.error);
        if (c.error != -1) {
            EXPECT_FALSE(resource->GetImage());
            continue;
        }
        const KX2::Image& image = *resource->GetImage();
        ASSERT_EQ(image.GetFrameCount(), 4);
        EXPECT_EQ(Frames(image)[0], c.firstFrame);
        // The first and last frames must not share a texture.
        EXPECT_NE(image.GetFrame(0)->GetImageData(), image.GetFrame(3)->GetImageData());
        // Frame 3 starts at source x 3*512=1536, so its pixel (10, 20) carries red 1546 & 0xFF =
        // 10.
        EXPECT_EQ(Pixel(*image.GetFrame(3), 10, 20), Expected(1536 + 10, 20, 255));
    }
}

TEST_F(ResourceImageTest, FailuresEndInTheirStatus) {
    WritePng("pics/a.png", 8, 8);
    WritePng("pics/small.png", 4, 4);
    WriteFile("pics/text.png", "not a picture");
    WriteFile("pics/deep.png", ImageWriter::EncodePng(2, 2, PNG_COLOR_TYPE_RGB, 16, Bytes(24, 1)));
    struct Case {
        const char* values;
        int32_t error;
    };
    // Each description is paired with the error code it must end in. The codes seen here are: 2
    // for a .xml description file, 3 for a missing file, 4 for an archive with no file, 5 for zero
    // or negative counts and for data that is not an 8-bit PNG, and 6 for a mask that is missing
    // or of another size.
    const Case cases[] = {
        {"file=pics/atlas.XML", 2},
        {"file=pics/missing.png", 3},
        {"archive=file", 4},
        {"file=pics/a.png mask=Pics/A.png", 0},
        {"file=pics/a.png columncount=0", 5},
        {"file=pics/a.png framecount=0", 5},
        {"file=pics/a.png framecount=3 rowcount=0", 5},
        {"file=pics/a.png rowcount=-1", 5},
        {"file=pics/text.png", 5},
        {"file=pics/deep.png", 5},
        {"file=pics/a.png mask=pics/small.png", 6},
        {"file=pics/a.png mask=pics/missing.png", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        KX2Test::ExpectReports reports;
        boost::shared_ptr<ResourceImage> resource = Load(c.values);
        EXPECT_EQ(resource->GetError(), c.error);
        EXPECT_FALSE(resource->GetImage());
        EXPECT_GE(reports.CountOf("ERROR_DETECTED"), 1u) << "the status is reported";
    }
    KX2Test::ExpectReports reports;
    // The constructor takes the file, the renderer and the mask name, followed by two numbers.
    // With a null renderer, Load stops with error 2 and records no description file.
    ResourceImage orphan("pics/a.png", boost::shared_ptr<KX2::Renderer>(), "", 1, 0);
    orphan.Load(m_Manager);
    EXPECT_EQ(orphan.GetError(), 2) << "no renderer";
    EXPECT_EQ(orphan.GetDescriptionFileName(), "");
    // A name ending in .xml, in any case, is taken as the description file rather than the
    // picture. It is lowercased, and the picture file name stays empty.
    ResourceImage atlas("pics/Atlas.Xml", m_Renderer, "", 1, 0);
    EXPECT_EQ(atlas.GetDescriptionFileName(), "pics/atlas.xml");
    EXPECT_EQ(atlas.GetFileName(), "");
}

// A picture, or a folder of pictures, that the user may not read is error
// 3 with the system's reason; a missing one stays "File not found.".
TEST_F(ResourceImageTest, PicturesThatCannotBeReadSayWhy) {
    WritePng("pics/locked.png", 4, 4);
    WritePng("hidden/a.png", 4, 4);
    // Access is removed from one file and from one whole folder, so both the file-level and the
    // folder-level refusal are checked.
    std::filesystem::permissions("pics/locked.png", std::filesystem::perms::none);
    std::filesystem::permissions("hidden", std::filesystem::perms::none);
    KX2Test::OrdinaryUser::GiveTo(m_Folder.string());
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"pics/locked.png", "Permission denied"},
        {"hidden/a.png", "Permission denied"},
        {"pics/missing.png", "File not found."},
    };
    // The skip comes after the folder has been prepared, because only the OrdinaryUser object can
    // tell whether the test can run without full rights.
    KX2Test::OrdinaryUser user;
    if (!user.SkipReason().empty()) GTEST_SKIP() << user.SkipReason();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        KX2Test::ExpectReports reports;
        const boost::shared_ptr<ResourceImage> resource = Load(std::string("file=") + c.file);
        EXPECT_EQ(resource->GetError(), 3);
        EXPECT_EQ(resource->GetErrorText(), c.error);
        // The status text is the quoted file name, "Loaded. Error: ", the error text, and then the
        // code in brackets.
        EXPECT_EQ(resource->GetStatusText(),
                  "\"" + std::string(c.file) + "\" Loaded. Error: " + c.error + " [3]");
        // Exactly one report is expected, and it must carry the same reason as the error text.
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_NE(reports.Reports()[0].message.find(c.error), std::string::npos) << reports.Reports()[0].message;
    }
}

TEST_F(ResourceImageTest, MasksGiveTheAlpha) {
    WritePng("pics/a.png", 8, 4, 200);
    // The mask is an 8-bit grey picture of the same 8x4 size, so each of its bytes becomes the
    // alpha of one pixel.
    WriteFile("pics/a_mask.png", ImageWriter::EncodePng(8, 4, PNG_COLOR_TYPE_GRAY, 8, ImageWriter::PatternPixels(8, 4, 1)));
    const Bytes maskValues = ImageWriter::PatternPixels(8, 4, 1);
    const boost::shared_ptr<KX2::Image> merged =
        Load("file=pics/a.png mask=pics/a_mask.png columncount=2 padding=false")->GetImage();
    const KX2::ImageFrame& second = *merged->GetFrame(1);
    // With two columns, the second frame starts at source x 4, so its pixel (1, 2) is source (5,
    // 2). The colour bits come from a.png, with alpha 200 removed by the mask 0x00FFFFFF, and the
    // alpha is the mask byte at index 2*8+5 = 21.
    EXPECT_EQ(Pixel(second, 1, 2), (Expected(5, 2, 0) & 0x00FFFFFFu) | (uint32_t{maskValues[2 * 8 + 5]} << 24))
        << "the colour of the file, the alpha of the mask at the frame's source";
    EXPECT_TRUE(second.GetImageData()->HasAlphaBlending());
    EXPECT_FALSE(second.GetImageData()->IsAlphaOnly());

    // With no file, the mask alone gives a white picture, and its data is flagged alpha-only.
    const boost::shared_ptr<KX2::Image> maskOnly = Load("mask=pics/a_mask.png padding=false")->GetImage();
    EXPECT_EQ(Pixel(*maskOnly->GetFrame(0), 5, 2), 0x00FFFFFFu | (uint32_t{maskValues[2 * 8 + 5]} << 24))
        << "white with the mask's alpha";
    EXPECT_TRUE(maskOnly->GetFrame(0)->GetImageData()->IsAlphaOnly());
}

TEST_F(ResourceImageTest, AlphaBlendingFollowsThePixelsUnlessTheDescriptionSays) {
    WritePng("pics/opaque.png", 4, 4, 255);
    WritePng("pics/clear.png", 4, 4, 100);
    struct Case {
        const char* values;
        bool blending;
    };
    // Without usealphachannel, blending is switched on only by pixels that are not fully opaque
    // (alpha 100 here). An explicit true or false overrides what the pixels say.
    const Case cases[] = {
        {"file=pics/opaque.png", false},
        {"file=pics/clear.png", true},
        {"file=pics/opaque.png usealphachannel=true", true},
        {"file=pics/clear.png usealphachannel=false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        boost::shared_ptr<ResourceImage> resource = Load(c.values);
        EXPECT_EQ(resource->GetImage()->GetFirstFrame()->GetImageData()->HasAlphaBlending(), c.blending);
    }
}

TEST_F(ResourceImageTest, LuaDescriptionsTakeEitherSpelling) {
    auto lua = boost::make_shared<KX2::LuaState>();
    struct Case {
        const char* table;
        int32_t columns, frames, padding, useAlpha;
        bool separate, placeholder;
    };
    // In the first case frameCount 6.9 becomes 6, and six frames over two rows give 3 columns even
    // though columnCount says 4. Boolean options read true as 1 and false as 0, and an absent
    // option stays 2, as the last case shows together with the defaults of one column and one
    // frame.
    const Case cases[] = {
        {"{file='a.png', columnCount=4, frameCount=6.9, rowCount=2, padding=true, useAlphaChannel=false, "
         "separateFrames=true, placeholder=true}",
         3, 6, 1, 0, true, true},
        {"{file='a.png', columncount=2, rowcount=3, padding=false, usealphachannel=true, separateframes=false}", 2,
         6, 0, 1, false, false},
        {"{file='a.png'}", 1, 1, 2, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ResourceImage image(m_Renderer);
        image.Setup(lua->RunString(std::string("return ") + c.table));
        EXPECT_EQ(image.GetHorizontalFrameCount(), c.columns);
        EXPECT_EQ(image.GetFrameCount(), c.frames) << "numbers are truncated";
        EXPECT_EQ(image.GetPadding(), c.padding);
        EXPECT_EQ(image.GetUseAlphaChannel(), c.useAlpha);
        EXPECT_EQ(image.IsSeparateFrames(), c.separate);
        EXPECT_EQ(image.IsPlaceholder(), c.placeholder);
    }
}

TEST_F(ResourceImageTest, ComparesTextsAndUnloads) {
    WritePng("pics/a.png", 64, 32);
    boost::shared_ptr<ResourceImage> resource = Load("file=pics/a.png columncount=2");
    const std::string text = resource->ToString();
    // The text ends with the frame size: 64 wide split into two columns gives 32x32.
    EXPECT_EQ(text.substr(text.size() - 6), " 32x32");
    ResourceImage sameFile("pics/a.png", m_Renderer, "", 1, 0);
    ResourceImage withMask("pics/a.png", m_Renderer, "pics/m.png", 1, 0);
    // An image with the same file and no mask is equal, while adding a mask makes it unequal.
    EXPECT_TRUE(resource->Equals(&sameFile));
    EXPECT_FALSE(resource->Equals(&withMask));

    const boost::shared_ptr<KX2::Image> image = resource->GetImage();
    // While any frame's data is locked, Unload leaves the resource loaded. After Unlock, the
    // second Unload releases it.
    image->GetFirstFrame()->GetImageData()->Lock(true);
    resource->Unload();
    EXPECT_TRUE(resource->IsLoaded()) << "a locked frame keeps the resource";
    image->GetFirstFrame()->GetImageData()->Unlock();
    resource->Unload();
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_FALSE(resource->GetImage());
    // The Image the test still holds keeps both of its frames after the resource has dropped it.
    EXPECT_EQ(image->GetFrameCount(), 2) << "users keep what they hold";
}

}  // namespace

/*
 * Checks how a mask is built from a frame's alpha values or from a described PNG file, and how
 * each misuse is reported. FrameMask fills a 3 x 3 frame placed inside 5 x 5 memory data, so the
 * untouched border proves that the mask reads only the frame. The fixture's Describe and LoadFrom
 * turn a values string into a mask description and then load it through a resource manager.
 * kNine's bit pattern at threshold 0.5 is checked both from a frame and from a grayscale PNG, so
 * the two paths must agree.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/Mask.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "tests/io/ResourceTestSupport.h"
#include "tests/support/PropertyValues.h"
#include "tests/support/RecordingRenderer.h"
#include "tools/imagewriter/ImageWriter.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::Mask;
using KX2Test::MemoryImageData;

typedef std::vector<uint8_t> Bytes;

const Bytes kNine = {0, 127, 128, 255, 200, 10, 128, 129, 0};

// A mask cut from a 3 x 3 frame whose alphas are the values; the frame sits
// at (1, 1) of larger data.
boost::shared_ptr<Mask> FrameMask(const Bytes& alphas, int32_t type, float threshold) {
    auto data = boost::make_shared<MemoryImageData>("frame", 5, 5);
    // Value i goes to column 1 + i % 3 and row 1 + i / 3, so i = 5 lands at (3, 2). The alpha sits
    // in the top byte, and every pixel shares the same low 24 bits, so alpha is the only thing
    // that differs.
    for (int32_t i = 0; i < 9; ++i) data->SetPixel(1 + i % 3, 1 + i / 3, (uint32_t{alphas[i]} << 24) | 0x123456u);
    return boost::make_shared<Mask>(boost::make_shared<KX2::ImageFrame>(1, 1, 3, 3, data), type, threshold);
}

class MaskTest : public KX2Test::ResourceTest {
protected:
    static boost::shared_ptr<Mask> Describe(const std::string& values) {
        KX2::PropertyNode node("MASK", "Mask");
        KX2Test::SetValues(node, values);
        auto mask = boost::make_shared<Mask>();
        mask->SetProperties(&node);
        return mask;
    }
    boost::shared_ptr<Mask> LoadFrom(const std::string& values) {
        boost::shared_ptr<Mask> mask = Describe(values);
        mask->Load(m_Manager);
        return mask;
    }

    KX2::ResourceManager m_Manager;
};

TEST_F(MaskTest, BitMasksPackTheThresholdedValuesMostSignificantBitFirst) {
    struct Case {
        float threshold;
        Bytes bytes;
    };
    // The expected bytes show that a value counts as set when it reaches the threshold. At 0.5,
    // 128 is set and 127 is not. At 0.0 all nine bits are set, giving 0xFF and then 0x80 for the
    // ninth bit. At 1.0 only 255, the fourth value, is set, giving 0x10. Nine bits need two bytes,
    // and the second is padded with zeros.
    const Case cases[] = {
        {0.5f, {0x3B, 0x00}},  // bits 0,0,1,1,1,0,1,1,0
        {0.0f, {0xFF, 0x80}},
        {1.0f, {0x10, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        boost::shared_ptr<Mask> mask = FrameMask(kNine, KX2::MASK_BITMASK, c.threshold);
        ASSERT_TRUE(mask->GetMaskData());
        EXPECT_EQ(mask->GetMaskData()->m_Bpp, 1);
        EXPECT_EQ(mask->GetMaskData()->m_Data, c.bytes);
        EXPECT_TRUE(mask->IsLoaded());
    }
    boost::shared_ptr<Mask> alpha = FrameMask(kNine, KX2::MASK_ALPHAMASK, 0.5f);
    EXPECT_EQ(alpha->GetMaskData()->m_Data, kNine) << "the frame's alpha, not its data's";
    // GetData takes (x, y), so (2, 1) is index 1 * 3 + 2 = 5 of kNine, which is 10.
    EXPECT_EQ(*alpha->GetData<uint8_t>(2, 1), 10);
    alpha->ToBitMask();
    EXPECT_EQ(alpha->GetType(), KX2::MASK_BITMASK);
    EXPECT_EQ(alpha->GetMaskData()->m_Data, Bytes({0x3B, 0x00}));
}

TEST_F(MaskTest, MisuseIsReportedAndReadsNothing) {
    KX2Test::ExpectReports reports;
    Mask empty;
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetData<uint8_t>(0, 0), nullptr);
    EXPECT_EQ(reports.CountOf("m_MaskData"), 2u);

    boost::shared_ptr<Mask> bits = FrameMask(kNine, KX2::MASK_BITMASK, 0.5f);
    EXPECT_EQ(bits->GetData<uint8_t>(0, 0), nullptr);
    EXPECT_EQ(reports.CountOf("m_MaskData->m_Bpp == sizeof(T) * 8"), 1u);
    bits->ToBitMask();
    EXPECT_EQ(reports.CountOf("m_Type == MASK_ALPHAMASK"), 1u);

    boost::shared_ptr<Mask> alpha = FrameMask(kNine, KX2::MASK_ALPHAMASK, 0.5f);
    // (3, 0) and (0, 3) are one past the right and bottom edges of the 3 x 3 mask, and (-1, 0) is
    // before the left edge; each raises its own report.
    for (const auto& at : {std::make_pair(3, 0), std::make_pair(0, 3), std::make_pair(-1, 0)}) {
        EXPECT_EQ(alpha->GetData<uint8_t>(at.first, at.second), nullptr);
    }
    EXPECT_EQ(reports.CountOf("inside"), 3u);

    Mask nullFrame(boost::shared_ptr<KX2::ImageFrame>(), KX2::MASK_ALPHAMASK, 0.5f);
    EXPECT_FALSE(nullFrame.IsLoaded());
    EXPECT_EQ(reports.CountOf("imageFrame"), 1u);
    Mask outOfRange(1.5f);
    EXPECT_EQ(reports.CountOf("threshold <= 1.0f"), 1u);
    // A colour table cannot be cut from a frame, so the request is reported and the mask is built
    // from the frame's alpha instead, at 8 bits per value.
    boost::shared_ptr<Mask> colors = FrameMask(kNine, KX2::MASK_COLORLUT, 0.5f);
    EXPECT_EQ(reports.CountOf("typeToCreate != MASK_COLORLUT"), 1u);
    EXPECT_EQ(colors->GetMaskData()->m_Bpp, 8) << "a frame gives alpha values";

    auto locked = boost::make_shared<MemoryImageData>("locked", 3, 3);
    locked->m_FailLock = true;
    Mask unlocked(boost::make_shared<KX2::ImageFrame>(0, 0, 3, 3, locked), KX2::MASK_BITMASK, 0.5f);
    EXPECT_FALSE(unlocked.IsLoaded()) << "a frame that cannot be locked gives no mask";
}

TEST_F(MaskTest, LoadsPngFilesAndSaysWhyNot) {
    WriteFile("masks/nine.png", ImageWriter::EncodePng(3, 3, PNG_COLOR_TYPE_GRAY, 8, kNine));
    WriteFile("masks/text.png", "not a picture");
    struct Case {
        const char* values;
        int32_t error, type, bpp;
    };
    // The second case names the file in other letter case and still loads, so the path is matched
    // without regard to case. A colour table keeps 32 bits per value.
    const Case cases[] = {
        {"alphamask=masks/nine.png", -1, KX2::MASK_ALPHAMASK, 8},
        {"bitmask=MASKS/Nine.png", -1, KX2::MASK_BITMASK, 1},
        {"colorlut=masks/nine.png hitmaskthreshold=0.25", -1, KX2::MASK_COLORLUT, 32},
        {"archive=file", 4, KX2::MASK_ALPHAMASK, 0},
        {"alphamask=masks/missing.png", 3, KX2::MASK_ALPHAMASK, 0},
        {"alphamask=masks/text.png", 0, KX2::MASK_ALPHAMASK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        KX2Test::ExpectReports reports;
        boost::shared_ptr<Mask> mask = LoadFrom(c.values);
        // Even a failed load leaves the mask marked loaded. The outcome is read from GetError,
        // which is -1 on success, and a failed load keeps no mask data.
        EXPECT_TRUE(mask->IsLoaded());
        EXPECT_EQ(mask->GetError(), c.error);
        EXPECT_EQ(mask->GetType(), c.type);
        EXPECT_EQ(mask->GetMaskData() ? mask->GetMaskData()->m_Bpp : 0, c.bpp);
        EXPECT_EQ(reports.Count(), c.error == -1 ? 0u : 1u) << "the status is reported";
    }
    boost::shared_ptr<Mask> bits = LoadFrom("bitmask=masks/nine.png");
    EXPECT_EQ(bits->GetMaskData()->m_Data, Bytes({0x3B, 0x00}));
    EXPECT_EQ(bits->ToString().substr(bits->ToString().size() - 5), " Mask");
    bits->Unload();
    EXPECT_FALSE(bits->IsLoaded());
    EXPECT_FALSE(bits->GetMaskData());
}

TEST_F(MaskTest, OneFileADescription) {
    KX2Test::ExpectReports reports;
    boost::shared_ptr<Mask> both = Describe("alphamask=a.png bitmask=b.png");
    EXPECT_EQ(reports.CountOf("m_FileName.empty()"), 1u);
    EXPECT_EQ(both->GetFileName(), "b.png");
    EXPECT_EQ(both->GetType(), KX2::MASK_BITMASK);

    auto lua = boost::make_shared<KX2::LuaState>();
    Mask fromLua;
    fromLua.Setup(lua->RunString("return {alphaMask = 'a.png', bitmask = 'b.png', hitmaskThreshold = 0.75}"));
    EXPECT_EQ(fromLua.GetFileName(), "b.png") << "the last file key wins";
    EXPECT_EQ(fromLua.GetType(), KX2::MASK_BITMASK);
    EXPECT_FLOAT_EQ(fromLua.GetBitmaskThreshold(), 0.75f);
    // The count includes the report raised by the Describe call above, so the Lua setup adds none.
    EXPECT_EQ(reports.Count(), 1u) << "Lua descriptions need no report";
}

}  // namespace

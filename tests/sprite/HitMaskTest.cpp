#include <cstdint>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/Mask.h"
#include "engine/io/ResourceManager.h"
#include "engine/sprite/Button.h"
#include "tests/sprite/WidgetFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// A one-frame picture of w x h whose alpha is alphas[y * w + x].
boost::shared_ptr<Image> AlphaImage(int32_t w, int32_t h, const std::vector<uint8_t>& alphas) {
    const auto data = boost::make_shared<KX2Test::MemoryImageData>("alpha", w, h);
    for (int32_t i = 0; i < w * h; ++i) data->SetPixel(i % w, i / w, static_cast<uint32_t>(alphas[i]) << 24 | 0xFFFFFFu);
    KX2::Image::FrameList frames;
    frames.push_back(boost::make_shared<ImageFrame>(0, 0, w, h, 0.0f, 0.0f, data));
    return boost::make_shared<Image>(frames);
}

class HitMaskTest : public KX2Test::WidgetTest {
protected:
    // A 4 x 2 button at (100, 100) whose alphas rise from 0 to 255 along
    // the first row; the second row is 127, 128, 0, 255.
    SmartPtr<Button> RampButton() {
        SmartPtr<Button> made(new Button(100.0f, 100.0f, nullptr, nullptr,
                                         AlphaImage(4, 2, {0, 85, 170, 255, 127, 128, 0, 255})));
        return made;
    }
};

TEST_F(HitMaskTest, BitsAreNumberedRowByRowFromTheHighestBit) {
    struct Case {
        int32_t width, height, x, y;
        size_t byte;
        uint8_t bits;
    };
    const Case cases[] = {
        {10, 2, 2, 1, 1, 0x08},  // pixel 12: bit 3 of byte 1
        {10, 2, 0, 0, 0, 0x80},
        {10, 2, 9, 1, 2, 0x10},  // pixel 19: no padding between rows
        {3, 3, 2, 2, 1, 0x80},   // pixel 8
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> alphas(static_cast<size_t>(c.width * c.height), 0);
        alphas[static_cast<size_t>(c.y * c.width + c.x)] = 255;
        const boost::shared_ptr<Image> image = AlphaImage(c.width, c.height, alphas);
        const Mask mask(image->GetFirstFrame(), MASK_BITMASK, 0.5f);
        const std::vector<uint8_t>& bytes = mask.GetMaskData()->m_Data;
        for (size_t i = 0; i < bytes.size(); ++i) {
            EXPECT_EQ(bytes[i], i == c.byte ? c.bits : 0) << c.width << "x" << c.height << " pixel " << c.x << "," << c.y;
        }
        EXPECT_TRUE(mask.GetBit(c.x, c.y));
    }
}

TEST_F(HitMaskTest, AThresholdMakesAMaskOfThePictureOnTheFirstTest) {
    SmartPtr<Button> button = RampButton();
    EXPECT_FALSE(button->GetHitMask());
    // Without mask and threshold the whole quad hits.
    EXPECT_TRUE(button->IsInside(100.5f, 100.5f));
    EXPECT_EQ(button->CheckHitMask(Point_t<float>(0.5f, 0.5f)), iHitMask::HITMASK_NONE);

    button->Setup(Run("return {hitmaskThreshold = 0.5}"));
    struct Case {
        float x, y;
        bool inside;
    };
    // Level 128: 128 and above hit.
    const Case cases[] = {{100.5f, 100.5f, false}, {101.5f, 100.5f, false}, {102.5f, 100.5f, true},
                          {103.9f, 100.1f, true},  {100.5f, 101.5f, false}, {101.5f, 101.5f, true},
                          {102.5f, 101.5f, false}, {104.5f, 101.5f, false}};
    for (const Case& c : cases) EXPECT_EQ(button->IsInside(c.x, c.y), c.inside) << c.x << "," << c.y;
    ASSERT_TRUE(button->GetHitMask());
    EXPECT_EQ(button->GetHitMask()->GetType(), MASK_BITMASK);

    // Truncated toward zero: -0.5 is row 0, -1.2 is off the mask.
    EXPECT_EQ(button->CheckHitMask(Point_t<float>(3.5f, -0.5f)), iHitMask::HITMASK_ON);
    EXPECT_EQ(button->CheckHitMask(Point_t<float>(3.5f, -1.2f)), iHitMask::HITMASK_OFF);
    EXPECT_EQ(button->CheckHitMask(Point_t<float>(1e30f, 1.0f)), iHitMask::HITMASK_OFF);

    // Made once: another picture keeps the old mask, and the sizes disagree.
    const Mask* made = button->GetHitMask().get();
    button->SetImage(AlphaImage(2, 2, {255, 255, 255, 255}));
    ExpectReports reports;
    EXPECT_FALSE(button->IsInside(100.5f, 100.5f));
    EXPECT_EQ(button->GetHitMask().get(), made);
    EXPECT_EQ(reports.CountOf("GetHitMaskFrame() == 0 || m_HitMask->GetWidth() == GetHitMaskFrame()->GetWidth()"), 1u);

    // Threshold 0 makes every pixel solid; a button without a picture has
    // nothing to make a mask of.
    SmartPtr<Button> open = RampButton();
    open->SetHitMaskThreshold(0.0f);
    EXPECT_TRUE(open->IsInside(100.5f, 100.5f));
    SmartPtr<Button> bare(new Button);
    bare->SetSize(5.0f, 5.0f);
    bare->SetHitMaskThreshold(0.5f);
    EXPECT_TRUE(bare->IsInside(1.0f, 1.0f));
}

TEST_F(HitMaskTest, AnAlphaMaskResourceBecomesABitMaskForEveryUser) {
    SmartPtr<Button> first = RampButton();
    SmartPtr<Button> second = RampButton();
    const auto shared = boost::make_shared<Mask>(first->GetImage()->GetFirstFrame(), MASK_ALPHAMASK, 0.5f);
    first->SetHitMask(shared);
    second->SetHitMask(shared);
    // An alpha mask without a threshold is not tested.
    EXPECT_EQ(second->CheckHitMask(Point_t<float>(0.5f, 0.5f)), iHitMask::HITMASK_NONE);
    first->SetHitMaskThreshold(0.9f);
    EXPECT_FALSE(first->IsInside(102.5f, 100.5f));
    EXPECT_TRUE(first->IsInside(103.5f, 100.5f));
    EXPECT_EQ(shared->GetType(), MASK_BITMASK);
    // The other user now tests the same bits, threshold or not.
    EXPECT_EQ(second->CheckHitMask(Point_t<float>(2.5f, 0.5f)), iHitMask::HITMASK_OFF);
    EXPECT_EQ(second->CheckHitMask(Point_t<float>(3.5f, 0.5f)), iHitMask::HITMASK_ON);
    EXPECT_TRUE(second->IsOnHitMask(Point_t<float>(3.5f, 1.5f)));
}

TEST_F(HitMaskTest, MasksNamedInDescriptions) {
    WritePicture("pics/mask.png", 4, 2, 0x80FFFFFFu);
    UseResources("<Section name=\"gui\"><Mask id=\"HALF\" alphamask=\"pics/mask.png\"/></Section>");
    SmartPtr<Button> button = RampButton();
    button->SetProperties(Node({{"hitmask", "HALF"}, {"section", "gui"}, {"hitmaskthreshold", "0.75"}}, "Button").get());
    ASSERT_TRUE(button->GetHitMask());
    // Alpha 128 everywhere is below the level of 0.75.
    EXPECT_FALSE(button->IsInside(103.5f, 100.5f));

    SmartPtr<Button> scripted = RampButton();
    scripted->Setup(Run("return {hitMask = 'HALF', section = 'gui', hitmaskThreshold = '0.5'}"));
    EXPECT_EQ(scripted->GetHitMask(), button->GetHitMask());
    EXPECT_LT(scripted->GetHitMaskThreshold(), 0.0f) << "a numeric string is no number";

    ExpectReports reports;
    SmartPtr<Button> unsectioned = RampButton();
    unsectioned->SetProperties(Node({{"hitmask", "HALF"}}, "Button").get());
    EXPECT_FALSE(unsectioned->GetHitMask());
    EXPECT_EQ(reports.CountOf("node->HasProperty(PROP_SECTION)"), 1u);
    // A boxed object of another class gives no mask.
    SetGlobal("other", button.get());
    scripted->Setup(Run("return {hitMask = other}"));
    EXPECT_FALSE(scripted->GetHitMask());
    EXPECT_EQ(reports.CountOf("usable"), 1u);
    LuaVar saved = Run("return {}");
    button->Save(saved);
    EXPECT_EQ(static_cast<double>(saved["hitMaskThreshold"]), 0.75);
}

}  // namespace
}  // namespace KX2

/*
 * Checks DialogPainter's size rounding, piece layout, centred tiling, software painting and
 * reading of descriptions, mostly through the PiecePainter helper, whose pieces the tests size by
 * hand. SetFrame and SetPiece set the pieces, and AdjustWidth, AdjustHeight and Layout derive
 * sizes and rectangles from them. Setup and SetProperties replace the bounds, colours and image
 * names. Paint writes into an ImageFrame's MemoryImageData and leaves the painter dirty when it
 * fails.
 */
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/graphics/ImageFrame.h"
#include "engine/io/PropertyVector.h"
#include "engine/sprite/DialogPainter.h"
#include "tests/sprite/PiecePainter.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using KX2Test::MemoryImageData;

using KX2Test::PiecePainter;

class DialogPainterTest : public KX2Test::SpriteTest {
protected:
    boost::shared_ptr<PiecePainter> painter = boost::make_shared<PiecePainter>();
};

TEST_F(DialogPainterTest, AdjustedSizesAreCornersPlusWholeEdgeCopies) {
    struct Case {
        const char* label;
        float requested;
        float width;
        float height;
    };
    // The expectations fit 16-pixel corners and 8-pixel edges: 100 becomes 104 as two corners (32)
    // plus nine edge copies (72), and anything at or below 32 becomes 32.
    painter->SetFrame(16, 8, 0, 0);
    const Case framed[] = {
        {"grows to the next copy", 100, 104, 104},
        {"at least the corners", 20, 32, 32},
        {"already whole", 48, 48, 48},
        {"never smaller", 10, 32, 32},
    };
    for (const Case& c : framed) {
        EXPECT_EQ(painter->AdjustWidth(c.requested), c.width) << c.label;
        EXPECT_EQ(painter->AdjustHeight(c.requested), c.height) << c.label;
    }
    // Without corners the side edges count; without edges the centre tiles.
    PiecePainter sides;
    // Width 50 gives 55: 10 + 10 for the sides plus five 7-pixel centre copies. Height 50 gives
    // 54: nine 6-pixel side copies.
    sides.SetPiece(DialogPainter::kLeft, 10, 6, 0);
    sides.SetPiece(DialogPainter::kRight, 10, 6, 0);
    sides.SetPiece(DialogPainter::kCenter, 7, 5, 0);
    EXPECT_EQ(sides.AdjustWidth(50), 55.0f);
    EXPECT_EQ(sides.AdjustHeight(50), 54.0f) << "the side edges' 6 pixels tile";
    PiecePainter centre;
    // Only a centre: width 50 rounds up to eight copies of 7 (56), height 50 is already ten copies
    // of 5, and 51 needs eleven (55).
    centre.SetPiece(DialogPainter::kCenter, 7, 5, 0);
    EXPECT_EQ(centre.AdjustWidth(50), 56.0f);
    EXPECT_EQ(centre.AdjustHeight(50), 50.0f);
    EXPECT_EQ(centre.AdjustHeight(51), 55.0f);
    // With no pieces nothing tiles, so sizes pass through unchanged, fractions included.
    PiecePainter empty;
    EXPECT_EQ(empty.AdjustWidth(37.5f), 37.5f);
    EXPECT_EQ(empty.AdjustHeight(3.0f), 3.0f);
}

TEST_F(DialogPainterTest, PiecesLieAroundTheCentre) {
    painter->SetPiece(DialogPainter::kTopLeft, 10, 12, 0);
    painter->SetPiece(DialogPainter::kTop, 4, 6, 0);
    painter->SetPiece(DialogPainter::kTopRight, 8, 9, 0);
    painter->SetPiece(DialogPainter::kLeft, 5, 3, 0);
    painter->SetPiece(DialogPainter::kRight, 7, 3, 0);
    painter->SetPiece(DialogPainter::kBottomLeft, 11, 13, 0);
    painter->SetPiece(DialogPainter::kBottom, 4, 2, 0);
    painter->SetPiece(DialogPainter::kBottomRight, 14, 15, 0);
    // Order is centre, top, bottom, left, right, then the four corners. The centre is inset by
    // edge thicknesses (5, 6, 7, 2): 100 - 5 - 7 = 88 wide and 60 - 6 - 2 = 52 high. Each edge
    // runs between its corners, so the top goes from 10 to 100 - 8 = 92, which is 82 long.
    const std::vector<std::pair<int32_t, RectF>> expected = {
        {DialogPainter::kCenter, {5, 6, 88, 52}},        {DialogPainter::kTop, {10, 0, 82, 6}},
        {DialogPainter::kBottom, {11, 58, 75, 2}},       {DialogPainter::kLeft, {0, 12, 5, 35}},
        {DialogPainter::kRight, {93, 9, 7, 36}},         {DialogPainter::kTopLeft, {0, 0, 10, 12}},
        {DialogPainter::kTopRight, {92, 0, 8, 9}},       {DialogPainter::kBottomLeft, {0, 47, 11, 13}},
        {DialogPainter::kBottomRight, {86, 45, 14, 15}},
    };
    const KXVector<DialogPainter::Piece> pieces = painter->Layout(100, 60);
    ASSERT_EQ(pieces.size(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(pieces[i].index, expected[size_t(i)].first) << i;
        EXPECT_EQ(pieces[i].rect, expected[size_t(i)].second) << i;
    }

    // Explicit bounds replace all four insets, missing ones by 0.
    painter->Setup(Run("return {offsetLeft = 20}"));
    EXPECT_EQ(painter->Layout(100, 60)[0].rect, RectF(20, 0, 80, 60));
    // Keys inside a bounds table are matched here in lower case too, giving (0, 3, 96, 57).
    painter->Setup(Run("return {bounds = {offsettop = 3, offsetright = 4}}"));
    EXPECT_EQ(painter->Layout(100, 60)[0].rect, RectF(0, 3, 96, 57));
    painter->Setup(Run("return {centerAlpha = 0.5}"));
    ASSERT_NE(painter->GetBounds(), nullptr);
    EXPECT_EQ(painter->GetBounds()->top, 3) << "a description without bounds keeps them";
    // A property node, unlike a Lua description without bounds, replaces all four insets, so top
    // drops back to 0.
    painter->SetProperties(Node({{"offsetbottom", "9"}}, "DialogPainter").get());
    EXPECT_EQ(painter->GetBounds()->top, 0);
    EXPECT_EQ(painter->GetBounds()->bottom, 9);
}

TEST_F(DialogPainterTest, CentredCopiesAreCutEquallyAtBothEnds) {
    struct Case {
        bool centered;
        int32_t start, length, frame;
        int32_t first;
    };
    // Centred copies cover ceil(length / frame) * frame, and half the overhang goes before start.
    // For 30 over 16, 32 is needed: overhang 2, start 10 - 1 = 9. For 29 over 8, also 32: overhang
    // 3, half taken as 1, start -1.
    const Case cases[] = {
        {false, 10, 30, 16, 10},
        {true, 10, 30, 16, 9},
        {true, 10, 32, 16, 10},
        {true, 0, 29, 8, -1},
        {true, 0, 0, 8, 0},
    };
    for (const Case& c : cases) {
        painter->SetCenterImages(c.centered);
        EXPECT_EQ(painter->GridStart(c.start, c.length, c.frame), c.first)
            << c.centered << " " << c.length << " / " << c.frame;
    }
}

TEST_F(DialogPainterTest, SoftwarePaintingFillsPiecesAndKeepsTheRestClear) {
    // Corners 4 red, edges 4 green half transparent, an inset centre.
    painter->SetFrame(4, 4, 0xFFFF0000, 0x8000FF00);
    // With 6-pixel insets on a 20 x 16 target the centre spans x 6 to 13, so columns 4 and 5 lie
    // between the 4-pixel edges and the centre.
    painter->Setup(Run("return {centerColor = 0xFF0000FF, centerAlpha = 0.5, clearColor = {r = 1, g = 1, b = 0},"
                       " bounds = {offsetLeft = 6, offsetRight = 6, offsetTop = 6, offsetBottom = 6}}"));
    const auto target = boost::make_shared<MemoryImageData>("background", 20, 16);
    const auto frame = boost::make_shared<ImageFrame>(0, 0, 20, 16, target);
    ASSERT_TRUE(painter->IsDirty());
    ASSERT_TRUE(painter->Paint(frame));
    EXPECT_FALSE(painter->IsDirty());
    EXPECT_EQ(target->Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(target->Pixel(19, 15), 0xFFFF0000u);
    // Green blended over the clear yellow, the larger alpha kept.
    EXPECT_EQ(target->Pixel(8, 1), 0x8080FF00u);
    EXPECT_EQ(target->Pixel(1, 8), 0x8080FF00u);
    EXPECT_EQ(target->Pixel(10, 8), 0x800000FFu) << "the centre colour, its alpha included";
    EXPECT_EQ(target->Pixel(5, 8), 0x00FFFF00u) << "between edge and centre nothing is drawn";

    // A frame whose lock fails makes Paint return false and keeps the painter dirty.
    target->m_FailLock = true;
    painter->SetDirty(true);
    EXPECT_FALSE(painter->Paint(frame));
    EXPECT_TRUE(painter->IsDirty());
}

TEST_F(DialogPainterTest, DescriptionsNameTheSectionAndPictures) {
    // 0x102030 has no alpha digits and reads as opaque. Color takes alpha first, as the centre
    // colour from #FF0000 with centeralpha 0.25 shows.
    auto node = Node({{"section", "gui"}, {"clearcolor", "0x102030"}, {"centercolor", "#FF0000"},
                      {"centeralpha", "0.25"}, {"centerimages", "true"}},
                     "DialogPainter");
    const auto images = node->AddVector("images");
    // The empty name stays in the list, so the third entry is still tr.
    for (const char* name : {"tl", "", "tr"}) images->AddPropertyValue(new PropertyValue("", "String", name));
    DialogPainter fromXml;
    fromXml.SetProperties(node.get());
    EXPECT_EQ(fromXml.GetSection(), "gui");
    EXPECT_EQ(fromXml.GetImageNames().size(), 3);
    EXPECT_EQ(fromXml.GetImageNames()[2], "tr");
    EXPECT_EQ(fromXml.GetClearColor(), Color(1.0f, 16 / 255.0f, 32 / 255.0f, 48 / 255.0f));
    EXPECT_EQ(fromXml.GetCenterColor(), Color(0.25f, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(fromXml.GetCenterImages());
    EXPECT_EQ(fromXml.GetBounds(), nullptr);

    DialogPainter fromLua;
    fromLua.Setup(Run("return {section = 'menu', images = {'a', 'b', 3}}"));
    EXPECT_EQ(fromLua.GetSection(), "menu");
    EXPECT_EQ(fromLua.GetImageNames()[2], "3");

    // Pictures without a section are reported; a negative piece is none.
    DialogPainter lost;
    lost.Setup(Run("return {images = {'a'}}"));
    ExpectReports reports;
    EXPECT_FALSE(lost.GetImageFrame(-1));
    EXPECT_EQ(reports.CountOf("!m_Section.empty()"), 1u);
    EXPECT_EQ(reports.CountOf("idx >= 0"), 1u);
}

}  // namespace
}  // namespace KX2

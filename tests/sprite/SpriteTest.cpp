/*
 * Tests Sprite geometry and setup without a real device: sizes down to vanishing ones, named and
 * explicit anchor and pivot points, image frames with offsets, relocation, hit tests and bounds
 * under rotation, scale and a parent, property and description parsing, frame animations, tooltip
 * saving, and the quad submitted to a recording renderer. The SpriteTest fixture supplies
 * NewSprite, MakeImage, Node, Run, SetGlobal, m_Lua and m_App. Bounding boxes here are RectF
 * values holding min x, min y, max x and max y, and an empty box holds FLT_MAX and -FLT_MAX.
 */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/GameTree.h"
#include "engine/graphics/Graphics.h"
#include "engine/modifier/ModifierFrame.h"
#include "engine/script/LuaTableRef.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using KX2Test::SpriteTest;

// The float nearest to pi / 2.
constexpr float kQuarterTurn = 1.5707964f;

// %g prints vertex coordinates in their shortest form, such as "11.5", so they compare as plain
// strings.
std::string Text(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A tolerance of 1e-3 absorbs the small sin and cos residues of rotated boxes.
void ExpectBox(const RectF& expected, const RectF& box, const std::string& label) {
    EXPECT_NEAR(box.x, expected.x, 1e-3f) << label;
    EXPECT_NEAR(box.y, expected.y, 1e-3f) << label;
    EXPECT_NEAR(box.w, expected.w, 1e-3f) << label;
    EXPECT_NEAR(box.h, expected.h, 1e-3f) << label;
}

TEST_F(SpriteTest, SetSizeKeepsARectangleUnlessBothSidesVanish) {
    struct Case {
        float w, h;
        float expectedW, expectedH;
        bool rectangle;
    };
    // 0.0005 is kept when the other side is 10, but when both sides are that small they collapse
    // to zero and the quad stops being a rectangle.
    const Case cases[] = {
        {100.0f, 50.0f, 100.0f, 50.0f, true},
        {0.0005f, 10.0f, 0.0005f, 10.0f, true},
        {0.0005f, 0.0005f, 0.0f, 0.0f, false},
        {0.0f, 0.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite = NewSprite(0.0f, 0.0f, 30.0f, 30.0f);
        sprite->SetSize(c.w, c.h);
        const std::string label = std::to_string(c.w) + " x " + std::to_string(c.h);
        EXPECT_FLOAT_EQ(sprite->GetWidth(), c.expectedW) << label;
        EXPECT_FLOAT_EQ(sprite->GetHeight(), c.expectedH) << label;
        EXPECT_EQ(sprite->GetQuad()->IsRectangle(), c.rectangle) << label;
        // Whatever the size, the quad's first point stays at the local origin.
        EXPECT_EQ(sprite->GetQuad()->GetPoint(0).x, 0.0f) << label;
        if (!c.rectangle) {
            EXPECT_FALSE(sprite->IsInside(0.0f, 0.0f)) << label;
            // An empty quad bounds nothing: the box keeps its inverted extremes.
            EXPECT_EQ(sprite->GetBoundingBox(), RectF(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX)) << label;
        }
    }
}

TEST_F(SpriteTest, AnchorAndPivotFollowTheSize) {
    SmartPtr<Sprite> sprite = NewSprite(0.0f, 0.0f, 100.0f, 50.0f);
    // The named points of a 100 x 50 sprite sit at 0, 50 or 100 across and 0, 25 or 50 down.
    const std::pair<int32_t, Point_t<float>> anchors[] = {
        {kAnchorPoint_TopLeft, {0, 0}},     {kAnchorPoint_Top, {50, 0}},     {kAnchorPoint_TopRight, {100, 0}},
        {kAnchorPoint_Left, {0, 25}},       {kAnchorPoint_Center, {50, 25}}, {kAnchorPoint_Right, {100, 25}},
        {kAnchorPoint_BottomLeft, {0, 50}}, {kAnchorPoint_Bottom, {50, 50}}, {kAnchorPoint_BottomRight, {100, 50}},
    };
    for (const auto& anchor : anchors) {
        sprite->SetAnchorPointType(anchor.first);
        EXPECT_EQ(sprite->GetAnchorPoint().x, anchor.second.x) << anchor.first;
        EXPECT_EQ(sprite->GetAnchorPoint().y, anchor.second.y) << anchor.first;
        // While the pivot is tied to the anchor, each anchor change moves it too.
        EXPECT_EQ(sprite->GetPivotPoint().x, anchor.second.x) << "tied pivot " << anchor.first;
    }
    // Named points round down; an untied pivot keeps its own kind.
    sprite->SetPivotPointType(kAnchorPoint_TopLeft);
    sprite->SetAnchorPointType(kAnchorPoint_Center);
    // Centred on 41 x 21, the anchor is 20.5, 10.5 rounded down to 20, 10.
    sprite->SetSize(41.0f, 21.0f);
    EXPECT_EQ(sprite->GetAnchorPoint().x, 20.0f);
    EXPECT_EQ(sprite->GetAnchorPoint().y, 10.0f);
    EXPECT_EQ(sprite->GetPivotPoint().x, 0.0f);
    sprite->SetPivotPointType(kAnchorPoint_BottomRight);
    // A bottom-right pivot sits at the full size, with no rounding.
    EXPECT_EQ(sprite->GetPivotPoint().x, 41.0f);
    EXPECT_EQ(sprite->GetPivotPoint().y, 21.0f);
    // Explicit points stay where they were put.
    sprite->SetAnchorPointXY(3.0f, 4.0f);
    // An explicit anchor is kept at 3, 4 when the size changes.
    sprite->SetSize(80.0f, 80.0f);
    EXPECT_EQ(sprite->GetAnchorPoint().x, 3.0f);
    EXPECT_EQ(sprite->GetAnchorPoint().y, 4.0f);
}

TEST_F(SpriteTest, ImageFramesSizeTheSpriteWithTheirOffsets) {
    struct Case {
        int32_t anchor;
        float x, y;
    };
    // A 20 x 10 frame drawn 2, 3 pixels in: the anchors see 24 x 16.
    const Case cases[] = {
        {kAnchorPoint_TopLeft, 0, 0},
        {kAnchorPoint_Center, 12, 8},
        {kAnchorPoint_BottomRight, 24, 16},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite = NewSprite(0.0f, 0.0f, 5.0f, 5.0f);
        sprite->SetAnchorPointType(c.anchor);
        // Two 20 x 10 frames drawn 2, 3 in: the centre anchor is 24 / 2, 16 / 2 = 12, 8.
        sprite->SetImage(MakeImage(2, 20, 10, 2.0f, 3.0f));
        // Width and height report the frame itself, not the offset size the anchors use.
        EXPECT_EQ(sprite->GetWidth(), 20.0f);
        EXPECT_EQ(sprite->GetHeight(), 10.0f);
        EXPECT_EQ(sprite->GetAnchorPoint().x, c.x) << c.anchor;
        EXPECT_EQ(sprite->GetAnchorPoint().y, c.y) << c.anchor;
    }

    // Without auto size the sprite keeps its size; a frame set before the
    // image is kept only until the image arrives.
    SmartPtr<Sprite> fixed = NewSprite(0.0f, 0.0f, 64.0f, 32.0f);
    // With no image yet, the frame index is kept as given.
    fixed->SetFrame(3);
    EXPECT_EQ(fixed->GetFrameIndex(), 3);
    fixed->SetAutoSize(false);
    // Setting the image resets the index to 0, and with auto size off the 64 x 32 size stays.
    fixed->SetImage(MakeImage(4, 8, 8));
    EXPECT_EQ(fixed->GetFrameIndex(), 0);
    EXPECT_EQ(fixed->GetWidth(), 64.0f);
    fixed->SetFrame(2);
    EXPECT_EQ(fixed->GetImageFrame(), fixed->GetImage()->GetFrame(2));
    fixed->SetAutoSize(true);
    // With auto size on, removing the image drops the size to 0 and leaves no frame.
    fixed->SetImage(boost::shared_ptr<Image>());
    EXPECT_EQ(fixed->GetWidth(), 0.0f);
    EXPECT_FALSE(fixed->GetImageFrame());
}

TEST_F(SpriteTest, RelocatingKeepsThePictureWhereSettingMovesIt) {
    SmartPtr<Sprite> relocated = NewSprite(10.0f, 10.0f, 100.0f, 50.0f);
    // Relocating to the centre moves x, y to 10 + 50, 10 + 25 while left and top stay at 10.
    relocated->RelocateAnchorPoint(kAnchorPoint_Center);
    EXPECT_EQ(relocated->GetX(), 60.0f);
    EXPECT_EQ(relocated->GetY(), 35.0f);
    EXPECT_EQ(relocated->GetLeft(), 10.0f);
    EXPECT_EQ(relocated->GetTop(), 10.0f);

    SmartPtr<Sprite> set = NewSprite(10.0f, 10.0f, 100.0f, 50.0f);
    // Setting the kind instead moves the picture: left 10 - 50 = -40, top 10 - 25 = -15.
    set->SetAnchorPointType(kAnchorPoint_Center);
    EXPECT_EQ(set->GetX(), 10.0f);
    EXPECT_EQ(set->GetLeft(), -40.0f);
    EXPECT_EQ(set->GetTop(), -15.0f);

    // From the centre, relocating to 0, 50 puts the point back at the left edge and bottom: x 10,
    // y 10 + 50 = 60.
    relocated->RelocateAnchorPointValue(AnchorPoint(kAnchorPoint_Custom, 0.0f, 50.0f));
    EXPECT_EQ(relocated->GetX(), 10.0f);
    EXPECT_EQ(relocated->GetY(), 60.0f);

    // A turned sprite turns about another point, but its picture stays put.
    SmartPtr<Sprite> turned = NewSprite(10.0f, 10.0f, 100.0f, 50.0f);
    turned->SetRotation(0.5f);
    const RectF before = turned->GetBoundingBox();
    // The box is compared before and after, so moving the pivot must leave the turned picture
    // where it was.
    turned->RelocatePivotPoint(kAnchorPoint_Center);
    ExpectBox(before, turned->GetBoundingBox(), "pivot kind");
    turned->RelocatePivotPointValue(AnchorPoint(kAnchorPoint_Custom, 100.0f, 0.0f));
    ExpectBox(before, turned->GetBoundingBox(), "pivot point");
    // A custom pivot point unties the pivot from the anchor.
    EXPECT_FALSE(turned->IsPivotTiedToAnchor());
}

TEST_F(SpriteTest, HitTestAndBoundsFollowRotationAndScale) {
    struct Case {
        const char* label;
        float rotation;
        float scale;
        int32_t anchor;
        float x, y;
        RectF box;  // min x, min y, max x, max y
        Point_t<float> inside;
        Point_t<float> outside;
    };
    // The right and bottom edges are outside: 109.5 is inside and 110.5 is not; a quarter turn
    // about 10, 10 swings the 100 x 50 box to x -40..10, y 10..110.
    const Case cases[] = {
        {"plain", 0.0f, 1.0f, kAnchorPoint_TopLeft, 10, 10, {10, 10, 110, 60}, {109.5f, 59.5f}, {110.5f, 30}},
        {"quarter turn", kQuarterTurn, 1.0f, kAnchorPoint_TopLeft, 10, 10, {-40, 10, 10, 110}, {-15, 100}, {20, 20}},
        {"doubled about the centre", 0.0f, 2.0f, kAnchorPoint_Center, 100, 100, {0, 50, 200, 150}, {5, 55},
         {201, 100}},
        {"turned and halved", kQuarterTurn, 0.5f, kAnchorPoint_Center, 0, 0, {-12.5f, -25, 12.5f, 25}, {10, 20},
         {20, 10}},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite = NewSprite(c.x, c.y, 100.0f, 50.0f);
        sprite->SetAnchorPointType(c.anchor);
        sprite->SetRotation(c.rotation);
        sprite->SetScale(c.scale);
        // A centred 50 x 25 at the origin, turned a quarter, becomes 25 wide and 50 high:
        // -12.5..12.5 by -25..25.
        ExpectBox(c.box, sprite->GetBoundingBox(), c.label);
        EXPECT_TRUE(sprite->IsInside(c.inside.x, c.inside.y)) << c.label;
        EXPECT_FALSE(sprite->IsInside(c.outside.x, c.outside.y)) << c.label;
    }

    // Under a parent the point is mapped through both; the box takes the
    // given matrix even when the sprite adds nothing itself.
    SmartPtr<Sprite> parent = NewSprite(100.0f, 0.0f, 10.0f, 10.0f);
    SmartPtr<Sprite> child = NewSprite(0.0f, 0.0f, 20.0f, 20.0f);
    // The child is linked first, so the parent's scale applies through the tree.
    GameTree::LinkNodeUnder(parent.get(), child.get());
    parent->SetScale(2.0f);
    // The parent at 100, 0 scaled by two maps the 20 x 20 child to 100..140 by 0..40, so 139, 39
    // is inside and 141 is not.
    EXPECT_TRUE(child->IsInside(139.0f, 39.0f));
    EXPECT_FALSE(child->IsInside(141.0f, 10.0f));
    Matrix3x3 shift;
    shift.MakeTranslationMatrix(5.0f, 7.0f);
    // Shifted by 5, 7, the 20 x 20 child's box runs 5..25 by 7..27.
    ExpectBox(RectF(5, 7, 25, 27), child->GetBoundingBox(shift), "given matrix");
    // 120, 20 is 20, 20 past the parent's origin, halved by its scale to 10, 10.
    const Point_t<float> local = child->GlobalToLocal(120.0f, 20.0f);
    EXPECT_FLOAT_EQ(local.x, 10.0f);
    EXPECT_FLOAT_EQ(local.y, 10.0f);
    const Point_t<float> global = child->LocalToGlobal(10.0f, 10.0f);
    EXPECT_FLOAT_EQ(global.x, 120.0f);
    EXPECT_FLOAT_EQ(global.y, 20.0f);
    // The child is unlinked before both SmartPtrs are released.
    GameTree::ReleaseChildren(parent.get());
}

TEST_F(SpriteTest, PropertyColourReplacesRedGreenAndBlueOnly) {
    struct Case {
        const char* color;
        Color expected;
    };
    // The alpha of 0.5 stays whatever the alpha byte of the colour string; 65280 is 0x00FF00,
    // green. Colours run alpha, red, green, blue.
    const Case cases[] = {
        {"#80FF0000", Color(0.5f, 1, 0, 0)},
        {"0x000000FF", Color(0.5f, 0, 0, 1)},
        {"65280", Color(0.5f, 0, 1, 0)},
        {"#FFFFFFFF", Color(0.5f, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite(new Sprite);
        // alpha comes before color in the node, and color leaves it alone.
        auto node = Node({{"alpha", "0.5"}, {"color", c.color}});
        sprite->SetProperties(node.get());
        EXPECT_EQ(sprite->GetColor(), c.expected) << c.color;
    }
}

TEST_F(SpriteTest, PropertiesAreReadInTheirOrderAndConflictsAreReported) {
    SmartPtr<Sprite> sprite(new Sprite);
    // The width of 40 is read before the bottom-right anchor, so the anchor's x is 40.
    auto node = Node({{"x", "5"},
                      {"width", "40"},
                      {"height", "20"},
                      {"rotation", "1.5708"},
                      {"skewx", "0.25"},
                      {"flip", "vertical"},
                      {"blendmode", "additive"},
                      {"anchorpoint", "bottomright"},
                      {"pivotpointx", "3"},
                      {"roundpos", "true"},
                      {"usealphachannel", "false"},
                      {"command", "open"}});
    sprite->SetProperties(node.get());
    EXPECT_EQ(sprite->GetX(), 5.0f);
    EXPECT_FLOAT_EQ(sprite->GetRotation(), 1.5708f);
    EXPECT_EQ(sprite->GetSkewX(), 0.25f);
    EXPECT_EQ(sprite->GetFlip(), kFlip_Vertical);
    EXPECT_EQ(sprite->GetBlendMode(), kBlendMode_Additive);
    EXPECT_EQ(sprite->GetAnchorPoint().x, 40.0f);
    // pivotpointx alone makes a custom pivot at 3, with y left at 0.
    EXPECT_EQ(sprite->GetPivotPoint().type, kAnchorPoint_Custom);
    EXPECT_EQ(sprite->GetPivotPoint().x, 3.0f);
    EXPECT_EQ(sprite->GetPivotPoint().y, 0.0f);
    EXPECT_TRUE(sprite->HasFlag(kGraphicsFlag_RoundPos));
    EXPECT_FALSE(sprite->HasFlag(kGraphicsFlag_UseAlpha));
    EXPECT_EQ(sprite->GetCommand(), "open");

    // Unknown names keep what was there.
    sprite->SetProperties(Node({{"blendmode", "glow"}, {"anchorpoint", "middle"}, {"flip", "none"}}).get());
    // The unknown "glow", "middle" and "none" leave blend mode, anchor and flip as they were.
    EXPECT_EQ(sprite->GetBlendMode(), kBlendMode_Additive);
    EXPECT_EQ(sprite->GetAnchorPoint().type, kAnchorPoint_BottomRight);
    EXPECT_EQ(sprite->GetFlip(), kFlip_Vertical);

    ExpectReports reports;
    // scale with scalex, and anchorpoint with anchorpointy, are conflicting pairs.
    sprite->SetProperties(Node({{"scale", "2"}, {"scalex", "3"}, {"anchorpoint", "center"}, {"anchorpointy", "1"}}).get());
    EXPECT_EQ(reports.CountOf("!node->HasProperty(PROP_SCALE_X)"), 1u);
    EXPECT_EQ(reports.CountOf("!node->HasProperty(PROP_ANCHORPOINT_Y)"), 1u);
    // The reported scalex is not applied: both axes keep the 2 of scale.
    EXPECT_EQ(sprite->GetScaleX(), 2.0f);
    EXPECT_EQ(sprite->GetScaleY(), 2.0f);
    // The named centre anchor wins over anchorpointy.
    EXPECT_EQ(sprite->GetAnchorPoint().type, kAnchorPoint_Center);
}

TEST_F(SpriteTest, RotationIsRadiansInPropertiesAndDegreesInDescriptions) {
    SmartPtr<Sprite> fromXml(new Sprite);
    fromXml->SetProperties(Node({{"rotation", "1.5708"}}).get());
    SmartPtr<Sprite> fromLua(new Sprite);
    // A Lua description gives 90, degrees, for the same turn as 1.5708 radians in the XML
    // property.
    fromLua->Setup(Run("return {rotation = 90}"));
    EXPECT_NEAR(fromLua->GetRotation(), 1.5708f, 1e-4f);
    EXPECT_NEAR(fromXml->GetRotation(), fromLua->GetRotation(), 1e-4f);
}

TEST_F(SpriteTest, FrameTimeMakesAFrameAnimationInTheTree) {
    SmartPtr<Sprite> sprite(new Sprite);
    // A frame time makes the animation; "backward" sets its direction.
    sprite->SetProperties(Node({{"frametime", "50"}, {"framedirection", "backward"}}).get());
    const boost::shared_ptr<ModifierFrame> first = sprite->GetFrameAnimation();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetFrameTime(), 50);
    EXPECT_EQ(first->GetDirection(), ModifierFrame::kBackward);
    EXPECT_EQ(first->GetSprite().get(), sprite.get());
    // The animation is added to the application's animation tree, its only member here.
    EXPECT_EQ(m_App->GetAnimTree()->GetMembers().size(), 1);

    sprite->SetProperties(Node({{"frametime", "80"}}).get());
    // A new frame time pauses the old animation and makes another, whose direction falls back to
    // forward.
    EXPECT_TRUE(first->IsPaused());
    EXPECT_EQ(sprite->GetFrameAnimation()->GetDirection(), ModifierFrame::kForward);
    sprite->SetProperties(Node({{"frametime", "0"}, {"framedirection", "backward"}}).get());
    // A frame time of 0 leaves the existing animation at 80.
    EXPECT_EQ(sprite->GetFrameAnimation()->GetFrameTime(), 80);
    // Reset removes the frame animation.
    sprite->Reset();
    EXPECT_FALSE(sprite->GetFrameAnimation());

    // The object factory makes frame animations by name too.
    const boost::shared_ptr<ModifierFrame> made = boost::dynamic_pointer_cast<ModifierFrame>(
        m_App->GetObjectFactory()->CreateSharedObject(Run("return {class = 'ModifierFrame', frametime = 40}")));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetFrameTime(), 40);
}

TEST_F(SpriteTest, SaveWritesTheTooltipTextWhileSetupLooksUpAnId) {
    // TIP_OPEN is the id that Setup looks up into the tooltip text.
    m_App->AddString("TIP_OPEN", "Opens the door");
    SmartPtr<Sprite> sprite(new Sprite);
    sprite->Setup(Run("return {tooltip = 'TIP_OPEN', command = 'open', autoSize = false, currentFrame = 2,"
                      " width = 30, height = 12, x = 4}"));
    EXPECT_TRUE(sprite->HasTooltip());
    EXPECT_EQ(sprite->GetTooltip()->GetString(), "Opens the door");
    EXPECT_EQ(sprite->GetWidth(), 30.0f);

    LuaVar saved(m_Lua);
    sprite->Save(saved);
    // Save writes the looked-up text, not the id.
    EXPECT_EQ(static_cast<std::string>(saved["tooltip"]), "Opens the door");
    EXPECT_EQ(static_cast<std::string>(saved["command"]), "open");
    EXPECT_EQ(static_cast<float>(saved["currentFrame"]), 2.0f);
    EXPECT_FALSE(static_cast<bool>(saved["autoSize"]));
    // Width is not written even though auto size is off.
    EXPECT_FALSE(saved["width"].IsNumber());

    // The saved text is no id: setting it up again reports the lookup.
    SmartPtr<Sprite> copy(new Sprite);
    {
        ExpectReports reports;
        // The saved text is not a string id, so the lookup is reported once and no tooltip is set.
        copy->Setup(saved);
        EXPECT_EQ(reports.Count(), 1u);
    }
    EXPECT_FALSE(copy->HasTooltip());
    // Command, frame and position are still taken from the saved table.
    EXPECT_EQ(copy->GetCommand(), "open");
    EXPECT_EQ(copy->GetFrameIndex(), 2);
    EXPECT_EQ(copy->GetX(), 4.0f);

    // No tooltip text, no key; a default sprite writes nothing at all.
    sprite->SetTooltip("");
    // An empty text removes the tooltip.
    EXPECT_FALSE(sprite->HasTooltip());
    LuaVar plain(m_Lua);
    SmartPtr<Sprite>(new Sprite)->Save(plain);
    m_Lua->GetGlobal("plain") = plain;
    // next returns nil only for an empty table, so a default sprite must save no keys at all.
    EXPECT_TRUE(static_cast<bool>(Run("return next(plain) == nil")));
}

TEST_F(SpriteTest, DescriptionImagesMustBeImages) {
    const boost::shared_ptr<Image> image = MakeImage(3, 16, 8);
    m_Lua->GetGlobal("picture") = image.get();
    SmartPtr<Sprite> sprite(new Sprite);
    // Three 16 x 8 frames: the frame index and the 16 width both come from the description.
    sprite->Setup(Run("return {image = picture, currentFrame = 1}"));
    EXPECT_EQ(sprite->GetImage(), image);
    EXPECT_EQ(sprite->GetFrameIndex(), 1);
    EXPECT_EQ(sprite->GetWidth(), 16.0f);

    SmartPtr<Sprite> other(new Sprite);
    SetGlobal("other", other.get());
    {
        ExpectReports reports;
        // A sprite where an image is expected is reported as not usable and keeps the current
        // image.
        sprite->Setup(Run("return {image = other}"));
        EXPECT_EQ(reports.CountOf("usable"), 1u);
    }
    EXPECT_EQ(sprite->GetImage(), image);
    // null removes the image.
    sprite->Setup(Run("return {image = null}"));
    EXPECT_FALSE(sprite->GetImage());
    // A number is no image, and the shape sets the quad's bounds to 1, 2, 8, 4.
    sprite->Setup(Run("return {image = 5, shape = {x = 1, y = 2, w = 8, h = 4}}"));
    EXPECT_FALSE(sprite->GetImage());
    EXPECT_EQ(sprite->GetQuad()->GetBounds(), RectF(1, 2, 8, 4));
}

TEST_F(SpriteTest, RenderDrawsTheFrameIntoTheSharedShape) {
    // The recording renderer keeps each drawn batch, so the vertices can be read back.
    const auto renderer = KX2Test::RecordingRenderer::Create();
    Graphics& graphics = *renderer->GetMainGraphics();
    SmartPtr<Sprite> sprite(new Sprite(20.0f, 10.0f, MakeImage(1, 16, 8)));
    // A centred 16 x 8 at 20, 10 covers 12..28 by 6..14.
    sprite->SetAnchorPointType(kAnchorPoint_Center);
    sprite->SetAlpha(0.5f);
    graphics.BeginBatch();
    sprite->Render(graphics);
    // Render changes the settings and leaves the sprite's own quad as the shape while the batch is
    // open.
    EXPECT_TRUE(graphics.IsSettingsDirty());
    EXPECT_EQ(graphics.GetShape(), sprite->GetQuad());
    graphics.EndBatch();
    // The quad is recorded only when the batch ends, as one draw.
    ASSERT_EQ(renderer->m_Drawn.size(), 1u);
    // Each corner is shifted by -0.5, so 12, 6 is drawn at 11.5, 5.5.
    const std::vector<std::string> expected = {"11.5,5.5", "27.5,5.5", "27.5,13.5", "11.5,13.5"};
    std::vector<std::string> positions;
    for (const Vertex& v : renderer->m_Drawn[0].vertices) {
        positions.push_back(Text(v.x) + "," + Text(v.y));
    }
    EXPECT_EQ(positions, expected);
    // Alpha 0.5 becomes 0x80 in the top byte of the white vertex colour.
    EXPECT_EQ(renderer->m_Drawn[0].vertices[0].color, 0x80FFFFFFu);
}

}  // namespace
}  // namespace KX2

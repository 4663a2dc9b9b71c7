/*
 * Checks the Lua bindings of Sprite: each bad argument gives a named error and leaves the sprite
 * as it was, the readers and setters return what they were given, and script-made sprites live as
 * long as scripts can reach them. SetUp publishes the 100 x 50 sprite s, the plain node n and the
 * four-frame image sheet as Lua globals; TearDown drops the fixture's references before the base
 * teardown. Text runs a chunk and converts its result to a string, so each case can compare a
 * single line of output.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/framework/GameTree.h"
#include "engine/script/LuaTableRef.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// s: a 100 x 50 sprite at (10, 10); n: a plain node; the image "sheet" of
// four 8 x 8 frames as a light user data.
class SpriteLuaTest : public KX2Test::SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        // The size and position here are what the expected strings below are worked out from.
        sprite = NewSprite(10.0f, 10.0f, 100.0f, 50.0f);
        node = new GameNode("plain");
        SetGlobal("s", sprite.get());
        SetGlobal("n", node.get());
        // Stored as a raw pointer, so the fixture's shared_ptr is what keeps the image alive.
        m_Lua->GetGlobal("sheet") = sheet.get();
    }
    void TearDown() override {
        // Nulling the SmartPtrs releases the fixture's references to the sprite and node before
        // SpriteTest::TearDown runs.
        sprite = nullptr;
        node = nullptr;
        SpriteTest::TearDown();
    }
    // Any result the chunk returns is converted with LuaVar's string conversion.
    std::string Text(const std::string& code) { return static_cast<std::string>(Run(code)); }

    SmartPtr<Sprite> sprite;
    SmartPtr<GameNode> node;
    boost::shared_ptr<Image> sheet = MakeImage(4, 8, 8);
};

TEST_F(SpriteLuaTest, ArgumentErrorsNameTheArgumentAndLeaveTheSpriteAlone) {
    // Called with a dot, so that the numbers count the sprite as Lua's
    // messages do not for method calls.
    const std::pair<const char*, const char*> cases[] = {
        {"s.alpha(n)", "bad argument #1 to 'alpha' (not a Sprite)"},
        {"s.width({})", "bad argument #1 to 'width' (not a C++ object)"},
        {"s.width()", "bad argument #1 to 'width' (table expected, got no value)"},
        {"s.firstFrame(s, 1)", "bad argument #2 to 'firstFrame' (too many arguments)"},
        {"s.lastFrame(s, 1)", "bad argument #2 to 'lastFrame' (too many arguments)"},
        {"s.setObsolete(s, true)", "bad argument #2 to 'setObsolete' (too many arguments)"},
        {"s.setAlpha(s)", "bad argument #3 to 'setAlpha' (too many arguments)"},
        {"s.setAlpha(s, 1, 2)", "bad argument #3 to 'setAlpha' (too many arguments)"},
        {"s.setFrame(s, 1, 2)", "bad argument #3 to 'setFrame' (too many arguments)"},
        {"s.setRotation(s)", "bad argument #3 to 'setRotation' (too many arguments)"},
        {"s.setFlipImageVertical(s)", "bad argument #3 to 'setFlipImageVertical' (too many arguments)"},
        {"s.setAlpha(s, 'x')", "bad argument #2 to 'setAlpha' (number expected, got string)"},
        {"s.isInside(s)", "bad argument #2 to 'isInside' (too few arguments)"},
        {"s.isInside(s, 1, 2, 3)", "bad argument #2 to 'isInside' (too few arguments)"},
        {"s.setAnchorPoint(s, 'middle')", "bad argument #2 to 'setAnchorPoint' (invalid option 'middle')"},
        {"s.relocatePivotPoint(s, 12)", "bad argument #2 to 'relocatePivotPoint' (invalid option '12')"},
        {"s.setPivotPoint(s, true)", "bad argument #2 to 'setPivotPoint' (table expected, got boolean)"},
        {"s.setAnchorPoint(s)", "bad argument #4 to 'setAnchorPoint' (wrong number of arguments)"},
        {"s.relocateAnchorPoint(s, 1, 2, 3)", "bad argument #4 to 'relocateAnchorPoint' (wrong number of arguments)"},
        {"s.setAnchorPoint(s, 1, 'a')", "bad argument #3 to 'setAnchorPoint' (number expected, got string)"},
        {"s.setColor(s)", "bad argument #3 to 'setColor' (must have one table argument)"},
        {"s.setColor(s, 1)", "bad argument #2 to 'setColor' (table expected, got number)"},
        {"s.setScale(s, 1, 2, 3)", "bad argument #4 to 'setScale' (too many arguments)"},
        {"s.setScale(s, 'big')", "bad argument #2 to 'setScale' (table expected, got string)"},
        {"s.setSkew(s)", "bad argument #2 to 'setSkew' (value expected)"},
        {"s.setSkew(s, 1)", "bad argument #2 to 'setSkew' (table expected, got number)"},
        {"s.setSkew(s, 1, 2, 3)", "bad argument #4 to 'setSkew' (too many arguments)"},
        {"s.newChildSprite(s)", "bad argument #3 to 'newChildSprite' (must have one table argument)"},
        {"s.newChildSprite(s, 5)", "bad argument #2 to 'newChildSprite' (table expected, got number)"},
        {"s.setImage(s, {})", ""},
        {"s.setImage(s, s)", ""},
        {"s.setImage(s, node_address)", "bad argument #2 to 'setImage' (not an Image)"},
    };
    // node_address holds n's raw __cpp value, which is neither a table nor an Image, to reach the
    // "not an Image" check.
    m_Lua->GetGlobal("node_address") = Run("return n.__cpp");
    for (const auto& c : cases) {
        // Image and alpha are restored before each case, so a case that changes them cannot hide
        // the next case's failure.
        sprite->SetImage(sheet);
        sprite->SetAlpha(0.25f);
        // Reports are captured per case, so the counts below cover only this one call.
        ExpectReports reports;
        // ErrorOf runs the chunk and gives the error text, empty when the call succeeded.
        const std::string error = ErrorOf(c.first);
        // An empty expected message marks the setImage calls with a table or a sprite, which must
        // succeed.
        if (std::string(c.second).empty()) {
            // Tables and other values that are no image are reported and remove it.
            EXPECT_EQ(error, "") << c.first;
            // The reports are matched by the text "var.IsNil()".
            EXPECT_EQ(reports.CountOf("var.IsNil()"), 1u) << c.first;
            EXPECT_FALSE(sprite->GetImage()) << c.first;
            continue;
        }
        // Matched as a substring, because the full error text carries more than the message
        // listed.
        EXPECT_NE(error.find(c.second), std::string::npos) << c.first << " gave " << error;
        // Alpha, image, position and children are all checked, so no failed call may have set,
        // moved or added anything.
        EXPECT_EQ(sprite->GetAlpha(), 0.25f) << c.first;
        EXPECT_EQ(sprite->GetImage(), sheet) << c.first;
        EXPECT_EQ(sprite->GetX(), 10.0f) << c.first;
        EXPECT_EQ(sprite->GetFirstChild(), nullptr) << c.first;
    }
}

TEST_F(SpriteLuaTest, ReadersAndSettersWork) {
    // Worked case: centring the anchor on a 100 x 50 sprite at 10, 10 gives left 10 - 50 = -40 and
    // top 10 - 25 = -15 with x still 10, while relocating it moves x to 60 and keeps left at 10;
    // turning half a turn about the bottom right, 110, 60, takes the top left 10, 10 to 210, 110.
    const std::pair<const char*, const char*> cases[] = {
        {"return s:width() .. 'x' .. s:height()", "100x50"},
        {"return s:frameCount() .. ' ' .. s:frame()", "1 0"},
        {"s:lastFrame() return s:frame()", "0"},
        {"s:setImage(sheet) s:lastFrame() return s:frame() .. '/' .. s:frameCount()", "3/4"},
        {"s:setImage(sheet) s:setFrame(2) s:firstFrame() return s:frame()", "0"},
        {"s:setImage(sheet) return tostring(s:getImage() == sheet) .. ' ' .. s:width()", "true 8"},
        {"s:setImage(sheet) s:setImage(nil) return tostring(s:getImage()) .. ' ' .. s:width()", "nil 0"},
        {"s:setImage(sheet) s:setImage(null) return tostring(s:getImage())", "nil"},
        {"s:setScale(2) local p = s:scale() return p.x .. ',' .. p.y", "2,2"},
        {"s:setScale(2, 3) s:setScale() local p = s:scale() return p.x .. ',' .. p.y", "1,1"},
        {"s:setScale(2, 3) s:setScale({x = 4}) local p = s:scale() return p.x .. ',' .. p.y", "4,3"},
        {"s:setSkew({y = '0.5'}) local p = s:skew() return p.x .. ',' .. p.y", "0,0.5"},
        {"s:setSkew(0.25, 1) local p = s:skew() return p.x .. ',' .. p.y", "0.25,1"},
        {"return tostring(s:isInside(11, 11)) .. tostring(s:isInside({x = 11})) .. tostring(s:isInside({x = 50, "
         "y = 30}))",
         "truefalsetrue"},
        {"return tostring(s:isInside('a', 'b'))", "false"},
        {"s:setColor({red = 0}) return s:alpha()", "1"},
        {"s:setAlpha(0.5) return s:alpha()", "0.5"},
        {"s:setRotation(1.5) return s:rotation()", "1.5"},
        {"s:setAnchorPoint('center') return s:left() .. ',' .. s:top() .. ',' .. s:x()", "-40,-15,10"},
        {"s:relocateAnchorPoint('center') return s:left() .. ',' .. s:top() .. ',' .. s:x()", "10,10,60"},
        {"s:setAnchorPoint({x = 20}) return s:left() .. ',' .. s:top()", "-10,10"},
        {"s:relocateAnchorPoint(100, 50) return s:x() .. ',' .. s:y()", "110,60"},
        {"s:setPivotPoint('bottomright') s:setRotation(3.14159265) s:relocatePivotPoint('topleft') "
         "return math.floor(s:x() + 0.5) .. ',' .. math.floor(s:y() + 0.5)",
         "210,110"},
        {"s:setFlipImageHorizontal(1) s:setFlipImageVertical(nil) return 'ok'", "ok"},
        {"s:setObsolete() return 'ok'", "ok"},
    };
    // Each case gets a fresh sprite under the same global, so no state leaks from one case to the
    // next.
    for (const auto& c : cases) {
        sprite = NewSprite(10.0f, 10.0f, 100.0f, 50.0f);
        SetGlobal("s", sprite.get());
        EXPECT_EQ(Text(c.first), c.second) << c.first;
    }
    // The last case called setObsolete, so the sprite left from the loop must be obsolete.
    EXPECT_TRUE(sprite->IsObsolete());
    sprite = NewSprite(10.0f, 10.0f, 100.0f, 50.0f);
    SetGlobal("s", sprite.get());
    // Red 0 is taken, the string '0.5' is read as a number, and the table for blue is ignored,
    // leaving blue at 1; colours run alpha, red, green, blue.
    Run("s:setColor({red = 0, green = '0.5', blue = {}})");
    EXPECT_EQ(sprite->GetColor(), Color(1.0f, 0.0f, 0.5f, 1.0f));
    Run("s:setFlipImageHorizontal(1)");
    // The number 1 counts as true for the flag.
    EXPECT_EQ(sprite->GetFlip(), kFlip_Horizontal);
    EXPECT_EQ(sprite->GetAnchorPoint().type, kAnchorPoint_TopLeft);
    Run("s:setAnchorPoint('center')");
    EXPECT_EQ(sprite->GetAnchorPoint().type, kAnchorPoint_Center);
}

TEST_F(SpriteLuaTest, NewSpritesLiveAsLongAsScriptsCanReachThem) {
    // The global made holds the new sprite, so two full collections must not free it; the single
    // argument becomes x.
    Run("made = kxr.Sprite.new(7) collectgarbage() collectgarbage()");
    EXPECT_EQ(Text("return made:x() .. ',' .. made:y() .. ',' .. made:width()"), "7,0,0");
    EXPECT_EQ(Text("return tostring(made:parent())"), "nil");
    {
        ExpectReports reports;
        // A string position is reported once and leaves x at 0.
        EXPECT_EQ(Text("return kxr.Sprite.new('far'):x()"), "0");
        EXPECT_EQ(reports.Count(), 1u);
    }

    // A child made from a description is linked last under the sprite.
    EXPECT_EQ(Text("local c = s:newChildSprite({name = 'kid', x = 3}) return c:name() .. c:parent():width()"),
              "kid100");
    // The child is linked under the fixture's sprite, which is its first child here.
    ASSERT_NE(sprite->GetFirstChild(), nullptr);
    EXPECT_EQ(sprite->GetFirstChild()->GetName(), "kid");
    {
        ExpectReports reports;
        // A description of another class gives nil and one report mentioning "sprite".
        EXPECT_EQ(Text("return tostring(s:newChildSprite({class = 'GameNode'}))"), "nil");
        EXPECT_EQ(reports.CountOf("sprite"), 1u);
    }
    // The failed call linked nothing, so "kid" is still the only child.
    EXPECT_EQ(sprite->GetFirstChild()->GetSibling(), nullptr);

    // The box of a destroyed sprite reaches nothing.
    SmartPtr<Sprite> gone = NewSprite(0.0f, 0.0f, 1.0f, 1.0f);
    SetGlobal("gone", gone.get());
    // Dropping the last C++ reference destroys the sprite while Lua still holds its box in the
    // global gone.
    gone = nullptr;
    // Calls through that box then fail as "not a C++ object" instead of reaching the destroyed
    // sprite.
    EXPECT_NE(ErrorOf("gone:width()").find("not a C++ object"), std::string::npos);
}

}  // namespace
}  // namespace KX2

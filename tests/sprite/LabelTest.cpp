/*
 * Tests Label layout and drawing against a fake font whose measurements fix every expected width,
 * height and position. Each test builds labels through the fixture's NewLabel or a constructor,
 * sets text, wrap style, alignment, anchor, properties or a Lua description, and then checks the
 * resulting line list, sizes or calls. ExpectReports captures assertion reports, so cases that
 * feed in bad values check that exactly one report is raised. The last tests render through a
 * recording renderer and check what the fake font was asked to draw and what the buffered image
 * holds.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/graphics/Graphics.h"
#include "engine/sprite/Label.h"
#include "tests/sprite/FakeFont.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using KX2Test::FakeFont;

const std::string kNoBreakSpace = "\xC2\xA0";
const std::string kEllipsis = "\xE2\x80\xA6";

// Copies the text of each laid-out line, in order, so cases can be compared as plain strings.
std::vector<std::string> Lines(const Label& label) {
    std::vector<std::string> lines;
    for (const FontLine& line : label.GetLineList().m_Lines) lines.push_back(line.m_Text.GetString());
    return lines;
}

// Joins lines with "|" so an empty middle line still shows, as in "a||b".
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "|") + line;
    return text;
}

class LabelTest : public KX2Test::SpriteTest {
protected:
    // Each label starts at the origin with zero height, so every size the tests check comes from
    // layout; a max width of zero is used for styles that do not wrap.
    SmartPtr<Label> NewLabel(int32_t wrapStyle, float maxWidth) {
        SmartPtr<Label> label(new Label(0.0f, 0.0f, maxWidth, 0.0f, wrapStyle, font));
        return label;
    }

    // Shared by all labels of a test, so flags set on it, such as the ellipsis switch, carry over
    // to later cases unless reset.
    boost::shared_ptr<FakeFont> font = boost::make_shared<FakeFont>();
};

TEST_F(LabelTest, LineFeedsSplitTheTextIntoLines) {
    struct Case {
        const char* text;
        const char* lines;
        int32_t count;
        float height;
    };
    // The first case is a backslash followed by n, which splits like a real line feed. A trailing
    // line feed adds no line, and empty text gives no lines. Heights read as 20 for the first line
    // and 24 for each further one: 44 = 20 + 24 and 68 = 20 + 2 × 24.
    const Case cases[] = {
        {"a\\nb", "a|b", 2, 44},
        {"a\nb", "a|b", 2, 44},
        {"a\n\nb", "a||b", 3, 68},
        {"ab\n", "ab", 1, 20},
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        SmartPtr<Label> label = NewLabel(Label::kWrapStyle_AutoWidth, 0.0f);
        label->SetText(c.text);
        EXPECT_EQ(Joined(Lines(*label)), c.lines) << c.text;
        EXPECT_EQ(label->GetLineList().m_Lines.size(), c.count) << c.text;
        EXPECT_EQ(label->GetTextHeight(), c.height) << c.text;
        // Only the text height is checked for empty text; the node height is compared only when
        // lines exist.
        if (c.count > 0) {
            EXPECT_EQ(label->GetHeight(), c.height) << c.text;
        }
    }
}

TEST_F(LabelTest, WordWrapBreaksAtTheLastFittingBreak) {
    struct Case {
        std::string text;
        float width;
        std::string lines;
    };
    // Runs of spaces at a break are dropped. A hyphen between digits is no break point, but
    // "ab-cd" breaks after its hyphen even at 20. A no-break space keeps "aa" and "bb" together. A
    // word wider than the limit is cut by characters, three per line at 35. A line feed still
    // splits inside word wrap, and "three" is then cut.
    const Case cases[] = {
        {"aaa bbb", 50, "aaa|bbb"},
        {"aa bb cc dd", 80, "aa bb cc|dd"},
        {"aa bb   cc", 50, "aa bb|cc"},
        {"x 10-20", 50, "x|10-20"},
        {"ab-cd", 30, "ab-|cd"},
        {"ab-cd", 20, "ab-|cd"},
        {"aa" + kNoBreakSpace + "bb cc", 60, "aa" + kNoBreakSpace + "bb|cc"},
        {"abcdefgh", 35, "abc|def|gh"},
        {"abc", 5, "a|b|c"},
        {"one two\nthree", 40, "one|two|thre|e"},
    };
    for (const Case& c : cases) {
        SmartPtr<Label> label = NewLabel(Label::kWrapStyle_WordWrap, c.width);
        label->SetText(c.text);
        EXPECT_EQ(Joined(Lines(*label)), c.lines) << c.text << " in " << c.width;
        // Wrapped labels never grow wider than their max width.
        EXPECT_LE(label->GetWidth(), c.width) << c.text;
    }

    // Without room the lines are still built, one character each, but the
    // size stays.
    SmartPtr<Label> narrow = NewLabel(Label::kWrapStyle_WordWrap, 0.0f);
    narrow->SetSize(7.0f, 7.0f);
    narrow->SetText("ab c");
    EXPECT_EQ(Joined(Lines(*narrow)), "a|b|c");
    EXPECT_EQ(narrow->GetWidth(), 7.0f);
}

TEST_F(LabelTest, TruncationEndsInAnEllipsisAndNeverInASpace) {
    struct Case {
        std::string text;
        float width;
        bool ellipsis;
        std::string line;
    };
    // Spaces inside the kept part stay, as in "ab  c" at 60, but at 40 the cut falls after the
    // spaces, which are dropped before the ellipsis. At 15 not even the ellipsis fits, so the
    // single line is empty rather than missing.
    const Case cases[] = {
        {"abcdefghij", 60, true, "abcde" + kEllipsis},
        {"abcdefghij", 60, false, "abc..."},
        {"ab  cdefgh", 60, true, "ab  c" + kEllipsis},
        {"ab  cdefgh", 40, true, "ab" + kEllipsis},
        {"abcdefghij", 15, true, ""},
        {"short", 60, true, "short"},
    };
    for (const Case& c : cases) {
        // Without an ellipsis glyph in the font, three periods take its place and leave room for
        // only three letters at 60.
        font->m_HasEllipsis = c.ellipsis;
        SmartPtr<Label> label = NewLabel(Label::kWrapStyle_Truncate, c.width);
        label->SetText(c.text);
        ASSERT_EQ(label->GetLineList().m_Lines.size(), 1) << c.text;
        EXPECT_EQ(Lines(*label)[0], c.line) << c.text << " in " << c.width;
    }
}

// Only the second line's x varies: centring gives (100 − 61) / 2 = 19.5, which becomes 19 when the
// anchor rounds down, and right alignment gives 100 − 61 = 39.
TEST_F(LabelTest, AlignmentPlacesLinesOnWholePixels) {
    struct Case {
        int32_t align;
        bool roundDown;
        float x;
    };
    // Lines 100 and 61 pixels wide.
    const Case cases[] = {
        {Label::kAlign_Left, true, 0.0f},
        {Label::kAlign_Center, true, 19.0f},
        {Label::kAlign_Center, false, 19.5f},
        {Label::kAlign_Right, true, 39.0f},
    };
    for (const Case& c : cases) {
        SmartPtr<Label> label = NewLabel(Label::kWrapStyle_AutoWidth, 0.0f);
        AnchorPoint anchor(kAnchorPoint_TopLeft, 0.0f, 0.0f, c.roundDown);
        label->SetAnchorPoint(AnchorPoint(kAnchorPoint_Top, 0.0f, 0.0f, c.roundDown));
        // The second anchor replaces the first one set just above, so every case lays out from the
        // top left and only the rounding flag differs.
        label->SetAnchorPoint(anchor);
        label->SetAlign(c.align);
        label->SetText("wwwwwwwwww\nwwwwwwi");
        const KXVector<FontLine>& lines = label->GetLineList().m_Lines;
        EXPECT_EQ(lines[0].m_Width, 100.0f);
        EXPECT_EQ(lines[1].m_X, c.x) << c.align << " " << c.roundDown;
        // The second line starts 24 pixels down, the same line advance as in the line-feed
        // heights.
        EXPECT_EQ(lines[1].m_Y, 24.0f);
        EXPECT_EQ(label->GetWidth(), 100.0f);
    }
    // An alignment value of 7 is outside the known styles; it raises one report and the line is
    // placed as if left-aligned.
    ExpectReports reports;
    SmartPtr<Label> odd = NewLabel(Label::kWrapStyle_AutoWidth, 0.0f);
    odd->SetAlign(7);
    odd->SetText("ab\nc");
    EXPECT_EQ(odd->GetLineList().m_Lines[1].m_X, 0.0f);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(LabelTest, PaddingOffsetFollowsTheAnchorKind) {
    struct Case {
        int32_t anchor;
        int32_t padStyle;
        float x, y;
    };
    const Case cases[] = {
        {kAnchorPoint_TopLeft, Label::kPadStyle_Offset, -2, -2},
        {kAnchorPoint_Center, Label::kPadStyle_Offset, 0, 0},
        {kAnchorPoint_Right, Label::kPadStyle_Offset, 2, 0},
        {kAnchorPoint_Bottom, Label::kPadStyle_Offset, 0, 2},
        {kAnchorPoint_BottomRight, Label::kPadStyle_Offset, 2, 2},
        {kAnchorPoint_TopLeft, Label::kPadStyle_None, 0, 0},
        {kAnchorPoint_Custom, Label::kPadStyle_Offset, 0, 0},
    };
    for (const Case& c : cases) {
        SmartPtr<Label> label = NewLabel(Label::kWrapStyle_AutoWidth, 0.0f);
        // The pad style is given to the description by its name, taken from s_PadStyleNames at the
        // case's index, with the node placed at 10, 20.
        label->Setup(Run(std::string("return {text = 'ab', padStyle = '") + Label::s_PadStyleNames[c.padStyle] +
                         "', x = 10, y = 20}"));
        // A custom anchor point set by coordinates takes no padding offset, even with the offset
        // style.
        if (c.anchor == kAnchorPoint_Custom) {
            label->SetAnchorPointXY(1.0f, 1.0f);
        } else {
            label->SetAnchorPointType(c.anchor);
        }
        EXPECT_EQ(label->GetPadding().x, c.x) << c.anchor;
        EXPECT_EQ(label->GetPadding().y, c.y) << c.anchor;
        // The offset moves the drawn text, not the node.
        EXPECT_EQ(label->GetX(), 10.0f);
        // The label's GraphicsSettings base holds the drawn position, which is the node position
        // plus the padding.
        const GraphicsSettings& settings = *label;
        EXPECT_EQ(settings.GetX(), 10.0f + c.x) << c.anchor;
        EXPECT_EQ(settings.GetY(), 20.0f + c.y) << c.anchor;
    }
}

TEST_F(LabelTest, SettersLayOutOnlyOnChange) {
    SmartPtr<Label> label = NewLabel(Label::kWrapStyle_WordWrap, 100.0f);
    label->SetText("hello");
    // Returns how many measurements the font made since the last call and resets the count, so
    // each check sees only the work caused by one setter.
    const auto layouts = [this] {
        const int32_t measures = font->m_Measures;
        font->m_Measures = 0;
        return measures;
    };
    // Discards the measurements made by the SetText above.
    layouts();
    // A colour at index 3 grows the colour list to four entries, with entry 0 keeping the default
    // colour.
    label->SetColorAt(Color(0.5f, 1.0f, 0.0f, 0.0f), 3);
    EXPECT_GT(layouts(), 0);
    ASSERT_EQ(label->GetLineList().m_Colors.size(), 4);
    EXPECT_EQ(label->GetLineList().m_Colors[0], Color(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(label->GetLineList().m_Colors[3], Color(1.0f, 1.0f, 0.0f, 0.0f));

    // Each call passes a value the label already has, so none of them may cause a new layout; a
    // line height of −1 is treated as the current value.
    const std::vector<std::pair<const char*, std::function<void()>>> unchanged = {
        {"colour", [&] { label->SetColorAt(Color(0.5f, 1.0f, 0.0f, 0.0f), 3); }},
        {"text", [&] { label->SetText("hello"); }},
        {"align", [&] { label->SetAlign(Label::kAlign_Left); }},
        {"wrap", [&] { label->SetWrapStyle(Label::kWrapStyle_WordWrap); }},
        {"max width", [&] { label->SetMaxWidth(100.0f); }},
        {"line height", [&] { label->SetLineHeight(-1.0f); }},
        {"anchor", [&] { label->SetAnchorPointType(kAnchorPoint_TopLeft); }},
    };
    for (const auto& call : unchanged) {
        call.second();
        EXPECT_EQ(layouts(), 0) << call.first;
    }
    // Setting the same font again still lays out anew.
    label->SetFont(font);
    EXPECT_GT(layouts(), 0);
    label->SetAnchorPointType(kAnchorPoint_Center);
    EXPECT_GT(layouts(), 0);

    ExpectReports reports;
    // A negative index raises one "numColors > 0" report.
    label->SetColorAt(Color(), -1);
    EXPECT_EQ(reports.CountOf("numColors > 0"), 1u);
}

TEST_F(LabelTest, WithoutAFontNothingIsLaidOutOrDrawn) {
    // Built without a font: the text is stored, but no lines are made until a font arrives.
    SmartPtr<Label> label(new Label(5.0f, 5.0f, 40.0f, 10.0f));
    label->SetText("kept");
    EXPECT_TRUE(label->GetLineList().m_Lines.empty());
    EXPECT_EQ(label->GetText().GetString(), "kept");
    label->SetFont(font);
    EXPECT_EQ(Joined(Lines(*label)), "kept");
    // The 40 set in the constructor is kept after layout.
    EXPECT_EQ(label->GetWidth(), 40.0f);
    label->SetFont(boost::shared_ptr<Font>());
    EXPECT_EQ(label->GetTextWidth(), 0.0f);
}

// The textid is looked up among the app's strings and wins over the text key given alongside it.
TEST_F(LabelTest, PropertiesReadStylesColoursAndText) {
    m_App->AddString("GREETING", "Hi there");
    SmartPtr<Label> label(new Label);
    label->SetFont(font);
    label->SetProperties(Node({{"width", "50"},
                               {"wrapstyle", "wordwrap"},
                               {"alignh", "right"},
                               {"color0", "#FF00FF00"},
                               {"color1", "0x80000080"},
                               {"color3", "#FFFFFFFF"},
                               {"lineheight", "30"},
                               {"textid", "GREETING"},
                               {"text", "ignored"}},
                              "Label")
                             .get());
    EXPECT_EQ(label->GetText().GetString(), "Hi there");
    // At a width of 50 the eight characters of "Hi there" cannot share a line, so the text wraps
    // at its space.
    EXPECT_EQ(Joined(Lines(*label)), "Hi|there");
    EXPECT_EQ(label->GetMaxWidth(), 50.0f);
    EXPECT_EQ(label->GetAlign(), Label::kAlign_Right);
    EXPECT_EQ(label->GetLineList().m_Lines[1].m_Y, 30.0f);
    // Two colours result although color3 is given; color2 is absent.
    ASSERT_EQ(label->GetLineList().m_Colors.size(), 2);
    EXPECT_EQ(label->GetLineList().m_Colors[0], Color(1.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(label->GetLineList().m_Colors[1].b, 128.0f / 255.0f);
    EXPECT_TRUE(label->HasFlag(kGraphicsFlag_RoundPos));

    ExpectReports reports;
    // An unknown wrap style name raises one "res >= 0" report and leaves the style at −1, under
    // which no lines are laid out though the text is still stored.
    label->SetProperties(Node({{"wrapstyle", "squeeze"}, {"text", "plain"}, {"roundpos", "false"}}, "Label").get());
    EXPECT_EQ(reports.CountOf("res >= 0"), 1u);
    EXPECT_EQ(label->GetWrapStyle(), -1);
    EXPECT_TRUE(label->GetLineList().m_Lines.empty());
    EXPECT_EQ(label->GetText().GetString(), "plain");
    EXPECT_FALSE(label->HasFlag(kGraphicsFlag_RoundPos));
}

TEST_F(LabelTest, DescriptionsAndScriptMethods) {
    m_App->AddString("BYE", "Good bye");
    SmartPtr<Label> label(new Label);
    {
        // A boxed font is taken by its own pointer; anything else is none.
        lua_pushlightuserdata(L(), font.get());
        lua_setglobal(L(), "theFont");
        // The Lua string holds a backslash and n, which the label splits like a line feed. In
        // color0 only r is given, and the other components come out as 1.
        label->Setup(Run("return {font = theFont, text = 'a\\\\nb', align = 'center', color0 = {r = 0.5},"
                         " color1 = 0xFF102030, maxWidth = 80, charSpacing = 2, autoFitHeight = false}"));
    }
    EXPECT_EQ(label->GetFont(), font);
    EXPECT_EQ(Joined(Lines(*label)), "a|b");
    EXPECT_EQ(label->GetAlign(), Label::kAlign_Center);
    EXPECT_EQ(label->GetLineList().m_Colors[0], Color(1.0f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(label->GetCharSpacing(), 2.0f);
    EXPECT_FALSE(label->GetAutoFitHeight());

    SetGlobal("l", label.get());
    SmartPtr<Sprite> sprite = NewSprite(0.0f, 0.0f, 1.0f, 1.0f);
    SetGlobal("s", sprite.get());
    // Each script result is converted to a string; setText returns the new text as a single value.
    const std::pair<const char*, const char*> cases[] = {
        {"return l:text()", "a\nb"},
        {"return l:setText('new')", "new"},
        {"l:setTextID('BYE') return l:text()", "Good bye"},
        {"return select('#', l:setText('x'))", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<std::string>(Run(c.first)), c.second) << c.first;
    // Messages are matched as substrings, so any prefix the Lua error adds does not matter.
    const std::pair<const char*, const char*> errors[] = {
        {"l.text(l, 1)", "bad argument #2 to 'text' (too many arguments)"},
        {"l.setText(l)", "bad argument #3 to 'setText' (too many arguments)"},
        {"l.setTextID(l, 'a', 'b')", "bad argument #3 to 'setTextID' (too many arguments)"},
        {"l.setText(s, 'x')", "bad argument #1 to 'setText' (not a Label)"},
        {"l.text({})", "bad argument #1 to 'text' (not a C++ object)"},
    };
    for (const auto& c : errors) {
        const std::string error = ErrorOf(c.first);
        EXPECT_NE(error.find(c.second), std::string::npos) << c.first << " gave " << error;
    }
    // The "x" set by the select case survives, so none of the failing calls changed the text.
    EXPECT_EQ(label->GetText().GetString(), "x");

    lua_pushlightuserdata(L(), sprite.get());
    lua_setglobal(L(), "notAFont");
    // A light userdata that points at a sprite is no font, so the label ends up with none.
    label->Setup(Run("return {font = notAFont}"));
    EXPECT_FALSE(label->GetFont());
}

TEST_F(LabelTest, RenderHandsTheLinesToTheFontInTheLabelsColour) {
    const auto renderer = KX2Test::RecordingRenderer::Create();
    Graphics& graphics = *renderer->GetMainGraphics();
    SmartPtr<Label> label(new Label(30.0f, 40.0f, 0.0f, 0.0f, Label::kWrapStyle_AutoWidth, font));
    label->SetText("one\ntwo");
    label->SetAlpha(0.5f);
    graphics.BeginBatch();
    label->Render(graphics);
    graphics.EndBatch();
    ASSERT_EQ(font->m_Drawn.size(), 1u);
    EXPECT_EQ(font->m_Drawn[0].lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(font->m_Drawn[0].color.a, 0.25f) << "the settings' alpha times the pushed label colour";
    // The font is asked to draw two pixels up and to the left of the label's 30, 40, the same
    // offset as the top-left case of the padding test.
    EXPECT_EQ(font->m_Drawn[0].x, 28.0f);
    EXPECT_EQ(font->m_Drawn[0].y, 38.0f);
    // After drawing, the graphics settings are marked dirty and the pushed label colour is popped,
    // leaving the colour stack empty.
    EXPECT_TRUE(graphics.IsSettingsDirty());
    EXPECT_TRUE(graphics.GetColorStack().empty());
}

TEST_F(LabelTest, BufferedLabelsDrawTheirTextIntoAnImageOnce) {
    const auto renderer = KX2Test::RecordingRenderer::Create();
    m_App->SetRenderer(renderer);
    renderer->SetRenderTarget(renderer->GetMainRenderTarget());
    SmartPtr<Label> label(new Label(0.0f, 0.0f, 0.0f, 0.0f, Label::kWrapStyle_AutoWidth, font));
    label->SetBuffered(true);
    label->SetText("buffer");
    Graphics& graphics = *renderer->GetMainGraphics();
    // Clears the calls made while the label was set up, so only the first render's calls are
    // searched below.
    renderer->TakeCalls();
    graphics.BeginBatch();
    label->Render(graphics);
    graphics.EndBatch();
    ASSERT_TRUE(label->GetImage());
    // The image is sized to the text: 60 across for the six characters of "buffer" and 20 high for
    // one line, matching the single-line height of the line-feed cases.
    EXPECT_EQ(label->GetImage()->GetFirstFrame()->GetWidth(), 60);
    EXPECT_EQ(label->GetImage()->GetFirstFrame()->GetHeight(), 20);
    EXPECT_FALSE(label->IsBufferDirty());
    const std::vector<std::string> calls = renderer->TakeCalls();
    // Cleared to the font's colour, fully transparent.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "clear 00336699"), calls.end());
    EXPECT_EQ(font->m_Drawn.size(), 1u);
    // A second render must reuse the image, so the font's draw count stays at one.
    graphics.BeginBatch();
    label->Render(graphics);
    graphics.EndBatch();
    EXPECT_EQ(font->m_Drawn.size(), 1u) << "a clean buffer is drawn as it is";
    m_App->SetRenderer(boost::shared_ptr<Renderer>());
}

}  // namespace
}  // namespace KX2

/*
 * Tests the markup text layout: SetText parses tags and lays the words out as labels on lines, and
 * a helper flattens those lines into one "text@x,y" string per case. The cases cover pen spacing,
 * line breaks, the auto-width, word-wrap and truncate styles, alignment, images and tab stops.
 * They also cover colour layers, the font stack, and markup errors caught through ExpectReports.
 * Further tests run parser commands by hand outside a layout and check the size after layout,
 * image reuse across SetText, and setup from Lua and node descriptions.
 */
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/core/StringHelpers.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/io/PropertyNode.h"
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/styleformat/StyleParser.h"
#include "tests/sprite/FakeFont.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using KX2Test::FakeFont;

// Every markup error is reported with this expression; only the message tells the cases apart.
const char* const kMarkupError = "ERROR_DETECTED";

// Each line's words as "text@x,y", lines joined by "|".
std::string Layout(const LabelStyle& style) {
    std::string text;
    for (int32_t i = 0; i < style.GetLines().size(); ++i) {
        if (i > 0) text += "|";
        const TextLine& line = *style.GetLines()[i];
        for (int32_t j = 0; j < line.size(); ++j) {
            const Label& word = *line[j];
            text += (j > 0 ? " " : "") + word.GetText().GetString() + "@" + FloatToString(word.GetX(), 0, true) +
                    "," + FloatToString(word.GetY(), 0, true);
        }
    }
    return text;
}

// A count of zero or less gives an empty string.
std::string Repeat(const char* piece, int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Words of the fake font are 10 pixels a character, a space moves the pen
// by 6 (10 less twice the padding), lines are 24 apart. The section "gui"
// holds BOX, a 20 x 30 picture.
class LabelStyleTest : public KX2Test::SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        // The picture is written before the resources that refer to it are loaded.
        WritePicture("pics/box.png", 20, 30, 0xFF0000FFu);
        UseResources("<Section name=\"gui\"><Image id=\"BOX\" file=\"pics/box.png\"/></Section>");
    }

    SmartPtr<LabelStyle> NewStyle(float width, int32_t wrapStyle = Label::kWrapStyle_AutoWidth) {
        // The style sits at (0, 0) with height 0 and the given width. Word wrap and truncation
        // measure against that width.
        return SmartPtr<LabelStyle>(new LabelStyle(font, 0.0f, 0.0f, width, 0.0f, wrapStyle));
    }

    boost::shared_ptr<FakeFont> font = boost::make_shared<FakeFont>();
};

TEST_F(LabelStyleTest, WordsAreLaidOutByThePen) {
    struct Case {
        const char* name;
        std::string text;
        float width;
        int32_t wrap;
        const char* layout;
    };
    // Auto width never breaks a line: twelve characters, 120 wide, stay on one line in 100. The
    // pen moves 6 per separator, so "ab cd" puts "cd" at 20 + 6 = 26, and three separators give 20
    // + 18 = 38.
    const int32_t kAuto = Label::kWrapStyle_AutoWidth;
    // In "aaa bbb ccc" at 70, "bbb" starts at 36 and ends at 66, but "ccc" would end at 102, so it
    // wraps to y 24. A word wider than the line is dropped wherever it falls.
    const int32_t kWrap = Label::kWrapStyle_WordWrap;
    // At 70, "bbbbb" starting at 26 would end at 76, so it is cut to "b..." and the rest of that
    // line is dropped; the text after the line feed goes on. At 30, "aaaaaaa" leaves nothing
    // before the cut.
    const int32_t kCut = Label::kWrapStyle_Truncate;
    const Case cases[] = {
        {"one space", "ab cd", 100, kAuto, "ab@0,0 cd@26,0"},
        {"every separator counts", "ab \t\xE2\x80\x83" "cd", 100, kAuto, "ab@0,0 cd@38,0"},
        {"none at a line start", "  ab", 100, kAuto, "ab@0,0"},
        {"carriage return and line feed", "a\r\nb", 100, kAuto, "a@0,0||b@0,48"},
        {"backslash n", "a\\nb", 100, kAuto, "a@0,0|b@0,24"},
        {"autowidth overflows", Repeat("a", 12), 100, kAuto, "aaaaaaaaaaaa@0,0"},
        {"tag splits a word", "a[color=#FFFF0000]b", 100, kAuto, "a@0,0 b@10,0"},
        {"word wrap", "aaa bbb ccc", 70, kWrap, "aaa@0,0 bbb@36,0|ccc@0,24"},
        {"too wide at a line start", "aaaaaaaa b", 50, kWrap, "b@0,0"},
        {"too wide elsewhere", "a bbbbbbbb", 50, kWrap, "a@0,0"},
        {"cut word ends the line", "aa bbbbb cc\ndd", 70, kCut, "aa@0,0 b...@26,0|dd@0,24"},
        {"cut shortens the word before", "aaa bbb ccc", 50, kCut, "a...@0,0"},
        {"nothing before a cut", "aaaaaaa", 30, kCut, ""},
        {"centred", "[alignh=center]ab", 100, kAuto, "ab@40,0"},
        {"right", "[alignh=right]ab", 100, kAuto, "ab@80,0"},
        {"centred overflow moves left", "[alignh=center]" + Repeat("a", 12), 100, kAuto, "aaaaaaaaaaaa@-10,0"},
        {"right overflow stays", "[alignh=right]" + Repeat("a", 12), 100, kAuto, "aaaaaaaaaaaa@0,0"},
        {"centred cut line", "[alignh=center]aaa bbbbbb", 70, kCut, "a...@15,0"},
        {"alignment of the line's end", "[alignh=right]a\n[/alignh]b\n", 100, kAuto, "a@90,0|b@0,24|"},
        {"wrap style tag", "[wrapstyle=wordwrap]aaa bbb[/wrapstyle] ccc", 60, kAuto, "aaa@0,0|bbb@0,24 ccc@36,24"},
        {"width tag", "[width=70]aaa bbb ccc", 0, kWrap, "aaa@0,0 bbb@36,0|ccc@0,24"},
        {"width tag without a number", "[width=wide]aaa bbb ccc", 70, kWrap, "aaa@0,0 bbb@36,0|ccc@0,24"},
        {"escaped bracket", "a\\[b] [br]c", 100, kAuto, "a[b]@0,0|c@0,24"},
        {"unclosed tag takes the rest", "a[br", 100, kAuto, "a@0,0|"},
        {"image pushes a word", "[image=gui,BOX,left]ab", 100, kAuto, "ab@21,0"},
        {"image line height", "[image=gui,BOX,inline,single]ab\ncd", 100, kAuto, "ab@21,0|cd@0,30"},
        {"text below an image", "ab [image=gui,BOX,inline,none]cd", 100, kAuto, "ab@0,0|cd@0,54"},
        {"wrapped past an image", "[image=gui,BOX,right]" + Repeat("a", 9), 100, kWrap, "||aaaaaaaaa@0,48"},
        {"image narrows the room", "[alignh=right][image=gui,BOX,right]ab", 100, kAuto, "ab@60,0"},
        {"image across the line end", "[alignh=right]a[image=gui,BOX,left]", 100, kAuto, "a@0,0"},
    };
    // Each case gets a fresh style, so no tag state such as tab stops carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<LabelStyle> style = NewStyle(c.width, c.wrap);
        style->SetText(c.text);
        EXPECT_EQ(Layout(*style), c.layout);
    }
}

TEST_F(LabelStyleTest, TabStops) {
    struct Case {
        std::string text;
        float x;
    };
    // After "aaaaa" the pen at 50 goes to the next stop, 100, and at 150 it goes to 200. At 250,
    // past every stop, it stays put. "[tab=1]" jumps to the first stop even backwards, while 0, 3
    // or a non-number leave the pen at 50. "x" is left out of the list, so the second stop is the
    // hexadecimal 32, and "010" is read as 8.
    const Case cases[] = {
        {"[tabs=100,200]aaaaa[tab]b", 100},
        {"[tabs=100,200]" + Repeat("a", 15) + "[tab]b", 200},
        {"[tabs=100,200]" + Repeat("a", 25) + "[tab]b", 250},
        {"[tabs=100,200]" + Repeat("a", 25) + "[tab=1]b", 100},
        {"[tabs=100,200]aaaaa[tab=0]b", 50},
        {"[tabs=100,200]aaaaa[tab=3]b", 50},
        {"[tabs=100,200]aaaaa[tab=two]b", 50},
        {"[tabs=100,x,0x20]aaaaa[tab=2]b", 32},
        {"[tabs=010]a[tab=1]b", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SmartPtr<LabelStyle> style = NewStyle(400);
        style->SetText(c.text);
        const TextLine& line = *style->GetLines()[0];
        ASSERT_EQ(line.size(), 2);
        EXPECT_EQ(line[1]->GetX(), c.x);
    }
    // Stops set by one SetText stay for the next. An empty tabs tag is reported and leaves no
    // stop, so "[tab]" leaves "c" at 10, right after "b".
    SmartPtr<LabelStyle> style = NewStyle(400);
    style->SetText("[tabs=100]a");
    style->SetText("b[tab]c");
    EXPECT_EQ(Layout(*style), "b@0,0 c@100,0") << "stops stay until the next tabs tag";
    ExpectReports reports;
    style->SetText("[tabs=]b[tab]c");
    EXPECT_EQ(Layout(*style), "b@0,0 c@10,0");
    EXPECT_EQ(reports.CountOf("lbl->GetTabs().size() > 0"), 1u);
}

TEST_F(LabelStyleTest, ColoursTintTheirLayer) {
    SmartPtr<LabelStyle> style = NewStyle(400);
    // The first colour fills slot 0, and closing it leaves "b" with no colour. The ",1" places the
    // next colour in slot 1, with slot 0 filled with opaque black. A colour tag with no value
    // gives black in slot 0.
    style->SetText("[color=#FFFF0000]a[/color]b[color=0x8000FF00,1]c[color]d");
    const TextLine& line = *style->GetLines()[0];
    ASSERT_EQ(line.size(), 4);
    const auto colors = [&](int32_t word) { return line[word]->GetLineList().m_Colors; };
    ASSERT_EQ(colors(0).size(), 1);
    EXPECT_EQ(colors(0)[0], Color(1.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(colors(1).size(), 0);
    ASSERT_EQ(colors(2).size(), 2);
    EXPECT_EQ(colors(2)[0], Color(1.0f, 0.0f, 0.0f, 0.0f)) << "slots below the layer are opaque black";
    EXPECT_EQ(colors(2)[1], Color(1.0f, 0.0f, 1.0f, 0.0f)) << "the slot keeps its own alpha";
    ASSERT_EQ(colors(3).size(), 1);
    EXPECT_EQ(colors(3)[0], Color(1.0f, 0.0f, 0.0f, 0.0f)) << "no value: black on layer 0";
}

TEST_F(LabelStyleTest, MarkupErrorsAreReportedAndSkipped) {
    struct Case {
        const char* text;
        const char* expression;
        const char* message;
        const char* layout;
    };
    const Case cases[] = {
        {"a[BR]b", kMarkupError, "If you get this assert", "a@0,0 b@10,0"},
        {"a[nothing=1]b", kMarkupError, "For valid tags see the top of LabelStyle.", "a@0,0 b@10,0"},
        {"a[/color]b", kMarkupError, "Warning: to many close tags", "a@0,0 b@10,0"},
        {"a[/font]b", kMarkupError, "Too many close tags.", "a@0,0 b@10,0"},
        {"a[/wrapstyle]b", kMarkupError, "Too many close tags", "a@0,0 b@10,0"},
        {"a[/alignv]b", kMarkupError, "Too many close tags", "a@0,0 b@10,0"},
        {"a[/alignh]b", kMarkupError, "Too many close tags.", "a@0,0 b@10,0"},
        {"a[font=gui]b", "comma < value.length()", "", "a@0,0 b@10,0"},
        {"[image=gui,BOX,center]a", "lbl->GetWidth() > 0", "", "a@11,0"},
    };
    // Every bad tag raises exactly one report and is then skipped, so "a" and "b" are laid out
    // touching at 0 and 10. A centred image is reported but still pushes "a" to 11.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SmartPtr<LabelStyle> style = NewStyle(0);
        ExpectReports reports;
        style->SetText(c.text);
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].expression, c.expression);
        EXPECT_NE(reports.Reports()[0].message.find(c.message), std::string::npos);
        EXPECT_EQ(Layout(*style), c.layout);
        EXPECT_EQ(style->GetFont(), font) << "a font tag without a comma changes nothing";
    }
}

// Run by hand, before any layout or after one, a command acts on the
// style's state as its tag would; a line it ends is kept.
TEST_F(LabelStyleTest, CommandsRunOutsideALayout) {
    const std::pair<const char*, const char*> commands[] = {
        {"br", ""},           {"color", "#FFFF0000"}, {"/color", ""},          {"font", "gui,NONE"},
        {"/font", ""},        {"wrapstyle", "wordwrap"}, {"/wrapstyle", ""},   {"alignv", "bottom"},
        {"/alignv", ""},      {"alignh", "right"},    {"/alignh", ""},         {"tabs", "100"},
        {"tab", ""},          {"image", "gui,BOX,inline,none"},                {"width", "120"},
    };
    // Run once on a fresh style and once after "ab" has been laid out, so the lines the commands
    // end are added after any lines that already exist.
    for (const bool laidOut : {false, true}) {
        SCOPED_TRACE(laidOut ? "after a layout" : "before any layout");
        SmartPtr<LabelStyle> style = NewStyle(100);
        if (laidOut) style->SetText("ab");
        const int32_t lines = style->GetLines().size();
        StyleParser parser;
        {
            ExpectReports reports;
            for (const auto& command : commands) {
                EXPECT_TRUE(parser.Execute(command.first, command.second, style.get())) << command.first;
            }
            // Only "gui,NONE" fails, since that font does not exist in the resources.
            EXPECT_EQ(reports.Count(), 1u) << "only the missing font";
        }
        // "br", and the image that ends the line the tab stop left the pen on.
        ASSERT_EQ(style->GetLines().size(), lines + 2);
        EXPECT_EQ(Layout(*style), laidOut ? "ab@0,0||" : "|");
        EXPECT_EQ(style->GetImages().size(), 1);
        EXPECT_EQ(style->GetWidth(), 120.0f);
        EXPECT_EQ(style->GetFont(), font);
        // A new SetText drops the lines and the image made by the commands.
        style->SetText("cd");
        EXPECT_EQ(Layout(*style), "cd@0,0");
        EXPECT_EQ(style->GetImages().size(), 0);
    }
}

TEST_F(LabelStyleTest, FontTagsAndTheirStack) {
    // A one-font resource file and its mask picture are written, so that "SMALL" loads from the
    // "gui" section.
    WritePicture("fonts/ok.png", 16, 16, 0xFFFFFFFFu);
    WriteScript("fonts/small.xml",
                "<?xml version=\"1.0\"?>\n<root><Font id=\"font\"><Image id=\"image\" mask=\"ok.png\"/></Font></root>\n");
    UseResources("<Section name=\"gui\"><Font id=\"SMALL\" file=\"fonts/small.xml\"/></Section>");
    const boost::shared_ptr<Font> small = m_App->GetResourceManager()->GetFont("SMALL", "gui");
    ASSERT_TRUE(small);
    SmartPtr<LabelStyle> style = NewStyle(400);
    {
        ExpectReports reports;
        // Each font tag pushes a font and each close pops one. The missing "NONE" gives "b" no
        // font, and after both closes "d" is back on the style's own font.
        style->SetText("[font=gui,SMALL]a[font=gui,NONE]b[/font]c[/font]d");
        EXPECT_EQ(reports.Count(), 1u) << "the resource manager reports the missing font";
    }
    const TextLine& line = *style->GetLines()[0];
    ASSERT_EQ(line.size(), 4);
    EXPECT_EQ(line[0]->GetFont(), small);
    EXPECT_FALSE(line[1]->GetFont()) << "a missing font";
    EXPECT_EQ(line[2]->GetFont(), small);
    EXPECT_EQ(line[3]->GetFont(), font);
    EXPECT_EQ(style->GetFont(), font);
    // A font tag left open changes the style's own font after the layout.
    style->SetText("[font=gui,SMALL]e");
    EXPECT_EQ(style->GetFont(), small) << "an open tag outlives the layout";
}

TEST_F(LabelStyleTest, SizeAfterTheLayout) {
    SmartPtr<LabelStyle> style = NewStyle(0);
    // An empty style with width 0 still gets one line, with width 1 and height 44.
    style->UpdateLayout();
    EXPECT_EQ(style->GetLines().size(), 1);
    EXPECT_EQ(style->GetWidth(), 1.0f);
    EXPECT_EQ(style->GetHeight(), 44.0f) << "one line advance and one character";
    SmartPtr<LabelStyle> bare(new LabelStyle);
    bare->SetText("a b");
    EXPECT_EQ(bare->GetWidth(), 1.0f) << "nothing is measured without a font";
    EXPECT_EQ(bare->GetHeight(), 1.0f);

    // Fitting grows the width to the widest line, never by a cut's distance.
    SmartPtr<LabelStyle> fitted = NewStyle(70, Label::kWrapStyle_Truncate);
    // "b..." would end at 76 in 70, yet the fitted width is 80, from the 80-wide "dddddddd" line.
    // The height of 68 is one 24 advance plus the 44 of the last line, the same 44 an empty style
    // gets.
    fitted->Setup(Run("return {autoFitHeight = true}"));
    fitted->SetText("aa bbbbbbbb cc\n[wrapstyle=autowidth]" + Repeat("d", 8));
    EXPECT_EQ(Layout(*fitted), "aa@0,0 b...@26,0|dddddddd@0,24");
    EXPECT_EQ(fitted->GetWidth(), 80.0f);
    EXPECT_EQ(fitted->GetHeight(), 68.0f);
}

TEST_F(LabelStyleTest, SameTextKeepsItsImages) {
    SmartPtr<LabelStyle> style = NewStyle(100);
    style->SetText("[image=gui,BOX]a");
    ASSERT_EQ(style->GetImages().size(), 1);
    const SmartPtr<Sprite> image = style->GetImages()[0];
    // Setting the same text again keeps the same image object, while a different text makes a new
    // one.
    style->SetText("[image=gui,BOX]a");
    ASSERT_EQ(style->GetImages().size(), 1);
    EXPECT_EQ(style->GetImages()[0], image);
    style->SetText("[image=gui,BOX]b");
    ASSERT_EQ(style->GetImages().size(), 1);
    EXPECT_NE(style->GetImages()[0], image);
    style->UpdateLayout();
    EXPECT_EQ(style->GetImages().size(), 2) << "a layout alone makes the images again beside the old";
}

TEST_F(LabelStyleTest, Descriptions) {
    m_App->AddString("HELLO", "hello [br]world");
    // The font is passed to the script as light userdata, so the description refers to the
    // fixture's own font.
    lua_pushlightuserdata(L(), font.get());
    lua_setglobal(L(), "theFont");
    SmartPtr<LabelStyle> described(new LabelStyle);
    described->Setup(
        Run("return {width = 100, font = theFont, wrapStyle = 'wordwrap', alignH = 'right', textId = 'HELLO'}"));
    EXPECT_EQ(described->GetFont(), font);
    EXPECT_EQ(described->GetWrapStyle(), Label::kWrapStyle_WordWrap);
    EXPECT_EQ(Layout(*described), "hello@50,0|world@50,24");
    {
        ExpectReports reports;
        SmartPtr<LabelStyle> both(new LabelStyle);
        // Giving both text and textid is reported once, and the text wins.
        both->Setup(Run("return {text = 'a', textid = 'HELLO'}"));
        EXPECT_EQ(reports.CountOf("!desc[\"textid\"].IsString()"), 1u);
        EXPECT_EQ(both->GetText().GetString(), "a");
    }
    ExpectReports reports;
    SmartPtr<LabelStyle> node(new LabelStyle);
    // The unknown wrap style "sideways" is reported as "res >= 0" and leaves the wrap style at -1.
    // As with the Lua description, textid next to text is reported and the text is kept.
    node->SetProperties(Node({{"text", "b"}, {"textid", "HELLO"}, {"wrapstyle", "sideways"}, {"alignh", "center"},
                              {"autofitheight", "true"}},
                             "LabelStyle")
                            .get());
    EXPECT_EQ(reports.CountOf("!node->HasProperty(PROP_TEXTID)"), 1u);
    EXPECT_EQ(reports.CountOf("res >= 0"), 1u);
    EXPECT_EQ(node->GetText().GetString(), "b");
    EXPECT_EQ(node->GetWrapStyle(), -1);
    EXPECT_EQ(node->GetAlignH(), Label::kAlign_Center);
    EXPECT_TRUE(node->GetAutoFitHeight());
    SmartPtr<LabelStyle> empty(new LabelStyle);
    // An empty textid raises its own report.
    empty->SetProperties(Node({{"textid", ""}}, "LabelStyle").get());
    EXPECT_EQ(reports.CountOf("!node->GetValue(PROP_TEXTID)->ToString().empty()"), 1u);
}

}  // namespace
}  // namespace KX2

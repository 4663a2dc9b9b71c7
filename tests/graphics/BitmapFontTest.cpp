/*
 * Tests BitmapFont's reading of a property-node description, its layout, and its drawing.
 * Description builds the node tree in code with a chain of Keys, Char, Kern and ManualKern calls,
 * and Make turns it into a font, optionally with a font image. Layer and ImageOf make FontLayer
 * objects over in-memory images, so a test chooses the padding, the colour and whether a picture
 * is alpha only. The layout tests read positions, widths, kerning and glyph cells straight from
 * the font. BitmapFontRender draws through a GraphicsFixture and checks the recorded slices,
 * vertex colours and positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/FontLineList.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"
#include "engine/math/Quad.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/support/PropertyValues.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::BitmapFont;
using KX2::FontLayer;
using KX2::PropertyNode;
using KX2::UTF8String;
using KX2Test::MemoryImageData;
using KX2Test::SetValues;

// A font description built in the test.
class Description {
public:
    // The root is a node of type Font; each builder call edits it in place and returns *this for
    // chaining.
    Description() : m_Node(boost::make_shared<PropertyNode>("font", "Font")) {}

    Description& Keys(const std::string& values) {
        // Takes space-separated key=value pairs, as in "c=A width=12".
        SetValues(*m_Node, values);
        return *this;
    }
    Description& Char(const std::string& values) { return Add("chars", "Char", values); }
    Description& Kern(const std::string& values) { return Add("newkerning", "Kern", values); }
    Description& ManualKern(const std::string& values) { return Add("manualkerning", "Kern", values); }

    boost::shared_ptr<BitmapFont> Make(const boost::shared_ptr<KX2::Image>& image = boost::shared_ptr<KX2::Image>()) {
        return boost::make_shared<BitmapFont>(m_Node.get(), image);
    }

private:
    // The vector is made on first use and reused after that, so repeated Char calls append to one
    // "chars" list.
    Description& Add(const std::string& vector, const std::string& type, const std::string& values) {
        boost::shared_ptr<KX2::PropertyVector> list = m_Node->GetVector(vector);
        if (!list) list = m_Node->AddVector(vector);
        // Items get an empty name; only their type and values matter.
        SetValues(*list->AddNode("", type), values);
        return *this;
    }

    boost::shared_ptr<PropertyNode> m_Node;
};

boost::shared_ptr<KX2::Image> ImageOf(const std::string& name, int32_t width, int32_t height, bool alphaOnly) {
    auto data = boost::make_shared<MemoryImageData>(name, width, height);
    // The alpha-only mark is what IsEmpty and the layer colouring read in the tests below.
    data->SetAlphaOnly(alphaOnly);
    return boost::make_shared<KX2::Image>(1, 1, data);
}

// With the defaults, a layer is opaque black with no picture.
boost::shared_ptr<FontLayer> Layer(float padding, uint32_t argb = 0xFF000000u,
                                   const boost::shared_ptr<KX2::Image>& image = boost::shared_ptr<KX2::Image>()) {
    KX2::Color color;
    color.SetARGB(argb);
    return boost::make_shared<FontLayer>(image, padding, color);
}

// The seventeen code points the font must know as spaces.
const uint32_t kSpaces[] = {0x20,   0xA0,   0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                            0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x202F, 0x205F, 0x3000};

TEST(BitmapFont, LaysOutOneCharacterWithPadding) {
    auto font = Description().Char("c=A width=12 sw=10 sh=14 bx=1 by=3").Make();
    font->AddLayer(Layer(2.0f));
    KX2::FontCharPositions positions;
    font->GetCharPositions(UTF8String("A"), positions, 0.0f, 0, -1);
    ASSERT_EQ(positions.size(), 1);
    EXPECT_FLOAT_EQ(positions[0].x, 2.0f) << "the first glyph starts at the padding";
    // y = padding 2 + by 3 = 5.
    EXPECT_FLOAT_EQ(positions[0].y, 5.0f);
    // sw 10 + 2 × 2 padding = 14.
    EXPECT_FLOAT_EQ(positions[0].GetPos(KX2::FONT_WIDTH_PADDED), 14.0f);
    EXPECT_FLOAT_EQ(positions[0].GetPos(KX2::FONT_WIDTH_ADVANCE), 13.0f);
    EXPECT_FLOAT_EQ(positions[0].GetPos(KX2::FONT_WIDTH_TRIMMED), 14.0f);
    EXPECT_FLOAT_EQ(font->GetCharHeight(), 21.0f) << "2 x padding + sh + by";
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 21.0f) << "no line height: the character height";
}

TEST(BitmapFont, WidthsOfTextsAndRanges) {
    auto font = Description()
                    .Keys("charspacing=1")
                    .Char("c=A width=12 sw=10 sh=14 bx=1 by=0")
                    .Char("c=B width=8 sw=7 sh=14 bx=2 by=0")
                    .Make();
    font->AddLayer(Layer(2.0f));
    // A at 2 (pen 1 -> 14), B at 14 + 2 = 16, visible to 23.
    struct Case {
        const char* text;
        int32_t start, count;
        float padded, advance, trimmed;
    };
    const Case cases[] = {
        {"AB", 0, -1, 25.0f, 23.0f, 25.0f},
        {"AB", 0, 1, 14.0f, 14.0f, 12.0f},  // A is followed by B: trimmed
        {"AB", 1, 1, 13.0f, 11.0f, 13.0f},  // no first-glyph correction: B at 2 + 2
        {"AB", 5, 1, 0.0f, 2.0f, 0.0f},     // empty range: the padding for the advance
        {"", 0, -1, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.start) + "+" + std::to_string(c.count));
        EXPECT_FLOAT_EQ(font->GetTextWidth(UTF8String(c.text), 0.0f, KX2::FONT_WIDTH_PADDED, c.start, c.count),
                        c.padded);
        EXPECT_FLOAT_EQ(font->GetTextWidth(UTF8String(c.text), 0.0f, KX2::FONT_WIDTH_ADVANCE, c.start, c.count),
                        c.advance);
        EXPECT_FLOAT_EQ(font->GetTextWidth(UTF8String(c.text), 0.0f, KX2::FONT_WIDTH_TRIMMED, c.start, c.count),
                        c.trimmed);
    }
    KX2::FontCharPositions positions;
    // Starting at index 1 lays B out as the first glyph.
    font->GetCharPositions(UTF8String("AB"), positions, 0.0f, 1, -1);
    ASSERT_EQ(positions.size(), 1);
    EXPECT_FLOAT_EQ(positions[0].x, 4.0f) << "padding + B's bx";
    // 3 extra per character: 23 + 2 × 3 = 29.
    EXPECT_FLOAT_EQ(font->GetTextWidth(UTF8String("AB"), 3.0f, KX2::FONT_WIDTH_ADVANCE, 0, -1), 29.0f)
        << "extra spacing is added after every character";
}

// "T#2e;o" is one group: its first character T kerns against the code between # and ; and against
// o, and the ';' only ends the code. "VA" in the manual list reads the same way as a normal pair.
TEST(BitmapFont, KerningPairsFromGroupsAndHexCodes) {
    auto font = Description()
                    .Char("c=A width=10 sw=10 sh=10 bx=0 by=0")
                    .Char("c=V width=10 sw=10 sh=10 bx=0 by=0")
                    .Kern("width=-2 chars=AV,T#2e;o")
                    .ManualKern("width=-3 chars=VA")
                    .Make();
    EXPECT_FLOAT_EQ(font->GetFontChar('A').GetKerning('V'), -2.0f);
    EXPECT_FLOAT_EQ(font->GetFontChar('V').GetKerning('A'), -3.0f) << "manual kerning reads the same way";
    EXPECT_FALSE(font->HasManualKerning());
    EXPECT_TRUE(font->IsKnownCharacter('T')) << "a kerning group makes a record for its first character";
    EXPECT_FLOAT_EQ(font->GetFontChar('T').GetKerning('.'), -2.0f);
    EXPECT_FLOAT_EQ(font->GetFontChar('T').GetKerning('o'), -2.0f);
    EXPECT_FLOAT_EQ(font->GetFontChar('T').GetKerning(';'), 0.0f);

    KX2::FontCharPositions positions;
    font->SetKerningEnabled(false);
    // V lands at A's advance 10 plus the -2 kerning: 8. Its advance end is 8 + 10 = 18.
    font->GetCharPositions(UTF8String("AV"), positions, 0.0f, 0, -1);
    ASSERT_EQ(positions.size(), 2);
    EXPECT_FLOAT_EQ(positions[1].x, 8.0f) << "kerning applies whatever the switch says";
    EXPECT_FLOAT_EQ(positions[1].GetPos(KX2::FONT_WIDTH_ADVANCE), 18.0f);
    EXPECT_FLOAT_EQ(positions[0].GetPos(KX2::FONT_WIDTH_ADVANCE), 10.0f) << "the advance is before kerning";
}

// In "A,#zz;V,A#;B,AC", the lone "A" is too short and is reported, "#zz;V" adds no record, "A#;B"
// drops the bad code and keeps A–B, and "AC" is a normal pair. The second Kern has no width,
// raises its own report, and reads as 0.
TEST(BitmapFont, DamagedKerningGroupsAreReportedAndSkipped) {
    KX2Test::ExpectReports reports;
    auto font = Description()
                    .Char("c=A width=10 sw=10 sh=10 bx=0 by=0")
                    .Kern("width=-1 chars=A,#zz;V,A#;B,AC")
                    .Kern("chars=AD")
                    .Make();
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u) << "the group \"A\"";
    EXPECT_EQ(reports.CountOf("pn->HasProperty(PROP_WIDTH)"), 1u);
    EXPECT_FLOAT_EQ(font->GetFontChar('A').GetKerning('B'), -1.0f) << "a bad \"#\" code is skipped, not the group";
    EXPECT_FLOAT_EQ(font->GetFontChar('A').GetKerning('C'), -1.0f);
    EXPECT_FLOAT_EQ(font->GetFontChar('A').GetKerning('D'), 0.0f) << "no width: 0";
    EXPECT_FALSE(font->IsKnownCharacter(0x7A)) << "\"#zz;\" names nothing";
}

TEST(BitmapFont, CharacterCodes) {
    KX2Test::ExpectReports reports;
    // "#41" and "A" name the same character, so the second is a duplicate; "#23" is '#'; "BC" uses
    // only B; the multi-byte UTF-8 value is read as one code point.
    auto font = Description()
                    .Char("c=#41 width=1 sw=1 sh=1 bx=0 by=0")
                    .Char("c=A width=2 sw=2 sh=1 bx=0 by=0")
                    .Char("c=#23 width=3 sw=3 sh=1 bx=0 by=0")
                    .Char("c=BC width=4 sw=4 sh=1 bx=0 by=0")
                    .Char("c=\xC3\xA9 width=5 sw=5 sh=1 bx=0 by=0")
                    .Make();
    EXPECT_EQ(reports.CountOf("m_FontChars.find(c) == m_FontChars.end()"), 1u) << "#41 and A are one character";
    EXPECT_FLOAT_EQ(font->GetFontChar('A').width, 2.0f) << "the later node's values replace the earlier";
    EXPECT_FLOAT_EQ(font->GetFontChar('#').width, 3.0f);
    EXPECT_FLOAT_EQ(font->GetFontChar('B').width, 4.0f);
    EXPECT_FALSE(font->IsKnownCharacter('C'));
    EXPECT_FLOAT_EQ(font->GetFontChar(0xE9).width, 5.0f);
}

// ResolveCharacter returns the code actually drawn, or 0 when neither the code nor a look-alike
// exists, and HasCharacter agrees. For example, 0x2013 and 0xFF0D both fall back to '-', while
// 0x2019 is present and draws as itself.
TEST(BitmapFont, LookAlikesStandInForMissingCharacters) {
    auto plain = Description().Char("c=A width=1 sw=1 sh=1 bx=0 by=0").Make();
    EXPECT_FALSE(plain->HasCharacter(0x201C));

    auto font = Description()
                    .Char("c=\" width=1 sw=1 sh=1 bx=0 by=0")
                    .Char("c=' width=2 sw=1 sh=1 bx=0 by=0")
                    .Char("c=#2019 width=3 sw=1 sh=1 bx=0 by=0")
                    .Char("c=- width=4 sw=1 sh=1 bx=0 by=0")
                    .Make();
    struct Case {
        uint32_t asked, drawn;
    };
    const Case cases[] = {
        {0x201C, 0x22}, {0x275B, 0x27},   {0x2019, 0x2019}, {0x2013, 0x2D},
        {0xFF0D, 0x2D}, {0x00B0, 0},      {'Z', 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font->ResolveCharacter(c.asked), c.drawn) << std::hex << c.asked;
        EXPECT_EQ(font->HasCharacter(c.asked), c.drawn != 0) << std::hex << c.asked;
    }
}

TEST(BitmapFont, AllSeventeenSpacesAreKnownAndDrawNothing) {
    auto font = Description().Keys("spacewidth=10").Char("c=A width=12 sw=10 sh=14 bx=0 by=0").Make();
    for (uint32_t space : kSpaces) EXPECT_TRUE(font->HasCharacter(space)) << std::hex << space;
    // 0x200C is not in the space list.
    EXPECT_FALSE(font->HasCharacter(0x200C));

    struct Case {
        uint32_t codePoint;
        float advance;
    };
    // With spacewidth 10, the plain and no-break spaces advance 10, 0x2002 half that, and 0x3000
    // double. The missing 'Z' advances 20.
    const Case cases[] = {{0x20, 10.0f}, {0xA0, 10.0f}, {0x2002, 5.0f}, {0x3000, 20.0f}, {'Z', 20.0f}};
    for (const Case& c : cases) {
        UTF8String text;
        text.AppendCharacter(c.codePoint);
        EXPECT_FLOAT_EQ(font->GetTextWidth(text, 0.0f, KX2::FONT_WIDTH_ADVANCE, 0, -1), c.advance)
            << std::hex << c.codePoint;
    }
}

TEST(BitmapFont, DefaultRecord) {
    // Mean bx over every record: A (4), the three space records (0).
    auto font = Description().Keys("spacewidth=6").Char("c=A width=12 sw=10 sh=14 bx=4 by=0").Make();
    // (4 + 0 + 0 + 0) / 4 records = 1.
    EXPECT_FLOAT_EQ(font->GetDefaultChar().bx, 1.0f);
    EXPECT_FLOAT_EQ(font->GetDefaultChar().width, 12.0f);
    EXPECT_FLOAT_EQ(font->GetDefaultChar().sw, 12.0f);

    auto empty = Description().Make();
    EXPECT_EQ(empty->GetDefaultChar().bx, 0.0f) << "no records: no division by zero";
    EXPECT_EQ(empty->GetTextWidth(UTF8String("x"), 0.0f, KX2::FONT_WIDTH_ADVANCE, 0, -1), 0.0f);

    KX2Test::ExpectReports reports;
    // "#20" is the space, which spacewidth already made a record for, so it counts as a duplicate;
    // the explicit record's values still win.
    auto replaced = Description().Keys("spacewidth=6").Char("c=#20 width=9 sw=8 sh=1 bx=0 by=0").Make();
    EXPECT_EQ(reports.CountOf("m_FontChars.find(c) == m_FontChars.end()"), 1u);
    EXPECT_FLOAT_EQ(replaced->GetFontChar(' ').width, 9.0f);
}

TEST(BitmapFont, NumbersThatAreNotFiniteReadAsZero) {
    KX2Test::ExpectReports reports;
    auto font = Description().Keys("lineheight=nan").Char("c=A width=inf sw=10 sh=14 bx=0 by=0").Make();
    // nan and inf each raise one report and read as 0.
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 2u);
    EXPECT_EQ(font->GetFontChar('A').width, 0.0f);
    // The zero line height falls back to the character height: sh 14 + by 0 with no padding.
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 14.0f);
}

TEST(BitmapFont, ColourAndEmptiness) {
    auto font = Description().Make();
    EXPECT_EQ(font->GetColor(), KX2::Color(1.0f, 0.0f, 0.0f, 0.0f)) << "no layer: opaque black";
    EXPECT_TRUE(font->IsEmpty()) << "no picture at all";
    // Layer 0 has an alpha-only picture; layer 1 has none.
    font->AddLayer(Layer(1.0f, 0xFF0000FFu, ImageOf("outline", 8, 8, true)));
    font->AddLayer(Layer(3.0f, 0x80FF0000u));
    EXPECT_EQ(font->GetColor().GetARGB(), 0x80FF0000u) << "the last layer's colour";
    EXPECT_FALSE(font->IsEmpty()) << "layer 0's picture is alpha only";
    EXPECT_FLOAT_EQ(font->GetPadding(), 3.0f);
    EXPECT_EQ(font->GetLayerCount(), 2);

    auto coloured = Description().Make(ImageOf("font", 8, 8, false));
    // Without layers, the font's own image decides: a coloured one counts as empty, an alpha-only
    // one does not.
    EXPECT_TRUE(coloured->IsEmpty());
    auto alphaOnly = Description().Make(ImageOf("font", 8, 8, true));
    EXPECT_FALSE(alphaOnly->IsEmpty()) << "without layers the font image counts";
}

TEST(BitmapFont, GlyphCellsInPaddedLayerPictures) {
    auto font = Description().Char("c=A width=10 sw=10 sh=12 bx=0 by=0 sx=40 sy=4 ix=3 iy=1").Make();
    auto image = ImageOf("glyphs", 256, 64, true);
    struct Case {
        float padding, uMin, uMax, vMin, vMax, width;
    };
    // With padding 2, the cell starts at u 52 = 40 + 3 × 4 and v 8 = 4 + 1 × 4, and spans the
    // glyph plus 4: 14 wide, to 66 and 24. With padding 0, it is exactly sx..sx+sw and sy..sy+sh.
    const Case cases[] = {
        {2.0f, 0.203125f, 0.2578125f, 8.0f / 64, 24.0f / 64, 14.0f},  // x 52 .. 66
        {0.0f, 40.0f / 256, 50.0f / 256, 4.0f / 64, 16.0f / 64, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padding);
        KX2::Quad quad;
        font->GetCharacterShape('A', *Layer(c.padding, 0xFF000000u, image), quad);
        EXPECT_FLOAT_EQ(quad.GetBounds().w, c.width);
        EXPECT_FLOAT_EQ(quad.GetPoint(0).u, c.uMin);
        EXPECT_FLOAT_EQ(quad.GetPoint(0).v, c.vMin);
        EXPECT_FLOAT_EQ(quad.GetPoint(2).u, c.uMax);
        EXPECT_FLOAT_EQ(quad.GetPoint(2).v, c.vMax);
        EXPECT_FLOAT_EQ(quad.GetPoint(1).u, c.uMax);
        EXPECT_FLOAT_EQ(quad.GetPoint(3).v, c.vMax);
    }
    auto layer = Layer(2.0f, 0xFF000000u, image);
    // A position stored on the layer replaces the computed cell start: u = 100 / 256.
    layer->EditCharPositions()['A'] = {100.0f, 20.0f};
    KX2::Quad quad;
    font->GetCharacterShape('A', *layer, quad);
    EXPECT_FLOAT_EQ(quad.GetPoint(0).u, 100.0f / 256) << "a layer's own position wins";

    KX2Test::ExpectReports reports;
    auto outside = Description().Char("c=A width=10 sw=10 sh=12 bx=0 by=0 sx=250 sy=0").Make();
    // sx 250 + sw 10 runs past the 256-wide picture, so the "uMax <= 1" check reports once.
    outside->GetCharacterShape('A', *Layer(0.0f, 0xFF000000u, image), quad);
    EXPECT_EQ(reports.CountOf("uMax <= 1"), 1u);
    KX2::Image::FrameList frames;
    frames.push_back(boost::make_shared<KX2::ImageFrame>(0, 0, 0, 0, boost::make_shared<MemoryImageData>("e", 8, 8)));
    auto empty = Description().Char("c=A width=10 sw=10 sh=12 bx=0 by=0").Make(boost::make_shared<KX2::Image>(frames));
    // A zero-size frame makes the image report once and leaves the shape's u at 0.
    empty->GetCharacterShape('A', *Layer(0.0f), quad);
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u) << "Image can't have size 0";
    EXPECT_EQ(quad.GetPoint(2).u, 0.0f);
}

class BitmapFontRender : public KX2Test::GraphicsFixture {
protected:
    const std::vector<KX2Test::DrawnSlice>& Render(BitmapFont& font, const KX2::FontLineList& lines) {
        // Settings start reset and clean, so the IsSettingsDirty check after drawing sees only
        // what font.Render did.
        Batch([&] {
            m_Graphics.ResetSettings();
            m_Graphics.SetSettingsDirty(false);
            font.Render(m_Graphics, lines);
        });
        return m_Renderer->m_Drawn;
    }

    // One line of text at (x, y) with no colours of its own.
    static KX2::FontLineList Lines(const std::string& text, float x, float y) {
        KX2::FontLineList lines;
        KX2::FontLine line;
        line.m_Text = UTF8String(text);
        line.m_X = x;
        line.m_Y = y;
        lines.m_Lines.push_back(line);
        return lines;
    }
};

TEST_F(BitmapFontRender, LayersDrawLastFirstInTheirColours) {
    auto font = Description().Keys("spacewidth=10").Char("c=A width=10 sw=10 sh=12 bx=1 by=2 sx=0 sy=0").Make();
    font->AddLayer(Layer(0.0f, 0xFF112233u, ImageOf("fill", 64, 64, true)));
    font->AddLayer(Layer(1.0f, 0xFF445566u, ImageOf("outline", 64, 64, true)));
    font->AddLayer(Layer(2.0f, 0xFF778899u, ImageOf("shadow", 64, 64, true)));
    font->AddLayer(Layer(0.0f, 0xFF000000u, ImageOf("coloured", 64, 64, false)));
    KX2::FontLineList lines = Lines("A A", 100.0f, 50.0f);
    for (uint32_t argb : {0xFFAA0000u, 0xFF00BB00u}) {
        KX2::Color color;
        color.SetARGB(argb);
        lines.m_Colors.push_back(color);
    }
    // Slices come in reverse layer order. The coloured picture draws white. The line's colours go
    // to layers by index, the first to fill and the second to outline, and the shadow, with no
    // third colour in the list, keeps its own.
    const std::vector<KX2Test::DrawnSlice>& drawn = Render(*font, lines);
    ASSERT_EQ(drawn.size(), 4u) << "one slice per layer: the space draws nothing";
    const char* const names[] = {"coloured", "shadow", "outline", "fill"};
    const uint32_t colours[] = {0xFFFFFFFFu, 0xFF778899u, 0xFF00BB00u, 0xFFAA0000u};
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(KX2Test::RecordingRenderer::NameOf(drawn[i].slice.texture), names[i]);
        // Two A quads per slice, four vertices each; the space only advances.
        ASSERT_EQ(drawn[i].vertices.size(), 8u);
        EXPECT_EQ(drawn[i].vertices[0].color, colours[i]) << names[i];
    }
    // The unpadded glyph of every layer lies at line + (left, by + padding)
    // = (100 + 2, 50 + 2 + 2); the glyph quads shift by half a pixel.
    EXPECT_EQ(Positions(drawn[3])[0], "101.5,53.5") << "fill, padding 0";
    EXPECT_EQ(Positions(drawn[2])[0], "100.5,52.5") << "outline, padding 1";
    EXPECT_EQ(Positions(drawn[2])[2], "112.5,66.5");
    // 121.5 = 101.5 + A's advance 10 + the space's 10.
    EXPECT_EQ(Positions(drawn[3])[4], "121.5,53.5") << "the second A after the space's advance";
    EXPECT_EQ(m_Graphics.GetPivotPoint().type, KX2::kAnchorPoint_Custom);
    EXPECT_EQ(m_Graphics.GetPivotPoint().x, 0.0f) << "the pivot is restored";
    EXPECT_TRUE(m_Graphics.IsSettingsDirty());
}

TEST_F(BitmapFontRender, UnknownCharactersDrawAsBoxesAndPicturelessLayersAreSkipped) {
    auto font = Description().Keys("spacewidth=4").Char("c=A width=10 sw=10 sh=12 bx=0 by=0").Make();
    font->AddLayer(Layer(0.0f, 0xFF0000FFu, ImageOf("fill", 64, 64, true)));
    font->AddLayer(Layer(0.0f));
    KX2Test::ExpectReports reports;
    const std::vector<KX2Test::DrawnSlice>& drawn = Render(*font, Lines("AZ", 0.0f, 0.0f));
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u) << "This font layer has no image.";
    // Two slices: the A glyph in the fill layer and the box for Z. The picture-less layer 1 is
    // reported and skipped.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(KX2Test::RecordingRenderer::NameOf(drawn[1].slice.texture), "none") << "the box is a fill";
    // Z lays out with the default record (width 8) after A's advance of 10.
    EXPECT_EQ(Positions(drawn[1])[0], "10.5,0.5") << "(11, 1): one pixel in";
    EXPECT_EQ(Positions(drawn[1])[2], "17.5,11.5") << "8 - 1 wide, glyph height 12 - 1 high";
    // The box takes the first layer's colour.
    EXPECT_EQ(drawn[1].vertices[0].color, 0xFF0000FFu);
}

}  // namespace

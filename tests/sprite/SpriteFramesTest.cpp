/*
 * Renders sprites, labels, a styled label, a text field, a dialog and the ComponentMover overlays
 * into a 64 x 48 Direct3D target, and compares each frame with a picture built by filling
 * rectangles. SetUp makes the renderer and installs a RendererApplication that holds it as the
 * application instance; TearDown clears that instance before releasing the application and the
 * device. MakeImage wraps one texture into a one-frame Image, MakeFont builds a one-glyph
 * BitmapFont from a property description, and PixelsOf copies image data back into a Picture. One
 * test checks that a PiecePainter paints the same pixels into a managed image and an unmanaged
 * one.
 */
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/TaskRender.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/Image.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceImage.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceObject.h"
#include "engine/io/ResourceSection.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/script/LuaState.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/Message.h"
#include "engine/sprite/ComponentMover.h"
#include "engine/sprite/Dialog.h"
#include "engine/sprite/Label.h"
#include "engine/sprite/LabelInput.h"
#include "engine/sprite/LabelStyle.h"
#include "tests/graphics/D3DFixture.h"
#include "tests/sprite/PiecePainter.h"
#include "tools/imagewriter/ImageWriter.h"

namespace KX2 {
namespace {

using KX2Test::Picture;
using KX2Test::PiecePainter;
using KX2Test::SamePicture;

// Colours are packed as 0xAARRGGBB, so every constant here is fully opaque.
const uint32_t kBlack = 0xFF000000u;
const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kRed = 0xFFFF0000u;
const uint32_t kGreen = 0xFF00FF00u;
const uint32_t kBlue = 0xFF0000FFu;

// The application's renderer is the one images and backgrounds are made with.
class RendererApplication : public Application {
public:
    // The renderer is assigned before CreateObjectFactory runs, so it is already set while the
    // factory is created.
    explicit RendererApplication(const boost::shared_ptr<Renderer>& renderer) : Application("test.xml") {
        m_Renderer = renderer;
        CreateObjectFactory();
    }
    // Lets a test install its own resource manager after construction, as the styled label test
    // does for its "gui" section.
    void SetResourceManager(const boost::shared_ptr<ResourceManager>& resources) { m_ResourceManager = resources; }
};

// A font made in the test, served as a resource.
class HeldFont : public ResourceObject {
public:
    explicit HeldFont(const boost::shared_ptr<BitmapFont>& font) : m_Font(font) {}
    // The font already exists when it is inserted, so loading only marks the resource as loaded;
    // GetObject hands out that same font on every call.
    void Load(ResourceManager&) override { MarkLoaded(); }
    boost::shared_ptr<BaseObject> GetObject() override { return m_Font; }

private:
    boost::shared_ptr<BitmapFont> m_Font;
};

// Feeds MakeFont: advance becomes the char property "width", width "sw", height "sh" and bearing
// "bx".
struct Glyph {
    const char* c;
    int32_t advance;
    int32_t width;
    int32_t height;
    int32_t bearing;
};

// Sprites, labels and dialogs drawn by the Direct3D renderer on its CPU
// device into a 64 x 48 game, compared with pixels worked out by hand.
class SpriteFramesTest : public KX2Test::D3DFixture {
protected:
    void SetUp() override {
        D3DFixture::SetUp();
        // A zero result is success; ASSERT stops SetUp here, so no application is installed when
        // the renderer cannot be made.
        ASSERT_EQ(MakeRenderer(64, 48, false), 0);
        m_App = boost::make_shared<RendererApplication>(m_Renderer);
        Application::SetInstance(m_App);
    }
    void TearDown() override {
        // The instance is cleared first so that nothing can reach the application through
        // Application while m_App and the device are being released.
        Application::SetInstance(boost::shared_ptr<Application>());
        m_App.reset();
        D3DFixture::TearDown();
    }

    // The pixels are one value per texel, width x height of them, as every caller passes them.
    boost::shared_ptr<Image> MakeImage(const std::string& name, int32_t width, int32_t height,
                                       const std::vector<uint32_t>& pixels) {
        Image::FrameList frames;
        frames.push_back(MakeTexture(name, width, height, pixels));
        return boost::make_shared<Image>(frames);
    }
    PiecePainter::MakeData Textures() {
        // The lambda captures this, so the PiecePainter that receives it must not outlive the
        // fixture; every call creates a new managed image data of the requested name and size.
        return [this](const std::string& name, int32_t w, int32_t h) {
            return m_Renderer->CreateImageDataManaged(name, w, h, true);
        };
    }
    // A font of one glyph, the whole picture, in one layer of its own colours.
    boost::shared_ptr<BitmapFont> MakeFont(const std::string& name, const Glyph& glyph,
                                           const std::vector<uint32_t>& pixels) {
        PropertyNode description("font", "Font");
        const auto chars = description.AddVector("chars");
        const auto node = chars->AddNode("", "Char");
        // The glyph's source rectangle starts at 0, 0 with no vertical bearing, so with sw and sh
        // equal to the image size the whole picture is the glyph.
        const std::pair<const char*, std::string> values[] = {
            {"c", glyph.c},
            {"width", std::to_string(glyph.advance)},
            {"sw", std::to_string(glyph.width)},
            {"sh", std::to_string(glyph.height)},
            {"bx", std::to_string(glyph.bearing)},
            {"by", "0"},
            {"sx", "0"},
            {"sy", "0"},
        };
        // All values are added to the single Char node in the "chars" vector, so the font
        // describes exactly one character.
        for (const auto& value : values) node->AddPropertyValue(new PropertyValue(value.first, value.second, true));
        const auto font = boost::make_shared<BitmapFont>(&description, MakeImage(name, glyph.width, glyph.height, pixels));
        // A layer with no image, zero offset and a default colour.
        font->AddLayer(boost::make_shared<FontLayer>(boost::shared_ptr<Image>(), 0.0f, Color()));
        return font;
    }
    // "I": two white columns six high, four apart.
    boost::shared_ptr<BitmapFont> ColumnsFont() {
        // Twelve white texels make one 2 x 6 glyph with advance 4, so "II" covers x to x + 2 and x
        // + 4 to x + 6; the Label test expects 10..12 and 14..16.
        return MakeFont("columns", Glyph{"I", 4, 2, 6, 1}, std::vector<uint32_t>(12, kWhite));
    }

    // Each test gets a fresh Lua state, which LabelInput and PiecePainter setups read their
    // descriptions from.
    boost::shared_ptr<LuaState> m_Lua = boost::make_shared<LuaState>();
    boost::shared_ptr<RendererApplication> m_App;

    // The pixels of image data, read back.
    static Picture PixelsOf(ImageData& data) {
        Picture picture(data.GetWidth(), data.GetHeight());
        // The pixels are read between Lock and Unlock; a failed lock is recorded as a test
        // failure.
        EXPECT_TRUE(data.Lock(true));
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x) picture.At(x, y) = *data.GetPixelAddress(x, y);
        }
        data.Unlock();
        return picture;
    }
};

TEST_F(SpriteFramesTest, Sprites) {
    // Red on the left, blue on the right: flipped, the blue comes first.
    SmartPtr<Sprite> flipped(new Sprite(20.0f, 10.0f, MakeImage("halves", 4, 2, {kRed, kRed, kBlue, kBlue,
                                                                                   kRed, kRed, kBlue, kBlue})));
    // Flipped, the blue half lands at 20..22 and the red half at 22..24.
    flipped->SetFlipHorizontal(true);
    SmartPtr<Sprite> doubled(new Sprite(40.0f, 20.0f, MakeImage("dot", 2, 2, std::vector<uint32_t>(4, kGreen))));
    // A centred 2 x 2 image at 40, 20 scaled by two covers 38..42 by 18..22.
    doubled->SetAnchorPointType(kAnchorPoint_Center);
    doubled->SetScale(2.0f);
    SmartPtr<Sprite> faint(new Sprite(30.0f, 30.0f, MakeImage("white", 2, 2, std::vector<uint32_t>(4, kWhite))));
    // Half-alpha white over black gives 0x80 in each channel, the grey expected at 30..32.
    faint->SetAlpha(0.5f);
    // The background is filled first; each sprite is then drawn over it in turn.
    const Picture frame = Frame([&](Graphics& g) {
        FillRect(g, RectF(0, 0, 64, 48), kBlack);
        flipped->Render(g);
        doubled->Render(g);
        faint->Render(g);
    });
    Picture expected(64, 48, kBlack);
    expected.Fill(20, 10, 22, 12, kBlue);
    expected.Fill(22, 10, 24, 12, kRed);
    expected.Fill(38, 18, 42, 22, kGreen);
    expected.Fill(30, 30, 32, 32, 0xFF808080u);
    EXPECT_TRUE(SamePicture("sprites", frame, expected, 1));
}

TEST_F(SpriteFramesTest, Label) {
    SmartPtr<Label> label(new Label(10.0f, 5.0f, 0.0f, 0.0f, Label::kWrapStyle_AutoWidth, ColumnsFont()));
    // Colour components run alpha, red, green, blue, so this is opaque red, and the white glyphs
    // come out red.
    label->SetColorRGB(Color(1.0f, 1.0f, 0.0f, 0.0f));
    label->SetText("II");
    const Picture frame = Frame([&](Graphics& g) {
        FillRect(g, RectF(0, 0, 64, 48), kBlack);
        label->Render(g);
    });
    Picture expected(64, 48, kBlack);
    expected.Fill(10, 5, 12, 11, kRed);
    expected.Fill(14, 5, 16, 11, kRed);
    EXPECT_TRUE(SamePicture("label", frame, expected, 1));
}

TEST_F(SpriteFramesTest, StyledLabelWithTwoFontsAndAnImage) {
    // The picture of the image tag is a file of the resource section "gui".
    const std::vector<uint8_t> green = {0, 255, 0, 255};
    std::vector<uint8_t> dot;
    // Nine RGBA pixels of 0, 255, 0, 255 make the 36 bytes of a 3 x 3 opaque green picture.
    for (int32_t i = 0; i < 9; ++i) dot.insert(dot.end(), green.begin(), green.end());
    const std::string dotFile = "styled-label-dot.png";
    // Eight bits per channel, RGBA; the file is written to the working directory and removed again
    // before the frame is drawn.
    ASSERT_TRUE(ImageWriter::WriteFile(dotFile, ImageWriter::EncodePng(3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, dot)));
    const auto section = boost::make_shared<ResourceSection>();
    PropertyNode sectionNode("gui", "Section");
    // The section is named "gui", which the [font=gui,...] and [image=gui,...] tags refer to.
    sectionNode.AddPropertyValue(new PropertyValue("name", "gui", true));
    section->SetProperties(&sectionNode);
    // BLOCK is a 4 x 4 white glyph of advance 5, unlike the 2 x 6 columns of the label's own font.
    section->InsertResource("BLOCK", boost::make_shared<HeldFont>(MakeFont(
                                         "block", Glyph{"I", 5, 4, 4, 0}, std::vector<uint32_t>(16, kWhite))));
    // The image resource reads dotFile by name.
    section->InsertResource("DOT", boost::make_shared<ResourceImage>(dotFile, m_Renderer, "", 1, 0));
    const auto resources = boost::make_shared<ResourceManager>();
    resources->AddSection(section);
    // Installing the manager on the application is what lets the markup find the "gui" section.
    m_App->SetResourceManager(resources);

    SmartPtr<LabelStyle> style(new LabelStyle(ColumnsFont(), 20.0f, 10.0f, 40.0f, 20.0f));
    style->SetText("II[font=gui,BLOCK]I[/font][image=gui,DOT]I");
    // The file is gone before rendering, so the picture has to have been read by the time SetText
    // returns for the green dot to appear.
    std::remove(dotFile.c_str());
    const Picture frame = Frame([&](Graphics& g) {
        FillRect(g, RectF(0, 0, 64, 48), kBlack);
        style->Render(g);
    });
    // "II" in the columns, "I" as a block right after it, the dot after
    // that, and the last "I" pushed one pixel past the dot.
    Picture expected(64, 48, kBlack);
    // The three column glyphs at 20, 24 and 34, each 2 wide and 6 high.
    for (int32_t x : {20, 24, 34}) expected.Fill(x, 10, x + 2, 16, kWhite);
    // The BLOCK glyph: 4 x 4, starting at the top of the line.
    expected.Fill(26, 10, 30, 14, kWhite);
    // The 3 x 3 dot sits at 30..33, the same top as the text.
    expected.Fill(30, 10, 33, 13, kGreen);
    EXPECT_TRUE(SamePicture("styled-label", frame, expected, 1));
}

TEST_F(SpriteFramesTest, TextFieldWithSelectionAndCaret) {
    SmartPtr<LabelInput> field(new LabelInput(10.0f, 30.0f, 0.0f, 0.0f));
    // The description asks for a child label of class Label, which GetLabel then returns.
    field->Setup(m_Lua->RunString("return {label = {class = 'Label'}}"));
    ASSERT_TRUE(field->GetLabel());
    field->GetLabel()->SetFont(ColumnsFont());
    // The caret is a 1 x 6 red image, as tall as the glyphs.
    field->SetCursorImage(MakeImage("caret", 1, 6, std::vector<uint32_t>(6, kRed)));
    field->SetFocused(true);
    field->InsertText("II");
    // The two caret moves leave all of "II" selected, as the expected picture shows.
    field->MoveCaret(0, false, true);
    field->MoveCaret(2, true, false);
    const Picture frame = Frame([&](Graphics& g) {
        FillRect(g, RectF(0, 0, 64, 48), kBlue);
        // RenderNode walks the field's node, so its label child is drawn as well as the field.
        TaskRender::RenderNode(nullptr, field.get(), g, &TaskRender::DefaultValidGameNodeFunc,
                               &TaskRender::DefaultRenderFunc);
    });
    // All selected: a black ring around the half magenta box under the
    // text; the caret after it.
    Picture expected(64, 48, kBlue);
    // The black ring is one pixel wider on each side than the 6 x 6 text box at 10..16 by 30..36.
    expected.Fill(9, 29, 17, 37, kBlack);
    // Half magenta over blue: red 0x80, green 0, blue 0xFF.
    expected.Fill(10, 30, 16, 36, 0xFF8000FFu);
    expected.Fill(10, 30, 12, 36, kWhite);
    expected.Fill(14, 30, 16, 36, kWhite);
    // The caret sits one pixel after the text's right edge, at 17.
    expected.Fill(17, 30, 18, 36, kRed);
    EXPECT_TRUE(SamePicture("text-field", frame, expected, 1));
}

TEST_F(SpriteFramesTest, Dialog) {
    const auto painter = boost::make_shared<PiecePainter>(Textures());
    // Four-pixel pieces with the two colours given.
    painter->SetFrame(4, 4, kRed, kGreen);
    // A blue centre is set through the description.
    painter->Setup(m_Lua->RunString("return {centerColor = 0xFF0000FF}"));
    SmartPtr<Dialog> dialog(new Dialog);
    dialog->SetPainter(painter);
    dialog->SetWidth(14.0f);
    dialog->SetHeight(10.0f);
    dialog->SetPosition(20.0f, 20.0f);
    // Half-alpha black over the white background gives the 0x80 grey around the dialog.
    dialog->SetCoverColor(Color(0.5f, 0.0f, 0.0f, 0.0f));
    const Picture frame = Frame([&](Graphics& g) {
        FillRect(g, RectF(0, 0, 64, 48), kWhite);
        dialog->Render(g);
    });
    // Corners and whole edge copies: 14 x 10 grows to 16 x 12.
    Picture expected(64, 48, 0xFF808080u);
    // 14 - 8 = 6 pixels of top edge need two whole 4-pixel copies, so the width grows to 16; 10 -
    // 8 = 2 of left edge needs one, so the height becomes 12.
    expected.Fill(20, 20, 36, 32, kGreen);
    // The blue centre fills what the 4-pixel frame leaves: 24..32 by 24..28.
    expected.Fill(24, 24, 32, 28, kBlue);
    // Red corners at the four 4 x 4 squares of the 16 x 12 box.
    for (int32_t x : {20, 32}) {
        for (int32_t y : {20, 28}) expected.Fill(x, y, x + 4, y + 4, kRed);
    }
    EXPECT_TRUE(SamePicture("dialog", frame, expected, 1));
}

TEST_F(SpriteFramesTest, PaintingThroughTheRendererMatchesPaintingPixels) {
    struct Case {
        const char* name;
        const char* description;
        bool centreImage;
    };
    // The first case uses a translucent centre colour and offsets; the second tiles a 3 x 3 centre
    // image.
    const Case cases[] = {
        {"painter-colour", "return {centerColor = 0x400000FF, clearColor = 0xFFFFFF00, offsetLeft = 6, offsetTop = 5}",
         false},
        {"painter-tiles", "return {centerImages = true, clearColor = 0xFF00FFFF}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new painter per case, so no piece or setting carries from one case to the next.
        const auto painter = boost::make_shared<PiecePainter>(Textures());
        // Pieces differ in size and alpha so that any mismatch between the two painting paths
        // shows in the pixels.
        painter->SetPiece(DialogPainter::kTopLeft, 5, 4, 0x80FF0000u);
        painter->SetPiece(DialogPainter::kTop, 3, 4, 0xC000FF00u);
        painter->SetPiece(DialogPainter::kTopRight, 4, 4, 0x80FF0000u);
        painter->SetPiece(DialogPainter::kLeft, 4, 3, 0x40FFFFFFu);
        painter->SetPiece(DialogPainter::kRight, 4, 3, 0xFF0000FFu);
        painter->SetPiece(DialogPainter::kBottomLeft, 4, 5, 0x80FF0000u);
        painter->SetPiece(DialogPainter::kBottom, 3, 4, 0x2000FF00u);
        painter->SetPiece(DialogPainter::kBottomRight, 4, 4, 0xFFFF8000u);
        // Only the tiles case gets a centre piece.
        if (c.centreImage) painter->SetPiece(DialogPainter::kCenter, 3, 3, 0x80FF00FFu);
        painter->Setup(m_Lua->RunString(c.description));
        // Both images are 23 x 19: one created managed, one unmanaged.
        const boost::shared_ptr<Image> software = m_Renderer->CreateImageManaged("software", 23, 19);
        const boost::shared_ptr<Image> hardware = m_Renderer->CreateImageUnmanaged("hardware", 23, 19);
        ASSERT_TRUE(painter->Paint(software->GetFirstFrame()));
        // Marked dirty again between the two paints, so the second Paint call starts from the same
        // state as the first.
        painter->SetDirty(true);
        ASSERT_TRUE(painter->Paint(hardware->GetFirstFrame()));
        // Paint leaves the painter no longer dirty.
        EXPECT_FALSE(painter->IsDirty());
        // The two results may differ by the tolerance of 2 passed here.
        EXPECT_TRUE(SamePicture(c.name, PixelsOf(*hardware->GetFirstFrame()->GetImageData()),
                                PixelsOf(*software->GetFirstFrame()->GetImageData()), 2, false));
    }
}

TEST_F(SpriteFramesTest, ComponentMoverOverlays) {
    // Hovered: s, outlined in green, its pivot and anchor (both at its top
    // left) as yellow crosses around a magenta one. Selected: t, in white.
    SmartPtr<GameNode> root(new GameNode("root"));
    // s is 10 x 6 at 20, 20, anchored top left.
    SmartPtr<Sprite> hovered(new Sprite(20.0f, 20.0f, 10.0f, 6.0f));
    // t is 8 x 8 centred on 48, 14, so its box runs 44..52 by 10..18.
    SmartPtr<Sprite> selected(new Sprite(48.0f, 14.0f, 8.0f, 8.0f));
    selected->SetAnchorPointType(kAnchorPoint_Center);
    GameTree::LinkNodeUnder(root.get(), hovered.get());
    GameTree::LinkNodeUnder(root.get(), selected.get());
    // The mover works on the tree under root.
    SmartPtr<ComponentMover> mover(new ComponentMover(root.get(), nullptr, nullptr));
    const Picture off = Frame([&](Graphics& g) {
        FillRect(g, RectF(0, 0, 64, 48), kBlack);
        mover->Render(g);
    });
    // Before it is switched on, the mover draws nothing.
    EXPECT_TRUE(SamePicture("mover-off", off, Picture(64, 48, kBlack)));
    mover->SetSwitchedOn(true);
    // The press and release at t's centre select t.
    mover->OnMouseLeftDown(MouseMessageData(48.0f, 14.0f, MouseMessageData::kLeftButton));
    mover->OnMouseLeftUp(MouseMessageData(48.0f, 14.0f));
    // 25, 23 lies inside s's box, 20..30 by 20..26.
    mover->OnMouseMove(MouseMessageData(25.0f, 23.0f));
    ASSERT_EQ(mover->GetHoveredNode(), hovered.get());
    const Picture frame = Frame([&](Graphics& g) {
        FillRect(g, RectF(0, 0, 64, 48), kBlack);
        mover->Render(g);
    });
    // Lines cover their first point, not their last; outlines lie inside.
    const auto outline = [](Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
        // Fill takes the corners x0, y0 and x1, y1 with x1 and y1 excluded, so each side is one
        // pixel thick inside the box.
        picture.Fill(x0, y0, x1, y0 + 1, color);
        picture.Fill(x0, y1 - 1, x1, y1, color);
        picture.Fill(x0, y0, x0 + 1, y1, color);
        picture.Fill(x1 - 1, y0, x1, y1, color);
    };
    const auto cross = [](Picture& picture, int32_t x, int32_t y, uint32_t color) {
        // Each arm spans from x - 5 to x + 4, ten pixels with the centre at x.
        picture.Fill(x - 5, y, x + 5, y + 1, color);
        picture.Fill(x, y - 5, x + 1, y + 5, color);
    };
    const uint32_t kYellow = 0xFFFFFF00u;
    Picture expected(64, 48, kBlack);
    outline(expected, 20, 20, 30, 26, kGreen);
    outline(expected, 44, 10, 52, 18, kWhite);
    // Four yellow crosses shifted by one pixel thicken the mark around the pivot and anchor at 20,
    // 20.
    for (const auto& offset : {std::make_pair(-1, 0), std::make_pair(1, 0), std::make_pair(0, -1), std::make_pair(0, 1)}) {
        cross(expected, 20 + offset.first, 20 + offset.second, kYellow);
    }
    // The magenta cross is filled last, so it wins wherever it overlaps the yellow ones.
    cross(expected, 20, 20, 0xFFFF00FFu);
    EXPECT_TRUE(SamePicture("mover-on", frame, expected));
}

}  // namespace
}  // namespace KX2

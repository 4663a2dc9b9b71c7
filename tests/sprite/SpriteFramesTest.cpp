#include <cstdlib>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/Application.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/Image.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/script/LuaState.h"
#include "engine/sprite/Dialog.h"
#include "engine/sprite/Label.h"
#include "tests/graphics/D3DFixture.h"
#include "tests/sprite/PiecePainter.h"

namespace KX2 {
namespace {

using KX2Test::Picture;
using KX2Test::PiecePainter;
using KX2Test::SamePicture;

const uint32_t kBlack = 0xFF000000u;
const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kRed = 0xFFFF0000u;
const uint32_t kGreen = 0xFF00FF00u;
const uint32_t kBlue = 0xFF0000FFu;

// The application's renderer is the one images and backgrounds are made with.
class RendererApplication : public Application {
public:
    explicit RendererApplication(const boost::shared_ptr<Renderer>& renderer) : Application("test.xml") {
        m_Renderer = renderer;
    }
};

// Sprites, labels and dialogs drawn by the Direct3D renderer on its CPU
// device into a 64 x 48 game, compared with pixels worked out by hand.
class SpriteFramesTest : public KX2Test::D3DFixture {
protected:
    void SetUp() override {
        D3DFixture::SetUp();
        ASSERT_EQ(MakeRenderer(64, 48, false), 0);
        Application::SetInstance(boost::make_shared<RendererApplication>(m_Renderer));
    }
    void TearDown() override {
        Application::SetInstance(boost::shared_ptr<Application>());
        D3DFixture::TearDown();
    }

    boost::shared_ptr<Image> MakeImage(const std::string& name, int32_t width, int32_t height,
                                       const std::vector<uint32_t>& pixels) {
        Image::FrameList frames;
        frames.push_back(MakeTexture(name, width, height, pixels));
        return boost::make_shared<Image>(frames);
    }
    PiecePainter::MakeData Textures() {
        return [this](const std::string& name, int32_t w, int32_t h) {
            return m_Renderer->CreateImageDataManaged(name, w, h, true);
        };
    }
    boost::shared_ptr<LuaState> m_Lua = boost::make_shared<LuaState>();

    // The pixels of image data, read back.
    static Picture PixelsOf(ImageData& data) {
        Picture picture(data.GetWidth(), data.GetHeight());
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
    flipped->SetFlipHorizontal(true);
    SmartPtr<Sprite> doubled(new Sprite(40.0f, 20.0f, MakeImage("dot", 2, 2, std::vector<uint32_t>(4, kGreen))));
    doubled->SetAnchorPointType(kAnchorPoint_Center);
    doubled->SetScale(2.0f);
    SmartPtr<Sprite> faint(new Sprite(30.0f, 30.0f, MakeImage("white", 2, 2, std::vector<uint32_t>(4, kWhite))));
    faint->SetAlpha(0.5f);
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
    // One glyph, "I": two white columns six high in an 8 x 6 picture.
    std::vector<uint32_t> glyphs(48, 0x00FFFFFFu);
    for (int32_t y = 0; y < 6; ++y) glyphs[size_t(y * 8)] = glyphs[size_t(y * 8 + 1)] = kWhite;
    PropertyNode description("font", "Font");
    const auto chars = description.AddVector("chars");
    const auto glyph = chars->AddNode("", "Char");
    for (const auto& value : std::vector<std::pair<const char*, const char*>>{
             {"c", "I"}, {"width", "4"}, {"sw", "2"}, {"sh", "6"}, {"bx", "1"}, {"by", "0"}, {"sx", "0"}, {"sy", "0"}}) {
        glyph->AddPropertyValue(new PropertyValue(value.first, value.second, true));
    }
    const auto font = boost::make_shared<BitmapFont>(&description, MakeImage("glyphs", 8, 6, glyphs));
    font->AddLayer(boost::make_shared<FontLayer>(boost::shared_ptr<Image>(), 0.0f, Color()));
    SmartPtr<Label> label(new Label(10.0f, 5.0f, 0.0f, 0.0f, Label::kWrapStyle_AutoWidth, font));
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

TEST_F(SpriteFramesTest, Dialog) {
    const auto painter = boost::make_shared<PiecePainter>(Textures());
    painter->SetFrame(4, 4, kRed, kGreen);
    painter->Setup(m_Lua->RunString("return {centerColor = 0xFF0000FF}"));
    SmartPtr<Dialog> dialog(new Dialog);
    dialog->SetPainter(painter);
    dialog->SetWidth(14.0f);
    dialog->SetHeight(10.0f);
    dialog->SetPosition(20.0f, 20.0f);
    dialog->SetCoverColor(Color(0.5f, 0.0f, 0.0f, 0.0f));
    const Picture frame = Frame([&](Graphics& g) {
        FillRect(g, RectF(0, 0, 64, 48), kWhite);
        dialog->Render(g);
    });
    // Corners and whole edge copies: 14 x 10 grows to 16 x 12.
    Picture expected(64, 48, 0xFF808080u);
    expected.Fill(20, 20, 36, 32, kGreen);
    expected.Fill(24, 24, 32, 28, kBlue);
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
    const Case cases[] = {
        {"painter-colour", "return {centerColor = 0x400000FF, clearColor = 0xFFFFFF00, offsetLeft = 6, offsetTop = 5}",
         false},
        {"painter-tiles", "return {centerImages = true, clearColor = 0xFF00FFFF}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto painter = boost::make_shared<PiecePainter>(Textures());
        painter->SetPiece(DialogPainter::kTopLeft, 5, 4, 0x80FF0000u);
        painter->SetPiece(DialogPainter::kTop, 3, 4, 0xC000FF00u);
        painter->SetPiece(DialogPainter::kTopRight, 4, 4, 0x80FF0000u);
        painter->SetPiece(DialogPainter::kLeft, 4, 3, 0x40FFFFFFu);
        painter->SetPiece(DialogPainter::kRight, 4, 3, 0xFF0000FFu);
        painter->SetPiece(DialogPainter::kBottomLeft, 4, 5, 0x80FF0000u);
        painter->SetPiece(DialogPainter::kBottom, 3, 4, 0x2000FF00u);
        painter->SetPiece(DialogPainter::kBottomRight, 4, 4, 0xFFFF8000u);
        if (c.centreImage) painter->SetPiece(DialogPainter::kCenter, 3, 3, 0x80FF00FFu);
        painter->Setup(m_Lua->RunString(c.description));
        const boost::shared_ptr<Image> software = m_Renderer->CreateImageManaged("software", 23, 19);
        const boost::shared_ptr<Image> hardware = m_Renderer->CreateImageUnmanaged("hardware", 23, 19);
        ASSERT_TRUE(painter->Paint(software->GetFirstFrame()));
        painter->SetDirty(true);
        ASSERT_TRUE(painter->Paint(hardware->GetFirstFrame()));
        EXPECT_FALSE(painter->IsDirty());
        EXPECT_TRUE(SamePicture(c.name, PixelsOf(*hardware->GetFirstFrame()->GetImageData()),
                                PixelsOf(*software->GetFirstFrame()->GetImageData()), 2, false));
    }
}

}  // namespace
}  // namespace KX2

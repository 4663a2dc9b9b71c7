/*
 * Tests font resources and typed resource lookups. The font fixture writes grayscale PNG pictures
 * and XML font descriptions into the test folder, then loads a ResourceFont through a node
 * carrying a "file=" property. The font tests check pictures, layers, masks, colours, padding,
 * per-layer character positions, status codes for missing parts, and Unload. A derived fixture
 * registers the renderer's resource factories and writes resource lists. These drive
 * ResourceManager lookups through its loader thread, including fallbacks to "dev" pictures.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <string>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/Mask.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceFont.h"
#include "engine/io/ResourceImage.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceSection.h"
#include "engine/script/LuaState.h"
#include "tests/io/ResourceTestSupport.h"
#include "tests/support/PropertyValues.h"
#include "tests/support/RecordingRenderer.h"
#include "tools/imagewriter/ImageWriter.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::BitmapFont;
using KX2::ResourceFont;
using KX2Test::RecordingRenderer;

// A font image, one character, and three layers: a coloured fill picture, an outline mask with
// padding 1.5 and its own character offset (found under 'A' by the test), and an empty layer.
const char* const kTitle =
    "<?xml version=\"1.0\"?>\n<root><Font id=\"font\" spacewidth=\"4\">"
    "<Image id=\"image\" image=\"title.png\"/>"
    "<Vector id=\"chars\"><Char c=\"A\" width=\"10\" sw=\"8\" sh=\"12\" bx=\"1\" by=\"2\"/></Vector>"
    "<Vector id=\"layers\">"
    "<Layer image=\"title_fill.png\" color=\"#FFFF0000\" padding=\"0\"/>"
    "<Layer mask=\"title_outline.png\" color=\"#80112233\" padding=\"1.5\">"
    "<Vector id=\"chars\"><Char c=\"#41\" sx=\"3\" sy=\"4\"/></Vector></Layer>"
    "<Layer/>"
    "</Vector></Font></root>\n";

class ResourceFontTest : public KX2Test::ResourceTest {
protected:
    // Default 16x8, 8-bit grayscale pattern pixels, encoded as PNG.
    void WritePicture(const std::string& name, int32_t width = 16, int32_t height = 8) {
        WriteFile(name, ImageWriter::EncodePng(width, height, PNG_COLOR_TYPE_GRAY, 8,
                                           ImageWriter::PatternPixels(width, height, 1)));
    }

    // IsLoaded is expected even when a part is missing; callers check GetError for the status.
    boost::shared_ptr<ResourceFont> Load(const std::string& file) {
        KX2::PropertyNode node("FONT", "Font");
        KX2Test::SetValues(node, "file=" + file);
        auto font = boost::make_shared<ResourceFont>(m_Renderer);
        font->SetProperties(&node);
        font->Load(m_Manager);
        EXPECT_TRUE(font->IsLoaded());
        return font;
    }

    // Names the file behind an image, or "none" for null, so a fallback picture can be told apart
    // by its path.
    static std::string DataName(const boost::shared_ptr<KX2::Image>& image) {
        return image ? image->GetFirstFrame()->GetImageData()->GetName() : "none";
    }

    boost::shared_ptr<RecordingRenderer> m_Renderer = RecordingRenderer::Create();
    KX2::ResourceManager m_Manager;
};

TEST_F(ResourceFontTest, PicturesLoadFromTheDescriptionsFolder) {
    WriteFile("fonts/title.xml", kTitle);
    WritePicture("fonts/title.png");
    WritePicture("fonts/title_fill.png");
    WritePicture("fonts/title_outline.png");
    // The name differs in case from the files on disk yet loads. Pictures named without a folder
    // are found next to the description and report names like "fonts/title.png". Status -1 is what
    // a complete load gives here.
    boost::shared_ptr<ResourceFont> resource = Load("Fonts/Title.xml");
    EXPECT_EQ(resource->GetError(), -1);
    const boost::shared_ptr<BitmapFont> font = boost::dynamic_pointer_cast<BitmapFont>(resource->GetObject());
    ASSERT_TRUE(font);
    EXPECT_EQ(DataName(font->GetFontImage()), "fonts/title.png");
    ASSERT_EQ(font->GetLayerCount(), 3);
    EXPECT_EQ(DataName(font->GetLayer(0)->GetImage()), "fonts/title_fill.png");
    EXPECT_EQ(DataName(font->GetLayer(1)->GetImage()), "fonts/title_outline.png");
    EXPECT_TRUE(font->GetLayer(1)->GetImage()->GetFirstFrame()->GetImageData()->IsAlphaOnly());
    EXPECT_FALSE(font->GetLayer(2)->GetImage()) << "a layer without pictures uses the font image";
    EXPECT_EQ(KX2::Color(font->GetLayer(0)->GetColor()).GetARGB(), 0xFFFF0000u);
    EXPECT_EQ(KX2::Color(font->GetLayer(1)->GetColor()).GetARGB(), 0x80112233u);
    EXPECT_EQ(KX2::Color(font->GetLayer(2)->GetColor()).GetARGB(), 0xFF000000u) << "no colour: opaque black";
    EXPECT_FLOAT_EQ(font->GetPadding(), 1.5f);
    ASSERT_EQ(font->GetLayer(1)->GetCharPositions().count('A'), 1u);
    EXPECT_FLOAT_EQ(font->GetLayer(1)->GetCharPositions().at('A').x, 3.0f);
    EXPECT_FLOAT_EQ(font->GetLayer(1)->GetCharPositions().at('A').y, 4.0f);
    EXPECT_FLOAT_EQ(font->GetFontChar('A').width, 10.0f);
    const std::string text = resource->ToString();
    // The last 16 characters of ToString show that the object is present.
    EXPECT_EQ(text.substr(text.size() - 16), " Object: not 0; ");

    resource->Unload();
    EXPECT_FALSE(resource->GetObject());
    const std::string unloaded = resource->ToString();
    EXPECT_EQ(unloaded.substr(unloaded.size() - 15), " Object: NULL; ");
    // Unload drops the resource's object, but a font already held keeps its layers.
    EXPECT_EQ(font->GetLayerCount(), 3) << "users keep the font they hold";
}

TEST_F(ResourceFontTest, MissingPartsEndInTheirStatus) {
    WriteFile("plain.xml", "<?xml version=\"1.0\"?>\n<root><Font id=\"font\"><Image id=\"image\" image=\"a.png\"/>"
                           "<Vector id=\"layers\"><Layer image=\"gone.png\"/></Vector></Font></root>\n");
    WritePicture("a.png");
    WriteFile("empty.xml", "<?xml version=\"1.0\"?>\n<root><Font id=\"font\"/></root>\n");
    WriteFile("other.xml", "<?xml version=\"1.0\"?>\n<root><Node id=\"typeface\"/></root>\n");
    KX2Test::ExpectReports reports;

    boost::shared_ptr<ResourceFont> plain = Load("plain.xml");
    // A missing layer picture sets status 3, but the font is still built without it. A Font with
    // no children loads with status -1 and zero layers.
    EXPECT_EQ(plain->GetError(), 3) << "the layer picture's status";
    const boost::shared_ptr<BitmapFont> font = boost::dynamic_pointer_cast<BitmapFont>(plain->GetObject());
    ASSERT_TRUE(font) << "the font is built without that picture";
    EXPECT_EQ(DataName(font->GetFontImage()), "a.png") << "a description at the top names files without a folder";
    EXPECT_FALSE(font->GetLayer(0)->GetImage());

    boost::shared_ptr<ResourceFont> empty = Load("empty.xml");
    EXPECT_EQ(empty->GetError(), -1);
    ASSERT_TRUE(empty->GetObject());
    EXPECT_EQ(boost::dynamic_pointer_cast<BitmapFont>(empty->GetObject())->GetLayerCount(), 0);

    for (const char* file : {"missing.xml", "other.xml"}) {
        boost::shared_ptr<ResourceFont> failed = Load(file);
        // A missing file gives status 6, and a description with no Font element gives 5; neither
        // produces an object.
        EXPECT_EQ(failed->GetError(), std::string(file) == "missing.xml" ? 6 : 5) << file;
        EXPECT_FALSE(failed->GetObject()) << file;
    }

    ResourceFont described(m_Renderer);
    // A Lua table without a file name triggers the "Filename empty" report checked below.
    described.Setup(boost::make_shared<KX2::LuaState>()->RunString("return {archive = 'file'}"));
    bool told = false;
    for (const KX2::AssertionReport& report : reports.Reports()) {
        told = told || report.message == "Filename empty, are you using an old font?";
    }
    EXPECT_TRUE(told);
    KX2::ResourceImage image("plain.xml", m_Renderer, "", 1, 0);
    ResourceFont sameFile(m_Renderer);
    KX2::PropertyNode node("FONT", "Font");
    KX2Test::SetValues(node, "file=plain.xml");
    sameFile.SetProperties(&node);
    // Equals compares kind as well as file: an image with the same file differs, while a font with
    // the same file matches.
    EXPECT_FALSE(plain->Equals(&image));
    EXPECT_TRUE(plain->Equals(&sameFile));
}

// Typed lookups through a manager that reads its resource lists and loads
// sections on its own thread.
class ResourceLookupTest : public ResourceFontTest {
protected:
    void SetUp() override {
        ResourceFontTest::SetUp();
        KX2::RegisterRendererResourceFactories(*KX2::Application::Instance()->GetObjectFactory(), m_Renderer);
        WritePicture("dev/missing.png");
        WritePicture("dev/error.png");
        WritePicture("pics/ok.png");
        WriteFile("pics/broken.png", "not a picture");
        WriteFile("fonts/small.xml", "<?xml version=\"1.0\"?>\n<root><Font id=\"font\">"
                                     "<Image id=\"image\" mask=\"ok.png\"/></Font></root>\n");
        WritePicture("fonts/ok.png");
    }

    // The dev section supplies IMAGE_MISSING, IMAGE_ERROR and FONT_DEFAULT; the game section holds
    // a two-column image, a broken picture, a font and a bitmask.
    static std::string Sections(bool withDev) {
        const std::string dev =
            "<Section name=\"dev\"><Image id=\"IMAGE_MISSING\" file=\"dev/missing.png\"/>"
            "<Image id=\"IMAGE_ERROR\" file=\"dev/error.png\"/><Font id=\"FONT_DEFAULT\" file=\"fonts/small.xml\"/>"
            "</Section>";
        return (withDev ? dev : std::string()) +
               "<Section name=\"game\"><Image id=\"OK\" file=\"pics/ok.png\" columncount=\"2\"/>"
               "<Image id=\"BROKEN\" file=\"pics/broken.png\"/><Font id=\"SMALL\" file=\"fonts/small.xml\"/>"
               "<Mask id=\"HITS\" bitmask=\"pics/ok.png\"/></Section>";
    }
};

// Loading reports the broken picture once. An unknown id and a failed resource both fall back to
// dev/missing.png, and a font asked for as an image falls back to dev/error.png; those two lookups
// add two reports. A lookup without a section still finds OK.
TEST_F(ResourceLookupTest, ImagesFallBackToTheDevPictures) {
    WriteList("resources.xml", Sections(true));
    auto manager = MakeManager();
    KX2Test::ExpectReports reports;
    ASSERT_TRUE(manager->WaitingFor("game", true));
    ASSERT_TRUE(WaitUntilLoaded(*manager)) << "the loader thread loads pictures, fonts and masks";
    EXPECT_TRUE(manager->GetSection("game")->GetResource("OK")->IsLoaded());
    EXPECT_EQ(reports.Count(), 1u) << "the broken picture";

    const boost::shared_ptr<KX2::Image> ok = manager->GetImage("OK", "game");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->GetFrameCount(), 2);
    EXPECT_EQ(manager->GetImage("OK"), ok) << "found without naming its section";
    EXPECT_EQ(DataName(manager->GetImage("NOPE", "game")), "dev/missing.png");
    EXPECT_EQ(DataName(manager->GetImage("BROKEN", "game")), "dev/missing.png") << "failed resources are refused";
    EXPECT_EQ(DataName(manager->GetImage("SMALL", "game")), "dev/error.png") << "not a picture";
    EXPECT_EQ(reports.Count(), 3u) << "the missing and the failed resource are reported";

    EXPECT_TRUE(manager->GetFont("SMALL", "game"));
    EXPECT_TRUE(manager->GetFont("SMALL"));
    EXPECT_FALSE(manager->GetFont("OK", "game")) << "an image is no font";
    const boost::shared_ptr<KX2::Mask> hits = manager->GetMask("HITS", "game");
    ASSERT_TRUE(hits);
    EXPECT_EQ(hits->GetMaskData()->m_Bpp, 1);
}

// GetDefaultFont does not start loading; it returns a font only after the dev section has been
// loaded.
TEST_F(ResourceLookupTest, TheDefaultFontOnceItIsLoaded) {
    WriteList("resources.xml", Sections(true));
    auto manager = MakeManager();
    EXPECT_FALSE(manager->GetDefaultFont()) << "not loaded yet: not loaded by asking";
    EXPECT_FALSE(manager->GetSection("dev")->GetResource("FONT_DEFAULT")->IsLoaded());
    manager->WaitingFor("dev", true);
    ASSERT_TRUE(WaitUntilLoaded(*manager));
    EXPECT_TRUE(manager->GetDefaultFont());
}

TEST_F(ResourceLookupTest, WithoutDevPicturesNothingStandsIn) {
    WriteList("resources.xml", Sections(false));
    auto manager = MakeManager();
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(manager->GetImage("NOPE", "game"));
    EXPECT_FALSE(manager->GetImage("SMALL", "game"));
    EXPECT_FALSE(manager->GetDefaultFont());
}

}  // namespace

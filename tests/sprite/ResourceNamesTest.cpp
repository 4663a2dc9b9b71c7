/*
 * Tests how sprites, labels, dialog painters and dialogs resolve resource names. SetUp writes a
 * picture and a font description, registers them in a section "gui", and checks that the image
 * splits into two frames. Each test then names these resources through properties, Lua
 * descriptions or script calls, with or without a section, and checks which lookups find the
 * resource and which leave it unset or raise a report.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/graphics/Font.h"
#include "engine/graphics/Image.h"
#include "engine/io/PropertyVector.h"
#include "engine/sprite/Dialog.h"
#include "engine/sprite/DialogPainter.h"
#include "engine/sprite/Label.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// The section "gui": TILE, two 4 x 4 frames, and the font SMALL.
class ResourceNamesTest : public KX2Test::SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        // The 8 × 4 picture with columncount 2 gives two frames of 4 × 4.
        WritePicture("pics/tile.png", 8, 4, 0xFFFF0000u);
        WritePicture("fonts/ok.png", 16, 16, 0xFFFFFFFFu);
        WriteScript("fonts/small.xml", "<?xml version=\"1.0\"?>\n<root><Font id=\"font\">"
                                       "<Image id=\"image\" mask=\"ok.png\"/></Font></root>\n");
        UseResources("<Section name=\"gui\"><Image id=\"TILE\" file=\"pics/tile.png\" columncount=\"2\"/>"
                     "<Font id=\"SMALL\" file=\"fonts/small.xml\"/></Section>");
        // Kept for comparison: every lookup that succeeds must return this same image object.
        tile = m_App->GetResourceManager()->GetImage("TILE", "gui");
        ASSERT_TRUE(tile);
        ASSERT_EQ(tile->GetFrameCount(), 2);
    }

    boost::shared_ptr<Image> tile;
};

TEST_F(ResourceNamesTest, SpritesFindTheirImages) {
    SmartPtr<Sprite> sprite(new Sprite);
    // Frame 1 is half of the picture, so the sprite is 4 wide, not 8.
    sprite->SetProperties(Node({{"image", "TILE"}, {"section", "gui"}, {"currentframe", "1"}}).get());
    EXPECT_EQ(sprite->GetImage(), tile);
    EXPECT_EQ(sprite->GetFrameIndex(), 1);
    EXPECT_EQ(sprite->GetWidth(), 4.0f);
    {
        ExpectReports reports;
        SmartPtr<Sprite> lost(new Sprite);
        // Properties that name an image without a section raise one report and leave the sprite
        // without an image.
        lost->SetProperties(Node({{"image", "TILE"}}).get());
        EXPECT_EQ(reports.CountOf("node->HasProperty(PROP_SECTION)"), 1u);
        EXPECT_FALSE(lost->GetImage());
    }

    // In descriptions: a whole id, or a name with a section; a bare name
    // without one changes nothing.
    const std::pair<const char*, bool> descriptions[] = {
        {"return {image = 'TILE:gui'}", true},
        {"return {image = 'TILE', section = 'gui'}", true},
        {"return {image = 'TILE'}", false},
    };
    for (const auto& d : descriptions) {
        SmartPtr<Sprite> described(new Sprite);
        described->Setup(Run(d.first));
        EXPECT_EQ(described->GetImage() == tile, d.second) << d.first;
    }
    SetGlobal("s", sprite.get());
    // Unlike descriptions, setImage finds a bare id too.
    Run("s:setImage(nil) s:setImage('TILE:gui')");
    EXPECT_EQ(sprite->GetImage(), tile);
    Run("s:setImage(nil) s:setImage('TILE')");
    EXPECT_EQ(sprite->GetImage(), tile) << "a plain id is searched in every section";
}

TEST_F(ResourceNamesTest, LabelsFindTheirFonts) {
    SmartPtr<Label> label(new Label);
    label->SetProperties(Node({{"font", "SMALL"}, {"section", "gui"}}, "Label").get());
    const boost::shared_ptr<Font> font = label->GetFont();
    ASSERT_TRUE(font);
    label->SetFont(boost::shared_ptr<Font>());
    // In a Lua description the font is found by its bare id, with no section given.
    label->Setup(Run("return {font = 'SMALL'}"));
    EXPECT_EQ(label->GetFont(), font);
    label->Setup(Run("return {font = 'TILE', section = 'gui'}"));
    EXPECT_FALSE(label->GetFont()) << "a picture is no font";
}

TEST_F(ResourceNamesTest, PaintersAndDialogsFindTheirPictures) {
    DialogPainter painter;
    // An empty name leaves its slot without a frame, and slots past the list stay empty.
    painter.Setup(Run("return {section = 'gui', images = {'TILE', '', 'TILE'}}"));
    EXPECT_EQ(painter.GetImageFrame(0), tile->GetFirstFrame());
    EXPECT_FALSE(painter.GetImageFrame(1));
    EXPECT_EQ(painter.GetImageFrame(2), tile->GetFirstFrame());
    EXPECT_FALSE(painter.GetImageFrame(3));
    EXPECT_EQ(painter.AdjustWidth(3), 8.0f) << "two corners of 4 pixels";

    // A shorter list keeps the frames beyond it until names replace them.
    painter.Setup(Run("return {images = {''}}"));
    painter.SetSection("gui");
    EXPECT_FALSE(painter.GetImageFrame(0));
    EXPECT_EQ(painter.GetImageFrame(2), tile->GetFirstFrame());

    SmartPtr<Dialog> scripted(new Dialog);
    scripted->Setup(Run("return {background = 'TILE:gui'}"));
    // A background from a description is loaded only when the dialog is shown.
    EXPECT_FALSE(scripted->GetImage());
    scripted->Show();
    EXPECT_EQ(scripted->GetImage(), tile);
    SmartPtr<Dialog> described(new Dialog);
    // Properties need the section key to find the background, which again appears on Show.
    described->SetProperties(Node({{"background", "TILE"}, {"section", "gui"}}, "Dialog").get());
    described->Show();
    EXPECT_EQ(described->GetImage(), tile);
}

}  // namespace
}  // namespace KX2

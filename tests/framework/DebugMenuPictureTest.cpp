#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/Message.h"
#include "engine/framework/TaskManager.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/framework/HeadlessD3D.h"
#include "tests/support/PictureCheck.h"

namespace {

class PictureApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;
    boost::shared_ptr<KX2::Renderer> CreateRenderer(bool) override {
        m_Readable.reset(new KX2Test::ReadableRendererD3D(m_ImageManager, m_GameWindow, m_MessageSender));
        return m_Readable;
    }
    boost::shared_ptr<KX2Test::ReadableRendererD3D> m_Readable;
};

// The menu drawn by the Direct3D renderer on the CPU stand-in, in the
// bundled default font.
class DebugMenuPicture : public KX2Test::ApplicationFixture<PictureApp> {
protected:
    void SetUp() override {
        KX2Test::StartHeadlessD3D();
        ApplicationFixture::SetUp();
        const std::string source = std::string(KX2_SOURCE_DIR) + "/data/";
        std::filesystem::create_directories(m_Data + "/fonts");
        for (const char* file : {"engine/GameNode.lua", "engine/Sprite.lua", "fonts/default.xml", "fonts/default.png",
                                 "fonts/default_outline.png"}) {
            std::filesystem::copy_file(source + file, m_Data + "/" + file);
        }
        Write("engine/config.lua", "");
        Write("properties/resources.xml", "<root><Vector id=\"Sections\"><Section name=\"dev\">"
                                          "<Font id=\"FONT_DEFAULT\" file=\"fonts/default.xml\"/>"
                                          "</Section></Vector></root>");
        StartUp("<C name=\"lua\"/><C name=\"gametree\"/><C name=\"animtree\"/><C name=\"inputhandler\"/>"
                "<C name=\"taskmanager\"/><C name=\"imagemanager\"/>"
                "<C name=\"gamewindow\" width=\"400\" height=\"300\" fullscreen=\"false\"/><C name=\"renderer\"/>"
                "<C name=\"resourcemanager\"><Vector id=\"files\"><F file=\"properties/resources.xml\"/></Vector>"
                "<Vector id=\"preloadsections\"><Load section=\"dev\"/></Vector></C><C name=\"debugmenu\"/>");
        ASSERT_TRUE(m_App->m_Readable);
        m_App->Connect();
        m_Menu = m_App->GetDebugMenu();
    }
    void TearDown() override {
        m_App->Cleanup();
        ApplicationFixture::TearDown();
        KX2Test::StopHeadlessD3D();
    }
    KX2Test::Picture Frame() {
        m_App->GetTaskManager()->UpdateTime();
        m_App->GetTaskManager()->UpdateTasks();
        return KX2Test::PresentedPicture(*m_App->m_Readable);
    }

    KX2::DebugMenu* m_Menu = nullptr;
};

}  // namespace

// Probes where the menu's boxes must be: the frame and a diff image are
// written on a mismatch.
TEST_F(DebugMenuPicture, TheOpenMenuAndTheMessageBoxAreDrawnInPlace) {
    m_Menu->OnKeyDown(KX2::KeyboardMessageData(0, KX2::Platform::KEY_F7));
    m_Menu->OnCharacter(KX2::KeyboardMessageData('f', 0));
    m_Menu->ShowMessage("Reloaded All Properties", 3000);
    Frame();
    const KX2Test::Picture actual = Frame();
    ASSERT_EQ(actual.width, 400);
    KX2Test::Picture expected = actual;
    const float foundationWidth = m_Menu->FindItem("KXR")->GetWidth();
    const int32_t second = 1 + int32_t(foundationWidth) + 1;  // the open sub-menu's column
    struct Probe {
        int32_t x, y;
        uint32_t color;
    };
    const Probe probes[] = {
        {1, 15, 0xFF000000},           // the first entry's border, 1 pixel in, 2 down
        {3, 15, 0xFFCCFFFF},           // its fill
        {second, 17, 0xFF000000},      // the sub-menu, 2 pixels lower
        {second + 2, 17, 0xFFCCFFFF},  //
        {395, 285, 0xFF000000},        // the message box: 4 pixels from the right
        {394, 274, 0xFFCCCCCC},        // 1 pixel above the bottom
        {394, 299, 0xFF000000},        //
    };
    for (const Probe& probe : probes) expected.At(probe.x, probe.y) = probe.color;
    // The start-up moved into the data folder; the pictures go to the build's.
    std::filesystem::current_path(m_StartDirectory);
    EXPECT_TRUE(KX2Test::SamePicture("debug-menu", actual, expected));
}

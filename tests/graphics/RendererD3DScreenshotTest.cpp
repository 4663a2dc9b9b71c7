/*
 * Checks the renderer's capture debug commands on a 64x48 game whose application reports the game
 * id SAVER, with a temporary home folder. SCREENSHOT writes one PNG of the next frame to the
 * home's Desktop, MOVIE writes numbered PNGs into one stamped folder until it is run again, and
 * WALLPAPER writes a BMP into the saved-data folder. The commands only set a mode, and the file is
 * written while the next frame is drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/framework/Application.h"
#include "engine/io/FileSystem.h"
#include "tests/graphics/D3DFixture.h"
#include "tests/support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// An application that only gives the game id.
class NamedApplication : public KX2::Application {
public:
    // Passes "none.xml" to the base constructor and then overwrites m_GameID, which is all these
    // tests read from the application.
    explicit NamedApplication(const std::string& gameId) : Application("none.xml") { m_GameID = gameId; }
};

// The captures of the renderer's debug page, on a 64 x 48 game.
class RendererD3DScreenshots : public KX2Test::D3DFixture {
protected:
    void SetUp() override {
        D3DFixture::SetUp();
        // The application instance is installed before the renderer is made, and TearDown clears
        // it again.
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(new NamedApplication("SAVER")));
        ASSERT_EQ(MakeRenderer(64, 48, false), 0);
    }
    void TearDown() override {
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>());
        D3DFixture::TearDown();
    }
    void Draw(uint32_t color) {
        Frame([&](KX2::Graphics& g) { FillRect(g, KX2::RectF(0, 0, 64, 48), color); });
    }
    // Entries of a folder, by name, sorted.
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        // The error_code overload turns a missing folder into an empty list instead of an
        // exception.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Desktop() const { return m_Home.Path() + "/Desktop"; }

    KX2Test::TempHome m_Home;
};

// "Screenshot SAVER 2026-12-13 11-56-06", then `ending`.
bool IsStamped(const std::string& name, const std::string& ending) {
    const std::string prefix = "Screenshot SAVER ";
    const std::string shape = "0000-00-00 00-00-00";
    // The length must match exactly, so any extra or missing character fails before the characters
    // are checked.
    if (name.size() != prefix.size() + shape.size() + ending.size() || name.rfind(prefix, 0) != 0) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = name[prefix.size() + i];
        // Each '0' in the shape accepts any digit, and every other character of the shape must
        // appear literally.
        if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
    }
    return name.compare(prefix.size() + shape.size(), ending.size(), ending) == 0;
}

TEST_F(RendererD3DScreenshots, OneScreenshotOfTheFrameBeforeItIsPresented) {
    // Two commands before one frame still give a single file, and the mode returns to 0 after it
    // is written.
    m_Renderer->RunDebugCommand("SCREENSHOT");
    m_Renderer->RunDebugCommand("SCREENSHOT");
    Draw(0xFF336699);
    std::vector<std::string> names = Names(Desktop());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsStamped(names[0], ".png")) << names[0];
    const std::string png = KX2Test::TempHome::ReadFile(Desktop() + "/" + names[0]);
    // Every PNG file starts with the byte 0x89 followed by "PNG".
    EXPECT_EQ(png.rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(m_Renderer->GetScreenshotMode(), 0);
    Draw(0xFF336699);
    EXPECT_EQ(Names(Desktop()).size(), 1u) << "the next frame writes nothing";
}

TEST_F(RendererD3DScreenshots, AMovieFillsOneFolderUntilStopped) {
    m_Renderer->RunDebugCommand("MOVIE");
    Draw(0xFF000000);
    Draw(0xFFFFFFFF);
    const std::vector<std::string> folders = Names(Desktop());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(IsStamped(folders[0], "")) << folders[0];
    // Frames are numbered from 1 inside the stamped folder, and the stamp has no ending.
    EXPECT_EQ(Names(Desktop() + "/" + folders[0]), (std::vector<std::string>{"1.png", "2.png"}));
    KX2Test::ScreenLog log(false);
    m_Renderer->RunDebugCommand("MOVIE");
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("Recording stopped"));
    Draw(0xFF000000);
    EXPECT_EQ(Names(Desktop() + "/" + folders[0]).size(), 2u);
}

TEST_F(RendererD3DScreenshots, TheWallpaperIsABitmapInTheSavedDataFolder) {
    KX2Test::ScreenLog log(false);
    m_Renderer->RunDebugCommand("WALLPAPER");
    Draw(0xFF102030);
    const std::string bitmap = KX2::GetSavedDataDirectory() + "/SAVER.bmp";
    const std::string bytes = KX2Test::TempHome::ReadFile(bitmap);
    // 54 bytes of standard BMP headers followed by 64 x 48 pixels at 4 bytes each.
    ASSERT_EQ(bytes.size(), 54u + 64u * 48u * 4u);
    // The first pixel's bytes are blue, green and red in that order, so 0x102030 appears as 30 20
    // 10.
    EXPECT_EQ(bytes.substr(54, 3), "\x30\x20\x10");
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("SetWallpaper is not supported here"));
    EXPECT_TRUE(Names(Desktop()).empty());
    fs::remove(bitmap);
    Draw(0xFF102030);
    EXPECT_FALSE(fs::exists(bitmap)) << "the next frame writes nothing";
}

TEST_F(RendererD3DScreenshots, TheGameIdCannotLeadOutOfTheDesktop) {
    // The game id contains a path separator, yet the screenshot lands directly in the Desktop with
    // no '/' in its name.
    KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(new NamedApplication("../up")));
    m_Renderer->RunDebugCommand("SCREENSHOT");
    Draw(0xFF000000);
    const std::vector<std::string> names = Names(Desktop());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find('/'), std::string::npos);
    EXPECT_EQ(names[0].rfind("Screenshot ", 0), 0u);
}

}  // namespace

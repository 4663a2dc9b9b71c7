#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/GameNode.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/TaskManager.h"
#include "engine/math/Random.h"
#include "particlekit/KitRandom.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/scrnsave/Stretch.h"
#include "platform/win32/Win32Layer.h"
#include "source/VelmorantScreensaverApp.h"
#include "tests/source/HeadlessWindow.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/TempHome.h"

namespace {

using KX2Test::Picture;

struct Box {
    int x, y, w, h;
    bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The windows' glass and the firebox, where the effects may draw; the
// golden crops take a margin of the room around each.
const Box kGlassLeft{60, 80, 150, 200}, kGlassRight{590, 80, 150, 200}, kFirebox{332, 316, 136, 139};
const Box kCrops[] = {{48, 68, 174, 224}, {578, 68, 174, 224}, {332, 316, 136, 139}};
const char* const kEffects[] = {"PARTICLE_WINDOW_L", "PARTICLE_WINDOW_R", "SPARKS"};

// The saver on the bundled data, its frames run here rather than on a game
// thread of its own, 40 ms each.
class FramesApp : public VelmorantScreensaverApp {
public:
    std::vector<std::string> GetDataFolderCandidates() const override {
        return {std::string(KX2_SOURCE_DIR) + "/data"};
    }
};

class SaverFrames : public testing::Test {
protected:
    void SetUp() override {
        m_StartDirectory = std::filesystem::current_path();
        D3D9Layer::Options options;
        options.headless = true;
        D3D9Layer::SetOptions(options);
        D3D9Layer::SetLogSink([](D3D9Layer::LogLevel, const std::string&) {});
        D3D9Layer::SetPresentHandler([this](HWND, const uint32_t* pixels, int width, int height, int pitch) {
            m_Shown = Picture(width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) m_Shown.At(x, y) = pixels[size_t(y) * size_t(pitch) + size_t(x)];
            return true;
        });
        m_Window = std::make_unique<KX2Test::HeadlessWindow>("SaverFramesTest", 800, 600);
        m_App = boost::make_shared<FramesApp>();
        KX2::Application::SetInstance(m_App);
        m_App->UseWindow(m_Window->Get());
        m_App->DetermineWorkingDirectory();
        m_App->CreateObjectFactory();
        ASSERT_TRUE(m_App->LoadManifest());
        m_App->Connect();
        m_App->BuildTree();
        ASSERT_TRUE(m_App->IsRunning());
        // Fixed seeds for the scene and the effects.
        KX2::Random::CreateInstance(29);
        EmberParticles::CKitRandom::Shared().Seed(31);
    }
    void TearDown() override {
        if (m_App) m_App->Cleanup();
        KX2::Application::SetInstance({});
        m_App.reset();
        m_Window.reset();
        D3D9Layer::SetPresentHandler(nullptr);
        D3D9Layer::SetLogSink(nullptr);
        D3D9Layer::SetOptions(D3D9Layer::Options());
        std::filesystem::current_path(m_StartDirectory);
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) m_App->GetTaskManager()->RunTasks(40);
    }
    KX2::GameNode* Effect(const char* name) const {
        const KX2::SmartPtr<KX2::Scene> scene = m_App->GetSceneManager()->GetRunningScene();
        return scene ? scene->GetChild(name, true) : nullptr;
    }
    // The frame as shown, and the same frame drawn again without the effects.
    void Show(Picture& with, Picture& without) {
        with = m_Shown;
        for (const char* name : kEffects) Effect(name)->SetVisible(false);
        m_App->GetTaskManager()->RunTasks(0);
        without = m_Shown;
        for (const char* name : kEffects) Effect(name)->SetVisible(true);
    }
    // The boxes of the frame side by side.
    static Picture Crops(const Picture& frame, const std::vector<Box>& boxes) {
        int width = 0, height = 0;
        for (const Box& box : boxes) {
            width += box.w;
            height = std::max(height, box.h);
        }
        Picture crops(width, height, 0xFF000000u);
        int left = 0;
        for (const Box& box : boxes) {
            for (int y = 0; y < box.h; ++y)
                for (int x = 0; x < box.w; ++x) crops.At(left + x, y) = frame.At(box.x + x, box.y + y);
            left += box.w;
        }
        return crops;
    }

    KX2Test::TempHome m_Home;
    std::filesystem::path m_StartDirectory;
    std::unique_ptr<KX2Test::HeadlessWindow> m_Window;
    boost::shared_ptr<FramesApp> m_App;
    Picture m_Shown;
};

struct Moment {
    int frames;  // of 40 ms since the scene's first
    const char* name;
    int lowestSnow;  // no flake below this yet
};

// At fixed seeds and times the snow falls only behind the windows' glass and
// the sparks rise only inside the firebox: drawn again without the effects,
// the frame differs nowhere else, and in each of the three places it does.
// The crops around them match the golden frames (KX2_WRITE_GOLDEN=1 writes
// them anew into tests/source/golden).
TEST_F(SaverFrames, SnowFallsBehindTheGlassAndSparksRiseInTheFirebox) {
    const Moment moments[] = {{30, "saver-particles-1200ms", 150}, {150, "saver-particles-6000ms", 600}};
    std::vector<std::pair<std::string, Picture>> crops;
    int done = 0;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        Run(moment.frames - done);
        done = moment.frames;
        Picture with, without;
        Show(with, without);
        ASSERT_EQ(with.width, 800);
        ASSERT_EQ(without.pixels.size(), with.pixels.size());
        int left = 0, right = 0, fire = 0, astray = 0, low = 0;
        Picture astrayMap = without;
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                if (with.At(x, y) == without.At(x, y)) continue;
                const bool inLeft = kGlassLeft.Holds(x, y), inRight = kGlassRight.Holds(x, y);
                left += inLeft;
                right += inRight;
                fire += kFirebox.Holds(x, y);
                low += (inLeft || inRight) && y >= moment.lowestSnow;
                if (!inLeft && !inRight && !kFirebox.Holds(x, y)) {
                    ++astray;
                    astrayMap.At(x, y) = 0xFFFF0000u;
                }
            }
        }
        EXPECT_GE(left, 40);
        EXPECT_GE(right, 40);
        EXPECT_GE(fire, 10);
        EXPECT_EQ(low, 0) << "snow below y " << moment.lowestSnow;
        if (astray > 0) {
            const std::string path = (m_StartDirectory / (std::string(moment.name) + "-astray.png")).string();
            KX2Test::WritePicturePng(path, astrayMap);
            ADD_FAILURE() << astray << " pixels of effects outside the glass and the firebox, marked red in " << path;
        }
        crops.emplace_back(moment.name, Crops(with, std::vector<Box>(std::begin(kCrops), std::end(kCrops))));
    }
    // The comparisons write what they got into the build's test folder.
    std::filesystem::current_path(m_StartDirectory);
    const std::string golden = std::string(KX2_SOURCE_DIR) + "/tests/source/golden/";
    for (const auto& [name, picture] : crops) {
        if (std::getenv("KX2_WRITE_GOLDEN")) {
            std::filesystem::create_directories(golden);
            EXPECT_TRUE(KX2Test::WritePicturePng(golden + name + ".png", picture));
            continue;
        }
        const Picture expected = KX2Test::ReadPicturePng(golden + name + ".png");
        ASSERT_FALSE(expected.pixels.empty()) << "no golden frame " << golden << name << ".png";
        EXPECT_TRUE(KX2Test::SamePicture(name, picture, expected));
    }
}

// The frame as a 1920 x 1080 screen shows it: stretched by the screen-saver
// layer as it draws every frame, in its plain and its vector form. Crops at
// two corners (where the outermost pixels repeat) and over the fire
// (KX2_WRITE_GOLDEN=1 writes them anew).
TEST_F(SaverFrames, StretchedOverAFullHdScreenMatchesTheGoldenFrame) {
    Run(30);
    ASSERT_EQ(m_Shown.width, 800);
    ScrnSaveLayer::Stretch stretch;
    stretch.Plan(800, 600, 1920, 1080);
    std::filesystem::current_path(m_StartDirectory);
    const std::string golden = std::string(KX2_SOURCE_DIR) + "/tests/source/golden/saver-1080p-1200ms.png";
    const Picture expected = KX2Test::ReadPicturePng(golden);
    for (const bool vector : {false, true}) {
        Picture screen(1920, 1080);
        stretch.Run(m_Shown.pixels.data(), 800, screen.pixels.data(), 1920,
                    ScrnSaveLayer::StretchRect{0, 0, 1920, 1080}, vector);
        const Picture picture = Crops(screen, {{0, 0, 192, 144}, {816, 600, 288, 216}, {1728, 936, 192, 144}});
        if (std::getenv("KX2_WRITE_GOLDEN")) {
            EXPECT_TRUE(KX2Test::WritePicturePng(golden, picture));
            return;
        }
        ASSERT_FALSE(expected.pixels.empty()) << "no golden frame " << golden;
        EXPECT_TRUE(KX2Test::SamePicture(vector ? "saver-1080p-1200ms-vector" : "saver-1080p-1200ms-plain", picture,
                                         expected));
    }
}

}  // namespace

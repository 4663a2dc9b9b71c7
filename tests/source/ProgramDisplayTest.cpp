#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PictureCheck.h"
#include "tests/support/TempHome.h"
#include "tests/support/Wait.h"

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using KX2Test::Picture;
using namespace std::chrono_literals;

// Compared at this size, whatever the window's.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Mean difference per channel, as a share of full scale, within which a
// picture shows the scene: the fire, its glow, the bumper shown and a dream
// move the picture by about 0.03; black is 0.17 away.
constexpr double kSceneTolerance = 0.06;

// Box averages of the picture's pixels.
Picture Downscale(const Picture& source) {
    Picture result(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int x0 = x * source.width / kWidth, x1 = std::max(x0 + 1, (x + 1) * source.width / kWidth);
            const int y0 = y * source.height / kHeight, y1 = std::max(y0 + 1, (y + 1) * source.height / kHeight);
            uint64_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c) sum[c] += (source.At(sx, sy) >> (8 * c)) & 0xFF;
            const uint64_t count = static_cast<uint64_t>((x1 - x0) * (y1 - y0));
            result.At(x, y) = 0xFF000000u | static_cast<uint32_t>(sum[2] / count) << 16 |
                              static_cast<uint32_t>(sum[1] / count) << 8 | static_cast<uint32_t>(sum[0] / count);
        }
    }
    return result;
}

// The room as the scene shows it most of the time: the lit room over the
// dark one at a middle glow.
Picture ExpectedRoom() {
    const std::string folder = std::string(KX2_SOURCE_DIR) + "/data/images/screensaver/";
    const Picture dark = KX2Test::ReadPicturePng(folder + "bg.png");
    const Picture lit = KX2Test::ReadPicturePng(folder + "bg_lit.png");
    if (dark.pixels.empty() || lit.pixels.size() != dark.pixels.size()) return Picture();
    Picture room(dark.width, dark.height);
    for (size_t i = 0; i < room.pixels.size(); ++i) {
        const double alpha = 0.4 * (lit.pixels[i] >> 24) / 255.0;
        uint32_t pixel = 0xFF000000u;
        for (int shift : {0, 8, 16}) {
            const double a = (dark.pixels[i] >> shift) & 0xFF, b = (lit.pixels[i] >> shift) & 0xFF;
            pixel |= static_cast<uint32_t>(std::lround(a + (b - a) * alpha)) << shift;
        }
        room.pixels[i] = pixel;
    }
    return Downscale(room);
}

// The window's pixels, or those of its top-left corner of that size.
Picture Grab(Display* display, Window window, int width = 0, int height = 0) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return Picture();
    if (width <= 0 || width > attributes.width) width = attributes.width;
    if (height <= 0 || height > attributes.height) height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return Picture();
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.At(x, y) = 0xFF000000u | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return Downscale(picture);
}

// The OpenGL libraries, their drivers and compiler mapped by a process.
std::string GLLibrariesOf(pid_t process) {
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    std::string found;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string name = line.substr(slash + 1);
        const bool gl = name.rfind("libGL", 0) == 0 || name.rfind("libEGL", 0) == 0 ||
                        name.rfind("libOpenGL", 0) == 0 || name.rfind("libLLVM", 0) == 0 ||
                        name.rfind("libglapi", 0) == 0 || name.find("_dri.so") != std::string::npos;
        if (gl && found.find(name) == std::string::npos) found += name + " ";
    }
    return found;
}

double MeanDifference(const Picture& a, const Picture& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1.0;
    uint64_t sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += static_cast<uint64_t>(std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                                  static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
    return static_cast<double>(sum) / (a.pixels.size() * 3 * 255.0);
}

// Writes what the window showed and a picture of the differences (brighter
// where they are larger) into the build's test folder, and names them.
std::string WriteMismatch(const std::string& name, const Picture& actual, const Picture& expected) {
    Picture diff(kWidth, kHeight);
    for (size_t i = 0; i < diff.pixels.size() && i < actual.pixels.size(); ++i) {
        uint32_t pixel = 0xFF000000u;
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(static_cast<int>((actual.pixels[i] >> shift) & 0xFF) -
                                   static_cast<int>((expected.pixels[i] >> shift) & 0xFF));
            pixel |= static_cast<uint32_t>(std::min(255, d * 4)) << shift;
        }
        diff.pixels[i] = pixel;
    }
    const std::string folder = std::filesystem::current_path().string() + "/";
    KX2Test::WritePicturePng(folder + name + "-actual.png", actual);
    KX2Test::WritePicturePng(folder + name + "-diff.png", diff);
    return "wrote " + folder + name + "-actual.png and " + folder + name + "-diff.png";
}

// The arguments' program with this process's environment and `extra`
// ("NAME=value") added.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {}) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env(extra.size());
    for (size_t i = 0; i < extra.size(); ++i) env[i] = const_cast<char*>(extra[i].c_str());
    for (char** variable = environ; *variable; ++variable) env.push_back(*variable);
    env.push_back(nullptr);
    pid_t child = 0;
    return posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), env.data()) == 0 ? child : -1;
}

// The child's wait status once it has ended within `limit`, else -1.
int WaitFor(pid_t child, std::chrono::milliseconds limit) {
    int status = 0;
    const bool ended = KX2Test::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, limit, 20ms);
    return ended ? status : -1;
}

// The whole log of the run in the temporary home.
std::string LogText(const std::string& home) {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (entry.path().extension() == ".log") text += KX2Test::TempHome::ReadFile(entry.path().string());
    }
    return text;
}

// The program on the bundled data beside it, on the display the test runs
// on (a fresh Xvfb of its own), in a temporary home.
class ProgramDisplay : public testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) GTEST_SKIP() << "needs an X display";
        m_Display = XOpenDisplay(nullptr);
        ASSERT_NE(m_Display, nullptr);
        m_Expected = ExpectedRoom();
        ASSERT_FALSE(m_Expected.pixels.empty()) << "cannot read the scene's pictures";
    }
    void TearDown() override {
        if (m_Child > 0 && WaitFor(m_Child, 0ms) == -1) {
            kill(m_Child, SIGKILL);
            waitpid(m_Child, nullptr, 0);
        }
        if (m_Display) XCloseDisplay(m_Display);
    }

    // Waits for the window (or its top-left corner of that size) to show the
    // scene.
    ::testing::AssertionResult ShowsTheScene(Window window, const std::string& name, int width = 0, int height = 0) {
        Picture shown;
        double difference = 1.0;
        bool ended = false;
        KX2Test::WaitUntil([&] {
            ended = WaitFor(m_Child, 0ms) != -1;
            if (ended) return true;
            shown = Grab(m_Display, window, width, height);
            difference = MeanDifference(shown, m_Expected);
            return difference <= kSceneTolerance;
        }, KX2Test::kPatience, 200ms);
        if (ended) return ::testing::AssertionFailure() << "the program ended on its own";
        if (difference <= kSceneTolerance) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window differs from the scene by " << difference << "; "
                                             << WriteMismatch(name, shown, m_Expected);
    }

    KX2Test::TempHome m_Home;
    Display* m_Display = nullptr;
    Picture m_Expected;
    pid_t m_Child = -1;
};

// Full screen: the scene fills the screen, drawn without OpenGL in the
// process; a key pressed through xdotool ends it with status 0, and the log
// holds no report.
TEST_F(ProgramDisplay, FullScreenShowsTheSceneAndAKeyEndsIt) {
    m_Child = Spawn({KX2_PROGRAM, "/s"});
    ASSERT_GT(m_Child, 0);
    ASSERT_TRUE(ShowsTheScene(DefaultRootWindow(m_Display), "saver-full-screen"));
    EXPECT_EQ(GLLibrariesOf(m_Child), "") << "the Direct3D renderer needs no OpenGL";

    const pid_t key = Spawn({"xdotool", "key", "space"});
    ASSERT_GT(key, 0) << "xdotool is missing";
    waitpid(key, nullptr, 0);
    const int status = WaitFor(m_Child, KX2Test::kPatience);
    ASSERT_NE(status, -1) << "still running long after the key";
    m_Child = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = LogText(m_Home.Path());
    EXPECT_NE(log.find("Velmorant"), std::string::npos) << "no log";
    EXPECT_EQ(log.find("(ASSERT_ERROR)"), std::string::npos) << log;
}

// Preview ("/p <id>"): the scene fills a window the test made and follows it;
// destroying the window ends the saver with status 0.
TEST_F(ProgramDisplay, PreviewFillsTheGivenWindowAndEndsWithIt) {
    const Window window = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 40, 30, 400, 300, 0, 0, 0);
    XMapWindow(m_Display, window);
    XSync(m_Display, False);
    m_Child = Spawn({KX2_PROGRAM, "/p", std::to_string(window)});
    ASSERT_GT(m_Child, 0);
    EXPECT_TRUE(ShowsTheScene(window, "saver-preview"));
    EXPECT_EQ(GLLibrariesOf(m_Child), "") << "the Direct3D renderer needs no OpenGL";

    XDestroyWindow(m_Display, window);
    XSync(m_Display, False);
    const int status = WaitFor(m_Child, KX2Test::kPatience);
    ASSERT_NE(status, -1) << "still running long after its window went";
    m_Child = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// With "win_opengl" in the manifest the OpenGL renderer, a module beside
// the program, draws the scene: the program, its module and a copy of the
// data with that manifest go into a folder of their own.
TEST_F(ProgramDisplay, TheOpenGLRendererDrawsWhenTheManifestAsksForIt) {
    const std::filesystem::path program(KX2_PROGRAM);
    const std::filesystem::path folder = std::filesystem::path(m_Home.Path()) / "opengl";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(program, folder / program.filename());
    std::filesystem::copy_file(program.parent_path() / "libkx2opengl.so", folder / "libkx2opengl.so");
    std::filesystem::copy(std::string(KX2_SOURCE_DIR) + "/data", folder / "data",
                          std::filesystem::copy_options::recursive);
    const std::string manifest = (folder / "data/properties/application.xml").string();
    std::string text = KX2Test::TempHome::ReadFile(manifest);
    const std::string plain = "<Command name=\"renderer\"/>";
    ASSERT_NE(text.find(plain), std::string::npos);
    text.replace(text.find(plain), plain.size(), "<Command name=\"renderer\" win_opengl=\"true\"/>");
    std::ofstream(manifest) << text;

    // Mesa keeps caches to the end of the process, which the leak checker
    // would take for leaks of the program.
    m_Child = Spawn({(folder / program.filename()).string(), "/s"}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(m_Child, 0);
    // It draws the game's 800 x 600 at the top left of the window.
    ASSERT_TRUE(ShowsTheScene(DefaultRootWindow(m_Display), "saver-opengl", 800, 600));
    EXPECT_NE(GLLibrariesOf(m_Child).find("libGL"), std::string::npos);
    kill(m_Child, SIGTERM);
    const int status = WaitFor(m_Child, 10s);
    ASSERT_NE(status, -1) << "still running 10 s after SIGTERM";
    m_Child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = LogText(m_Home.Path());
    EXPECT_EQ(log.find("(ASSERT_ERROR)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot load the OpenGL renderer"), std::string::npos) << log;
}

}  // namespace

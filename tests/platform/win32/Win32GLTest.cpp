/*
 * Exercises the layer's WGL emulation on a real X display. One test covers contexts made from a
 * worker thread while the layer's thread pumps messages. Another covers SetPixelFormat turning a
 * plain SDL window into an OpenGL one that keeps its handle. Others cover the fallback to a
 * shallower depth buffer and a child of a foreign X window. Further tests cover misuse refused
 * with logged warnings, pending requests failing when the layer stops, and headless mode refusing
 * pixel formats. Colours are checked by reading single pixels packed as 0xAARRGGBB.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "Win32Fixture.h"
#include "platform/win32/WGL.h"
#include "tests/support/KeepGLDriver.h"

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <GL/gl.h>
#include <X11/Xlib.h>

namespace {

// What the engine's OpenGL renderer asks for.
PIXELFORMATDESCRIPTOR EngineFormat() {
    // Double-buffered RGBA with 24 colour bits and a 32-bit depth buffer. The depth request is
    // what Start(24) makes the layer scale down.
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 32;
    return descriptor;
}

uint32_t PixelAt(int x, int y) {
    uint32_t pixel = 0;
    // GL_UNSIGNED_INT_8_8_8_8_REV with GL_BGRA packs alpha into the top byte and blue into the
    // bottom. Opaque red therefore reads as 0xFFFF0000, and opaque blue as 0xFF0000FF.
    glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
    return pixel;
}

// Clears the current context's window to an opaque colour and reads a pixel.
uint32_t ClearedPixel(float red, float green, float blue) {
    glClearColor(red, green, blue, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The point (3,3) lies inside the 64x32 windows these tests make.
    return PixelAt(3, 3);
}

class Win32GLTest : public Win32Fixture {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // Without DISPLAY the test body is skipped, because every test here needs X11.
        if (!display || !*display) GTEST_SKIP() << "needs an X display";
    }

    void TearDown() override {
        // Runs before the base teardown shuts the layer down.
        KX2Test::KeepGLDriverLoaded();
        Win32Fixture::TearDown();
    }

    // Any positive maxDepthBits caps the depth buffer; the depth test passes 24 and expects 24
    // bits where EngineFormat asks for 32.
    void Start(int maxDepthBits = 0) {
        Win32Layer::Options options;
        options.maxDepthBits = maxDepthBits;
        StartLayer(false, options);
        // Headless mode refuses pixel formats, as the headless test shows, so GL tests must not
        // run that way.
        ASSERT_FALSE(Win32Layer::IsHeadless());
    }

    // A window with the engine's pixel format set (m_Window), and its device
    // context.
    HDC MakeGLWindow(HWND parent = nullptr, DWORD style = WS_CAPTION) {
        // At 64x32, PixelAt(63, 31) is the top-right pixel.
        m_Window = MakeWindow("TestWindow", style, parent, 64, 32);
        if (!m_Window) return nullptr;
        HDC dc = GetDC(m_Window);
        const PIXELFORMATDESCRIPTOR descriptor = EngineFormat();
        const int format = ChoosePixelFormat(dc, &descriptor);
        // Returns null whether no format was found or setting it failed, so callers need only one
        // check.
        if (format == 0 || !SetPixelFormat(dc, format, &descriptor)) return nullptr;
        return dc;
    }

    // Runs `work` on a thread of its own; this thread starts pumping messages
    // (m_Pumping) a little later.
    void OnOtherThread(const std::function<void()>& work) {
        // The worker captures by reference; join() runs before this frame returns, so done and
        // work outlive the thread.
        std::atomic<bool> done{false};
        std::thread other([&] {
            work();
            done = true;
        });
        // Pumping starts 50 ms late. Work that needs this thread's queue is held until then, and
        // it can compare against m_Pumping to show that it waited.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_Pumping = true;
        while (!done) {
            // Keeps this thread's queue moving until the worker finishes.
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        other.join();
    }

    HWND m_Window = nullptr;
    std::atomic<bool> m_Pumping{false};
};

TEST_F(Win32GLTest, ContextMadeOnTheLayerThreadDrawsOnAnother) {
    Start();
    HWND window = MakeWindow("TestWindow", WS_CAPTION, nullptr, 64, 32);
    ASSERT_NE(window, nullptr);
    bool madeAfterPump = false, current = false, swapped = false, released = false, deleted = false;
    GLint profile = 0;
    uint32_t corner = 0, opposite = 0;
    OnOtherThread([&] {
        HDC dc = GetDC(window);
        const PIXELFORMATDESCRIPTOR descriptor = EngineFormat();
        if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &descriptor), &descriptor)) return;
        HGLRC context = wglCreateContext(dc);
        // This is true only if the context arrived after pumping began, meaning creation waited on
        // the layer thread's message loop.
        madeAfterPump = context != nullptr && m_Pumping;
        current = wglMakeCurrent(dc, context) != FALSE;
        if (!current) return;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_TRIANGLES);  // fixed-function drawing needs a compatibility context
        glColor3f(0, 1, 0);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(-1, 1);
        glEnd();
        // The triangle covers the lower-left half, and GL's origin is bottom-left. So (0,0) is
        // green, 0xFF00FF00, and (63,31) keeps the red clear colour, 0xFFFF0000.
        corner = PixelAt(0, 0);
        opposite = PixelAt(63, 31);
        swapped = SwapBuffers(dc) != FALSE;
        released = wglMakeCurrent(nullptr, nullptr) != FALSE;
        deleted = wglDeleteContext(context) != FALSE;
    });
    EXPECT_TRUE(madeAfterPump);
    ASSERT_TRUE(current);
    EXPECT_EQ(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
    EXPECT_EQ(corner, 0xFF00FF00u);
    EXPECT_EQ(opposite, 0xFFFF0000u);
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(released);
    EXPECT_TRUE(deleted);
    // Logged("") matches any line, so this asserts that the log is empty.
    EXPECT_FALSE(Logged("")) << "nothing is logged";
}

// Windows are made plain, so that a program drawing without OpenGL never
// loads it; a pixel format makes the window anew with the same handle, place
// and size, and its messages come from the new one.
TEST_F(Win32GLTest, APixelFormatMakesThePlainWindowAnew) {
    Start();
    HWND window = MakeWindow("TestWindow", WS_CAPTION, nullptr, 64, 32);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    // This is the id of the plain SDL window; after SetPixelFormat the same HWND maps to a new SDL
    // window with another id.
    const uint32_t plainId = Win32Layer::GetWindowId(window);
    EXPECT_FALSE(SDL_GetWindowFlags(Win32Layer::GetSdlWindow(window)) & SDL_WINDOW_OPENGL);
    HDC dc = GetDC(window);
    const PIXELFORMATDESCRIPTOR descriptor = EngineFormat();
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &descriptor), &descriptor));
    SDL_Window* sdl = Win32Layer::GetSdlWindow(window);
    ASSERT_NE(sdl, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN) << "a shown window stays shown";
    EXPECT_NE(Win32Layer::GetWindowId(window), plainId);
    RECT area{};
    GetClientRect(window, &area);
    EXPECT_EQ(area.right, 64);
    EXPECT_EQ(area.bottom, 32);
    // The key event is addressed to the new SDL window's id and must still reach the procedure of
    // the original HWND.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = Win32Layer::GetWindowId(window);
    key.key.keysym.sym = SDLK_a;
    Received().clear();
    Win32Layer::TranslateEvent(key);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    bool keyDown = false;
    for (const Seen& seen : Received()) keyDown = keyDown || seen.message == WM_KEYDOWN;
    EXPECT_TRUE(keyDown);
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_EQ(ClearedPixel(0, 0, 1), 0xFF0000FFu);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(Win32GLTest, ShallowerDepthBufferIsTakenAndLogged) {
    Start(24);
    HDC dc = MakeGLWindow();
    ASSERT_NE(dc, nullptr);
    // 32 depth bits were asked for, and the maxDepthBits of 24 from Start(24) made the layer
    // settle for 24 and say so.
    EXPECT_TRUE(Logged("ChoosePixelFormat: no 32-bit depth buffer on this display; 24 bits instead"));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(depth, 24);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
}

TEST_F(Win32GLTest, ChildOfAForeignWindowTakesAContext) {
    Start();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A plain X window, made outside the layer, that serves as the parent of a WS_CHILD window.
    const ::Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 32, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    HDC dc = MakeGLWindow(Win32Layer::ForeignWindowHandle(host), WS_CHILD);
    ASSERT_NE(dc, nullptr);
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_EQ(ClearedPixel(0, 0, 1), 0xFF0000FFu);
    EXPECT_TRUE(SwapBuffers(dc));
    EXPECT_TRUE(wglDeleteContext(context));
    // The layer stops before the host X window is destroyed and the display closed; TearDown then
    // calls Shutdown once more.
    Win32Layer::Shutdown();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}

TEST_F(Win32GLTest, MisuseIsRefusedWithAWarning) {
    Start();
    HDC dc = MakeGLWindow();
    ASSERT_NE(dc, nullptr);
    HWND plain = MakeWindow();
    HDC plainDC = GetDC(plain);
    // The class has CS_OWNDC, so repeated GetDC calls on one window give the same DC.
    EXPECT_EQ(plainDC, GetDC(plain));

    PIXELFORMATDESCRIPTOR descriptor = EngineFormat();
    // This format comes from the plain window and is used later as format + 1, which
    // ChoosePixelFormat never gave.
    const int format = ChoosePixelFormat(plainDC, &descriptor);
    // Only RGBA is accepted; a colour-index request gives 0 and a warning.
    descriptor.iPixelType = PFD_TYPE_COLORINDEX;
    EXPECT_EQ(ChoosePixelFormat(dc, &descriptor), 0);
    EXPECT_TRUE(Logged("ChoosePixelFormat: only RGBA OpenGL window formats"));
    descriptor = EngineFormat();
    // nSize of 0 fails the version-1 structure check.
    descriptor.nSize = 0;
    EXPECT_EQ(ChoosePixelFormat(dc, &descriptor), 0);
    EXPECT_TRUE(Logged("ChoosePixelFormat: not a version 1"));

    EXPECT_EQ(wglCreateContext(plainDC), nullptr);
    EXPECT_TRUE(Logged("wglCreateContext: the window has no pixel format"));
    EXPECT_FALSE(SetPixelFormat(plainDC, format + 1, &descriptor));
    EXPECT_TRUE(Logged("is not a pixel format ChoosePixelFormat gave"));
    // This window already has a format, so any second SetPixelFormat is refused.
    EXPECT_FALSE(SetPixelFormat(dc, format + 1, &descriptor));
    EXPECT_TRUE(Logged("SetPixelFormat: the window's pixel format is set already"));
    // No context has been made current on this thread yet.
    EXPECT_FALSE(SwapBuffers(dc));
    EXPECT_TRUE(Logged("SwapBuffers: this thread has no context current"));

    // One thread at a time.
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    // The flags start true, so the expectations pass only if both calls really return FALSE.
    bool otherMade = true, otherDeleted = true;
    std::thread other([&] {
        otherMade = wglMakeCurrent(dc, context) != FALSE;
        otherDeleted = wglDeleteContext(context) != FALSE;
    });
    other.join();
    EXPECT_FALSE(otherMade);
    EXPECT_FALSE(otherDeleted);
    EXPECT_TRUE(Logged("wglMakeCurrent: the context is current on another thread"));

    // The context outlives its window and draws on another of its format.
    DestroyWindow(m_Window);
    // The destroyed window's DC can no longer be swapped or made current.
    EXPECT_FALSE(SwapBuffers(dc));
    EXPECT_FALSE(wglMakeCurrent(dc, context));
    // This overwrites m_Window. The new window has the same engine format, so the surviving
    // context can be made current on it.
    HDC second = MakeGLWindow();
    ASSERT_TRUE(wglMakeCurrent(second, context));
    EXPECT_EQ(ClearedPixel(0, 1, 0), 0xFF00FF00u);
    EXPECT_TRUE(SwapBuffers(second));
    EXPECT_TRUE(wglDeleteContext(context));
    // Once deleted, the handle is unknown to the layer and is rejected as "not a context".
    EXPECT_FALSE(wglMakeCurrent(second, context));
    EXPECT_TRUE(Logged("wglMakeCurrent: not a context"));
}

TEST_F(Win32GLTest, RequestFromAThreadFailsWhenTheLayerStops) {
    Start();
    HDC dc = MakeGLWindow();
    ASSERT_NE(dc, nullptr);
    // A non-null start value proves that the thread stored the null returned by wglCreateContext.
    HGLRC context = reinterpret_cast<HGLRC>(1);
    std::thread game([&] { context = wglCreateContext(dc); });
    // Nothing pumps the layer's messages, so the request waits; Shutdown must release it with a
    // failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Win32Layer::Shutdown();
    game.join();
    EXPECT_EQ(context, nullptr);
    EXPECT_TRUE(Logged("wglCreateContext: the layer stopped before the context was made"));
}

// A plain TEST with no DISPLAY check, because headless mode needs no X server. It installs and
// removes its own log sink.
TEST(Win32GLHeadlessTest, HeadlessWindowsHaveNoPixelFormat) {
    std::vector<std::string> log;
    Win32Layer::SetLogSink([&log](Win32Layer::LogLevel, const std::string& line) { log.push_back(line); });
    Win32Layer::Options options;
    options.headless = true;
    ASSERT_TRUE(Win32Layer::Initialize(options));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "Headless";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "Headless", "", WS_CAPTION, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(window);
    EXPECT_NE(dc, nullptr);
    const PIXELFORMATDESCRIPTOR descriptor = EngineFormat();
    EXPECT_EQ(ChoosePixelFormat(dc, &descriptor), 0);
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    Win32Layer::Shutdown();
    Win32Layer::SetLogSink(nullptr);
    // Exactly two lines are expected, one each from ChoosePixelFormat and wglCreateContext; no
    // other step of the test logs.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "ChoosePixelFormat: OpenGL needs the X11 video driver");
    EXPECT_EQ(log[1], "wglCreateContext: the window has no pixel format (SetPixelFormat)");
}

}  // namespace

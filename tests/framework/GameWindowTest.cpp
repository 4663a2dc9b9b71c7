/*
 * Checks how the game window turns window-system events into engine messages, and how it handles
 * full screen, close requests, dropped files, coordinate mapping, handed-in windows and render
 * overlays. WindowFixture supplies the window, the application, the sender and a listener that
 * collects messages. Feed pushes a batch of SDL events through Win32Layer and returns the messages
 * they produced; Pump runs work posted to the window's thread. Expected pairs a message id with an
 * optional payload check, and Expect compares a whole batch in order.
 */
#include <cmath>
#include <functional>
#include <thread>

#include "engine/core/Platform.h"
#include "engine/framework/KeyStroke.h"
#include "engine/framework/iOverlay.h"
#include "tests/framework/WindowFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

// What one engine message should carry; unset parts are not compared.
struct Expected {
    int32_t id;
    // Null means only the id is compared.
    std::function<void(const Message&)> check;
};

Expected Id(int32_t id) { return Expected{id, nullptr}; }

// Checks the mouse payload: position in game coordinates, button mask and double-click flag.
Expected Mouse(int32_t id, float x, float y, int32_t buttons, bool doubleClick = false) {
    return Expected{id, [=](const Message& m) {
                        auto data = m.GetData<MouseMessageData>();
                        ASSERT_TRUE(data);
                        EXPECT_FLOAT_EQ(data->m_X, x);
                        EXPECT_FLOAT_EQ(data->m_Y, y);
                        EXPECT_EQ(data->m_Buttons, buttons);
                        EXPECT_EQ(data->m_DoubleClick, doubleClick);
                    }};
}

// A negative sideKeyCode means the side-specific code must equal keyCode; text is compared only
// when given, and each message checked here must have m_HasRepeat set.
Expected Keys(int32_t id, uint32_t character, int32_t keyCode, int32_t side = 0, int32_t sideKeyCode = -1,
              const char* text = nullptr) {
    return Expected{id, [=](const Message& m) {
                        auto data = m.GetData<KeyboardMessageData>();
                        ASSERT_TRUE(data);
                        EXPECT_EQ(data->m_KeyStroke.GetCharacter(), character);
                        EXPECT_EQ(data->m_KeyStroke.GetKeyCode(), keyCode);
                        EXPECT_TRUE(data->m_HasRepeat);
                        EXPECT_EQ(data->m_Side, side);
                        EXPECT_EQ(data->m_SideKeyCode, sideKeyCode < 0 ? keyCode : sideKeyCode);
                        if (text) {
                            EXPECT_EQ(data->m_KeyStroke.GetText(), text);
                        }
                    }};
}

// For messages whose payload is a single bool, such as activation, minimised or full-screen state.
Expected Flag(int32_t id, bool value) {
    return Expected{id, [=](const Message& m) {
                        auto data = m.GetData<TemplateMessageData<bool>>();
                        ASSERT_TRUE(data);
                        EXPECT_EQ(data->m_Value, value);
                    }};
}

// Magnitude must equal the absolute delta, and m_Up holds for zero or positive deltas, so
// Scroll(-2) expects magnitude 2 and m_Up false.
Expected Scroll(float delta) {
    return Expected{MSG_MOUSE_WHEEL, [=](const Message& m) {
                        auto data = m.GetData<ScrollMessageData>();
                        ASSERT_TRUE(data);
                        EXPECT_FLOAT_EQ(data->m_Delta, delta);
                        EXPECT_FLOAT_EQ(data->m_Magnitude, std::fabs(delta));
                        EXPECT_EQ(data->m_Up, delta >= 0.0f);
                    }};
}

class GameWindowTest : public WindowFixture {
protected:
    void Expect(const std::vector<SDL_Event>& events, const std::vector<Expected>& expected) {
        const std::vector<Message> got = Feed(events);
        // The counts are compared first and fatally, so a missing or extra message stops the test
        // before either list is indexed past its end.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Labels any failure with the message's position in the batch.
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].m_Id, expected[i].id);
            if (expected[i].check) expected[i].check(got[i]);
        }
    }
};

TEST_F(GameWindowTest, WindowEventsBecomeEngineMessages) {
    struct Case {
        const char* name;
        std::function<std::vector<SDL_Event>()> events;
        std::vector<Expected> expected;
    };
    // A clicks value of 2 sets the double-click flag. SDLK_UNDO produces nothing, so four key
    // events give three messages. One text event gives one MSG_CHARACTER per code point. Ctrl then
    // p puts MSG_CTRL_P before p's own key down. Repeated focus loss, minimise or leave events are
    // reported once, and each restore gives MSG_RESTORED, the first also ending the minimised
    // state.
    const Case cases[] = {
        {"mouse", [&] { return std::vector<SDL_Event>{Motion(10, 20), Button(true, SDL_BUTTON_LEFT, 10, 20),
                                                      Button(true, SDL_BUTTON_LEFT, 10, 20, 2),
                                                      Button(false, SDL_BUTTON_LEFT, 10, 20)}; },
         {Mouse(MSG_MOUSE_MOVE, 10, 20, 0), Mouse(MSG_LBUTTON_DOWN, 10, 20, 1), Mouse(MSG_LBUTTON_DOWN, 10, 20, 1, true),
          Mouse(MSG_LBUTTON_UP, 10, 20, 0)}},
        {"other buttons with modifiers", [&] { return std::vector<SDL_Event>{Key(true, SDLK_LSHIFT), Key(true, SDLK_RCTRL),
                                                                             Button(true, SDL_BUTTON_RIGHT, 1, 2),
                                                                             Button(true, SDL_BUTTON_MIDDLE, 1, 2, 2),
                                                                             Button(false, SDL_BUTTON_MIDDLE, 1, 2)}; },
         {Keys(MSG_KEY_DOWN, 0, 6, 1, 7), Keys(MSG_KEY_DOWN, 0, 9, 2, 11), Mouse(MSG_RBUTTON_DOWN, 1, 2, 2 | 8 | 16),
          Mouse(MSG_MBUTTON_DOWN, 1, 2, 2 | 4 | 8 | 16, true), Mouse(MSG_MBUTTON_UP, 1, 2, 2 | 8 | 16)}},
        {"captured pointer outside", [&] { return std::vector<SDL_Event>{Button(true, SDL_BUTTON_LEFT, -5, 700)}; },
         {Mouse(MSG_LBUTTON_DOWN, -1, 480, 1)}},
        {"wheel notches", [&] { return std::vector<SDL_Event>{Wheel(1.0f), Wheel(-2.0f), Wheel(0.5f)}; },
         {Scroll(1.0f), Scroll(-2.0f), Scroll(0.5f)}},
        {"letters and digits", [&] { return std::vector<SDL_Event>{Key(true, SDLK_a), Key(false, SDLK_a), Key(true, SDLK_7),
                                                                   Key(true, SDLK_UNDO)}; },
         {Keys(MSG_KEY_DOWN, 'A', 0, 0, -1, "a"), Keys(MSG_KEY_UP, 'A', 0), Keys(MSG_KEY_DOWN, '7', 0)}},
        {"oem and named keys", [&] { return std::vector<SDL_Event>{Key(true, SDLK_EQUALS), Key(true, SDLK_COMMA),
                                                                   Key(true, SDLK_MINUS), Key(true, SDLK_PERIOD),
                                                                   Key(true, SDLK_RETURN), Key(true, SDLK_KP_3),
                                                                   Key(true, SDLK_F1), Key(true, SDLK_BACKSPACE)}; },
         {Keys(MSG_KEY_DOWN, '+', 49), Keys(MSG_KEY_DOWN, ',', 50), Keys(MSG_KEY_DOWN, '-', 51), Keys(MSG_KEY_DOWN, '.', 52),
          Keys(MSG_KEY_DOWN, 10, 5), Keys(MSG_KEY_DOWN, '3', 36), Keys(MSG_KEY_DOWN, 0, 53), Keys(MSG_KEY_DOWN, 8, 1)}},
        {"sides", [&] { return std::vector<SDL_Event>{Key(true, SDLK_RSHIFT), Key(false, SDLK_RSHIFT), Key(true, SDLK_LALT),
                                                      Key(true, SDLK_RALT), Key(true, SDLK_LGUI), Key(true, SDLK_RGUI)}; },
         {Keys(MSG_KEY_DOWN, 0, 6, 2, 8), Keys(MSG_KEY_UP, 0, 6, 2, 8), Keys(MSG_KEY_DOWN, 0, 12, 1, 13),
          Keys(MSG_KEY_DOWN, 0, 12, 2, 14), Keys(MSG_KEY_DOWN, 0, 26, 1, 27), Keys(MSG_KEY_DOWN, 0, 26, 2, 28)}},
        {"text per code point", [&] { return std::vector<SDL_Event>{Text("\xC3\x89\xF0\x9F\x98\x80")}; },
         {Keys(MSG_CHARACTER, 0xC9, 0, 0, -1, "\xC3\xA9"), Keys(MSG_CHARACTER, 0x1F600, 0)}},
        {"ctrl p", [&] { return std::vector<SDL_Event>{Key(true, SDLK_LCTRL), Key(true, SDLK_p)}; },
         {Keys(MSG_KEY_DOWN, 0, 9, 1, 10), Id(MSG_CTRL_P), Keys(MSG_KEY_DOWN, 'P', 0)}},
        {"activation", [&] { return std::vector<SDL_Event>{WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
                                                           WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
                                                           WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)}; },
         {Flag(MSG_ACTIVATED, false), Flag(MSG_ACTIVATED, true)}},
        {"minimise and restore", [&] { return std::vector<SDL_Event>{WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
                                                                     WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
                                                                     WindowEvent(SDL_WINDOWEVENT_RESTORED),
                                                                     WindowEvent(SDL_WINDOWEVENT_RESTORED)}; },
         {Flag(MSG_MINIMIZED_CHANGED, true), Flag(MSG_MINIMIZED_CHANGED, false), Id(MSG_RESTORED), Id(MSG_RESTORED)}},
        {"mouse leave", [&] { return std::vector<SDL_Event>{Motion(1, 1), WindowEvent(SDL_WINDOWEVENT_LEAVE),
                                                            WindowEvent(SDL_WINDOWEVENT_LEAVE)}; },
         {Mouse(MSG_MOUSE_MOVE, 1, 1, 0), Id(MSG_MOUSE_LEAVE)}},
        {"display change", [&] {
             // A display event with no detail is reported as full-screen state false for the
             // windowed game.
             SDL_Event e{};
             e.type = SDL_DISPLAYEVENT;
             return std::vector<SDL_Event>{e};
         },
         {Flag(MSG_FULLSCREEN_CHANGED, false)}},
    };
    // In the captured-pointer case a press at (-5, 700) maps to (-1, 480): left of the picture
    // gives -1 and past the bottom clamps to the 480 height, as in WindowToGameMapsAndClamps.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Layer::TranslateEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));  // no keys held
        Win32Layer::TranslateEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        Pump();
        Expect(c.events(), c.expected);
    }
}

TEST_F(GameWindowTest, SeveralDroppedFilesArriveAsOneMessage) {
    // Dropped files are accepted only after this switch.
    m_Window->SetAcceptDroppedFiles(true);
    char first[] = "/home/user/a.png";
    char second[] = "/home/user/b c.txt";
    // The whole drop, begin to complete, arrives as one message after the move, with both paths
    // intact (including the one with a space) and the position of the last motion.
    const std::vector<Message> got = Feed({Motion(30, 40), Drop(SDL_DROPBEGIN), Drop(SDL_DROPFILE, first),
                                           Drop(SDL_DROPFILE, second), Drop(SDL_DROPCOMPLETE)});
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[1].m_Id, MSG_FILES_DROPPED);
    auto data = got[1].GetData<DragDropMessageData>();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetFiles().size(), 2);
    EXPECT_EQ(data->GetFiles()[0], first);
    EXPECT_EQ(data->GetFiles()[1], second);
    EXPECT_FLOAT_EQ(data->m_X, 30.0f);
    EXPECT_FLOAT_EQ(data->m_Y, 40.0f);
}

// Refuses every close request.
class Refuser : public iMessageListener {
public:
    // Counts only close requests; when refusing, it sets the cancel flag in the request's
    // CancelMessage payload, and the tests then see the window survive.
    void OnMessage(const Message& message) override {
        if (message.m_Id != MSG_CLOSE_REQUESTED) return;
        ++m_Requests;
        if (m_Refuse) message.GetData<CancelMessage>()->m_Cancel = true;
    }
    bool m_Refuse = true;
    int m_Requests = 0;
};

TEST_F(GameWindowTest, CloseRequestCanBeRefused) {
    auto refuser = boost::make_shared<Refuser>();
    m_Sender->AddMessageListener(refuser);
    const HWND handle = m_Window->GetHandle();
    // A refused close keeps the handle valid and the application running; an accepted one destroys
    // the handle and stops the application, and both requests are counted.
    Feed({WindowEvent(SDL_WINDOWEVENT_CLOSE)});
    EXPECT_EQ(refuser->m_Requests, 1);
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_TRUE(m_Application->IsRunning());

    refuser->m_Refuse = false;
    Feed({WindowEvent(SDL_WINDOWEVENT_CLOSE)});
    EXPECT_EQ(refuser->m_Requests, 2);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(m_Application->IsRunning());
}

TEST_F(GameWindowTest, FullScreenIsLetterboxedAndEscapeReturnsToAWindow) {
    // The request sends its MSG_FULLSCREEN_CHANGED message at once, so the listener has it without
    // a Feed.
    m_Window->RequestFullscreen(true);
    std::vector<Message> got = m_Listener->m_Messages;
    ASSERT_EQ(got.size(), 1u);
    Flag(MSG_FULLSCREEN_CHANGED, true).check(got[0]);
    int32_t left, top, width, height;
    // The client area takes the whole headless desktop.
    m_Window->GetClientArea(left, top, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    // 640 x 480 scaled by 1.6 fills the 1024 x 768 desktop exactly.
    EXPECT_FLOAT_EQ(m_Window->GetScaleX(), 0.625f);
    // The scale is game units per window pixel, 640 / 1024 = 0.625, and since 480 x 1.6 = 768
    // fills the height there are no bars and the x offset is 0.
    EXPECT_FLOAT_EQ(m_Window->GetOffsetX(), 0.0f);

    // Losing the focus minimizes a full-screen window.
    Expect({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)}, {Flag(MSG_MINIMIZED_CHANGED, true), Flag(MSG_ACTIVATED, false)});
    // Regaining focus undoes this in the opposite order: minimised false, then activated true.
    Expect({WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)}, {Flag(MSG_MINIMIZED_CHANGED, false), Flag(MSG_ACTIVATED, true)});

    // Escape leaves full screen and is still passed on as a key down; back in a window the scale
    // returns to 1.
    Expect({Key(true, SDLK_ESCAPE)}, {Flag(MSG_FULLSCREEN_CHANGED, false), Keys(MSG_KEY_DOWN, 27, 16)});
    EXPECT_FALSE(m_Window->IsFullscreen());
    EXPECT_FLOAT_EQ(m_Window->GetScaleX(), 1.0f);
}

// A report takes the window out of full screen before its dialog, on the
// window's own thread: a report from another thread is posted there.
TEST_F(GameWindowTest, AReportLeavesFullScreen) {
    const auto report = [this] {
        // Raises an assertion report naming this window, on whatever thread runs it.
        Platform::DisplayAssertDialog("x > 0", "file.cpp", m_Window.get(), "", 12, "Function");
    };
    m_Window->RequestFullscreen(true);
    ASSERT_TRUE(m_Window->IsFullscreen());
    // Runs the report on a new thread and waits; the window stays full screen until Pump runs the
    // posted change on this thread.
    std::thread(report).join();
    EXPECT_TRUE(m_Window->IsFullscreen()) << "changed on the reporting thread";
    Pump();
    EXPECT_FALSE(m_Window->IsFullscreen());

    m_Window->RequestFullscreen(true);
    m_Listener->m_Messages.clear();
    // On the window's own thread the change happens during the call and sends exactly one
    // full-screen message, false.
    report();
    EXPECT_FALSE(m_Window->IsFullscreen());
    ASSERT_EQ(m_Listener->m_Messages.size(), 1u);
    Flag(MSG_FULLSCREEN_CHANGED, false).check(m_Listener->m_Messages[0]);
}

TEST_F(GameWindowTest, EscapeKeepsFullScreenWhenTheGameFillsTheDesktop) {
    // When the game already has the desktop's size, Escape is only passed on as a key and full
    // screen stays.
    MakeWindow(1024, 768);
    m_Window->RequestFullscreen(true);
    Expect({Key(true, SDLK_ESCAPE)}, {Keys(MSG_KEY_DOWN, 27, 16)});
    EXPECT_TRUE(m_Window->IsFullscreen());
}

TEST_F(GameWindowTest, FullScreenThatCannotBeMadeIsAnnouncedAsWindowed) {
    // Restarts the layer so that it refuses full-screen windows, then makes a new window on it.
    Win32Layer::Shutdown();
    Win32Layer::Options options;
    options.headless = true;
    options.refuseFullscreen = true;
    Win32Layer::Initialize(options);
    MakeWindow(640, 480);
    KX2Test::ExpectReports reports;
    // A refused request is announced as windowed, leaves the window alive and raises one report
    // whose text names both the failure and its cause.
    m_Window->RequestFullscreen(true);
    ASSERT_EQ(m_Listener->m_Messages.size(), 1u);
    Flag(MSG_FULLSCREEN_CHANGED, false).check(m_Listener->m_Messages[0]);
    EXPECT_FALSE(m_Window->IsFullscreen());
    EXPECT_TRUE(IsWindow(m_Window->GetHandle()));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Reports()[0].message.find("Cannot create the full-screen game window"), std::string::npos);
    EXPECT_NE(reports.Reports()[0].message.find("full-screen windows are refused"), std::string::npos)
        << reports.Reports()[0].message;
}

TEST_F(GameWindowTest, WindowToGameMapsAndClamps) {
    struct Case {
        int clientWidth, clientHeight;
        float x, y, gameX, gameY;
    };
    // With a 640 x 480 game the picture is scaled to fit and centred; points before its start map
    // to -1 and points past its end clamp to the game's width or height. At 1280 x 768 the scale
    // is 1.6 and x spans 128 to 1152, so (448, 384) gives ((448 - 128) / 1.6, 384 / 1.6) = (200,
    // 240) and y 767 gives 479.375. At 640 x 680 the picture starts at y 100, so y 99 maps to -1.
    const Case cases[] = {
        {640, 480, 5, 6, 5, 6},          {640, 480, -5, 10, -1, 10},      {640, 480, 65531, 65000, -1, -1},
        {640, 480, 700, 480, 640, 480},  {640, 480, 639, 479, 639, 479},
        // Bars left and right: the 1024 x 768 picture starts at x = 128.
        {1280, 768, 128, 0, 0, 0},       {1280, 768, 448, 384, 200, 240}, {1280, 768, 100, 10, -1, 6.25f},
        {1280, 768, 1152, 767, 640, 479.375f},
        // Bars above and below.
        {640, 680, 320, 100, 320, 0},    {640, 680, 0, 99, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clientWidth << "x" << c.clientHeight << " " << c.x << "," << c.y);
        m_Window->FitToClientArea(c.clientWidth, c.clientHeight);
        float x = c.x, y = c.y;
        m_Window->WindowToGame(x, y);
        EXPECT_FLOAT_EQ(x, c.gameX);
        EXPECT_FLOAT_EQ(y, c.gameY);
    }
}

TEST_F(GameWindowTest, HandedInWindowGetsNoEngineInputAndRefusesFullScreen) {
    // Registers a plain host class with the default window procedure; its window is handed to
    // GameWindow below.
    WNDCLASSEXA hostClass{};
    hostClass.cbSize = sizeof hostClass;
    hostClass.lpfnWndProc = DefWindowProcA;
    hostClass.lpszClassName = "Host";
    ASSERT_NE(RegisterClassExA(&hostClass), 0);
    const HWND host = CreateWindowExA(0, "Host", "host", WS_CAPTION, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
    auto handed = GameWindow::CreateFromHandle(host, 320, 200, m_Sender);
    m_Listener->m_Messages.clear();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // The key is addressed to the host by its layer id; a handed-in window passes no input to the
    // engine, so the listener stays empty.
    key.key.windowID = Win32Layer::GetWindowId(host);
    key.key.keysym.sym = SDLK_ESCAPE;
    Win32Layer::TranslateEvent(key);
    Pump();
    EXPECT_TRUE(m_Listener->m_Messages.empty());

    KX2Test::ExpectReports reports;
    // Both ways into full screen are refused, and the test expects one assertion report between
    // them.
    handed->RequestFullscreen(true);
    handed->SetFullscreenTo(true);
    EXPECT_FALSE(handed->IsFullscreen());
    EXPECT_EQ(reports.CountOf("!m_IsWebWindow || fullscreen == false"), 1u);
    // A handed-in window can be windowed but not maximised, and destroying the GameWindow leaves
    // the host window alive.
    EXPECT_TRUE(handed->CanBeWindowed());
    EXPECT_FALSE(handed->CanMaximize());
    handed.reset();
    EXPECT_TRUE(IsWindow(host));
}

// Notes what the window hands it.
class NotedOverlay : public iOverlay {
public:
    // Records only the three window notifications; for paint, it also notes whether a window
    // handle came with it.
    void Update(int) override {}
    void Release() override {}
    bool IsCoveringScreen() const override { return false; }
    void OnResize() override { m_Calls.push_back("resize"); }
    void OnDeactivate() override { m_Calls.push_back("deactivate"); }
    void OnPaint(HWND window) override { m_Calls.push_back(window ? "paint" : "paint without a window"); }
    std::vector<std::string> m_Calls;
};

TEST_F(GameWindowTest, SizeFocusAndPaintReachTheRenderTasksOverlay) {
    // The render task gets no renderer; only its overlay is used here.
    const boost::shared_ptr<TaskRender> task = boost::make_shared<TaskRender>(boost::shared_ptr<Renderer>(), nullptr);
    const boost::shared_ptr<NotedOverlay> overlay = boost::make_shared<NotedOverlay>();
    task->SetOverlay(overlay);
    m_Application->SetTaskRender(task);
    // Exposure paints with the window's handle, focus loss deactivates and a size change resizes,
    // while minimising calls nothing on the overlay.
    Feed({WindowEvent(SDL_WINDOWEVENT_EXPOSED), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
          WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 400), WindowEvent(SDL_WINDOWEVENT_MINIMIZED)});
    EXPECT_EQ(overlay->m_Calls, (std::vector<std::string>{"paint", "deactivate", "resize"}))
        << "a minimized window's size is not passed on";
    // Detaches the task so the application no longer reaches this overlay after the test.
    m_Application->SetTaskRender(boost::shared_ptr<TaskRender>());
}

}  // namespace
}  // namespace KX2

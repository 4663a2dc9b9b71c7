/*
 * Feeds SDL events through Win32Layer::TranslateEvent and checks the window messages that come
 * out, as well as the key state, capture, drag-and-drop, class, cursor and display calls that the
 * layer answers. Most tests start the layer headless with StartLayer(true), make a window of the
 * test class, and read what reached it through Drain or Received from Win32Fixture. Each table
 * case starts and shuts down its own layer, so that held keys, capture and windows do not carry
 * over from one case to the next.
 */
#include <cstring>
#include <thread>

#include "Win32Fixture.h"
#include "SdlEvents.h"

namespace {

using Events = Win32Test::SdlEvents;

// One expected message: its id and both parameters.
struct Out {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A key-up message carries both the previous-state bit and the transition bit, so every up
// expectation adds kUp to the repeat count of 1.
constexpr LPARAM kUp = KF_REPEAT_BIT | KF_UP_BIT;
// Each coordinate is cut to 16 bits as Win32 packs it, so x = -5 becomes 65531 in the low word.
constexpr LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }
// The signed delta goes into the high word as a 16-bit value, with the key flags in the low word;
// -240, for example, becomes 0xFF10 in the high word.
constexpr WPARAM Wheel(int delta, WPARAM keys = 0) {
    return keys | (static_cast<WPARAM>(static_cast<WORD>(static_cast<int16_t>(delta))) << 16);
}

class Win32EventTest : public Win32Fixture {};

TEST_F(Win32EventTest, EachEventBecomesItsMessages) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> (*events)(const Events&);
        std::vector<Out> expected;
    };
    const Case cases[] = {
        {"move", [](const Events& e) { return std::vector<SDL_Event>{e.Motion(10, 20)}; },
         {{WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)}, {WM_MOUSEMOVE, 0, Point(10, 20)}}},
        {"left click", [](const Events& e) {
             // Releasing the only held button leaves no MK_ flags, so the up message has wParam 0.
             return std::vector<SDL_Event>{e.Button(true, SDL_BUTTON_LEFT, 3, 4), e.Button(false, SDL_BUTTON_LEFT, 3, 4)};
         },
         {{WM_LBUTTONDOWN, MK_LBUTTON, Point(3, 4)}, {WM_LBUTTONUP, 0, Point(3, 4)}}},
        {"double and triple click", [](const Events& e) {
             // A clicks count of 2 becomes a double click, and 3 starts over as a plain down.
             return std::vector<SDL_Event>{e.Button(true, SDL_BUTTON_LEFT, 1, 1, 2), e.Button(true, SDL_BUTTON_LEFT, 1, 1, 3)};
         },
         {{WM_LBUTTONDBLCLK, MK_LBUTTON, Point(1, 1)}, {WM_LBUTTONDOWN, MK_LBUTTON, Point(1, 1)}}},
        {"right and middle", [](const Events& e) {
             // Five events give four messages, because X1 yields none. Each wParam lists the
             // buttons still held after the event: for example, RBUTTONUP still carries
             // MK_MBUTTON.
             return std::vector<SDL_Event>{e.Button(true, SDL_BUTTON_RIGHT, 0, 0), e.Button(true, SDL_BUTTON_MIDDLE, 0, 0, 2),
                                           e.Button(false, SDL_BUTTON_RIGHT, 0, 0), e.Button(false, SDL_BUTTON_MIDDLE, 0, 0),
                                           e.Button(true, SDL_BUTTON_X1, 0, 0)};
         },
         {{WM_RBUTTONDOWN, MK_RBUTTON, 0},
          {WM_MBUTTONDBLCLK, MK_RBUTTON | MK_MBUTTON, 0},
          {WM_RBUTTONUP, MK_MBUTTON, 0},
          {WM_MBUTTONUP, 0, 0}}},
        {"captured pointer left of the window", [](const Events& e) {
             return std::vector<SDL_Event>{e.Button(true, SDL_BUTTON_LEFT, -5, 500)};
         },
         {{WM_LBUTTONDOWN, MK_LBUTTON, Point(65531, 500)}}},
        {"wheel notches", [](const Events& e) {
             // The cases show preciseY used when it is nonzero and y used otherwise, times 120 and
             // negated when flipped: 0.5 gives 60, and y = 1 flipped gives -120. The fifth event
             // is zero on both counts and gives no message.
             return std::vector<SDL_Event>{e.Wheel(1, 1.0f), e.Wheel(-2, -2.0f), e.Wheel(1, 0.0f, true), e.Wheel(0, 0.5f),
                                           e.Wheel(0, 0.0f)};
         },
         {{WM_MOUSEWHEEL, Wheel(120), Point(15, 26)},
          {WM_MOUSEWHEEL, Wheel(-240), Point(15, 26)},
          {WM_MOUSEWHEEL, Wheel(-120), Point(15, 26)},
          {WM_MOUSEWHEEL, Wheel(60), Point(15, 26)}}},
        {"letters and digits", [](const Events& e) {
             // The repeat count is always 1, and a repeat sets KF_REPEAT_BIT. Keycode 0x444 is
             // outside ASCII, so the scancode of A decides the key.
             return std::vector<SDL_Event>{e.Key(true, SDLK_a), e.Key(true, SDLK_a, SDL_SCANCODE_A, true), e.Key(false, SDLK_a),
                                           e.Key(true, SDLK_7), e.Key(true, 0x444, SDL_SCANCODE_A)};
         },
         {{WM_KEYDOWN, 'A', 1}, {WM_KEYDOWN, 'A', 1 | KF_REPEAT_BIT}, {WM_KEYUP, 'A', 1 | kUp}, {WM_KEYDOWN, '7', 1},
          {WM_KEYDOWN, 'A', 1}}},
        {"oem keys", [](const Events& e) {
             return std::vector<SDL_Event>{e.Key(true, SDLK_EQUALS), e.Key(true, SDLK_COMMA), e.Key(true, SDLK_MINUS),
                                           e.Key(true, SDLK_PERIOD), e.Key(true, SDLK_SEMICOLON),
                                           e.Key(true, '<', SDL_SCANCODE_NONUSBACKSLASH), e.Key(true, SDLK_UNDO)};
         },
         {{WM_KEYDOWN, VK_OEM_PLUS, 1}, {WM_KEYDOWN, VK_OEM_COMMA, 1}, {WM_KEYDOWN, VK_OEM_MINUS, 1},
          {WM_KEYDOWN, VK_OEM_PERIOD, 1}, {WM_KEYDOWN, VK_OEM_1, 1}, {WM_KEYDOWN, VK_OEM_102, 1}}},
        {"left and right modifiers", [](const Events& e) {
             // Messages carry the generic VK_SHIFT and VK_CONTROL, while the right-hand keys add
             // the extended bit; the Windows key keeps its side as VK_RWIN.
             return std::vector<SDL_Event>{e.Key(true, SDLK_LSHIFT), e.Key(true, SDLK_RSHIFT), e.Key(true, SDLK_RCTRL),
                                           e.Key(false, SDLK_RCTRL), e.Key(true, SDLK_LCTRL), e.Key(true, SDLK_RGUI)};
         },
         {{WM_KEYDOWN, VK_SHIFT, 1}, {WM_KEYDOWN, VK_SHIFT, 1 | KF_EXTENDED_BIT}, {WM_KEYDOWN, VK_CONTROL, 1 | KF_EXTENDED_BIT},
          {WM_KEYUP, VK_CONTROL, 1 | KF_EXTENDED_BIT | kUp}, {WM_KEYDOWN, VK_CONTROL, 1}, {WM_KEYDOWN, VK_RWIN, 1 | KF_EXTENDED_BIT}}},
        {"alt makes system keys", [](const Events& e) {
             // While Alt is held, keys arrive as system keys with KF_ALTDOWN_BIT; once Alt is
             // released, F10 alone is still a system key but without that bit.
             return std::vector<SDL_Event>{e.Key(true, SDLK_LALT), e.Key(true, SDLK_F4), e.Key(false, SDLK_LALT), e.Key(true, SDLK_F10)};
         },
         {{WM_SYSKEYDOWN, VK_MENU, 1 | KF_ALTDOWN_BIT},
          {WM_SYSKEYDOWN, VK_F1 + 3, 1 | KF_ALTDOWN_BIT},
          {WM_SYSKEYUP, VK_MENU, 1 | KF_ALTDOWN_BIT | kUp},
          {WM_SYSKEYDOWN, VK_F1 + 9, 1}}},
        {"text per code point", [](const Events& e) { return std::vector<SDL_Event>{e.Text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF")}; },
         {{WM_CHAR, 'a', 1}, {WM_CHAR, 0xE9, 1}, {WM_CHAR, 0x20AC, 1}, {WM_CHAR, 0x1F600, 1}, {WM_CHAR, 0xFFFD, 1}}},
        {"window state", [](const Events& e) {
             return std::vector<SDL_Event>{e.Window(SDL_WINDOWEVENT_FOCUS_GAINED), e.Window(SDL_WINDOWEVENT_MINIMIZED),
                                           e.Window(SDL_WINDOWEVENT_RESTORED), e.Window(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200),
                                           e.Window(SDL_WINDOWEVENT_MAXIMIZED), e.Window(SDL_WINDOWEVENT_FOCUS_LOST),
                                           e.Window(SDL_WINDOWEVENT_EXPOSED), e.Window(SDL_WINDOWEVENT_LEAVE)};
         },
         {{WM_ACTIVATE, WA_ACTIVE, 0},
          {WM_SIZE, SIZE_MINIMIZED, 0},
          {WM_SIZE, SIZE_RESTORED, Point(320, 240)},
          {WM_SIZE, SIZE_RESTORED, Point(300, 200)},
          {WM_SIZE, SIZE_MAXIMIZED, Point(300, 200)},
          {WM_ACTIVATE, WA_INACTIVE, 0},
          {WM_PAINT, 0, 0}}},
        {"display change", [](const Events&) {
             SDL_Event e{};
             e.type = SDL_DISPLAYEVENT;
             return std::vector<SDL_Event>{e};
         },
         {{WM_DISPLAYCHANGE, 32, Point(1024, 768)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartLayer(true);
        HWND window = MakeWindow();
        const Events events(Win32Layer::GetWindowId(window));
        for (const SDL_Event& event : c.events(events)) Win32Layer::TranslateEvent(event);
        const std::vector<MSG> got = Drain();
        // The count is checked before indexing, so a short list stops the case instead of reading
        // past its end.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].hwnd, window);
            EXPECT_EQ(got[i].message, c.expected[i].message);
            EXPECT_EQ(got[i].wParam, c.expected[i].message == WM_SETCURSOR ? reinterpret_cast<WPARAM>(window)
                                                                            : c.expected[i].wParam);
            EXPECT_EQ(got[i].lParam, c.expected[i].lParam);
        }
        Win32Layer::Shutdown();
    }
}

TEST(Win32KeyMapTest, SdlKeysMapToVirtualKeys) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        UINT vk;
        bool extended;
    };
    // Letter, digit and OEM keys are chosen by scancode when the keycode is outside ASCII: 0xE9 on
    // the left-bracket position gives VK_OEM_4. Here the side-specific codes such as VK_LSHIFT
    // come back, and keys with no mapping give 0.
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 'A', false},         {SDLK_z, SDL_SCANCODE_Z, 'Z', false},
        {SDLK_0, SDL_SCANCODE_0, '0', false},         {SDLK_9, SDL_SCANCODE_9, '9', false},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, VK_OEM_2, false}, {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, VK_OEM_3, false},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
        {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
        {0xE9, SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},  // a national letter keeps its position
        {0x444, SDL_SCANCODE_A, 'A', false},           {0x444, SDL_SCANCODE_3, '3', false},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_LSHIFT, false}, {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_RSHIFT, false},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, VK_LCONTROL, false}, {SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_RCONTROL, true},
        {SDLK_LALT, SDL_SCANCODE_LALT, VK_LMENU, false}, {SDLK_RALT, SDL_SCANCODE_RALT, VK_RMENU, true},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, VK_LWIN, true},  {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, VK_APPS, true},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0, false}, {SDLK_KP_9, SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, false},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN, true}, {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
        {SDLK_F1, SDL_SCANCODE_F1, VK_F1, false},      {SDLK_F12, SDL_SCANCODE_F12, VK_F1 + 11, false},
        {SDLK_F13, SDL_SCANCODE_F13, VK_F1 + 12, false}, {SDLK_F24, SDL_SCANCODE_F24, VK_F24, false},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT, true}, {SDLK_DELETE, SDL_SCANCODE_DELETE, VK_DELETE, true},
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, VK_PAUSE, false}, {SDLK_UNDO, SDL_SCANCODE_UNDO, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sym);
        // extended starts as the opposite of the expected value, so the check proves that the
        // function writes it on every call.
        bool extended = !c.extended;
        EXPECT_EQ(Win32Layer::VirtualKeyFromSdl(c.sym, c.scancode, &extended), c.vk);
        EXPECT_EQ(extended, c.extended);
    }
}

TEST_F(Win32EventTest, KeyStateFollowsEitherSideAndIsReadableFromOtherThreads) {
    StartLayer(true);
    HWND window = MakeWindow();
    const Events e(Win32Layer::GetWindowId(window));
    auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    // The key state is read on a new thread, so the check shows that the state is not kept per
    // thread.
    auto downElsewhere = [&](int vk) {
        bool result = false;
        std::thread reader([&] { result = down(vk); });
        reader.join();
        return result;
    };
    Win32Layer::TranslateEvent(e.Key(true, SDLK_LSHIFT));
    Win32Layer::TranslateEvent(e.Key(true, SDLK_RSHIFT));
    EXPECT_TRUE(down(VK_LSHIFT) && down(VK_RSHIFT) && down(VK_SHIFT));
    Win32Layer::TranslateEvent(e.Key(false, SDLK_LSHIFT));
    // Left shift is up but right shift is still down, so VK_SHIFT stays down.
    EXPECT_TRUE(downElsewhere(VK_SHIFT));
    EXPECT_FALSE(down(VK_LSHIFT));
    Win32Layer::TranslateEvent(e.Key(true, SDLK_RCTRL));
    Win32Layer::TranslateEvent(e.Button(true, SDL_BUTTON_LEFT, 1, 2));
    Win32Layer::TranslateEvent(e.Key(false, SDLK_RSHIFT));
    EXPECT_FALSE(downElsewhere(VK_SHIFT));
    EXPECT_TRUE(down(VK_CONTROL) && down(VK_RCONTROL) && !down(VK_LCONTROL));
    const std::vector<MSG> got = Drain();
    // Index 4 is the click, after left-shift down, right-shift down, left-shift up and
    // right-control down; right shift is still held, so MK_SHIFT appears.
    EXPECT_EQ(got[4].message, WM_LBUTTONDOWN);
    EXPECT_EQ(got[4].wParam, MK_LBUTTON | MK_SHIFT | MK_CONTROL);
    // Keys released while another window has the focus must not stay down.
    Win32Layer::TranslateEvent(e.Window(SDL_WINDOWEVENT_FOCUS_LOST));
    // Losing the focus clears every held key, because their releases would go to another window.
    EXPECT_FALSE(down(VK_CONTROL) || down(VK_RCONTROL));
    // Codes outside 0 to 255 read as not down and not toggled.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(256), 0);
}

TEST_F(Win32EventTest, DoubleClicksOnlyForClassesThatAskForThem) {
    StartLayer(true);
    HWND window = MakeWindow("NoDoubleClicks");
    // The class named "NoDoubleClicks" turns clicks = 2 into a plain LBUTTONDOWN.
    Win32Layer::TranslateEvent(Events(Win32Layer::GetWindowId(window)).Button(true, SDL_BUTTON_LEFT, 1, 1, 2));
    const std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
}

TEST_F(Win32EventTest, MouseLeaveOnlyOnceAfterTracking) {
    StartLayer(true);
    HWND window = MakeWindow();
    const Events e(Win32Layer::GetWindowId(window));
    // TME_LEAVE arms one WM_MOUSELEAVE; the second leave finds tracking already used up.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    Win32Layer::TranslateEvent(e.Window(SDL_WINDOWEVENT_LEAVE));
    Win32Layer::TranslateEvent(e.Window(SDL_WINDOWEVENT_LEAVE));
    const std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_MOUSELEAVE);
    // A hover request is refused and logged rather than ignored without a trace.
    track.dwFlags = 0x1;  // hover
    EXPECT_FALSE(TrackMouseEvent(&track));
    EXPECT_TRUE(Logged("TrackMouseEvent"));
}

TEST_F(Win32EventTest, SeveralFilesDropAsOneMessage) {
    StartLayer(true);
    HWND window = MakeWindow();
    const Events e(Win32Layer::GetWindowId(window));
    char first[] = "/tmp/one file.png";
    char second[] = "/tmp/two.txt";
    // The motion before the drop sets the point that DragQueryPoint reports later (7, 9).
    auto drop = [&] {
        Win32Layer::TranslateEvent(e.Motion(7, 9));
        Win32Layer::TranslateEvent(e.Drop(SDL_DROPBEGIN));
        Win32Layer::TranslateEvent(e.Drop(SDL_DROPFILE, first));
        Win32Layer::TranslateEvent(e.Drop(SDL_DROPFILE, second));
        Win32Layer::TranslateEvent(e.Drop(SDL_DROPCOMPLETE));
        std::vector<MSG> drops;
        for (const MSG& message : Drain())
            if (message.message == WM_DROPFILES) drops.push_back(message);
        return drops;
    };
    // Until DragAcceptFiles is called, a drop produces no WM_DROPFILES.
    EXPECT_TRUE(drop().empty());  // not accepting files yet

    DragAcceptFiles(window, TRUE);
    const std::vector<MSG> drops = drop();
    ASSERT_EQ(drops.size(), 1u);
    HDROP handle = reinterpret_cast<HDROP>(drops[0].wParam);
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    ASSERT_EQ(DragQueryFileA(handle, 0xFFFFFFFFu, nullptr, 0), 2u);
    char name[64];
    // With no buffer, the length without the terminator comes back.
    EXPECT_EQ(DragQueryFileA(handle, 0, nullptr, 0), std::strlen(first));
    EXPECT_EQ(DragQueryFileA(handle, 0, name, sizeof name), std::strlen(first));
    EXPECT_STREQ(name, first);
    // A five-byte buffer takes four characters and the terminator, and the return is the four
    // characters copied.
    EXPECT_EQ(DragQueryFileA(handle, 1, name, 5), 4u);
    EXPECT_STREQ(name, "/tmp");
    // An index past the last file gives 0.
    EXPECT_EQ(DragQueryFileA(handle, 2, name, sizeof name), 0u);
    POINT point{};
    EXPECT_TRUE(DragQueryPoint(handle, &point));
    EXPECT_EQ(point.x, 7);
    EXPECT_EQ(point.y, 9);
    DragFinish(handle);
    // After DragFinish the handle reports no files.
    EXPECT_EQ(DragQueryFileA(handle, 0xFFFFFFFFu, nullptr, 0), 0u);
}

TEST_F(Win32EventTest, CreationDestructionAndCloseWithVeto) {
    StartLayer(true);
    // The lower-case class name still finds "TestWindow", and the last argument comes back through
    // CreateParam; WM_CREATE has already been handled when the call returns.
    HWND window = CreateWindowExA(0, "testwindow", "t", WS_CAPTION, 0, 0, 100, 50, nullptr, nullptr, nullptr,
                                  reinterpret_cast<void*>(0x1234));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].message, WM_CREATE);
    EXPECT_EQ(CreateParam(), reinterpret_cast<void*>(0x1234));

    // A class cannot be removed while a window of it exists.
    EXPECT_FALSE(UnregisterClassA("TestWindow", nullptr));  // in use
    const Events e(Win32Layer::GetWindowId(window));
    VetoClose() = true;
    Win32Layer::TranslateEvent(e.Window(SDL_WINDOWEVENT_CLOSE));
    Drain();
    EXPECT_TRUE(IsWindow(window));

    VetoClose() = false;
    Received().clear();
    Win32Layer::TranslateEvent(e.Window(SDL_WINDOWEVENT_CLOSE));
    // The close destroys the window, so the exposure queued after it is dropped: only WM_CLOSE and
    // WM_DESTROY arrive.
    Win32Layer::TranslateEvent(e.Window(SDL_WINDOWEVENT_EXPOSED));  // dropped with the window
    Drain();
    EXPECT_FALSE(IsWindow(window));
    ASSERT_EQ(Received().size(), 2u);
    EXPECT_EQ(Received()[0].message, WM_CLOSE);
    EXPECT_EQ(Received()[1].message, WM_DESTROY);

    // A create handler that returns -1 makes CreateWindowExA fail with null.
    CreateResult() = -1;
    EXPECT_EQ(CreateWindowExA(0, "TestWindow", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExA(0, "Nothing", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(Logged("CreateWindowExA"));
    // Once no window of the class is left, it can be removed.
    EXPECT_TRUE(UnregisterClassA("TestWindow", nullptr));
}

TEST_F(Win32EventTest, CaptureChangesAreAnnounced) {
    StartLayer(true);
    HWND window = MakeWindow();
    // SetCapture returns the previous holder, which is none here.
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), window);
    Win32Layer::TranslateEvent(Events(Win32Layer::GetWindowId(window)).Motion(-3, 2));
    const std::vector<MSG> got = Drain();
    // While the pointer is captured, a move sends no WM_SETCURSOR.
    ASSERT_EQ(got.size(), 1u);  // no WM_SETCURSOR while captured
    EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), -3);
    Received().clear();
    // Releasing the capture delivers WM_CAPTURECHANGED at once, without waiting for a pump.
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].message, WM_CAPTURECHANGED);
}

TEST_F(Win32EventTest, TranslateMessageGivesControlCharacters) {
    StartLayer(true);
    HWND window = MakeWindow();
    const Events e(Win32Layer::GetWindowId(window));
    Win32Layer::TranslateEvent(e.Key(true, SDLK_BACKSPACE));
    Win32Layer::TranslateEvent(e.Key(true, SDLK_x));
    std::vector<UINT> order;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Characters are offset by 0x10000 so that they cannot be mistaken for message ids in the
        // same list.
        order.push_back(message.message == WM_CHAR ? static_cast<UINT>(0x10000 + message.wParam) : message.message);
        TranslateMessage(&message);
    }
    // Backspace yields WM_CHAR 8 ahead of the key-down that was already queued; x yields none, as
    // printable characters come from text events instead.
    EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, 0x10000 + 8, WM_KEYDOWN}));
}

TEST_F(Win32EventTest, PostedMessagesAndQuit) {
    StartLayer(true);
    HWND window = MakeWindow();
    EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 2, 3));
    // Posting to an unknown handle fails.
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x9999), WM_USER, 0, 0));
    // PostQuitMessage from another thread still ends the loop; the posted message comes first,
    // then GetMessageA returns FALSE with the exit code 4 in wParam.
    std::thread([] { PostQuitMessage(4); }).join();
    MSG message;
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_USER + 1);
    EXPECT_FALSE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.wParam, 4u);
}

TEST_F(Win32EventTest, HeadlessWindowsHaveTheirSize) {
    StartLayer(true);
    EXPECT_TRUE(Win32Layer::IsHeadless());
    // The headless screen is 1024 x 768, an ordinary window starts at 320 x 240, and a popup
    // covers the whole screen.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    HWND window = MakeWindow();
    RECT rect{};
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 240);
    EXPECT_TRUE(MoveWindow(window, 5, 6, 640, 480, TRUE));
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 640);
    HWND popup = MakeWindow("TestWindow", WS_POPUP);
    ASSERT_TRUE(GetClientRect(popup, &rect));
    EXPECT_EQ(rect.right, 1024);
    EXPECT_EQ(rect.bottom, 768);
    // No SDL window exists while headless.
    EXPECT_EQ(Win32Layer::GetSdlWindow(window), nullptr);
    // Headless, a foreign window cannot be wrapped; the request is logged.
    EXPECT_EQ(Win32Layer::ForeignWindowHandle(0x42), nullptr);
    EXPECT_TRUE(Logged("ForeignWindowHandle"));
    // ShowWindow returns the previous visibility: FALSE while the window was still hidden, TRUE
    // when hiding it after it was shown.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT));
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
}

TEST_F(Win32EventTest, HeadlessDisplayHasOne32BitMode) {
    StartLayer(true);
    struct Case {
        const char* device;
        DWORD mode;
        BOOL found;
    };
    // The only display is "DISPLAY1", with or without the "\\.\" prefix; only mode 0 and the
    // current and registry settings exist, and names that merely start with DISPLAY1 fail.
    const Case cases[] = {
        {nullptr, ENUM_CURRENT_SETTINGS, TRUE}, {nullptr, ENUM_REGISTRY_SETTINGS, TRUE},
        {nullptr, 0, TRUE},                     {"DISPLAY1", 0, TRUE},
        {"\\\\.\\DISPLAY1", 0, TRUE},         {nullptr, 1, FALSE},
        {"DISPLAY2", 0, FALSE},                 {"framebuf", ENUM_CURRENT_SETTINGS, FALSE},
        {"DISPLAY1x", 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device ? c.device : "null") + " " + std::to_string(c.mode));
        DEVMODEA mode{};
        mode.dmSize = sizeof(mode);
        ASSERT_EQ(EnumDisplaySettingsA(c.device, c.mode, &mode), c.found);
        if (!c.found) continue;
        EXPECT_STREQ(mode.dmDeviceName, "DISPLAY1");
        EXPECT_EQ(mode.dmSize, 156);
        EXPECT_EQ(mode.dmBitsPerPel, 32u);
        EXPECT_EQ(mode.dmPelsWidth, 1024u);
        EXPECT_EQ(mode.dmPelsHeight, 768u);
    }
    // A null DEVMODE is refused.
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, nullptr));

    // The single monitor's handle is the value 1.
    const HMONITOR first = reinterpret_cast<HMONITOR>(uintptr_t(1));
    HWND window = MakeWindow();
    HWND child = MakeWindow("TestWindow", WS_CHILD, window);
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), first);
    EXPECT_EQ(MonitorFromWindow(child, MONITOR_DEFAULTTONULL), first);
    EXPECT_EQ(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), first);
    // A null window with MONITOR_DEFAULTTONULL has no monitor.
    EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL), nullptr);
    // Far off the desktop: nearest still finds the display, null does not.
    ASSERT_TRUE(MoveWindow(window, 5000, 5000, 100, 100, TRUE));
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), first);
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), nullptr);
}

TEST_F(Win32EventTest, CursorsAndSessionNotifications) {
    StartLayer(true);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // IDC_HELP falls back to the arrow, while the hand and text cursors exist on their own.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_HELP), arrow);
    EXPECT_NE(LoadCursorA(nullptr, IDC_HAND), arrow);
    EXPECT_NE(LoadCursorA(nullptr, IDC_IBEAM), nullptr);
    // A cursor named by string is not supported; null comes back and the call is logged.
    EXPECT_EQ(LoadCursorA(nullptr, "MyCursor"), nullptr);
    EXPECT_TRUE(Logged("LoadCursorA"));
    // SetCursor returns the previous cursor, so the second call hands back the arrow and leaves
    // none set.
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(GetCursor(), nullptr);
    // The display counter starts at 0: hiding gives -1 and showing again gives 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);

    HWND window = MakeWindow();
    m_Log.clear();
    EXPECT_FALSE(WTSRegisterSessionNotification(window, NOTIFY_FOR_ALL_SESSIONS));
    EXPECT_FALSE(WTSRegisterSessionNotification(window, NOTIFY_FOR_ALL_SESSIONS));
    // Session notifications always fail, and two calls leave a single log line.
    ASSERT_EQ(m_Log.size(), 1u);
    EXPECT_NE(m_Log[0].find("WTSRegisterSessionNotification"), std::string::npos);
}

}  // namespace

/*
 * Wraps a Win32 window for the engine and turns its messages into engine messages sent through the
 * base GameWindow. The window is either one the object creates (top-level, child or full screen)
 * or a handle a host passes in. A file-wide map from handle to object lets the static WindowProc
 * find the object: CreateGameWindow adds each own window and DestroyWindow removes it, so messages
 * outside that span go to DefWindowProcA. A full-screen switch rebuilds the window on the thread
 * that built the object, and requests from other threads are posted back to it as a private
 * message.
 */
#include "engine/framework/GameWindowWin32.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/Application.h"
#include "engine/framework/CustomCursor.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/TaskRender.h"
#include "engine/framework/iOverlay.h"
#include "platform/win32/Win32Layer.h"

namespace KX2 {
namespace {

// Posted to the window's own thread: wParam 1 for full screen, 0 for a window.
constexpr UINT kMessageSetFullscreen = WM_USER + 1;

// The engine's windows by handle, for the window procedure.
std::mutex g_WindowsMutex;
// Every read and write goes through WindowFor or Register, which hold g_WindowsMutex.
std::map<HWND, GameWindowWin32*> g_Windows;

// Null for a handle not in the map, such as a window still inside CreateWindowExA or one already
// unregistered; WindowProc then uses the default procedure.
GameWindowWin32* WindowFor(HWND window) {
    std::lock_guard<std::mutex> lock(g_WindowsMutex);
    auto found = g_Windows.find(window);
    return found == g_Windows.end() ? nullptr : found->second;
}

// A null gameWindow removes the handle; otherwise the entry is added or replaced, so registering a
// handle twice keeps only the last object.
void Register(HWND window, GameWindowWin32* gameWindow) {
    std::lock_guard<std::mutex> lock(g_WindowsMutex);
    if (gameWindow)
        g_Windows[window] = gameWindow;
    else
        g_Windows.erase(window);
}

// Serves as the window class name and first window text; without an Application instance a fixed
// placeholder is used.
std::string GameId() {
    Application* application = Application::Instance();
    return application ? application->GetGameID() : std::string("<untitled>");
}

// The character a key without text of its own stands for.
uint32_t CharacterOfKeyCode(int32_t keyCode) {
    // Key codes 33 through 42 map in order to the digits: 33 gives '0', 35 gives '2', 42 gives
    // '9'.
    if (keyCode >= 33 && keyCode <= 42) return static_cast<uint32_t>('0' + keyCode - 33);
    switch (keyCode) {
    case 1: return 8;
    case 2: return 9;
    case 4: return 127;
    case 5: return 10;
    case 16: return 27;
    case 17: return 32;
    case 43: return '*';
    case 44: return '+';
    case 45: return 10;
    case 46: return '-';
    case 47: return '.';
    case 48: return '/';
    case 49: return '+';
    case 50: return ',';
    case 51: return '-';
    case 52: return '.';
    // Any other code yields 0, and HandleKeyboardMessage still sends the key, only with no
    // character.
    default: return 0;
    }
}

// Kinds 1 and 2 share the hand, 8 gives no system cursor at all, and any unlisted kind, 0
// included, gets the arrow.
HCURSOR SystemCursorOfKind(int32_t kind) {
    switch (kind) {
    case 1:
    case 2: return LoadCursorA(nullptr, IDC_HAND);
    case 3: return LoadCursorA(nullptr, IDC_IBEAM);
    case 4: return LoadCursorA(nullptr, IDC_WAIT);
    case 5: return LoadCursorA(nullptr, IDC_APPSTARTING);
    case 6: return LoadCursorA(nullptr, IDC_HELP);
    case 7: return LoadCursorA(nullptr, IDC_NO);
    case 8: return nullptr;
    default: return LoadCursorA(nullptr, IDC_ARROW);
    }
}

}  // namespace

// Title, size, position and windowed style are set first so CreateGameWindow can read them;
// UpdateWindowPosition does nothing yet because no handle exists before CreateGameWindow.
boost::shared_ptr<GameWindow> GameWindow::Create(const std::string& title, int32_t width, int32_t height,
                                                 HWND parent, const boost::shared_ptr<MessageSender>& messageSender) {
    boost::shared_ptr<GameWindowWin32> window = boost::make_shared<GameWindowWin32>(parent, nullptr, messageSender);
    window->SetTitle(title + " - Beta");
    window->SetSize(width, height);
    window->UpdateWindowPosition();
    window->SetFullscreen(false);
    window->CenterWindow();
    // Without a window nothing could be shown and nothing could end the run.
    if (!window->CreateGameWindow()) return boost::shared_ptr<GameWindow>();
    // Shown only after creation succeeded; on failure the caller gets an empty pointer.
    window->Show();
    window->ClearToBlack();
    return window;
}

// Wraps a host window: no class is registered and this object never destroys the handle.
boost::shared_ptr<GameWindow> GameWindow::CreateFromHandle(HWND handle, int32_t width, int32_t height,
                                                           const boost::shared_ptr<MessageSender>& messageSender) {
    boost::shared_ptr<GameWindowWin32> window = boost::make_shared<GameWindowWin32>(nullptr, handle, messageSender);
    window->SetSize(width, height);
    window->UpdateWindowPosition();
    return window;
}

// Takes the desktop size from the primary screen metrics and keeps the console session current at
// construction, which WM_WTSSESSION_CHANGE handling compares against.
GameWindowWin32::GameWindowWin32(HWND parent, HWND window, const boost::shared_ptr<MessageSender>& messageSender)
    : GameWindow(messageSender), m_WindowClass(), m_ParentHWnd(parent), m_ConsoleSessionId(WTSGetActiveConsoleSessionId()) {
    m_DesktopWidth = GetSystemMetrics(SM_CXSCREEN);
    m_DesktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // A handed-in window is never full screen and gets session notifications at once, since it
    // already exists.
    if (window) {
        m_IsWebWindow = true;
        m_HWnd = window;
        m_Fullscreen = false;
        RegisterSessionNotification(true);
        return;
    }
    // lpszClassName points into m_ClassName, so the string must live as long as the registration.
    m_ClassName = GameId();
    m_WindowClass.cbSize = 48;
    // CS_DBLCLKS makes the system send the double-click messages that HandleMouseMessage reports.
    m_WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    m_WindowClass.lpfnWndProc = &GameWindowWin32::WindowProc;
    m_WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    m_WindowClass.lpszClassName = m_ClassName.c_str();
    RegisterClassExA(&m_WindowClass);
    // Only computes the styles from the full-screen and parent settings; the window itself is made
    // later by CreateGameWindow.
    UpdateWindowStyle();
}

GameWindowWin32::~GameWindowWin32() {
    if (m_IsWebWindow) return;
    // A window must not outlive the object its procedure reaches.
    DestroyWindow();
    // A class cannot be unregistered while a window of it exists, hence DestroyWindow first.
    UnregisterClassA(m_ClassName.c_str(), nullptr);
}

// m_HWnd is cleared before ::DestroyWindow while the map entry goes only after it: messages sent
// during destruction, WM_DESTROY included, still reach HandleMessage but find m_HWnd null. With no
// window, or on a wrapped one, nothing happens.
void GameWindowWin32::DestroyWindow() {
    if (m_IsWebWindow || !m_HWnd) return;
    const HWND window = m_HWnd;
    m_HWnd = nullptr;
    ::DestroyWindow(window);
    Register(window, nullptr);
}

void GameWindowWin32::Show() {
    KX2_ASSERT(!m_IsWebWindow, "");
    if (m_IsWebWindow || !m_HWnd) return;
    // SW_SHOWDEFAULT follows the start-up show state the process was given.
    ShowWindow(m_HWnd, SW_SHOWDEFAULT);
}

void GameWindowWin32::SetMinimizedTo(bool minimized) {
    KX2_ASSERT(!m_IsWebWindow, "");
    // Repeating the current state does nothing; the base records the new state before ShowWindow,
    // and mouse capture is released first.
    if (m_IsWebWindow || minimized == m_Minimized) return;
    GameWindow::SetMinimizedTo(minimized);
    ReleaseCapture();
    if (m_HWnd) ShowWindow(m_HWnd, minimized ? SW_MINIMIZE : SW_RESTORE);
}

void GameWindowWin32::SetFullscreenTo(bool fullscreen) {
    KX2_ASSERT(!m_IsWebWindow || fullscreen == false, "");
    if (m_IsWebWindow || fullscreen == m_Fullscreen) return;
    // A window can only be destroyed by the thread that created it, so other threads post
    // kMessageSetFullscreen and return at once; HandleMessage calls back in on the owner thread.
    // Without a handle the request is dropped.
    if (std::this_thread::get_id() != m_OwnerThread) {
        if (m_HWnd) PostMessageA(m_HWnd, kMessageSetFullscreen, fullscreen ? 1 : 0, 0);
        return;
    }
    // Re-entry during the rebuild, such as a maximize from the new window, is ignored; the scoped
    // Changing object clears the flag on every exit from here.
    if (m_ChangingFullscreen) return;
    m_ChangingFullscreen = true;
    struct Changing {
        bool& flag;
        ~Changing() { flag = false; }
    } changing{m_ChangingFullscreen};
    SetFullscreen(fullscreen);
    DestroyWindow();
    // If the full-screen window cannot be made, a windowed one is tried once; a failing windowed
    // creation is not retried and m_HWnd stays null.
    if (!CreateGameWindow() && fullscreen) {
        SetFullscreen(false);
        CreateGameWindow();
    }
    Show();
    SendBool(MSG_FULLSCREEN_CHANGED, m_Fullscreen);
}

void GameWindowWin32::SetTitle(const std::string& title) {
    KX2_ASSERT(!m_IsWebWindow, "");
    if (m_IsWebWindow) return;
    // The base keeps the title, so one set before the window exists is applied by
    // CreateGameWindow.
    GameWindow::SetTitle(title);
    if (m_HWnd) SetWindowTextA(m_HWnd, title.c_str());
}

// A wrapped window always counts as windowed; own windows follow the base rule.
bool GameWindowWin32::CanBeWindowed() const { return m_IsWebWindow || GameWindow::CanBeWindowed(); }

bool GameWindowWin32::CanMaximize() const { return !m_IsWebWindow; }

void GameWindowWin32::GetClientArea(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
    RECT rect;
    if (m_HWnd && GetClientRect(m_HWnd, &rect)) {
        left = rect.left;
        top = rect.top;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        return;
    }
    // With no handle, or if GetClientRect fails, the stored position and game size are used
    // instead.
    left = m_X;
    top = m_Y;
    width = GetWidth();
    height = GetHeight();
}

void GameWindowWin32::SetAcceptDroppedFiles(bool accept) {
    // Without a handle the call is dropped, and it has no effect on a window created later by a
    // rebuild.
    if (m_HWnd) DragAcceptFiles(m_HWnd, accept ? TRUE : FALSE);
}

void GameWindowWin32::RequestFullscreen(bool fullscreen) {
    // Ignored for a wrapped window.
    if (!m_IsWebWindow) SetFullscreenTo(fullscreen);
}

// Only records the flag and recomputes the style; the existing window is unchanged until it is
// rebuilt.
void GameWindowWin32::SetFullscreen(bool fullscreen) {
    KX2_ASSERT(!m_IsWebWindow || fullscreen == false, "");
    if (m_IsWebWindow) return;
    m_Fullscreen = fullscreen;
    UpdateWindowStyle();
}

void GameWindowWin32::UpdateWindowStyle() {
    KX2_ASSERT(!m_IsWebWindow, "");
    m_ExStyle = 0;
    // Full screen wins over a parent: the window is then a borderless popup, and CreateGameWindow
    // gives it no parent.
    if (m_Fullscreen)
        m_Style = WS_POPUP;
    else if (m_ParentHWnd)
        m_Style = WS_CHILD;
    else
        m_Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | (CanMaximize() ? WS_MAXIMIZEBOX : 0);
}

// A child is placed at the parent's client origin, a top-level window at m_X, m_Y, with min and
// max ordering the edges so a negative size still gives a valid rect: m_X 100 and width -40 give
// left 60, right 100. AdjustWindowRectEx then grows the client rect by the frame and caption of
// m_Style, without a menu; WS_POPUP adds nothing.
void GameWindowWin32::CalcOuterWindowBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
    KX2_ASSERT(!m_IsWebWindow, "");
    RECT rect{0, 0, GetWidth(), GetHeight()};
    if (!m_ParentHWnd) {
        rect = RECT{std::min(m_X, m_X + GetWidth()), std::min(m_Y, m_Y + GetHeight()),
                    std::max(m_X, m_X + GetWidth()), std::max(m_Y, m_Y + GetHeight())};
    }
    AdjustWindowRectEx(&rect, m_Style, FALSE, m_ExStyle);
    left = rect.left;
    top = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
}

bool GameWindowWin32::CreateGameWindow() {
    KX2_ASSERT(!m_IsWebWindow, "");
    if (m_IsWebWindow) return false;
    int32_t left = 0, top = 0, width = 0, height = 0;
    CalcOuterWindowBounds(left, top, width, height);
    // Full screen has no parent; a windowed top-level window takes the desktop window as parent, a
    // child window the given parent.
    const HWND parent = m_Fullscreen ? nullptr : (m_ParentHWnd ? m_ParentHWnd : GetDesktopWindow());
    // The class name is also the first window text; SetTitle replaces it below.
    m_HWnd = CreateWindowExA(m_ExStyle, m_ClassName.c_str(), m_ClassName.c_str(), m_Style, left, top, width, height,
                             parent, nullptr, nullptr, nullptr);
    if (!m_HWnd) {
        KX2_ERROR(FormatString("Cannot create the %s game window of %d x %d: %s",
                               m_Fullscreen ? "full-screen" : "windowed", static_cast<int>(width),
                               static_cast<int>(height), Win32Layer::GetLastFailure().c_str()));
        return false;
    }
    // Registered only after CreateWindowExA returns, so messages sent during creation go to
    // DefWindowProcA and the engine sees none of them.
    Register(m_HWnd, this);
    SetTitle(m_Title);
    RegisterSessionNotification(true);
    // Full screen covers the desktop: the game area is scaled into it.
    RECT client;
    if (GetClientRect(m_HWnd, &client)) FitToClientArea(client.right, client.bottom);
    return true;
}

void GameWindowWin32::UpdateWindowPosition() {
    if (m_IsWebWindow || !m_HWnd) return;
    int32_t left = 0, top = 0, width = 0, height = 0;
    CalcOuterWindowBounds(left, top, width, height);
    // Moves to the bounds for the current style, position and size, and repaints.
    MoveWindow(m_HWnd, left, top, width, height, TRUE);
}

bool GameWindowWin32::GetCursorPosition(int32_t& x, int32_t& y) const {
    POINT point;
    if (!m_HWnd || !GetCursorPos(&point) || !ScreenToClient(m_HWnd, &point)) return false;
    x = static_cast<int32_t>(GetScaleX() * static_cast<float>(point.x) - GetOffsetX());
    y = static_cast<int32_t>(GetScaleY() * static_cast<float>(point.y) - GetOffsetY());
    return true;
}

void GameWindowWin32::RefreshCursor() {
    int32_t x = 0, y = 0;
    const bool known = GetCursorPosition(x, y);
    // With width 800, x 800 is already outside. MSG_CURSOR_CHANGED goes out only when the stored
    // cursor really changes.
    if (!known || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) {
        const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
        if (arrow != m_WindowClass.hCursor) {
            m_WindowClass.hCursor = arrow;
            Send(MSG_CURSOR_CHANGED);
        }
    } else {
        const int32_t kind = ChooseCursorKind();
        // A new kind is announced once, and a custom kind restarts its cursor when an entry for it
        // exists.
        if (kind != m_CurrentCursorKind) {
            m_CurrentCursorKind = kind;
            Send(MSG_CURSOR_CHANGED);
            auto cursor = m_CustomCursors.find(kind);
            if (kind >= kFirstCustomCursor && cursor != m_CustomCursors.end() && cursor->second)
                cursor->second->Restart();
        }
        // Custom kinds store no system cursor.
        m_WindowClass.hCursor = kind < kFirstCustomCursor ? SystemCursorOfKind(kind) : nullptr;
    }
    ShowSystemCursor();
}

// m_WindowClass.hCursor serves as the current system cursor; assigning it does not change the
// registered class. While a custom cursor is active the system pointer is hidden, with SetCursor
// called only if one is still shown.
void GameWindowWin32::ShowSystemCursor() {
    if (IsCustomCursorActive()) {
        if (GetCursor()) SetCursor(nullptr);
        return;
    }
    SetCursor(m_WindowClass.hCursor);
}

void GameWindowWin32::RegisterSessionNotification(bool enable) {
    // All sessions are reported; HandleMessage keeps only changes seen while the recorded console
    // session is active.
    if (enable)
        WTSRegisterSessionNotification(m_HWnd, NOTIFY_FOR_ALL_SESSIONS);
    else
        WTSUnRegisterSessionNotification(m_HWnd);
}

LRESULT GameWindowWin32::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object is found through the handle map on each message.
    GameWindowWin32* gameWindow = WindowFor(window);
    if (!gameWindow) return DefWindowProcA(window, message, wParam, lParam);
    return gameWindow->HandleMessage(window, message, wParam, lParam);
}

LRESULT GameWindowWin32::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Listeners can veto closing through the shared CancelMessage; a veto returns before
    // DefWindowProcA, so the window stays. Otherwise the application stops and the default
    // procedure goes on to destroy the window.
    if (message == WM_CLOSE) {
        SetMinimizedTo(false);
        const boost::shared_ptr<CancelMessage> request = boost::make_shared<CancelMessage>();
        Send(Message(MSG_CLOSE_REQUESTED, request));
        if (request->m_Cancel) return 1;
        if (Application* application = Application::Instance()) application->SetRunning(false);
    } else if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
        HandleMouseMessage(window, message, wParam, lParam);
    } else if (message >= WM_KEYDOWN && message <= WM_UNICHAR) {
        HandleKeyboardMessage(message, wParam, lParam);
    }

    switch (message) {
    case kMessageSetFullscreen:
        SetFullscreenTo(wParam != 0);
        return 0;
    case WM_SIZE:
        // The window already changed: only the state and the message follow.
        if (wParam == SIZE_MINIMIZED) {
            GameWindow::SetMinimizedTo(true);
        } else if (wParam == SIZE_RESTORED) {
            GameWindow::SetMinimizedTo(false);
            FitToClientArea(LOWORD(lParam), HIWORD(lParam));
            Send(MSG_RESTORED);
        } else if (wParam == SIZE_MAXIMIZED) {
            // Returning early keeps the overlay and the default procedure from handling the
            // maximize.
            SetFullscreenTo(true);
            return 0;
        }
        break;
    case WM_ACTIVATE:
    case WM_NCACTIVATE: {
        // For WM_NCACTIVATE wParam is TRUE or FALSE, which equal WA_ACTIVE and WA_INACTIVE.
        // m_Active makes each change reported once although both messages arrive for it.
        const WORD state = LOWORD(wParam);
        if ((state == WA_ACTIVE || state == WA_CLICKACTIVE) && !m_Active) {
            m_Active = true;
            // Restores a full-screen window minimized by the earlier focus loss.
            if (m_Fullscreen) SetMinimizedTo(false);
            SendBool(MSG_ACTIVATED, true);
        } else if (state == WA_INACTIVE && m_Active) {
            m_Active = false;
            // A full-screen game gets out of the way when it loses the focus.
            if (m_Fullscreen) SetMinimizedTo(true);
            SendBool(MSG_ACTIVATED, false);
        }
        break;
    }
    case WM_DESTROY: RegisterSessionNotification(false); break;
    // Reports the background as erased so the system does not paint it.
    case WM_ERASEBKGND: return 1;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED: ReleaseCapture(); break;
    // Returns before DefWindowProcA, which would otherwise set the class cursor over this one.
    case WM_SETCURSOR: ShowSystemCursor(); return 0;
    case WM_DISPLAYCHANGE:
        // A windowed window is moved again for the new display settings and its unchanged state
        // announced again.
        if (!m_Fullscreen) {
            UpdateWindowPosition();
            SendBool(MSG_FULLSCREEN_CHANGED, m_Fullscreen);
        }
        break;
    case WM_NCLBUTTONDOWN: Send(MSG_CAPTION_CLICKED); break;
    case WM_MOUSEWHEEL:
        Send(Message(MSG_MOUSE_WHEEL, boost::make_shared<ScrollMessageData>(
                                          static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA)));
        break;
    case WM_POWERBROADCAST:
        // Only a full-screen game reacts: suspend or standby minimizes, any resume restores.
        if (!m_Fullscreen) break;
        if (wParam == PBT_APMSUSPEND || wParam == PBT_APMSTANDBY) SetMinimizedTo(true);
        if (wParam == PBT_APMRESUMECRITICAL || wParam == PBT_APMRESUMESUSPEND || wParam == PBT_APMRESUMESTANDBY ||
            wParam == PBT_APMRESUMEAUTOMATIC)
            SetMinimizedTo(false);
        break;
    // Arrives only while drops are accepted through SetAcceptDroppedFiles.
    case WM_DROPFILES: HandleDropFiles(reinterpret_cast<HDROP>(wParam)); break;
    case WM_MOUSELEAVE:
        // Leave tracking ends with each WM_MOUSELEAVE, so the next mouse move must arm it again.
        m_TrackingMouseLeave = false;
        Send(MSG_MOUSE_LEAVE);
        break;
    case WM_WTSSESSION_CHANGE:
        // Changes are ignored while another session holds the console. m_SessionInactive is what
        // IsMinimized returns.
        if (WTSGetActiveConsoleSessionId() != m_ConsoleSessionId) break;
        if (wParam == WTS_SESSION_LOCK) {
            Send(MSG_SESSION_LOCKED);
            m_SessionInactive = true;
        } else if (wParam == WTS_SESSION_UNLOCK) {
            Send(MSG_SESSION_UNLOCKED);
            m_SessionInactive = false;
        } else if (wParam == WTS_SESSION_LOGON) {
            Send(MSG_SESSION_LOGON);
            m_SessionInactive = false;
        } else if (wParam == WTS_SESSION_LOGOFF) {
            Send(MSG_SESSION_LOGOFF);
            m_SessionInactive = true;
        }
        break;
    default: break;
    }
    // Every message that gets here, handled or not, reaches the overlay and then the default
    // procedure.
    PassToOverlay(window, message, wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

void GameWindowWin32::PassToOverlay(HWND window, UINT message, WPARAM wParam) const {
    Application* application = Application::Instance();
    const boost::shared_ptr<TaskRender> task = application ? application->GetTaskRender() : nullptr;
    const boost::shared_ptr<iOverlay> overlay = task ? task->GetOverlay() : nullptr;
    // Application, render task or overlay may each be missing; then nothing happens.
    if (!overlay) return;
    // Runs after the switch, so for WM_SIZE the minimized state is already updated and a minimize
    // does not resize the overlay.
    if (message == WM_SIZE && !m_Minimized) {
        overlay->OnResize();
    } else if ((message == WM_ACTIVATE || message == WM_NCACTIVATE) && LOWORD(wParam) == WA_INACTIVE) {
        overlay->OnDeactivate();
    } else if (message == WM_PAINT) {
        overlay->OnPaint(window);
    }
}

void GameWindowWin32::HandleMouseMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Signed, so a captured pointer left of or above the window stays negative
    // through a scaled mapping.
    float x = static_cast<float>(GET_X_LPARAM(lParam));
    float y = static_cast<float>(GET_Y_LPARAM(lParam));
    WindowToGame(x, y);
    int32_t buttons = 0;
    // Buttons and modifiers come from the message, not from the current keyboard state.
    if (wParam & MK_LBUTTON) buttons |= MouseMessageData::kLeftButton;
    if (wParam & MK_RBUTTON) buttons |= MouseMessageData::kRightButton;
    if (wParam & MK_MBUTTON) buttons |= MouseMessageData::kMiddleButton;
    if (wParam & MK_SHIFT) buttons |= MouseMessageData::kShift;
    if (wParam & MK_CONTROL) buttons |= MouseMessageData::kCtrl;
    int32_t id = 0;
    bool doubleClick = false;
    switch (message) {
    case WM_MOUSEMOVE:
        // Armed on the first move after entering, so one WM_MOUSELEAVE follows when the pointer
        // leaves.
        if (!m_TrackingMouseLeave) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            m_TrackingMouseLeave = true;
        }
        id = MSG_MOUSE_MOVE;
        break;
    // A press captures the mouse so its release arrives even outside the window, and each release
    // frees it. A double click is sent as another press with doubleClick set and takes no capture.
    case WM_LBUTTONDOWN: SetCapture(window); id = MSG_LBUTTON_DOWN; break;
    case WM_LBUTTONDBLCLK: id = MSG_LBUTTON_DOWN, doubleClick = true; break;
    case WM_LBUTTONUP: ReleaseCapture(); id = MSG_LBUTTON_UP; break;
    case WM_MBUTTONDOWN: SetCapture(window); id = MSG_MBUTTON_DOWN; break;
    case WM_MBUTTONDBLCLK: id = MSG_MBUTTON_DOWN, doubleClick = true; break;
    case WM_MBUTTONUP: ReleaseCapture(); id = MSG_MBUTTON_UP; break;
    case WM_RBUTTONDOWN: SetCapture(window); id = MSG_RBUTTON_DOWN; break;
    case WM_RBUTTONDBLCLK: id = MSG_RBUTTON_DOWN, doubleClick = true; break;
    case WM_RBUTTONUP: ReleaseCapture(); id = MSG_RBUTTON_UP; break;
    default: return;
    }
    Send(Message(id, boost::make_shared<MouseMessageData>(x, y, buttons, doubleClick)));
}

void GameWindowWin32::HandleKeyboardMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool hasRepeat = LOWORD(lParam) != 0;
    if (message == WM_CHAR || message == WM_SYSCHAR || message == WM_UNICHAR) {
        // The layer gives whole code points, so no code-page conversion.
        const uint32_t character = static_cast<uint32_t>(wParam);
        // 0 and 0xFFFF, the UNICODE_NOCHAR query sent with WM_UNICHAR, carry no character and are
        // dropped.
        if (character == 0 || character == 0xFFFF) return;
        Send(Message(MSG_CHARACTER, boost::make_shared<KeyboardMessageData>(character, 0, hasRepeat, 0, 0)));
        return;
    }
    int32_t id;
    // Other messages in the keyboard range, such as dead characters, are dropped.
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
        id = MSG_KEY_DOWN;
    else if (message == WM_KEYUP || message == WM_SYSKEYUP)
        id = MSG_KEY_UP;
    else
        return;
    const int32_t virtualKey = static_cast<int32_t>(wParam);
    int32_t keyCode = Platform::VirtualKeyToKeyCode(virtualKey);
    uint32_t character = 0;
    // Keys without an engine code are still sent when they are letters or digits, with the virtual
    // key as character: the uppercase letter or digit whatever the shift state.
    if (keyCode != 0)
        character = CharacterOfKeyCode(keyCode);
    else if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        character = static_cast<uint32_t>(virtualKey);
    else
        return;
    if (id == MSG_KEY_DOWN) {
        // Escape leaves full screen only when a windowed mode is allowed, and Ctrl+P adds its own
        // message; both keys are still sent.
        if (keyCode == Platform::KEY_ESCAPE && CanBeWindowed()) SetFullscreenTo(false);
        if (virtualKey == 'P' && Platform::IsKeyDown(Platform::KEY_CTRL)) Send(MSG_CTRL_P);
    }
    int32_t side = 0;
    int32_t sideKeyCode = keyCode;
    // Side is 2 when lParam has the extended bit and 1 otherwise, and sideKeyCode adds it to the
    // key code, as KEY_CTRL + 2.
    if (keyCode == Platform::KEY_SHIFT || keyCode == Platform::KEY_CTRL || keyCode == Platform::KEY_ALT) {
        side = (lParam & KF_EXTENDED_BIT) ? 2 : 1;
        sideKeyCode = keyCode + side;
    } else if (keyCode == Platform::KEY_LEFT_WINDOWS || keyCode == Platform::KEY_RIGHT_WINDOWS) {
        side = keyCode == Platform::KEY_LEFT_WINDOWS ? 1 : 2;
        keyCode = Platform::KEY_WINDOWS;
    }
    Send(Message(id, boost::make_shared<KeyboardMessageData>(character, keyCode, hasRepeat, side, sideKeyCode)));
}

void GameWindowWin32::HandleDropFiles(HDROP drop) {
    POINT point{0, 0};
    DragQueryPoint(drop, &point);
    float x = static_cast<float>(point.x);
    float y = static_cast<float>(point.y);
    // The drop point is in client coordinates and is mapped like a mouse position.
    WindowToGame(x, y);
    KXVector<std::string> files;
    // Index 0xFFFFFFFF asks for the number of files.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length query excludes the terminator, hence the extra byte.
        std::vector<char> name(DragQueryFileA(drop, i, nullptr, 0) + 1);
        DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size()));
        files.push_back(std::string(name.data()));
    }
    // Releases the drop handle once all names are copied.
    DragFinish(drop);
    Send(Message(MSG_FILES_DROPPED, boost::make_shared<DragDropMessageData>(files, x, y)));
}

}  // namespace KX2

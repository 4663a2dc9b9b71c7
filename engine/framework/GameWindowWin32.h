#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "engine/framework/GameWindow.h"

namespace KX2 {

// The game window on the Win32 window layer: either a window of our own, whose
// window procedure turns window messages into engine messages, or a window
// handed in by a host program, which the engine only wraps.
class GameWindowWin32 : public GameWindow {
public:
    // `window` null: an own window (child of `parent` when that is given);
    // otherwise the handed-in window.
    GameWindowWin32(HWND parent, HWND window, const boost::shared_ptr<MessageSender>& messageSender);
    ~GameWindowWin32() override;

    void DestroyWindow() override;
    void Show() override;
    void SetMinimizedTo(bool minimized) override;
    // Sends 514 with the state reached: a full-screen window that could not be
    // made falls back to a windowed one, and that is what is announced. From
    // another thread than the window's own (the one that made it and
    // dispatches its messages), the change is posted to that thread.
    void SetFullscreenTo(bool fullscreen) override;
    void SetTitle(const std::string& title) override;
    bool CanBeWindowed() const override;
    bool CanMaximize() const override;
    bool IsMinimized() const override { return m_SessionInactive; }
    void RefreshCursor() override;
    void GetClientArea(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const override;
    void SetAcceptDroppedFiles(bool accept) override;
    void RequestFullscreen(bool fullscreen) override;
    void SetFullscreen(bool fullscreen) override;
    bool CreateGameWindow() override;
    void UpdateWindowPosition() override;
    void CalcOuterWindowBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const override;
    bool GetCursorPosition(int32_t& x, int32_t& y) const override;

    // The engine's window procedure: messages of a window that belongs to no
    // GameWindowWin32 go to DefWindowProcA.
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND GetHandle() const { return m_HWnd; }
    bool IsWebWindow() const { return m_IsWebWindow; }
    // Nothing to do here: the renderer clears the window with its first frame.
    void ClearToBlack() {}
    // The system cursor the window shows (null: none).
    HCURSOR GetSystemCursor() const { return m_WindowClass.hCursor; }

private:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void HandleMouseMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void HandleKeyboardMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleDropFiles(HDROP drop);
    // Size, focus loss and paint reach the render task's overlay, when there is one.
    void PassToOverlay(HWND window, UINT message, WPARAM wParam) const;
    void RegisterSessionNotification(bool enable);
    void UpdateWindowStyle();
    void ShowSystemCursor();

    WNDCLASSEXA m_WindowClass;
    std::string m_ClassName;
    DWORD m_Style = 0;
    DWORD m_ExStyle = 0;
    HWND m_HWnd = nullptr;
    HWND m_ParentHWnd = nullptr;
    bool m_IsWebWindow = false;
    std::atomic<bool> m_SessionInactive{false};
    bool m_TrackingMouseLeave = false;
    DWORD m_ConsoleSessionId = 0;
    const std::thread::id m_OwnerThread = std::this_thread::get_id();
    // Set while the window is being remade, which a report can interrupt.
    bool m_ChangingFullscreen = false;
};

}  // namespace KX2

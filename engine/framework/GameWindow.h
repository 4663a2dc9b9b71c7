#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "platform/win32/Win32.h"

namespace KX2 {

class CustomCursor;
class Image;
class Message;
class MessageSender;

// The engine's view of the window the renderer draws into: the game area, the
// mapping from window pixels to game coordinates, the window states, the
// sender of its messages and the mouse-cursor bookkeeping.
class GameWindow : public BaseObject {
public:
    // Cursor kinds below this are system cursors; from it up, custom ones.
    static const int32_t kFirstCustomCursor = 1000;

    // An own window, always created windowed; full screen follows through
    // RequestFullscreen. `parent` may be null. Empty, after a report, when
    // the window cannot be made.
    static boost::shared_ptr<GameWindow> Create(const std::string& title, int32_t width, int32_t height, HWND parent,
                                                const boost::shared_ptr<MessageSender>& messageSender);
    // A window made by another program: nothing is created, moved or shown,
    // and no input of it reaches the engine.
    static boost::shared_ptr<GameWindow> CreateFromHandle(HWND window, int32_t width, int32_t height,
                                                          const boost::shared_ptr<MessageSender>& messageSender);

    explicit GameWindow(const boost::shared_ptr<MessageSender>& messageSender);
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    virtual void DestroyWindow() = 0;
    virtual void Show() = 0;
    virtual void SetMinimizedTo(bool minimized);
    virtual void SetFullscreenTo(bool fullscreen) = 0;
    virtual void SetTitle(const std::string& title);
    virtual bool CanBeWindowed() const;
    virtual bool CanMaximize() const { return true; }
    virtual bool IsMinimized() const { return false; }
    virtual void SetCustomCursor(int32_t kind, const boost::shared_ptr<Image>& image, int32_t hotSpotX,
                                 int32_t hotSpotY, int32_t frameTime);
    virtual void SetUseCustomCursors(bool useCustomCursors) { m_UseCustomCursors = useCustomCursors; }
    virtual bool IsCustomCursorActive() const;
    virtual void UpdateCursor(int32_t ms);
    virtual boost::shared_ptr<CustomCursor> GetCustomCursor() const;
    virtual void RefreshCursor() = 0;
    virtual void GetClientArea(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const = 0;
    virtual void SetAcceptDroppedFiles(bool accept) = 0;
    virtual void RequestFullscreen(bool fullscreen) { static_cast<void>(fullscreen); }
    virtual void SetFullscreen(bool fullscreen) { m_Fullscreen = fullscreen; }
    virtual bool CreateGameWindow() = 0;
    virtual void UpdateWindowPosition() = 0;
    virtual void CalcOuterWindowBounds(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const = 0;
    // The cursor position in game coordinates, cut to whole units; false when
    // it is not known.
    virtual bool GetCursorPosition(int32_t& x, int32_t& y) const = 0;

    // Moves the game area so that the outer window is centred on the desktop.
    void CenterWindow();
    // Window pixels to game coordinates. A pointer left of or above the window
    // (a large unsigned 16-bit value, or negative) gives -1; one at or beyond
    // the width or height gives the width or height.
    void WindowToGame(float& x, float& y) const;
    bool IsMouseInside() const;
    // Scales the game area to fit a client area of another size, centred with
    // bars on two sides, and maps window pixels accordingly.
    void FitToClientArea(int32_t clientWidth, int32_t clientHeight);
    void SetMapping(float scaleX, float scaleY, float offsetX, float offsetY);

    void AddCursorUser(int32_t kind, void* owner);
    // Removes one entry equal to (kind, owner); false when there is none.
    bool RemoveCursorUser(int32_t kind, void* owner);
    int32_t ChooseCursorKind() const;
    void ClearCustomCursors();
    int32_t GetCurrentCursorKind() const { return m_CurrentCursorKind; }

    int32_t GetX() const { return m_X; }
    int32_t GetY() const { return m_Y; }
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    void SetSize(int32_t width, int32_t height);
    int32_t GetDesktopWidth() const { return m_DesktopWidth; }
    int32_t GetDesktopHeight() const { return m_DesktopHeight; }
    const std::string& GetTitle() const { return m_Title; }
    bool IsFullscreen() const { return m_Fullscreen; }
    bool IsActive() const { return m_Active; }
    bool GetMinimized() const { return m_Minimized; }
    bool GetUseCustomCursors() const { return m_UseCustomCursors; }
    float GetScaleX() const;
    float GetScaleY() const;
    float GetOffsetX() const;
    float GetOffsetY() const;
    const boost::shared_ptr<MessageSender>& GetMessageSender() const { return m_MessageSender; }

protected:
    void Send(const Message& message) const;
    void Send(int32_t id) const;
    void SendBool(int32_t id, bool value) const;

    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    // The window thread maps while the game thread may refit.
    mutable std::mutex m_MappingMutex;
    float m_OffsetX = 0.0f;
    float m_OffsetY = 0.0f;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    int32_t m_DesktopWidth = 800;
    int32_t m_DesktopHeight = 600;
    std::string m_Title = "<untitled>";
    std::atomic<bool> m_Fullscreen{false};
    std::atomic<bool> m_Active{true};
    std::atomic<bool> m_Minimized{false};
    bool m_UseCustomCursors = true;
    boost::shared_ptr<MessageSender> m_MessageSender;
    int32_t m_CurrentCursorKind = 0;
    std::unordered_map<int32_t, KXVector<void*>> m_CursorUsers;
    std::unordered_map<int32_t, boost::shared_ptr<CustomCursor>> m_CustomCursors;
};

}  // namespace KX2

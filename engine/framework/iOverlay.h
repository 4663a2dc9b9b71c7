#pragma once

#include "engine/framework/MessageSender.h"
#include "platform/win32/Win32.h"

namespace KX2 {

// Something a host program draws over the game with means of its own (no
// part of this program makes one). While it covers the screen the render
// task draws nothing; it tells the render task through its own sender
// (message 1793 with itself as payload) when it may be released.
class iOverlay {
public:
    virtual ~iOverlay() = default;
    virtual void Update(int elapsedMs) = 0;
    virtual void Release() = 0;
    virtual bool IsCoveringScreen() const = 0;
    // The game window's size, focus and paint requests.
    virtual void OnResize() = 0;
    virtual void OnDeactivate() = 0;
    virtual void OnPaint(HWND window) = 0;

    MessageSender& GetMessageSender() { return m_MessageSender; }

private:
    MessageSender m_MessageSender;
};

}  // namespace KX2

/*
 * A GameWindow for tests with no system window behind it. The constructor only sets the game size,
 * 800 by 600 unless given. The client area is that size at the origin, and most platform calls do
 * nothing. Destroy calls are counted and fullscreen requests are recorded in order, so tests can
 * check what the framework asked for.
 */
#pragma once

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/framework/GameWindow.h"

namespace KX2Test {

// A game window without a system window behind it: its client area is the
// game area, and it notes what is asked of it.
class StubWindow : public KX2::GameWindow {
public:
    explicit StubWindow(const boost::shared_ptr<KX2::MessageSender>& sender = boost::shared_ptr<KX2::MessageSender>(),
                        int32_t width = 800, int32_t height = 600)
        : GameWindow(sender) {
        SetSize(width, height);
    }
    void DestroyWindow() override { ++m_Destroyed; }
    void Show() override {}
    // Applies the change at once through the base class, unlike RequestFullscreen, which only
    // records the request.
    void SetFullscreenTo(bool fullscreen) override { SetFullscreen(fullscreen); }
    void RefreshCursor() override {}
    void GetClientArea(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const override {
        left = top = 0;
        width = GetWidth();
        height = GetHeight();
    }
    void SetAcceptDroppedFiles(bool) override {}
    void RequestFullscreen(bool fullscreen) override { m_Requests.push_back(fullscreen); }
    bool CreateGameWindow() override { return true; }
    void UpdateWindowPosition() override {}
    void CalcOuterWindowBounds(int32_t&, int32_t&, int32_t&, int32_t&) const override {}
    bool GetCursorPosition(int32_t&, int32_t&) const override { return false; }
    void Minimize() { m_Minimized = true; }

    int m_Destroyed = 0;
    std::vector<bool> m_Requests;
};

}  // namespace KX2Test

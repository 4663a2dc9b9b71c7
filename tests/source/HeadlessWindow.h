/*
 * Sets up and tears down a headless Win32 layer around one popup window, for tests that need a
 * window to exist. The constructor silences the layer's log, starts the layer, registers a window
 * class and creates the window. The destructor undoes these steps in reverse order. Copying is
 * deleted because two copies would destroy the same window and shut the layer down twice.
 */
#pragma once

#include <string>

#include "platform/win32/Win32.h"
#include "platform/win32/Win32Layer.h"

namespace KX2Test {

// A window of the headless window layer, the layer started for it and shut
// down with it; the layer's log is silenced meanwhile.
class HeadlessWindow {
public:
    HeadlessWindow(const std::string& className, int width, int height) : m_ClassName(className) {
        Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
        Win32Layer::Options options;
        options.headless = true;
        Win32Layer::Initialize(options);
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = m_ClassName.c_str();
        RegisterClassExA(&windowClass);
        m_Window = CreateWindowExA(0, m_ClassName.c_str(), "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                   nullptr, nullptr);
    }
    ~HeadlessWindow() {
        DestroyWindow(m_Window);
        UnregisterClassA(m_ClassName.c_str(), nullptr);
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
    }
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    HWND Get() const { return m_Window; }

private:
    // Kept because the class name is needed again to unregister the class.
    std::string m_ClassName;
    HWND m_Window = nullptr;
};

}  // namespace KX2Test

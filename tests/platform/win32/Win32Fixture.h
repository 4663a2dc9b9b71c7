/*
 * A googletest fixture that starts the Win32 layer for each test and collects its log lines under
 * a mutex. It registers two window classes that share one procedure, and that procedure records
 * every message it receives. The recorded messages, the WM_CREATE answer, the create parameter and
 * the close veto live in function-local statics, because the procedure is a plain function pointer
 * with no fixture instance. StartLayer resets that state and must run before MakeWindow. TearDown
 * shuts the layer down and detaches the log sink.
 */
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/Win32Layer.h"

// A window whose procedure records what reaches it; the layer is started
// fresh for each test and its log lines are kept.
class Win32Fixture : public ::testing::Test {
protected:
    struct Seen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    // Shared by every window and every test in the process, so StartLayer and MakeWindow clear it
    // before a test inspects it.
    static std::vector<Seen>& Received() {
        static std::vector<Seen> received;
        return received;
    }
    // The value Proc answers to WM_CREATE. StartLayer resets it to 0 so that one test's setting
    // never reaches the next.
    static LRESULT& CreateResult() {
        static LRESULT result = 0;
        return result;
    }
    static void*& CreateParam() {
        static void* param = nullptr;
        return param;
    }
    static bool& VetoClose() {
        static bool veto = false;
        return veto;
    }

    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Received().push_back(Seen{message, wParam, lParam});
        if (message == WM_CREATE) {
            // WM_CREATE carries a CREATESTRUCTA in lParam, and its lpCreateParams holds the last
            // argument given to CreateWindowExA.
            CreateParam() = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
            return CreateResult();
        }
        // Answering 0 here skips DefWindowProcA, which would otherwise destroy the window on
        // WM_CLOSE.
        if (message == WM_CLOSE && VetoClose()) return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    }

    void StartLayer(bool headless, Win32Layer::Options options = Win32Layer::Options()) {
        // The lambda captures this, so the sink must be detached before the fixture goes away;
        // TearDown does that.
        Win32Layer::SetLogSink([this](Win32Layer::LogLevel, const std::string& line) {
            std::lock_guard<std::mutex> lock(m_LogMutex);
            m_Log.push_back(line);
        });
        options.headless = headless;
        std::string why;
        ASSERT_TRUE(Win32Layer::Initialize(options, &why)) << why;
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS | CS_OWNDC;
        windowClass.lpfnWndProc = Proc;
        windowClass.lpszClassName = "TestWindow";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        // The same procedure is reused without CS_DBLCLKS, and CS_OWNDC is dropped as well.
        windowClass.style = 0;
        windowClass.lpszClassName = "NoDoubleClicks";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        // Cleared after registration, so that nothing recorded in an earlier test is seen.
        Received().clear();
        CreateResult() = 0;
        VetoClose() = false;
    }

    void TearDown() override {
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
    }

    HWND MakeWindow(const char* className = "TestWindow", DWORD style = WS_CAPTION, HWND parent = nullptr,
                    int width = 320, int height = 240) {
        HWND window = CreateWindowExA(0, className, "test", style, 10, 20, width, height, parent, nullptr, nullptr,
                                      nullptr);
        // Clears the creation-time messages so a test sees only what it provokes; CreateParam
        // keeps the value from WM_CREATE.
        Received().clear();
        return window;
    }

    // Every queued message, in order, through the window procedure.
    std::vector<MSG> Drain() {
        std::vector<MSG> out;
        MSG message;
        // A null window filter takes messages for every window of the calling thread. Each message
        // is copied before dispatch, so a test can compare what was queued with what Proc saw.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            out.push_back(message);
            DispatchMessageA(&message);
        }
        return out;
    }

    // This is a substring match, so an empty text matches any line: Logged("") is true exactly
    // when anything was logged.
    bool Logged(const std::string& text) const {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        for (const std::string& line : m_Log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> m_Log;
    // Other threads log too.
    mutable std::mutex m_LogMutex;
};

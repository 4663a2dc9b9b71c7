/*
 * Sets up game-window tests. SetUp starts the Win32 layer headless and installs a
 * WindowTestApplication as the application instance. It then creates a 640 x 480 GameWindowWin32
 * whose messages go through a MessageSender to a RecordingListener. Feed pushes SDL events through
 * Win32Layer::TranslateEvent, pumps the message queue after each one and returns the engine
 * messages they produced. TearDown undoes SetUp in reverse, releasing the window from the fixture
 * and the application before it clears the instance and shuts the layer down.
 */
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/Application.h"
#include "engine/framework/GameWindowWin32.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/TaskRender.h"
#include "engine/framework/iMessageListener.h"
#include "platform/win32/Win32Layer.h"
#include "tests/platform/win32/SdlEvents.h"

namespace KX2 {

// Keeps every message in arrival order; Feed clears it before each batch.
class RecordingListener : public iMessageListener {
public:
    void OnMessage(const Message& message) override { m_Messages.push_back(message); }
    std::vector<Message> m_Messages;
};

// An application that owns the game window under test.
class WindowTestApplication : public Application {
public:
    WindowTestApplication() : Application("test.xml") {}
    // These setters let a test install its own window, input handler and render task into members
    // Application keeps for its derived types.
    void SetGameWindow(const boost::shared_ptr<GameWindow>& window) { m_GameWindow = window; }
    void SetInputHandler(const boost::shared_ptr<InputHandler>& handler) { m_InputHandler = handler; }
    void SetTaskRender(const boost::shared_ptr<TaskRender>& task) { m_TaskRender = task; }
};

// A headless window layer, an application, and an own 640 x 480 game window
// on a 1024 x 768 desktop whose messages are recorded.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A no-op sink keeps the layer's logging quiet during tests.
        Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
        Win32Layer::Options options;
        options.headless = true;
        Win32Layer::Initialize(options);
        m_Application = boost::make_shared<WindowTestApplication>();
        Application::SetInstance(m_Application);
        m_Sender = boost::make_shared<MessageSender>();
        m_Listener = boost::make_shared<RecordingListener>();
        m_Sender->AddMessageListener(m_Listener);
        MakeWindow(640, 480);
    }

    void TearDown() override {
        m_Window.reset();
        // The application's reference goes too, so the window is gone before the layer shuts down.
        m_Application->SetGameWindow(boost::shared_ptr<GameWindow>());
        Application::SetInstance(boost::shared_ptr<Application>());
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
    }

    void MakeWindow(int32_t width, int32_t height) {
        // The old window is released from the application and the fixture before the new one is
        // created.
        m_Application->SetGameWindow(boost::shared_ptr<GameWindow>());
        m_Window.reset();
        // dynamic_pointer_cast gives null if Create returns some other GameWindow type.
        m_Window = boost::dynamic_pointer_cast<GameWindowWin32>(
            GameWindow::Create("Game", width, height, nullptr, m_Sender));
        m_Application->SetGameWindow(m_Window);
        Pump();
        // Messages from creating the window are pumped and discarded, so tests see only what their
        // own events cause.
        m_Listener->m_Messages.clear();
    }

    uint32_t WindowId() const { return Win32Layer::GetWindowId(m_Window->GetHandle()); }

    void Pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }

    // Feeds the events through the layer and the engine's window procedure.
    std::vector<Message> Feed(const std::vector<SDL_Event>& events) {
        m_Listener->m_Messages.clear();
        for (const SDL_Event& event : events) {
            Win32Layer::TranslateEvent(event);
            // Pumping after each event dispatches its messages before the next event is
            // translated.
            Pump();
        }
        return m_Listener->m_Messages;
    }

    Win32Test::SdlEvents Events() const { return Win32Test::SdlEvents(WindowId()); }
    SDL_Event Motion(int x, int y) const { return Events().Motion(x, y); }
    SDL_Event Button(bool down, Uint8 button, int x, int y, Uint8 clicks = 1) const {
        return Events().Button(down, button, x, y, clicks);
    }
    SDL_Event Wheel(float notches) const {
        // Built by hand, not through SdlEvents; only the window id and preciseY are set.
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.preciseY = notches;
        return e;
    }
    SDL_Event Key(bool down, SDL_Keycode sym) const { return Events().Key(down, sym); }
    SDL_Event Text(const char* text) const { return Events().Text(text); }
    SDL_Event WindowEvent(Uint8 what, int data1 = 0, int data2 = 0) const { return Events().Window(what, data1, data2); }
    SDL_Event Drop(Uint32 type, char* file = nullptr) const { return Events().Drop(type, file); }

    boost::shared_ptr<WindowTestApplication> m_Application;
    boost::shared_ptr<MessageSender> m_Sender;
    boost::shared_ptr<RecordingListener> m_Listener;
    boost::shared_ptr<GameWindowWin32> m_Window;
};

}  // namespace KX2

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <boost/shared_ptr.hpp>

#include "engine/framework/Application.h"
#include "platform/win32/Win32.h"

// The screen saver's application. The screen-saver library owns the window
// and its message loop on the main thread; everything of the engine runs on
// the game thread that Initialize starts, which only ticks the task manager.
class VelmorantScreensaverApp : public KX2::Application {
public:
    static constexpr int kGameWidth = 800;
    static constexpr int kGameHeight = 600;

    VelmorantScreensaverApp();
    ~VelmorantScreensaverApp() override;

    // Starts the game thread on the screen-saver window.
    void Initialize(HWND window);
    // The window the game area of 800 x 600 is drawn into; Initialize's
    // first step, on its own for whoever runs the frames.
    void UseWindow(HWND window);
    // WM_DESTROY's part: asks the game thread to end and waits until it has
    // saved and cleaned up.
    void StopGameThread();

    static uint32_t GameThreadProc(VelmorantScreensaverApp* app);
    static void RunGameThread(VelmorantScreensaverApp* app);
    static void GameLoop(VelmorantScreensaverApp* app);

    void RegisterFactories() override;
    void ParseCommand(KX2::AbstractProperty* command) override;
    void BuildTree() override;
    void CreateScenes() override;
    void Cleanup() override;

    int GetGameWidth() const { return m_GameWidth; }
    int GetGameHeight() const { return m_GameHeight; }
    bool IsGameThreadFinished() const { return m_IsGameThreadFinished.load(); }
    HWND GetScreenSaverWindow() const { return m_ScreenSaverWindow; }
    // How long StopGameThread waits before it logs that the game thread is
    // late; it goes on waiting, since the thread may be saving.
    void SetGameThreadTimeLimit(int64_t ms) { m_GameThreadTimeLimitMs = ms; }

private:
    void ReleaseDebugLabel();
    void SetGameThreadFinished(bool finished);

    int m_GameWidth = 0;
    int m_GameHeight = 0;
    std::atomic<bool> m_IsGameThreadFinished{true};
    std::mutex m_FinishedMutex;  // orders the end of the game thread against StopGameThread's wait
    std::condition_variable m_Finished;
    std::thread m_GameThread;
    std::thread::id m_GameThreadId;
    HWND m_ScreenSaverWindow = nullptr;
    int64_t m_GameThreadTimeLimitMs = 5000;
};

// The global application instance, as the screen-saver callbacks keep it
// (main thread).
void SetApplicationInstance(const boost::shared_ptr<VelmorantScreensaverApp>& app);
// Empties the instance; the application is destroyed when it was the last
// owner.
void ReleaseApplicationInstance();

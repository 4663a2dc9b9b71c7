/*
 * Runs the engine on its own game thread inside a window that the screen-saver library owns.
 * Initialize stores the window and starts the thread. RunGameThread carries the engine's whole
 * life on that thread: working directory, object factory, manifest, connection, tree, frame loop,
 * save and cleanup, and it skips each start-up step once running is cleared. StopGameThread,
 * called from the main thread, asks for a stop, waits under a mutex and condition variable for the
 * finished flag, and then joins. Its gamewindow manifest command wraps the library's window
 * instead of making a new one.
 */
#include "source/VelmorantScreensaverApp.h"

#include <chrono>
#include <system_error>

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/SceneTransitionFadeBlack.h"
#include "engine/framework/TaskManager.h"
#include "engine/graphics/Color.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceManager.h"
#include "engine/sprite/Sprite.h"
#include "platform/scrnsave/ScrnSaveLayer.h"
#include "platform/system/System.h"
#include "source/DebugLabel.h"
#include "source/DialogMenu.h"
#include "source/DialogYesNo.h"
#include "source/SceneVelmorantScreensaver.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

VelmorantScreensaverApp::VelmorantScreensaverApp() : Application("properties/application.xml") {}

// The game thread has run its own Cleanup by now; this one finds little left.
VelmorantScreensaverApp::~VelmorantScreensaverApp() {
    // Stopping the thread first means the base Cleanup below never runs while the game thread is
    // still running its own.
    if (m_GameThread.joinable()) StopGameThread();
    Application::Cleanup();
    ReleaseDebugLabel();
}

void VelmorantScreensaverApp::UseWindow(HWND window) {
    // The game size is fixed to kGameWidth by kGameHeight rather than taken from the window.
    // ParseCommand later uses this size and the stored handle.
    m_GameWidth = kGameWidth;
    m_GameHeight = kGameHeight;
    m_ScreenSaverWindow = window;
}

void VelmorantScreensaverApp::Initialize(HWND window) {
    UseWindow(window);
    // Cleared before the thread exists, so that a WM_DESTROY coming at once
    // waits for it instead of freeing the application under it.
    m_IsGameThreadFinished.store(false);
    // A failed thread start is logged rather than thrown, and the finished flag is then set again.
    // This lets StopGameThread return at once instead of waiting for a thread that never ran.
    try {
        m_GameThread = std::thread(&VelmorantScreensaverApp::GameThreadProc, this);
        m_GameThreadId = m_GameThread.get_id();
    } catch (const std::system_error& error) {
        KX2_LOG(KX2::LOG_ERROR, "Cannot start the game thread: %s", error.what());
    }
    if (!m_GameThread.joinable()) m_IsGameThreadFinished.store(true);
    KX2_ASSERT(m_GameThread.joinable(), "");
}

void VelmorantScreensaverApp::StopGameThread() {
    RequestStop();
    const uint64_t start = kxsys::MonotonicMilliseconds();
    const auto finished = [this] { return m_IsGameThreadFinished.load(); };
    {
        // The predicate is checked under m_FinishedMutex, the same mutex SetGameThreadFinished
        // stores under, so a notify between the check and the wait cannot be lost.
        std::unique_lock<std::mutex> lock(m_FinishedMutex);
        // The limit only controls the log message. After m_GameThreadTimeLimitMs it logs the
        // elapsed time and keeps waiting with no limit, so the join comes only after the flag is
        // set.
        if (!m_Finished.wait_for(lock, std::chrono::milliseconds(m_GameThreadTimeLimitMs), finished)) {
            KX2_LOG(KX2::LOG_ERROR, "The game thread has not finished after %d ms; still waiting for it",
                    static_cast<int>(kxsys::MonotonicMilliseconds() - start));
            m_Finished.wait(lock, finished);
        }
    }
    if (m_GameThread.joinable()) m_GameThread.join();
}

uint32_t VelmorantScreensaverApp::GameThreadProc(VelmorantScreensaverApp* app) {
    RunGameThread(app);
    return 0;
}

void VelmorantScreensaverApp::RunGameThread(VelmorantScreensaverApp* app) {
    // Each later step checks IsRunning again, so a stop at any point skips the rest of start-up.
    // SaveState still runs whenever the thread started out running.
    app->SetGameThreadFinished(false);
    if (app->IsRunning()) {
        app->DetermineWorkingDirectory();
        app->CreateObjectFactory();
        if (app->IsRunning() && !app->LoadManifest()) {
            // Without its managers no frame could run.
            KX2_LOG(KX2::LOG_ERROR, "Couldn't load application manifest file %s", app->GetManifestName().c_str());
            app->SetRunning(false);
        }
        app->LogTitle();
        if (app->IsRunning()) app->Connect();
        if (app->IsRunning()) app->BuildTree();
        if (app->IsRunning()) GameLoop(app);
        app->StopInterruptingScripts();
        // Said here, while the log is open: a stop reaches this thread
        // before the window's end does.
        if (ScrnSaveLayer::IsDisplayLost())
            KX2_LOG(KX2::LOG_WARNING, "The X display was lost (its server ended or the connection broke): "
                                      "saving and ending without it");
        app->SaveState();
    }
    // These lines run even when start-up was skipped entirely. The finished flag is set last, so a
    // waiter in StopGameThread returns only after Cleanup is done.
    if (app->m_ResourceManager) app->m_ResourceManager->ClearLoadProgress();
    app->Cleanup();
    app->SetGameThreadFinished(true);
}

void VelmorantScreensaverApp::SetGameThreadFinished(bool finished) {
    {
        // The flag is stored under the mutex, and notify_all is called after the lock is released.
        // This pairs with the predicate wait in StopGameThread.
        std::lock_guard<std::mutex> lock(m_FinishedMutex);
        m_IsGameThreadFinished.store(finished);
    }
    m_Finished.notify_all();
}

void VelmorantScreensaverApp::GameLoop(VelmorantScreensaverApp* app) {
    while (app->IsRunning()) {
        // A minimized window, or a missing task manager, idles in sleeps of 40 ms and checks
        // IsRunning between them, so a stop is still seen within about 40 ms.
        const bool minimized = app->m_GameWindow && app->m_GameWindow->GetMinimized();
        // Without a task manager nothing could run a frame: wait for the end.
        if (minimized || !app->m_TaskManager) {
            SleepMs(40);
            continue;
        }
        app->m_TaskManager->UpdateTime();
        app->m_TaskManager->UpdateTasks();
    }
}

void VelmorantScreensaverApp::RegisterFactories() {
    // The base registrations come first. These lines then add the transition, the dialogs and the
    // scene under the names given here, so data can create each of them by name.
    Application::RegisterFactories();
    m_ObjectFactory->SetFactory("FadeBlackTransition",
                                boost::shared_ptr<KX2::Factory>(new KX2::SceneTransitionFadeBlack::_Factory));
    m_ObjectFactory->SetFactory("DialogMenu", boost::shared_ptr<KX2::Factory>(new DialogMenu::_Factory));
    m_ObjectFactory->SetFactory("DialogYesNo", boost::shared_ptr<KX2::Factory>(new DialogYesNo::_Factory));
    m_ObjectFactory->SetFactory("SceneVelmorantScreensaver",
                                boost::shared_ptr<KX2::Factory>(new SceneVelmorantScreensaver::_Factory));
}

void VelmorantScreensaverApp::ParseCommand(KX2::AbstractProperty* command) {
    const KX2::PropertyNode* node = dynamic_cast<const KX2::PropertyNode*>(command);
    // Every command except one named gamewindow goes to the base parser.
    if (!node || node->GetString("name") != "gamewindow") {
        Application::ParseCommand(command);
        return;
    }
    // The window's messages stay with it: the engine takes no input here.
    const boost::shared_ptr<KX2::MessageSender> sender = boost::make_shared<KX2::MessageSender>();
    // Depends on UseWindow having stored the handle and size, which Initialize does before the
    // game thread starts.
    m_GameWindow = KX2::GameWindow::CreateFromHandle(m_ScreenSaverWindow, m_GameWidth, m_GameHeight, sender);
}

void VelmorantScreensaverApp::BuildTree() {
    // The debug label is created before the tree check, so it exists even when there is no tree.
    KX2::DebugLabel::CreateInstance();
    if (!m_GameTree) return;
    const float width = static_cast<float>(m_GameWidth);
    const float height = static_cast<float>(m_GameHeight);
    const KX2::SmartPtr<KX2::Sprite> backdrop(new KX2::Sprite(0.0f, 0.0f, width, height));
    backdrop->SetColor(KX2::Color(1.0f, 0.0f, 0.0f, 0.0f));
    // With alpha 1 and the colour draw mode, the sprite fills the whole game area in the colour
    // set above. It is linked at the front of the tree's children.
    backdrop->SetAlpha(1.0f);
    backdrop->SetDrawMode(KX2::kDrawMode_Color);
    KX2::GameTree::LinkNodeUnderAtFront(m_GameTree.get(), backdrop.get());
}

void VelmorantScreensaverApp::CreateScenes() {
    if (!m_SceneManager) return;
    KX2::Scene* scene = m_SceneManager->CreateScene("SCENE_SCREENSAVER", "");
    KX2::safe_cast<SceneVelmorantScreensaver*>(scene);
}

void VelmorantScreensaverApp::Cleanup() {
    // Runs on the game thread at the end of RunGameThread and again from the destructor.
    // ReleaseDebugLabel returns early once no label is left, so the second release does nothing.
    Application::Cleanup();
    ReleaseDebugLabel();
}

void VelmorantScreensaverApp::ReleaseDebugLabel() {
    const KX2::SmartPtr<KX2::DebugLabel> label = KX2::DebugLabel::GetInstance();
    if (!label) return;
    // The label is marked obsolete before the singleton releases it.
    label->SetObsolete(true);
    KX2::DebugLabel::ReleaseInstance();
}

void SetApplicationInstance(const boost::shared_ptr<VelmorantScreensaverApp>& app) {
    // ScreenSaverProc sets the instance on WM_CREATE and clears it with ReleaseApplicationInstance
    // on WM_DESTROY.
    KX2::Application::SetInstance(app);
}

void ReleaseApplicationInstance() { KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>()); }

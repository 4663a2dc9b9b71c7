#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/Platform.h"
#include "engine/core/SmartPtr.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "platform/win32/Win32Layer.h"
#include "source/ScenePlaceholder.h"

// SDL's video start leaves a buffer of the D-Bus library behind; only the
// leak checker of the test build reads this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// What the signal handler touches: lock-free atomics only, so that a plain
// store is all it does.
std::atomic<KX2::Application*> g_Application{nullptr};
std::atomic<bool> g_StopRequested{false};
static_assert(std::atomic<KX2::Application*>::is_always_lock_free, "the signal handler needs a lock-free pointer");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void RequestStop(int) {
    g_StopRequested.store(true);
    if (KX2::Application* application = g_Application.load()) application->RequestStop();
}

void InstallStopHandlers() {
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Start-up succeeded when it got as far as the frame loop: every failing
// step clears the running flag before it.
class ScreensaverApplication : public KX2::Application {
public:
    ScreensaverApplication() : Application("properties/application.xml") {}

    void BuildTree() override {
        if (!m_GameTree || !m_GameWindow || !m_Renderer) return;
        const KX2::SmartPtr<KX2::GameNode> placeholder(
            new ScenePlaceholder(m_GameWindow->GetWidth(), m_GameWindow->GetHeight()));
        KX2::GameTree::LinkNodeUnder(m_GameTree.get(), placeholder.get());
    }
    void MessageLoop() override {
        m_LoopStarted = true;
        Application::MessageLoop();
    }
    bool HasLoopStarted() const { return m_LoopStarted; }

private:
    bool m_LoopStarted = false;
};

}  // namespace

// The mode argument ("/s", "/p <window>", "/c", "/a") is accepted; every
// mode runs the scene for now.
int main(int, char**) {
    // A screen saver must never wait on a dialog nobody may see.
    KX2::Platform::SetScreenSaverMode(true);
    // Before any thread starts, so that no library installs its own first.
    InstallStopHandlers();
    // A screen saver nobody can see would run for ever: no display is an
    // error, said before anything else happens.
    std::string displayError;
    if (!Win32Layer::Initialize(Win32Layer::Options(), &displayError)) {
        std::fprintf(stderr, "VelmorantScreensaver: %s\n", displayError.c_str());
        return EXIT_FAILURE;
    }

    boost::shared_ptr<ScreensaverApplication> application(new ScreensaverApplication());
    KX2::Application::SetInstance(application);
    g_Application.store(application.get());
    // A signal that came before the handler could reach the application.
    if (g_StopRequested.load()) application->SetRunning(false);

    application->Run();

    g_Application.store(nullptr);
    const bool started = application->HasLoopStarted();
    KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>());
    application.reset();
    Win32Layer::Shutdown();
    return started || g_StopRequested.load() ? EXIT_SUCCESS : EXIT_FAILURE;
}

// The three functions the screen-saver library calls. The library owns the
// window and its message loop on the main thread; the application's game
// thread lives from WM_CREATE to WM_DESTROY.
#include <atomic>
#include <thread>

#include <boost/shared_ptr.hpp>

#include "engine/core/Platform.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/scrnsave/ScrnSave.h"
#include "platform/scrnsave/ScrnSaveLayer.h"
#include "source/VelmorantScreensaverApp.h"

namespace {

// The application a stop reaches from the library's listener, from WM_CREATE
// until WM_DESTROY takes it back; the count keeps it alive under a listener
// that has just read it.
std::atomic<VelmorantScreensaverApp*> g_Stoppable{nullptr};
std::atomic<int> g_StopsReaching{0};
static_assert(std::atomic<VelmorantScreensaverApp*>::is_always_lock_free, "the listener may run in a signal handler");

// A stop reaches the game thread at once: start-up may keep the main thread
// from its message loop for a while.
void StopTheGame() {
    ++g_StopsReaching;
    if (VelmorantScreensaverApp* app = g_Stoppable.load()) app->RequestStop();
    --g_StopsReaching;
}

}  // namespace

LRESULT ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        // A screen saver must never wait on a dialog nobody may see.
        KX2::Platform::SetScreenSaverMode(true);
        // The game thread draws; the main thread owns the window and shows
        // each finished frame stretched over it.
        D3D9Layer::SetPresentHandler(&ScrnSaveLayer::PresentFrame);
        const boost::shared_ptr<VelmorantScreensaverApp> app(new VelmorantScreensaverApp());
        SetApplicationInstance(app);
        ScrnSaveLayer::SetStopListener(&StopTheGame);
        g_Stoppable.store(app.get());
        // A stop asked for before the line above found no application.
        if (ScrnSaveLayer::IsStopRequested()) app->RequestStop();
        app->Initialize(window);
    } else if (message == WM_DESTROY) {
        if (auto* app = dynamic_cast<VelmorantScreensaverApp*>(KX2::Application::Instance())) {
            g_Stoppable.store(nullptr);
            while (g_StopsReaching.load() != 0) std::this_thread::yield();
            app->StopGameThread();
            ReleaseApplicationInstance();
        }
        D3D9Layer::SetPresentHandler(nullptr);
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

// There is no configuration dialog template, so this is never shown.
BOOL ScreenSaverConfigureDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

BOOL RegisterDialogClasses(HANDLE) { return TRUE; }

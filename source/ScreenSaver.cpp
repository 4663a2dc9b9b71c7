// The three functions the screen-saver library calls. The library owns the
// window and its message loop on the main thread; the application's game
// thread lives from WM_CREATE to WM_DESTROY.
#include <boost/shared_ptr.hpp>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/scrnsave/ScrnSave.h"
#include "platform/scrnsave/ScrnSaveLayer.h"
#include "source/VelmorantScreensaverApp.h"

LRESULT ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        // A screen saver must never wait on a dialog nobody may see.
        KX2::Platform::SetScreenSaverMode(true);
        // The game thread draws; the main thread owns the window and shows
        // each finished frame stretched over it.
        D3D9Layer::SetPresentHandler(&ScrnSaveLayer::PresentFrame);
        const boost::shared_ptr<VelmorantScreensaverApp> app(new VelmorantScreensaverApp());
        SetApplicationInstance(app);
        app->Initialize(window);
    } else if (message == WM_DESTROY) {
        if (auto* app = dynamic_cast<VelmorantScreensaverApp*>(KX2::Application::Instance())) {
            if (ScrnSaveLayer::IsDisplayLost())
                KX2_LOG(KX2::LOG_WARNING, "The X display was lost (its server ended or the connection broke): "
                                          "saving and ending without it");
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

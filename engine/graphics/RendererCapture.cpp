/*
 * Saves the back buffer as a screenshot, a numbered movie frame or a wallpaper image from Flip,
 * before the frame is presented. m_ScreenshotMode 1 takes one picture and then turns itself off, 2
 * keeps saving frames, and m_ScreenshotAsWallpaper lasts for a single call.
 */
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/core/UTF8String.h"
#include "engine/framework/Application.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/Renderer.h"
#include "engine/graphics/SaveImage.h"
#include "engine/io/FileSystem.h"

namespace KX2 {

namespace {

// The game id as a part of a file name.
std::string GameIdForFileName() {
    // With no application the id is empty, so the names below still build, with nothing between
    // the spaces.
    const Application* application = Application::Instance();
    return MakeValidFileName(UTF8String(application ? application->GetGameID() : std::string())).GetString();
}

}  // namespace

void Renderer::Flip() {
    if (m_ScreenshotMode == 0) return;
    // The copy goes before the frame is presented.
    const boost::shared_ptr<ImageData> frame = CreateImageDataFromBackBuffer();
    if (frame) {
        const std::string gameId = GameIdForFileName();
        // Mode 2 saves one frame per call, so the path names a directory and each frame adds its
        // number to it.
        const bool movie = m_ScreenshotMode == 2;
        if (m_ScreenshotAsWallpaper) {
            // A wallpaper path is rebuilt on every call. It lands in the saved-data directory, or
            // relative to the working directory when that directory is empty.
            m_ScreenshotPath = GetSavedDataDirectory();
            if (!m_ScreenshotPath.empty()) m_ScreenshotPath += "/";
            m_ScreenshotPath += gameId + ".bmp";
        }
        // A path already set is kept, so movie frames after the first reuse the same directory
        // prefix.
        if (m_ScreenshotPath.empty()) {
            m_ScreenshotPath = GetDesktopDirectory() + "Screenshot " + gameId + " " + Platform::GetDateTimeString() +
                               (movie ? "/" : ".png");
        }
        if (movie) {
            // For example, prefix "…/Screenshot G D/" and m_MovieFrame 7 give "…/Screenshot G
            // D/7.png".
            SaveImage(m_ScreenshotPath + IntToString(m_MovieFrame) + ".png", frame);
            ++m_MovieFrame;
        } else {
            SaveImage(m_ScreenshotPath, frame);
        }
        if (m_ScreenshotAsWallpaper) Platform::SetWallpaper(m_ScreenshotPath);
    }
    // Reached even when no frame could be read, so a one-shot request ends either way.
    if (m_ScreenshotMode == 1) m_ScreenshotMode = 0;
    m_ScreenshotAsWallpaper = false;
}

}  // namespace KX2

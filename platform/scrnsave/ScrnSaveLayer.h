#pragma once
// Controls of the screen-saver library stand-in that Windows does not have:
// running the library's entry from a main(), its mode table, the log sink,
// and the hand-over of finished frames and other work to the main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scrnsave/ScrnSave.h"

namespace ScrnSaveLayer {

enum class Mode { FullScreen, Preview, Configure, ChangePassword, Help, Invalid };

struct Arguments {
    Mode mode = Mode::Configure;
    unsigned long window = 0;  // Preview: the parent's X11 id
    std::string error;         // Invalid: what is wrong, for the user
};

// The mode of a command line (the program's name not included): "/s", "-s",
// "/S"; "/p <id>", "/p:<id>", "-window-id <id>" with the id in decimal or
// 0x-hex; "/c" (also "/c:<anything>", as Windows passes it); "/a"; "-h",
// "--help". No argument means "/c".
Arguments ParseArguments(const std::vector<std::string>& arguments);
// The mode table for the user, naming the program as given.
std::string HelpText(const std::string& program);

struct RunOptions {
    // No display at all: windows are objects with a size (tests).
    bool headless = false;
    // Called on the main thread once a pass of the message loop (tests).
    std::function<void()> onPass;
};

// The library's process entry: reads the mode and runs it on the calling
// thread, which becomes the main thread. Gives the exit status: 0 when the
// saver ran and ended as asked, 2 for a command line it refuses, 1 when it
// could not start.
int Run(int argc, char** argv, const RunOptions& options = RunOptions());

// SIGTERM, SIGINT and SIGHUP end the saver as user input does (a SIGHUP
// that whoever started the program ignores, as nohup does, stays ignored);
// SIGPIPE is ignored, so output to a closed pipe fails quietly. Run installs
// them; the process entry does so before anything else, so that a stop
// asked for during start-up is never lost.
void InstallSignalHandlers();

// True once the X display went away under the saver (the server ended or
// the connection broke). The saver then ends as on SIGTERM, without another
// call to the display. A program with a thread held where it noticed the
// loss cannot end by itself: the process ends 0.9 s after the loss with
// status 0, once no save is under way (kxsys::SaveInProgress). Otherwise it
// is let end by itself; 10 s after the loss it is ended all the same.
bool IsDisplayLost();

// True from the moment a stop is asked for (a signal, the display's loss or
// quit request, the preview's parent gone) until Run returns.
bool IsStopRequested();
// Called at once when a stop is asked for, on the thread that noticed it,
// which may be inside a signal handler: it may only touch lock-free
// atomics. The main thread still ends the saver as before; this lets the
// program's other threads start ending without waiting for it. Null: none.
using StopListener = void (*)();
void SetStopListener(StopListener listener);

// The saver's window while it runs; null otherwise.
HWND GetSaverWindow();

// Any thread: the frame (A8R8G8B8, `pitch` pixels a row) goes to the main
// thread, which draws it stretched over the whole window at its next pass. A
// frame not yet drawn is replaced by a newer one. False when `window` is not
// the saver's window or the size is not a frame's.
bool PresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitch);
// Any thread: runs `call` on the main thread at its next pass (SDL window
// calls belong there). Calls still waiting when the saver ends are dropped.
void RunOnMainThread(std::function<void()> call);

enum class LogLevel { Warning, Error, Info };
using LogSink = std::function<void(LogLevel, const std::string&)>;
// Every line the layer logs; null restores the default (stderr).
void SetLogSink(LogSink sink);

}  // namespace ScrnSaveLayer

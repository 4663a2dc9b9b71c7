#pragma once

// The operating-system services the engine's own classes wrap: the clock,
// files and folders, the machine description, message boxes, the clipboard
// and debug output, over POSIX, X11 and SDL2. Key state and the cursor belong
// to the window layer (platform/win32).
//
// Supports: XDG folders; message boxes and the clipboard through SDL2 when a
// display is there.
// Leaves out: anything needing a window of its own. Without a display, or when
// KX2_NONINTERACTIVE is set, dialogs are not shown (the caller is told so).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kxsys {

// Milliseconds of CLOCK_MONOTONIC.
uint64_t MonotonicMilliseconds();
void SleepMilliseconds(uint64_t milliseconds);

// The text of the failure of the last call of this layer on this thread, else
// of errno; empty when there is none.
std::string GetLastErrorText();

struct DateTime {
    int year, month, day, hour, minute, second;
};
DateTime GetUtcDateTime();

bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool PathExists(const std::string& path);
bool RemoveFile(const std::string& path);
// One level, mode 0700; true when the folder exists afterwards.
bool MakeDirectory(const std::string& path);
// All of the bytes, whatever write(2) takes at a time; async-signal-safe.
bool WriteAll(int fd, const char* data, std::size_t size);
// fopen, except that files it creates get mode 0600.
std::FILE* OpenFile(const std::string& path, const std::string& mode);
// Writes the bytes to a new file beside `path` (mode 0600 from its creation),
// flushes it to disk, renames it over `path` and flushes the folder, so that
// a crash or a power cut leaves the old file or the new one, never a part.
// On failure the old file is untouched (see GetLastErrorText). An old file
// that cannot be read is not replaced: what it holds was never loaded. The
// new file, named `path` + ".kx2tmp." + six letters or digits while it has a
// name of its own, is locked (flock) from then until it has `path`'s.
bool ReplaceFile(const std::string& path, const std::string& bytes);
// Removes what killed ReplaceFile calls left beside `path`: its temporary
// files, and those of its ".bak" and ".bak.1" to ".bak.9" copies, that no
// process holds locked. Only names with ReplaceFile's mark go, never a file
// it did not make. Gives how many went.
int RemoveStaleTemporaries(const std::string& path);
// Where a copy of `path` goes that must not replace its ".bak": the first of
// ".bak.1" to ".bak.9" that is not there, or else the oldest of them.
std::string NumberedBackupName(const std::string& path);
// For tests: whether ReplaceFile may make its file without a name first, as
// it does where the file system allows (true by default). Without, it takes
// the way it takes on file systems without O_TMPFILE or without /proc.
void AllowUnnamedTemporaries(bool allow);

// A save under way in this process: every ReplaceFile call counts as one,
// and so does a SaveInProgress scope around a save of several files. An end
// forced from outside (the display's loss) waits for them.
class SaveInProgress {
public:
    SaveInProgress();
    ~SaveInProgress();
    SaveInProgress(const SaveInProgress&) = delete;
    SaveInProgress& operator=(const SaveInProgress&) = delete;
};
// Lock-free: may be read on any thread at any time.
int SavesInProgress();
// Why no file can be made in `folder`, which is not there: the first
// missing folder on its path, and what the system says of making it.
std::string DescribeMissingFolder(const std::string& folder);
std::string GetCurrentDirectory();
std::string GetExecutablePath();
// XDG folders without a trailing "/"; empty when no home folder is known.
// A relative XDG variable is ignored; a relative HOME gives way to the
// account's home folder in the password database.
std::string GetDataHome();
std::string GetConfigHome();
std::string GetDesktopDirectory();
// $XDG_RUNTIME_DIR; empty when it is not set or not absolute.
std::string GetRuntimeDirectory();
// What the user should be told of HOME: why it is not used, and what is
// used instead; empty when HOME is an absolute path or not set.
std::string DescribeHomeFolder();

enum class FileLock { Taken, HeldElsewhere, Failed };
// Opens or creates the file (mode 0600, close-on-exec) and takes an
// exclusive flock without waiting. When Taken, `fd` keeps the lock until
// ReleaseFileLock; otherwise it is -1 (Failed: see GetLastErrorText).
FileLock TryLockFile(const std::string& path, int& fd);
void ReleaseFileLock(int fd);

struct MachineInfo {
    std::string computerName;
    std::string osName;     // uname sysname, empty when uname fails
    std::string osRelease;  // uname release
    std::string osVersion;  // uname version
    std::string machine;    // uname machine
    int32_t processorCount = 0;
    int32_t processorMHz = 0;  // 0 when the system does not tell
    uint64_t totalMemory = 0;  // bytes
    int32_t screenWidth = 0, screenHeight = 0, screenDepth = 0;  // 0 without a display
};
MachineInfo GetMachineInfo();

// Whether a dialog may be shown: a display exists and KX2_NONINTERACTIVE is
// not set.
bool CanShowDialogs();

struct MessageBoxButton {
    int id;
    std::string text;
    bool returnKey = false;
    bool escapeKey = false;
};
// Shows a modal box; gives the id of the chosen button, `closedId` when it
// was closed without one, or -1 when it could not be shown (see
// GetLastErrorText).
int ShowMessageBox(const std::string& caption, const std::string& text,
                   const std::vector<MessageBoxButton>& buttons, bool warning, int closedId);

// Need SDL video, started by the window layer; they fail without it.
bool SetClipboardText(const std::string& utf8);
bool GetClipboardText(std::string& utf8);

void WriteDebugOutput(const std::string& text);

// Starts arguments[0], found through PATH, with the whole vector as its
// arguments and no shell, and returns without waiting; a thread of its own
// reaps the child. False when it could not be started (see
// GetLastErrorText).
bool StartProgram(const std::vector<std::string>& arguments);

}  // namespace kxsys

#include "platform/system/System.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace kxsys {

namespace {

thread_local std::string t_LastError;

std::atomic<int> g_SavesInProgress{0};
std::atomic<bool> g_UnnamedTemporaries{true};
static_assert(std::atomic<int>::is_always_lock_free, "read by a thread that must take no lock");

bool Fail(const std::string& text) {
    t_LastError = text;
    return false;
}

// Every call that can fail starts afresh, so a failure never reports the
// text of an earlier one.
void ClearLastError() { t_LastError.clear(); }

// A rename is durable only once its folder is on disk.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// ReplaceFile's temporary files: the file's name, this mark and six letters
// or digits. No other program makes such names, so the clean-up can never
// take a file of the user's for one of ours.
constexpr char kTemporaryMark[] = ".kx2tmp.";
constexpr std::size_t kTemporaryLetters = 6;

bool IsTemporarySuffix(const std::string& suffix) {
    const std::size_t mark = sizeof kTemporaryMark - 1;
    if (suffix.size() != mark + kTemporaryLetters || suffix.compare(0, mark, kTemporaryMark) != 0) return false;
    for (std::size_t i = mark; i < suffix.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(suffix[i]))) return false;
    return true;
}

// A temporary file of `base` itself or of one of its backup copies.
bool IsTemporaryOf(const std::string& name, const std::string& base) {
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) return false;
    std::string rest = name.substr(base.size());
    if (IsTemporarySuffix(rest)) return true;
    if (rest.compare(0, 4, ".bak") != 0) return false;
    rest.erase(0, 4);
    if (rest.size() > 2 && rest[0] == '.' && rest[1] >= '1' && rest[1] <= '9') rest.erase(0, 2);
    return IsTemporarySuffix(rest);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` still names the open file `fd`.
bool StillNamed(int fd, const std::string& path) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           SameFile(opened, named);
}

// A writer holds its temporary file locked: one that can be locked was left
// by a process that is gone. The name is checked again under the lock, since
// it may have been renamed away (and made anew) since it was opened.
bool RemoveIfUnlocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path)) removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

void LockForWriting(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Six letters or digits for a temporary file's name; false when the system
// gives no random bytes.
bool RandomLetters(std::string& text) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTemporaryLetters] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    text.clear();
    for (unsigned char byte : bytes) text += letters[byte % (sizeof letters - 1)];
    return true;
}

bool WriteAndSync(int fd, const std::string& bytes) {
    return WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
}

// Closes `fd` keeping the errno of the failure before; gives -1.
int CloseAfterFailure(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Made without a name, locked, written, and only then named: no clean-up
// can ever see it unlocked. -1 on failure; `unsupported` when it failed
// because the file system or a missing /proc does not allow this way.
int UnnamedTemporary(const std::string& path, const std::string& folder, const std::string& bytes,
                     std::string& temporary, bool& unsupported) {
    unsupported = true;
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    LockForWriting(fd);
    if (!WriteAndSync(fd, bytes)) {
        unsupported = false;
        return CloseAfterFailure(fd);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string letters;
    for (int attempt = 0; attempt < 100 && RandomLetters(letters); ++attempt) {
        temporary = path + kTemporaryMark + letters;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
        if (errno != EEXIST) break;
    }
    return CloseAfterFailure(fd);
}

// Made under its name and locked at once; made again should a clean-up
// have taken it in between.
int NamedTemporary(const std::string& path, const std::string& bytes, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + kTemporaryMark + "XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        LockForWriting(fd);
        if (!StillNamed(fd, temporary)) {
            ::close(fd);
            continue;
        }
        if (WriteAndSync(fd, bytes)) return fd;
        ::unlink(temporary.c_str());
        return CloseAfterFailure(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The bytes in a temporary file beside `path`, flushed to disk and locked
// from the moment the file has a name until it is closed. -1 on failure
// (errno tells why).
int LockedTemporary(const std::string& path, const std::string& folder, const std::string& bytes,
                    std::string& temporary) {
    if (g_UnnamedTemporaries.load()) {
        bool unsupported = true;
        const int fd = UnnamedTemporary(path, folder, bytes, temporary, unsupported);
        if (fd >= 0 || !unsupported) return fd;
    }
    return NamedTemporary(path, bytes, temporary);
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A folder from the environment; a relative one is ignored.
std::string AbsoluteEnv(const char* name) {
    const std::string value = Env(name);
    return (!value.empty() && value[0] == '/') ? value : "";
}

// The account's home folder in the password database; empty when it has
// none that is absolute.
std::string AccountHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return "";
    return found->pw_dir;
}

// A relative HOME would put the user's files wherever the program happens
// to run, never to be found again: the account's home folder stands in.
std::string Home() {
    const std::string home = Env("HOME");
    if (home.empty() || home[0] == '/') return home;
    return AccountHome();
}

std::string XdgFolder(const char* variable, const char* fallback) {
    const std::string value = AbsoluteEnv(variable);
    if (!value.empty()) return value;
    const std::string home = Home();
    return home.empty() ? "" : home + "/" + fallback;
}

int ProcessorMHz() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.compare(0, 7, "cpu MHz") != 0) continue;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) return std::atoi(line.c_str() + colon + 1);
    }
    std::ifstream maxFreq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    long kiloHertz = 0;
    if (maxFreq >> kiloHertz) return static_cast<int>(kiloHertz / 1000);
    return 0;
}

void ReadScreen(MachineInfo& info) {
    // The display the program shows on already: a connection of our own
    // here would be one more to lose with the X server.
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        info.screenWidth = mode.w;
        info.screenHeight = mode.h;
        info.screenDepth = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        return;
    }
    if (Env("DISPLAY").empty()) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const int screen = DefaultScreen(display);
    info.screenWidth = DisplayWidth(display, screen);
    info.screenHeight = DisplayHeight(display, screen);
    info.screenDepth = DefaultDepth(display, screen);
    XCloseDisplay(display);
}

}  // namespace

uint64_t MonotonicMilliseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SleepMilliseconds(uint64_t milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>((milliseconds % 1000) * 1000000)};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string GetLastErrorText() {
    if (!t_LastError.empty()) return t_LastError;
    return errno ? std::strerror(errno) : "";
}

DateTime GetUtcDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) {
    ClearLastError();
    if (::unlink(path.c_str()) == 0) return true;
    return Fail(std::strerror(errno));
}

bool MakeDirectory(const std::string& path) {
    ClearLastError();
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno == EEXIST && IsDirectory(path)) return true;
    return Fail(std::strerror(errno));
}

std::FILE* OpenFile(const std::string& path, const std::string& mode) {
    ClearLastError();
    if (mode.empty()) return nullptr;
    const bool plus = mode.find('+') != std::string::npos;
    int flags = O_CLOEXEC;
    switch (mode[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: Fail("bad file mode"); return nullptr;
    }
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        Fail(std::strerror(errno));
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode.c_str());
    if (!file) {
        Fail(std::strerror(errno));
        ::close(fd);
    }
    return file;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

SaveInProgress::SaveInProgress() { ++g_SavesInProgress; }

SaveInProgress::~SaveInProgress() { --g_SavesInProgress; }

int SavesInProgress() { return g_SavesInProgress.load(); }

bool ReplaceFile(const std::string& path, const std::string& bytes) {
    const SaveInProgress saving;
    ClearLastError();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (old >= 0) {
        ::close(old);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        return Fail(std::string("the file there cannot be read: ") + std::strerror(errno));
    }
    std::string temporary;
    const int fd = LockedTemporary(path, folder, bytes, temporary);
    if (fd < 0) return Fail(errno == ENOENT ? DescribeMissingFolder(folder) : std::strerror(errno));
    // The lock is held through the rename: until then a clean-up beside us
    // must take the file for one in use.
    const bool renamed = ::rename(temporary.c_str(), path.c_str()) == 0;
    const int error = errno;
    if (!renamed) ::unlink(temporary.c_str());
    ::close(fd);
    if (!renamed) return Fail(std::strerror(error));
    if (!SyncFolder(folder)) return Fail(std::strerror(errno));
    return true;
}

std::string NumberedBackupName(const std::string& path) {
    std::string oldest;
    timespec oldestTime{};
    for (int number = 1; number <= 9; ++number) {
        const std::string name = path + ".bak." + std::to_string(number);
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) return name;
        const timespec& time = st.st_mtim;
        const bool older = time.tv_sec < oldestTime.tv_sec ||
                           (time.tv_sec == oldestTime.tv_sec && time.tv_nsec < oldestTime.tv_nsec);
        if (oldest.empty() || older) {
            oldest = name;
            oldestTime = time;
        }
    }
    return oldest;
}

void AllowUnnamedTemporaries(bool allow) { g_UnnamedTemporaries.store(allow); }

int RemoveStaleTemporaries(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsTemporaryOf(name, base)) removed += RemoveIfUnlocked(folder + "/" + name);
    }
    ::closedir(dir);
    return removed;
}

std::string DescribeMissingFolder(const std::string& folder) {
    std::string missing = folder;
    for (;;) {
        const std::size_t slash = missing.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        const std::string parent = missing.substr(0, slash);
        struct stat st {};
        if (::stat(parent.c_str(), &st) == 0) break;
        missing = parent;
    }
    if (::mkdir(missing.c_str(), 0700) != 0) return "cannot make the folder " + missing + ": " + std::strerror(errno);
    ::rmdir(missing.c_str());
    return "the folder " + folder + " is not there";
}

std::string GetCurrentDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::string GetExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) return "";
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string GetDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string GetConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string GetRuntimeDirectory() { return AbsoluteEnv("XDG_RUNTIME_DIR"); }

std::string DescribeHomeFolder() {
    const std::string home = Env("HOME");
    if (home.empty() || home[0] == '/') return "";
    const std::string account = AccountHome();
    return "HOME (\"" + home + "\") is not an absolute path: " +
           (account.empty() ? std::string("the user's files have no home folder to go to")
                            : "the account's home folder " + account + " is used in its place");
}

FileLock TryLockFile(const std::string& path, int& fd) {
    ClearLastError();
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        Fail(std::strerror(errno));
        return FileLock::Failed;
    }
    int result;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) return FileLock::Taken;
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (error == EWOULDBLOCK) return FileLock::HeldElsewhere;
    Fail(std::strerror(error));
    return FileLock::Failed;
}

void ReleaseFileLock(int fd) {
    if (fd < 0) return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

std::string GetDesktopDirectory() {
    const std::string home = Home();
    if (home.empty()) return "";
    std::ifstream dirs(GetConfigHome() + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(dirs, line)) {
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return home + "/Desktop";
}

MachineInfo GetMachineInfo() {
    MachineInfo info;
    char host[1024] = {};
    if (::gethostname(host, sizeof host - 1) == 0) info.computerName = host;
    utsname names{};
    if (::uname(&names) == 0) {
        info.osName = names.sysname;
        info.osRelease = names.release;
        info.osVersion = names.version;
        info.machine = names.machine;
    }
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    info.processorCount = cpus > 0 ? static_cast<int32_t>(cpus) : 1;
    info.processorMHz = ProcessorMHz();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        info.totalMemory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    ReadScreen(info);
    return info;
}

bool CanShowDialogs() {
    if (!Env("KX2_NONINTERACTIVE").empty()) return false;
    return !Env("DISPLAY").empty() || !Env("WAYLAND_DISPLAY").empty();
}

int ShowMessageBox(const std::string& caption, const std::string& text,
                   const std::vector<MessageBoxButton>& buttons, bool warning, int closedId) {
    ClearLastError();
    std::vector<SDL_MessageBoxButtonData> data;
    // SDL lays the buttons out in reverse on X11; list them so they read in order.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        Uint32 flags = 0;
        if (it->returnKey) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (it->escapeKey) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{flags, it->id, it->text.c_str()});
    }
    const SDL_MessageBoxData box{
        static_cast<Uint32>(warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION),
        nullptr,
        caption.c_str(),
        text.c_str(),
        static_cast<int>(data.size()),
        data.data(),
        nullptr};
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        Fail(SDL_GetError());
        return -1;
    }
    return chosen < 0 ? closedId : chosen;
}

bool SetClipboardText(const std::string& utf8) {
    ClearLastError();
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return Fail("the clipboard needs SDL video");
    if (SDL_SetClipboardText(utf8.c_str()) != 0) return Fail(SDL_GetError());
    return true;
}

bool GetClipboardText(std::string& utf8) {
    ClearLastError();
    utf8.clear();
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return Fail("the clipboard needs SDL video");
    char* text = SDL_GetClipboardText();
    if (!text) return Fail(SDL_GetError());
    utf8 = text;
    SDL_free(text);
    return true;
}

void WriteDebugOutput(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool StartProgram(const std::vector<std::string>& arguments) {
    ClearLastError();
    if (arguments.empty() || arguments[0].empty()) return Fail("no program to start");
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) return Fail(arguments[0] + ": " + std::strerror(error));
    // The program may run for as long as it likes; nobody waits for it but
    // this thread, which keeps it from lingering as a zombie.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace kxsys

/*
 * Writes formatted entries to the screen, to a log file, or to both, under one mutex per log. The
 * lock is taken in SetLocation, which stores the source position, and is released at the end of
 * WriteV, so each SetLocation must be followed by a write. The file is reopened for appending and
 * closed for every entry. Its size is bounded by cutting it back to a kept head, or by deleting
 * it. When a new file is named, older log files in the same folder are pruned. Crashes are
 * recorded as a registry flag.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/core/SystemInfo.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Registry.h"
#include "platform/system/System.h"

namespace KX2 {

namespace {

// Published by SetGlobal and cleared by DestroyGlobal; GetGlobal reads it without the log's mutex.
std::atomic<Log*> g_Log{nullptr};

// Caps in characters: the location is cut to 1023 and the text to 65534, which leaves room for the
// newline.
constexpr std::size_t kPrefixSize = 1024;
constexpr std::size_t kMessageSize = 65536;

// Releases the lock that SetLocation took, however the write ends.
class StatementEnd {
public:
    // Takes no lock itself: it only balances the Lock call made earlier by SetLocation.
    explicit StatementEnd(Mutex& mutex) : m_Mutex(mutex) {}
    ~StatementEnd() { m_Mutex.Unlock(); }
    StatementEnd(const StatementEnd&) = delete;
    StatementEnd& operator=(const StatementEnd&) = delete;

private:
    Mutex& m_Mutex;
};

// Only names this log gives its files: "YYYY-MM-DD HH-MM-SS.log".
bool IsLogFileName(const std::string& name) {
    static const char kPattern[] = "0000-00-00 00-00-00.log";
    if (name.size() != sizeof kPattern - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        // A '0' in the pattern stands for any digit and every other character must match exactly,
        // so a 23-character name with a letter in place of a digit is rejected.
        if (kPattern[i] == '0' ? !digit : name[i] != kPattern[i]) return false;
    }
    return true;
}

}  // namespace

Log::Log(uint32_t flags, const std::string& name, const std::string& registryKeyPath,
         const std::string& gameId)
    : m_Flags(flags),
      m_Name(name),
      m_Mutex(Mutex::Create(name + "_LOGGING_MUTEX")),
      m_GameID(gameId),
      m_RegistryKeyPath(registryKeyPath) {
    // Gathering reads /proc and opens the display: never under the lock,
    // where it would hold up every logging thread.
    if (m_Flags & LOG_OUTPUT_FILE) m_SystemInfoLine = SystemInfoLine();
}

// The file is normally already closed, because each entry closes it; this only catches one left
// open.
Log::~Log() {
    if (HasCrashed()) {
        WriteStringAt(__FILE__, "KX2::Log::~Log", 117, LOG_CRITICAL,
                      "Setting the crash log file location in the registry. (ASSERT_ERROR)");
        RecordCrash();
    }
    if (m_LogFile) {
        std::fflush(m_LogFile);
        std::fclose(m_LogFile);
        m_LogFile = nullptr;
    }
}

Log* Log::GetGlobal() { return g_Log.load(); }

// The old log is unpublished before it is deleted, so a thread logging at that
// moment reaches the new one or none.
void Log::SetGlobal(std::unique_ptr<Log> log) { delete g_Log.exchange(log.release()); }

void Log::DestroyGlobal() { delete g_Log.exchange(nullptr); }

// Leaves the mutex locked on purpose; WriteV's StatementEnd unlocks it once the entry is written
// or filtered out.
void Log::SetLocation(const std::string& file, const std::string& function, int32_t line) {
    m_Mutex->Lock();
    m_LocationFile = file;
    m_LocationFunction = function;
    m_LocationLine = line;
}

void Log::Write(uint32_t flags, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteV(flags, format, args);
    va_end(args);
}

void Log::WriteString(uint32_t flags, const std::string& text) { Write(flags, "%s", text.c_str()); }

void Log::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteV(m_Flags, format, args);
    va_end(args);
}

void Log::PrintString(const std::string& text) { Write(m_Flags, "%s", text.c_str()); }

void Log::WriteAt(const char* file, const char* function, int32_t line, uint32_t flags,
                  const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetLocation(file, function, line);
    WriteV(flags, format, args);
    va_end(args);
}

void Log::WriteStringAt(const char* file, const char* function, int32_t line, uint32_t flags,
                        const std::string& text) {
    SetLocation(file, function, line);
    WriteString(flags, text);
}

void Log::WriteV(uint32_t flags, const char* format, va_list args) {
    StatementEnd end(*m_Mutex);
    // The entry is dropped when its level is below the log's level; the lock is still released on
    // return.
    if ((flags & LOG_LEVEL_MASK) < (m_Flags & LOG_LEVEL_MASK)) return;

    std::string location;
    if (!(flags & LOG_NO_LOCATION))
        location = FormatString("%s(%d) : [%s]", m_LocationFile.c_str(),
                                static_cast<int>(m_LocationLine), m_LocationFunction.c_str());
    location.resize(std::min(location.size(), kPrefixSize - 1));
    // Room is kept for the newline; a longer text is cut, and so is one at a
    // zero character.
    std::string text = FormatStringV(format, args);
    text.resize(std::min(std::strlen(text.c_str()), kMessageSize - 2));
    if (!(flags & LOG_NO_NEWLINE)) text += "\n";

    if (m_Flags & LOG_OUTPUT_SCREEN) Platform::OutputDebugString(location, text);
    if (m_Flags & LOG_OUTPUT_FILE) {
        // Past kMaxEntries the file is first cut back to its head. If no head was noted, or the
        // cut fails, the file is deleted instead and the count restarts, so the same name is
        // reused with fresh system info.
        if (m_EntryCount > kMaxEntries && !StartOverAfterHead()) {
            RemoveFile(m_FileName);
            m_EntryCount = 0;
        }
        if (m_EntryCount == 0) MakeFileName();
        WriteEntryToFile(location, text);
    }
    ++m_EntryCount;
}

void Log::WriteEntryToFile(const std::string& location, const std::string& text) {
    // Opened for every entry, so m_LogFile is null between writes.
    m_LogFile = OpenCFile("ab", m_FileName);
    if (!m_LogFile) {
        // The folder is made with the name; it may have failed, or gone since.
        const std::string folder = GetDirectoryOnly(m_FileName);
        CreateDirectoryPath(folder);
        if (!kxsys::IsDirectory(folder)) {
            TellFileFailure(kxsys::DescribeMissingFolder(folder));
            return;
        }
        m_LogFile = OpenCFile("ab", m_FileName);
        if (!m_LogFile) {
            TellFileFailure(kxsys::GetLastErrorText());
            return;
        }
    }
    if (m_EntryCount == 0) AddSystemInfo();
    std::string entry = location.empty() ? "" : location + "\n\t";
    entry += text + "\n";
    std::fwrite(entry.data(), 1, entry.size(), m_LogFile);
    // errno is saved straight after the flush, before ftell and fclose can overwrite it.
    bool written = std::fflush(m_LogFile) == 0 && !std::ferror(m_LogFile);
    int error = errno;
    NoteHead();
    // A failing close counts only when the write itself succeeded, so the first error is the one
    // reported.
    if (std::fclose(m_LogFile) != 0 && written) {
        written = false;
        error = errno;
    }
    m_LogFile = nullptr;
    if (!written) {
        TellFileFailure(std::strerror(error));
        return;
    }
    // Clearing this lets the next failure be reported again.
    m_FileFailureTold = false;
}

void Log::TellFileFailure(const std::string& reason) {
    // Only the first failure in a row is reported, so a missing disk does not flood standard
    // error.
    if (m_FileFailureTold) return;
    m_FileFailureTold = true;
    // Straight to standard error: the log may have no screen output.
    Platform::OutputDebugString("", "Cannot write the log file " + m_FileName + ": " + reason +
                                        "; its entries are lost until it can be written again\n");
}

void Log::NoteHead() {
    // The head is noted once: the byte size after the entry that reached kKeptEntries or
    // kMaxKeptBytes. A size of zero, or a failed ftell, leaves the head unset, so the check
    // repeats on the next entry.
    if (m_HeadBytes > 0) return;
    const long size = std::ftell(m_LogFile);
    if (m_EntryCount + 1 >= kKeptEntries || size >= kMaxKeptBytes) {
        m_HeadEntries = m_EntryCount + 1;
        m_HeadBytes = size > 0 ? size : 0;
    }
}

bool Log::StartOverAfterHead() {
    std::error_code error;
    if (m_HeadBytes <= 0) return false;
    std::filesystem::resize_file(m_FileName, static_cast<uintmax_t>(m_HeadBytes), error);
    if (error) return false;
    const std::string note = FormatString("[%d entries were dropped here: the log keeps its first entries and then "
                                          "starts over after %d]\n\n",
                                          static_cast<int>(m_EntryCount - m_HeadEntries), static_cast<int>(kMaxEntries));
    if (std::FILE* file = OpenCFile("ab", m_FileName)) {
        std::fwrite(note.data(), 1, note.size(), file);
        std::fclose(file);
    }
    // For example, with a head of 100 entries and a count of 1001, the note reports 901 dropped
    // entries. The count is reset to 100, so the next cut happens after the same number of further
    // entries.
    m_EntryCount = m_HeadEntries;
    return true;
}

void Log::MakeFileName() {
    // The name is fixed once per log. Pruning runs after the name is set, so the current file is
    // never among the candidates.
    if (!m_FileName.empty()) return;
    const std::string folder = GetTempDirectory() + "/log/";
    kxsys::MakeDirectory(folder);
    m_FileName = folder + Platform::GetDateTimeString() + ".log";
    if (m_Flags & LOG_OUTPUT_FILE) RemoveOldFiles(folder);
}

void Log::RemoveOldFiles(const std::string& folder) const {
    namespace fs = std::filesystem;
    struct Found {
        fs::file_time_type time;
        fs::path path;
    };
    std::vector<Found> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code timeError;
        const fs::file_time_type time = fs::last_write_time(path, timeError);
        if (!timeError && IsLogFileName(path.filename().string()) && path.string() != m_FileName)
            found.push_back({time, path});
    }
    // Nothing is removed until kKeptFiles older files exist. The newest kKeptFiles-1 are kept
    // beside the current one; for instance, 12 found with kKeptFiles at 10 removes the three
    // oldest.
    if (found.size() < static_cast<std::size_t>(kKeptFiles)) return;
    // By last write, so that the log of a run still going outlives newer
    // ones that ended.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.time != b.time ? a.time > b.time : a.path > b.path;
    });
    for (std::size_t i = kKeptFiles - 1; i < found.size(); ++i) fs::remove(found[i].path, error);
}

void Log::AnnounceFileName() {
    if (!(m_Flags & LOG_OUTPUT_FILE)) return;
    std::string text;
    {
        MutexLock lock(m_Mutex.get());
        MakeFileName();
        text = "Writing the log to " + m_FileName;
    }
    // Level 0x10 lies above every log level, so the line is always written.
    WriteStringAt(__FILE__, "KX2::Log::AnnounceFileName", __LINE__, LOG_NO_LOCATION | 0x10, text);
    // Shown directly as well, since without screen output the line would only reach the file it
    // names.
    if (!(m_Flags & LOG_OUTPUT_SCREEN)) Platform::OutputDebugString("", text + "\n");
}

void Log::RegisterLogFileName() {
    MutexLock lock(m_Mutex.get());
    MakeFileName();
    WriteRegistryString(m_RegistryKeyPath + "\\cmrfilename", kxreg::HKEY_CURRENT_USER, m_FileName);
}

std::string Log::SystemInfoLine() const {
    // Gathered at construction, outside the lock. CPUCaps is always written as 0.
    const SystemInfo info;
    return FormatString(
        "GameName[%s]CompName[%s]CPUSpeed[%d]CPUType[%d]NumberOfCPUs[%d]CPUCaps[%d]OSName[%s]"
        "WinBuild[%d]SysMem[%d]DirectX[#%04x]Screen[%dx%dx%d]\n",
        m_GameID.c_str(), info.m_ComputerName.c_str(), info.m_ProcessorSpeed,
        info.m_ProcessorType, info.m_NumberOfProcessors, 0, info.m_OSName.c_str(),
        info.m_OSBuild, static_cast<int>(info.m_TotalMemory / 1024000u),
        static_cast<unsigned>(info.m_DirectXVersion), info.m_ScreenWidth, info.m_ScreenHeight,
        info.m_BitsPerPixel);
}

void Log::AddSystemInfo() {
    KX2_ASSERT(m_LogFile, "");
    if (!m_LogFile) return;
    // Every file starts with this line, because it is written only for the entry that begins the
    // file. The line is empty if file output was off when the log was made.
    std::fwrite(m_SystemInfoLine.data(), 1, m_SystemInfoLine.size(), m_LogFile);
    std::fflush(m_LogFile);
}

void Log::FlushForExit() {
    MutexLock lock(m_Mutex.get());
    if (m_LogFile) std::fflush(m_LogFile);
    // Records the crash flag without closing anything, so logging can continue until destruction.
    if (HasCrashed()) RecordCrash();
}

std::string Log::GetFileName() {
    MutexLock lock(m_Mutex.get());
    return m_FileName;
}

void Log::RecordCrash() {
    WriteRegistryInt(m_RegistryKeyPath + "\\crashed", kxreg::HKEY_CURRENT_USER, 1);
}

}  // namespace KX2

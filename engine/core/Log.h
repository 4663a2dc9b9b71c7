#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/Mutex.h"

namespace KX2 {

// Entry levels and log flags. The low five bits are the level field.
enum eLogFlags : uint32_t {
    LOG_INFO = 0x01,
    LOG_WARNING = 0x02,
    LOG_ERROR = 0x04,
    LOG_CRITICAL = 0x08,
    // Above every level: written whatever the log's level.
    LOG_ALWAYS = 0x10,
    LOG_LEVEL_MASK = 0x1F,
    LOG_OUTPUT_SCREEN = 0x20,
    LOG_OUTPUT_FILE = 0x40,
    LOG_NO_LOCATION = 0x80,
    LOG_NO_NEWLINE = 0x100,
};

// The one log of the program: one file per run under the temp folder, opened,
// appended to and closed for every entry.
//
// A statement is SetLocation, which takes the lock, then exactly one write,
// which releases it. Prefer KX2_LOG and KX2_LOG_STRING, which do both in one
// call, so the lock can never stay held.
class Log {
public:
    static constexpr int32_t kMaxEntries = 10000;
    // When the file starts over at its entry limit, it keeps its head: the
    // system line and the first entries (the start-up), up to these bounds.
    static constexpr int32_t kKeptEntries = 200;
    static constexpr int64_t kMaxKeptBytes = 256 * 1024;
    // Log files in the folder, this run's included; older ones go when a
    // run makes its file name.
    static constexpr int32_t kKeptFiles = 10;

    Log(uint32_t flags, const std::string& name, const std::string& registryKeyPath,
        const std::string& gameId);
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The global log; null until one is installed.
    static Log* GetGlobal();
    static void SetGlobal(std::unique_ptr<Log> log);
    // Unpublishes the global log, then deletes it.
    static void DestroyGlobal();

    void SetLocation(const std::string& file, const std::string& function, int32_t line);
    void Write(uint32_t flags, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes the text as it is, never as a format.
    void WriteString(uint32_t flags, const std::string& text);
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintString(const std::string& text);
    void WriteV(uint32_t flags, const char* format, va_list args);

    // Whole statements: location and entry under one hold of the lock.
    void WriteAt(const char* file, const char* function, int32_t line, uint32_t flags,
                 const char* format, ...) __attribute__((format(printf, 6, 7)));
    void WriteStringAt(const char* file, const char* function, int32_t line, uint32_t flags,
                       const std::string& text);

    void MakeFileName();
    // Says where the file is, on the screen output too, whatever the log's
    // level and outputs; nothing for a log without file output.
    void AnnounceFileName();
    void RegisterLogFileName();
    void AddSystemInfo();

    void SetCrashFlag() { m_Crashed.store(true); }
    bool HasCrashed() const { return m_Crashed.load(); }
    // For an exit that skips the destructor: records a crash in the registry.
    void FlushForExit();

    std::string GetFileName();
    uint32_t GetFlags() const { return m_Flags; }
    const std::string& GetName() const { return m_Name; }

private:
    void RecordCrash();
    std::string SystemInfoLine() const;
    // Cuts the file back to its head and notes the cut; false when there is
    // no head to keep.
    bool StartOverAfterHead();
    // Fixes the head once an entry has filled it.
    void NoteHead();
    // Appends one entry to the file; says once on standard error why it
    // cannot, until an entry is written again.
    void WriteEntryToFile(const std::string& location, const std::string& text);
    void TellFileFailure(const std::string& reason);
    // Removes the oldest log files of earlier runs beyond kKeptFiles.
    void RemoveOldFiles(const std::string& folder) const;

    std::string m_FileName;
    std::FILE* m_LogFile = nullptr;
    std::string m_LocationFile;
    std::string m_LocationFunction;
    int32_t m_LocationLine = 0;
    uint32_t m_Flags;
    std::string m_Name;
    std::unique_ptr<Mutex> m_Mutex;
    std::atomic<bool> m_Crashed{false};
    int32_t m_EntryCount = 0;
    // The kept head, in entries and bytes; no bytes until it is complete.
    int32_t m_HeadEntries = 0;
    int64_t m_HeadBytes = 0;
    bool m_FileFailureTold = false;
    std::string m_GameID;
    std::string m_RegistryKeyPath;
    std::string m_SystemInfoLine;
};

}  // namespace KX2

// One log statement on the global log; nothing when there is none.
#define KX2_LOG(flags, ...)                                                                       \
    do {                                                                                          \
        if (::KX2::Log* kx2Log = ::KX2::Log::GetGlobal())                                         \
            kx2Log->WriteAt(__FILE__, __PRETTY_FUNCTION__, __LINE__, (flags), __VA_ARGS__);       \
    } while (0)

// The same for a ready text (from data, scripts or files), written verbatim.
#define KX2_LOG_STRING(flags, text)                                                               \
    do {                                                                                          \
        if (::KX2::Log* kx2Log = ::KX2::Log::GetGlobal())                                         \
            kx2Log->WriteStringAt(__FILE__, __PRETTY_FUNCTION__, __LINE__, (flags), (text));      \
    } while (0)

/*
 * Loads data files either as entries of a zip archive through minizip or as plain files on disk,
 * and descrambles them when the type marks them encrypted. LoadFile is the entry point: it screens
 * the name, resolves ARCHIVE_USE_CURRENT to the process-wide type in g_CurrentArchiveType, adds
 * the ".!" suffix for encrypted names, then reads through the application's archive or through
 * ReadPlainFile. An archive keeps one minizip handle with a single current entry, so an entry is
 * read by LocateFile, OpenCurrentFile, UnzipFile and CloseCurrentFile in that order, which
 * LoadEntry runs under m_EntryMutex. A minizip failure while opening, reading or closing an entry
 * closes the whole archive.
 */
#include "engine/io/FileArchive.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <unzip.h>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileSystem.h"
#include "engine/io/ScrambleBuffer.h"

// Reports a broken expectation by its usual text where evaluating that text
// as written would dereference a missing application.
#define KX2_IO_REPORT(expressionText)                                                           \
    do {                                                                                        \
        static bool kx2SiteSilenced = false;                                                    \
        if (!kx2SiteSilenced) {                                                                 \
            bool kx2Debug = false;                                                              \
            ::KX2::ReportAssertion(expressionText, std::string(), __FILE__, __PRETTY_FUNCTION__, \
                                   __LINE__, &kx2SiteSilenced, &kx2Debug);                      \
        }                                                                                       \
    } while (0)

namespace KX2 {
namespace {

const char* const kReturnCodeHint = "(see the return codes of minizip's unzip.h)";

// Deflate cannot expand data by more than about 1032:1; a claim beyond that
// (or beyond what a buffer can hold) is a damaged or hostile entry.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Atomic because any loader reads it through GetArchiveType; it starts as, and is reset to,
// ARCHIVE_FILE.
std::atomic<int32_t> g_CurrentArchiveType{ARCHIVE_FILE};

unzFile Handle(void* handle) { return static_cast<unzFile>(handle); }

// Goes through FindDataFile, so a name that differs only in case also counts.
bool FileExistsOnDisk(const std::string& name) { return !FindDataFile(name).empty(); }

// False with the reason when the file cannot be read or is empty.
bool ReadPlainFile(const std::string& name, MemoryBuffer_t<unsigned char>& buffer, std::string& problem)
{
    FileProblem found;
    std::string path = FindDataFile(name, std::string(), found);
    std::string bytes;
    if (path.empty() || !ReadWholeFile(path, bytes, found)) {
        problem = found.m_Reason;
        return false;
    }
    if (bytes.empty()) {
        problem = "it is empty";
        return false;
    }
    // The size fits int32_t because ReadWholeFile refuses more than INT32_MAX bytes.
    buffer.CreateBuffer(static_cast<int32_t>(bytes.size()));
    std::memcpy(buffer.GetData(), bytes.data(), bytes.size());
    return true;
}

}  // namespace

FileArchive::FileArchive(const std::string& name, ArchiveType type)
{
    KX2_ASSERT(!type.IsSet(ARCHIVE_USE_CURRENT), "");
    std::string archiveName = name;
    // With no name given, a "data.dat" in the current folder becomes the archive and the zip flag
    // is added to the type.
    if (archiveName.empty() && FileExistsOnDisk("data.dat")) {
        archiveName = "data.dat";
        type = ArchiveType(type.GetValue() | ARCHIVE_ZIP);
    }
    if (type.IsSet(ARCHIVE_ZIP)) {
        // A zip archive that cannot be opened is only logged here; the object is still built, and
        // OpenArchive reports again on first use.
        if (const FileProblem problem = CheckDataFile(archiveName)) {
            KX2_LOG(LOG_ERROR, "Failed to open '%s': %s", archiveName.c_str(), problem.m_Reason.c_str());
        }
    }
    CloseArchive();
    m_ArchiveName = archiveName;
    // The type is not made current here: the application installs the archive
    // only after construction, so the current type stays ARCHIVE_FILE.
}

FileArchive::~FileArchive()
{
    CloseArchive();
    // Resetting the process-wide type makes loads that use the current type read plain files
    // afterwards.
    g_CurrentArchiveType = ARCHIVE_FILE;
}

void FileArchive::AddFile(const std::string& fileName)
{
    KX2_ASSERT(!fileName.empty(), "");
    m_FileNames.push_back(fileName);
}

void FileArchive::SetArchiveName(const std::string& name)
{
    // Closed first so the next use opens the newly named archive.
    CloseArchive();
    m_ArchiveName = name;
}

std::string FileArchive::GetArchiveName() const { return m_ArchiveName; }

void FileArchive::OpenArchive()
{
    if (m_IsArchiveOpen) {
        return;
    }
    // Set before trying, so after a failure m_Handle stays null and later calls return at once;
    // CloseArchive clears the flag and allows another try.
    m_IsArchiveOpen = true;  // a failed open is not retried until closed
    FileProblem problem;
    std::string path = FindDataFile(m_ArchiveName, std::string(), problem);
    std::error_code error;
    // The size on disk becomes m_ArchiveSize, the bound UnzipFile checks entry sizes against; a
    // size error counts as a failed open.
    uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, error);
    m_Handle = path.empty() || error ? nullptr : unzOpen64(path.c_str());
    if (m_Handle == nullptr) {
        // The found path is checked again for a reason; when it opens as a file, it is simply not
        // a zip archive.
        if (!path.empty()) problem = CheckDataFile(path);
        KX2_LOG(LOG_WARNING, "Failed to open '%s': %s", m_ArchiveName.c_str(),
                problem ? problem.m_Reason.c_str() : "it is not a zip archive");
        return;
    }
    m_ArchiveSize = size;
}

void FileArchive::CloseArchive()
{
    if (!m_IsArchiveOpen) {
        return;
    }
    if (m_Handle != nullptr && unzClose(Handle(m_Handle)) != UNZ_OK) {
        KX2_LOG(LOG_WARNING, "Failed to close '%s'", m_ArchiveName.c_str());
    }
    m_Handle = nullptr;
    m_ArchiveSize = 0;
    m_IsArchiveOpen = false;
    // Closing the handle also ends any open entry.
    m_IsFileOpen = false;
}

bool FileArchive::GoToFirstFile()
{
    OpenArchive();
    if (m_Handle == nullptr || unzGoToFirstFile(Handle(m_Handle)) != UNZ_OK) {
        return false;
    }
    ReadCurrentFileInfo();
    return true;
}

bool FileArchive::GoToNextFile()
{
    // Unlike GoToFirstFile this does not open the archive, so iteration starts with GoToFirstFile.
    if (m_Handle == nullptr || unzGoToNextFile(Handle(m_Handle)) != UNZ_OK) {
        return false;
    }
    ReadCurrentFileInfo();
    return true;
}

bool FileArchive::LocateFile(const std::string& name)
{
    std::string entryName = NormalizeFileName(name);
    OpenArchive();
    // The case-sensitivity argument 2 makes minizip compare entry names without regard to case.
    if (m_Handle == nullptr || unzLocateFile(Handle(m_Handle), entryName.c_str(), 2) != UNZ_OK) {
        return false;
    }
    ReadCurrentFileInfo();
    return true;
}

void FileArchive::OpenFile(const std::string& name)
{
    std::string entryName = NormalizeFileName(name);
    if (!LocateFile(entryName)) {
        // Opening the entry that happens to be current would read the wrong file.
        KX2_LOG(LOG_WARNING, "%s %s", m_ArchiveName.c_str(), entryName.c_str());
        return;
    }
    OpenCurrentFile();
}

bool FileArchive::OpenCurrentFile()
{
    // Any open entry is closed first, since the handle has one current entry.
    CloseCurrentFile();
    if (m_Handle == nullptr) {
        return false;
    }
    int code = unzOpenCurrentFile(Handle(m_Handle));
    if (code != UNZ_OK) {
        // Closing the whole archive also clears m_IsArchiveOpen, so the next use reopens it.
        CloseArchive();
        KX2_LOG(LOG_WARNING, "Unable to open fileArchive '%s'; Return code = %d %s", m_ArchiveName.c_str(),
                       code, kReturnCodeHint);
        return false;
    }
    m_IsFileOpen = true;
    return true;
}

void FileArchive::ReadCurrentFileInfo()
{
    // Reset first, so a failed query leaves zero sizes and an empty name rather than the previous
    // entry's.
    m_FileInfo = FileInfo();
    if (m_Handle == nullptr) {
        return;
    }
    unz_file_info64 info{};
    char name[256] = {};
    // 255 of the 256 bytes are offered to minizip, leaving room for a terminator.
    if (unzGetCurrentFileInfo64(Handle(m_Handle), &info, name, 255, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
        return;
    }
    name[254] = '\0';  // the name field holds 254 characters
    m_FileInfo.versionMadeBy = static_cast<uint32_t>(info.version);
    m_FileInfo.versionNeeded = static_cast<uint32_t>(info.version_needed);
    m_FileInfo.flag = static_cast<uint32_t>(info.flag);
    m_FileInfo.compressionMethod = static_cast<uint32_t>(info.compression_method);
    m_FileInfo.dosDate = static_cast<uint32_t>(info.dosDate);
    m_FileInfo.crc = static_cast<uint32_t>(info.crc);
    m_FileInfo.compressedSize = info.compressed_size;
    m_FileInfo.uncompressedSize = info.uncompressed_size;
    m_FileInfo.internalAttributes = static_cast<uint32_t>(info.internal_fa);
    m_FileInfo.externalAttributes = static_cast<uint32_t>(info.external_fa);
    m_FileInfo.fileName = name;
}

bool FileArchive::CloseCurrentFile()
{
    if (!m_IsFileOpen) {
        return true;
    }
    // Cleared before closing, so a failed close does not leave the entry marked open.
    m_IsFileOpen = false;
    // minizip reports a CRC mismatch here, once the whole entry has been read.
    int code = m_Handle == nullptr ? UNZ_PARAMERROR : unzCloseCurrentFile(Handle(m_Handle));
    if (code != UNZ_OK) {
        CloseArchive();
        KX2_LOG(LOG_WARNING, "Unable to close '%s' Error code: %d %s", m_ArchiveName.c_str(), code,
                       kReturnCodeHint);
        return false;
    }
    return true;
}

const FileArchive::FileInfo& FileArchive::GetCurrentFileInfo() const { return m_FileInfo; }

int32_t FileArchive::ReadByte()
{
    unsigned char byte = 0;
    // Any result other than one byte read gives 0.
    return UnzipData(&byte, 1) == 1 ? byte : 0;
}

int32_t FileArchive::UnzipData(unsigned char* buffer, uint32_t size)
{
    if (m_Handle == nullptr || !m_IsFileOpen) {
        return UNZ_PARAMERROR;
    }
    // Gives the bytes read, 0 at the entry's end, or a negative minizip code; a negative code also
    // closes the archive.
    int code = unzReadCurrentFile(Handle(m_Handle), buffer, size);
    if (code < 0) {
        CloseArchive();
        KX2_LOG(LOG_WARNING, "Unzip failed %s; Return code: %d %s", m_ArchiveName.c_str(), code,
                       kReturnCodeHint);
    }
    return code;
}

int32_t FileArchive::UnzipFile(MemoryBuffer_t<unsigned char>& buffer)
{
    if (!m_IsFileOpen) {
        KX2_LOG(LOG_WARNING, "%s", m_ArchiveName.c_str());
        return UNZ_PARAMERROR;
    }
    const uint64_t size = m_FileInfo.uncompressedSize;
    const uint64_t packed = m_FileInfo.compressedSize;
    // The claimed sizes are checked before allocating: a stored entry (method 0) must have equal
    // sizes, a compressed one at most 1032 times its packed size plus 64, so 1,000 packed bytes
    // allow 1,032,064; the packed size may not exceed the archive itself.
    bool plausible = size <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) &&
                     packed <= m_ArchiveSize &&
                     (m_FileInfo.compressionMethod == 0 ? size == packed
                                                        : size <= packed * kMaxDeflateRatio + 64);
    if (!plausible) {
        KX2_LOG(LOG_WARNING, "Unzip failed %s; entry '%s' claims %llu bytes from %llu", m_ArchiveName.c_str(),
                       m_FileInfo.fileName.c_str(), static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(packed));
        return UNZ_BADZIPFILE;
    }
    if (size == 0) {
        // An empty entry leaves an empty buffer and reads nothing.
        buffer.Release();
        return 0;
    }
    buffer.CreateBuffer(static_cast<int32_t>(size));
    int32_t total = 0;
    while (static_cast<uint64_t>(total) < size) {
        // minizip may return fewer bytes than asked, so reading repeats until the claimed size is
        // reached.
        int32_t count = UnzipData(buffer.GetData() + total, static_cast<uint32_t>(size - total));
        if (count < 0) {
            return count;
        }
        if (count == 0) {
            // An early end stops with a short total, which LoadEntry rejects.
            break;
        }
        total += count;
    }
    return total;
}

bool FileArchive::IsEndOfFile()
{
    // True also when no archive or entry is open.
    return m_Handle == nullptr || !m_IsFileOpen || unzeof(Handle(m_Handle)) == 1;
}

bool FileArchive::IsArchiveOpen() const { return m_IsArchiveOpen; }

bool FileArchive::IsFileOpen() const { return m_IsFileOpen; }

void FileArchive::SetArchiveType(ArchiveType archiveType)
{
    KX2_ASSERT(!archiveType.IsSet(ARCHIVE_USE_CURRENT), "");
    if (archiveType.IsSet(ARCHIVE_USE_CURRENT)) {
        return;  // the current type never stands for itself
    }
    // Without an application archive the type is never stored, not even ARCHIVE_FILE, and a
    // non-file type is reported.
    bool hasArchive = GetApplicationArchive() != nullptr;
    if (!hasArchive && archiveType != ARCHIVE_FILE) {
        KX2_IO_REPORT("Application::Instance()->GetFileArchive() || archiveType == ARCHIVE_FILE");
    }
    if (hasArchive) {
        g_CurrentArchiveType = archiveType.GetValue();
    }
}

ArchiveType FileArchive::GetArchiveType() { return ArchiveType(g_CurrentArchiveType.load()); }

boost::shared_ptr<FileArchive> FileArchive::GetApplicationArchive()
{
    Application* application = Application::Instance();
    return application != nullptr ? application->GetFileArchive() : boost::shared_ptr<FileArchive>();
}

bool FileArchive::LoadEntry(const std::string& name, MemoryBuffer_t<unsigned char>& buffer,
                            ArchiveType type)
{
    // The lock covers the whole locate, open, read and close sequence, since each step moves the
    // handle's single current entry.
    std::lock_guard<std::recursive_mutex> lock(m_EntryMutex);
    if (!LocateFile(name)) {
        KX2_LOG(LOG_WARNING, "[FileArchive::LoadFile] From zip, unable to load %s [fileArchive type: %d]",
                       name.c_str(), type.GetValue());
        return false;
    }
    if (!OpenCurrentFile()) {
        return false;
    }
    int32_t count = UnzipFile(buffer);
    bool closed = CloseCurrentFile();
    // A short or failed read, or a CRC mismatch, leaves bytes that were never read.
    return closed && count >= 0 && static_cast<uint64_t>(count) == m_FileInfo.uncompressedSize;
}

bool FileArchive::LoadFile(const std::string& name, MemoryBuffer_t<unsigned char>& buffer,
                           ArchiveType type)
{
    if (!IsAllowedDataFileName(name)) {
        KX2_ERROR("Refused the data-file name '" + name + "': it leaves the data folder.");
        return false;
    }
    ArchiveType resolved = type.IsSet(ARCHIVE_USE_CURRENT) ? GetArchiveType() : type;
    // An encrypted "ui/menu.xml", for example, becomes "ui/menu.xml.!".
    std::string fileName = MakeArchiveFileName(NormalizeFileName(name), resolved);

    MemoryBuffer_t<unsigned char> loaded;
    if (resolved.IsSet(ARCHIVE_ZIP)) {
        // Zip entries are read from the application's archive.
        boost::shared_ptr<FileArchive> archive = GetApplicationArchive();
        if (!archive) {
            KX2_IO_REPORT("Application::Instance()->GetFileArchive()");
            return false;
        }
        if (!archive->LoadEntry(fileName, loaded, resolved)) {
            return false;
        }
    } else if (std::string problem; !ReadPlainFile(fileName, loaded, problem)) {
        KX2_LOG(LOG_WARNING, "[FileArchive::LoadFile] From file, unable to load %s [fileArchive type: %d]: %s",
                fileName.c_str(), resolved.GetValue(), problem.c_str());
        return false;
    }
    if (resolved.IsSet(ARCHIVE_ENCRYPTED)) {
        // Descrambling runs in place over the whole loaded buffer, whichever source it came from.
        ScrambleBuffer(loaded.GetData(), static_cast<uint64_t>(loaded.GetSize()));
    }
    // The caller's buffer receives data only on success; after any failure above it is left as it
    // was.
    buffer.Swap(loaded);
    return true;
}

std::string MakeArchiveFileName(const std::string& name, ArchiveType type)
{
    ArchiveType resolved = type.IsSet(ARCHIVE_USE_CURRENT) ? FileArchive::GetArchiveType() : type;
    return resolved.IsSet(ARCHIVE_ENCRYPTED) ? name + ".!" : name;
}

}  // namespace KX2

#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/io/ArchiveType.h"
#include "engine/io/MemoryBuffer.h"

namespace KX2 {

// The application's zip archive ("data.dat") over minizip's reader, and the
// one entry point through which data files are read into memory.
class FileArchive {
public:
    struct FileInfo {
        uint32_t versionMadeBy = 0;
        uint32_t versionNeeded = 0;
        uint32_t flag = 0;
        uint32_t compressionMethod = 0;
        uint32_t dosDate = 0;
        uint32_t crc = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        uint32_t internalAttributes = 0;
        uint32_t externalAttributes = 0;
        std::string fileName;
        std::string extraField;
        std::string comment;
    };

    FileArchive(const std::string& name, ArchiveType type);
    virtual ~FileArchive();
    FileArchive(const FileArchive&) = delete;
    FileArchive& operator=(const FileArchive&) = delete;

    virtual void AddFile(const std::string& fileName);
    virtual void SetArchiveName(const std::string& name);
    virtual std::string GetArchiveName() const;
    virtual void OpenArchive();
    virtual void CloseArchive();
    virtual bool GoToFirstFile();
    virtual bool GoToNextFile();
    virtual bool LocateFile(const std::string& name);
    virtual void OpenFile(const std::string& name);
    // True when the entry is open for reading.
    virtual bool OpenCurrentFile();
    virtual void ReadCurrentFileInfo();
    // False when closing found an error, such as a CRC mismatch after a full read.
    virtual bool CloseCurrentFile();
    virtual const FileInfo& GetCurrentFileInfo() const;
    virtual int32_t ReadByte();
    // The count read (0 at the end), or minizip's negative error code.
    virtual int32_t UnzipData(unsigned char* buffer, uint32_t size);
    // Reads the whole open entry; the count read, or a negative code.
    virtual int32_t UnzipFile(MemoryBuffer_t<unsigned char>& buffer);
    virtual bool IsEndOfFile();
    virtual bool IsArchiveOpen() const;
    virtual bool IsFileOpen() const;

    // The process-wide current archive type, which ARCHIVE_USE_CURRENT stands for.
    static void SetArchiveType(ArchiveType archiveType);
    static ArchiveType GetArchiveType();

    // Reads one data file whole. On failure the buffer is left as it was;
    // success always means every byte of the buffer was read from the file.
    static bool LoadFile(const std::string& name, MemoryBuffer_t<unsigned char>& buffer,
                         ArchiveType type);

    // The application's archive, which zip loads read from; empty without one.
    static boost::shared_ptr<FileArchive> GetApplicationArchive();

private:
    bool LoadEntry(const std::string& name, MemoryBuffer_t<unsigned char>& buffer, ArchiveType type);

    KXVector<std::string> m_FileNames;
    std::string m_ArchiveName;
    void* m_Handle = nullptr;
    uint64_t m_ArchiveSize = 0;
    bool m_IsArchiveOpen = false;
    bool m_IsFileOpen = false;
    FileInfo m_FileInfo;
    // One entry is current at a time: loads from two threads take turns.
    std::recursive_mutex m_EntryMutex;
};

// The name as stored: ".!" appended when the type (ARCHIVE_USE_CURRENT
// resolved to the current type) carries ARCHIVE_ENCRYPTED.
std::string MakeArchiveFileName(const std::string& name, ArchiveType type);

}  // namespace KX2

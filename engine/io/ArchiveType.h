#pragma once

#include <cstdint>
#include <string>

namespace KX2 {

enum eArchiveFlag : int32_t {
    ARCHIVE_FILE = 0,
    ARCHIVE_USE_CURRENT = 1,
    ARCHIVE_ZIP = 2,
    ARCHIVE_ENCRYPTED = 4,
};

// Where and how a data file is stored. Built from plain integers on purpose:
// callers pass the flags as numbers taken from data files.
class ArchiveType {
public:
    ArchiveType(int32_t flags = ARCHIVE_FILE) : m_Flags(flags) {}

    bool IsSet(int32_t flag) const { return (m_Flags & flag) != 0; }
    int32_t GetValue() const { return m_Flags; }

    bool operator==(const ArchiveType& other) const { return m_Flags == other.m_Flags; }
    bool operator!=(const ArchiveType& other) const { return m_Flags != other.m_Flags; }

    // "file", "zip", "encryptfile", "encryptzip" by exact match; anything else is "file".
    static ArchiveType FromName(const std::string& name);

private:
    int32_t m_Flags;
};

}  // namespace KX2

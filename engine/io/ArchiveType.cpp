/*
 * Turns a storage name from a data file into archive flags.
 */
#include "engine/io/ArchiveType.h"

namespace KX2 {

ArchiveType ArchiveType::FromName(const std::string& name)
{
    if (name == "zip") {
        return ArchiveType(ARCHIVE_ZIP);
    }
    if (name == "encryptfile") {
        return ArchiveType(ARCHIVE_ENCRYPTED);
    }
    if (name == "encryptzip") {
        // Both bits: 2 | 4 gives 6.
        return ArchiveType(ARCHIVE_ZIP | ARCHIVE_ENCRYPTED);
    }
    return ArchiveType(ARCHIVE_FILE);
}

}  // namespace KX2

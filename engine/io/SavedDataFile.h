#pragma once

#include <string>

#include "engine/io/ArchiveType.h"
#include "engine/io/PropertyNode.h"

namespace KX2 {

class PropertyStore;

enum class SavedFileState {
    Unreadable,    // missing, damaged or not in the expected form
    OtherVersion,  // read, but of another version or without the wanted node
    Current,
};

// Where a saved file keeps its "version" value.
enum class SavedVersionPlace { InNode, TopLevel };

struct SavedFileContents {
    SavedFileState m_State = SavedFileState::Unreadable;
    PropertyNodePtr m_Node;  // set when Current
};

// Reads the saved file `path` in form `type` into `store` and returns its node
// `nodeId` when the file is of `version`. A file that exists but is unreadable
// or of another version is copied to ".bak" first: the next save replaces it.
SavedFileContents LoadSavedFile(PropertyStore& store, const std::string& path, ArchiveType type,
                                const std::string& nodeId, const std::string& version,
                                SavedVersionPlace versionPlace);
// Keeps the saved file as ".bak" when loading it left out `dropped` entries
// (of classes this build does not know): the next save writes it without them.
void KeepSavedFileOfDroppedEntries(const std::string& path, ArchiveType type, int32_t dropped);

}  // namespace KX2

/*
 * Loads a saved property file into a PropertyStore and sorts the result into Unreadable,
 * OtherVersion or Current. A file it does not use is copied aside through KeepSavedFile, so the
 * next save does not lose it. The caller chooses whether the version is read from the wanted node
 * or from the store's top level.
 */
#include "engine/io/SavedDataFile.h"

#include "engine/core/Log.h"
#include "engine/core/StringHelpers.h"
#include "engine/io/BackupFile.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileArchive.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"

namespace KX2 {

namespace {

// Gives KeepBackupCopy the on-disk name for this archive type and a check that the bytes are valid
// XML text of that type.
bool KeepSavedFile(const std::string& path, ArchiveType type, const std::string& why) {
    return KeepBackupCopy(MakeArchiveFileName(path, type), why,
                          [type](const std::string& bytes) { return PropertyStore::IsValidXMLText(bytes, type); });
}

}  // namespace

SavedFileContents LoadSavedFile(PropertyStore& store, const std::string& path, ArchiveType type,
                                const std::string& nodeId, const std::string& version,
                                SavedVersionPlace versionPlace) {
    SavedFileContents contents;
    // The type is set before validation so that the file is checked in the right form.
    store.SetArchiveType(type);
    FileProblem problem;
    if (!store.IsValidXMLFile(path, problem)) {
        if (problem && !problem.m_Missing) {
            // Nothing can be kept of it, and nothing will be written over it.
            KX2_LOG(LOG_WARNING, "Cannot read '%s': %s", MakeArchiveFileName(path, type).c_str(),
                    problem.m_Reason.c_str());
            return contents;
        }
        // A missing file, or an invalid one without a reported problem, reaches this point; the
        // state stays Unreadable.
        KeepSavedFile(path, type, "it cannot be read");
        return contents;
    }
    store.AddFile(path);
    store.LoadFiles();
    const PropertyNodePtr node = store.GetNode(nodeId);
    // With InNode and no such node, holder is null and found stays empty, which the test below
    // treats like a wrong version.
    const PropertyNode* holder = versionPlace == SavedVersionPlace::TopLevel ? &store : node.get();
    const PropertyValuePtr found = holder ? holder->GetValue("version") : PropertyValuePtr();
    // Example: wanting version "3" from a file whose version reads "2" keeps that file aside and
    // returns OtherVersion with no node.
    if (!node || !found || found->GetText() != version) {
        KeepSavedFile(path, type, "it is not of the version " + version);
        contents.m_State = SavedFileState::OtherVersion;
        return contents;
    }
    contents.m_State = SavedFileState::Current;
    contents.m_Node = node;
    return contents;
}

void KeepSavedFileOfDroppedEntries(const std::string& path, ArchiveType type, int32_t dropped) {
    // A count of zero or less keeps nothing.
    if (dropped <= 0) return;
    KeepSavedFile(path, type,
                  FormatString("%d of its entries are of classes this build does not know and were left out",
                               static_cast<int>(dropped)));
}

}  // namespace KX2

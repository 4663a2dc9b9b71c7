#include "engine/io/SavedDataFile.h"

#include "engine/io/BackupFile.h"
#include "engine/io/FileArchive.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"

namespace KX2 {

SavedFileContents LoadSavedFile(PropertyStore& store, const std::string& path, ArchiveType type,
                                const std::string& nodeId, const std::string& version,
                                SavedVersionPlace versionPlace) {
    SavedFileContents contents;
    store.SetArchiveType(type);
    const std::string onDisk = MakeArchiveFileName(path, type);
    if (!store.IsValidXMLFile(path)) {
        KeepBackupCopy(onDisk);
        return contents;
    }
    store.AddFile(path);
    store.LoadFiles();
    const PropertyNodePtr node = store.GetNode(nodeId);
    const PropertyNode* holder = versionPlace == SavedVersionPlace::TopLevel ? &store : node.get();
    const PropertyValuePtr found = holder ? holder->GetValue("version") : PropertyValuePtr();
    if (!node || !found || found->GetText() != version) {
        KeepBackupCopy(onDisk);
        contents.m_State = SavedFileState::OtherVersion;
        return contents;
    }
    contents.m_State = SavedFileState::Current;
    contents.m_Node = node;
    return contents;
}

}  // namespace KX2

/*
 * Gives every resource kind its shared base: it reads the file name and archive kind from a
 * property node or a Lua table, refuses file names that leave the data folder, and keeps a load
 * flag and an error code with an optional reason. Subclasses call CheckFile or SetError while
 * loading and MarkLoaded at the end. Unload resets all three so the resource can load again.
 * Status and error texts come from the code table below unless a reason was recorded.
 */
#include "engine/io/ResourceObject.h"

#include "engine/core/Assert.h"
#include "engine/framework/Application.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// Maps the archive names a resource description may give to archive kinds; "encryptzip" is the sum
// of the zip and encrypted values, so it carries both.
const struct {
    const char* name;
    int32_t value;
} kArchives[] = {{"file", ARCHIVE_FILE},
                 {"zip", ARCHIVE_ZIP},
                 {"encryptfile", ARCHIVE_ENCRYPTED},
                 {"encryptzip", ARCHIVE_ZIP + ARCHIVE_ENCRYPTED}};

// Exact names only: any other text keeps the type the resource had.
bool ArchiveFromName(const std::string& name, ArchiveType& type) {
    for (const auto& archive : kArchives) {
        if (name == archive.name) {
            type = ArchiveType(archive.value);
            return true;
        }
    }
    return false;
}

// The text for each error code a resource can hold. -1 means no error, which is why the status
// text skips it, and any code outside -1..7 gives "Unknown.".
const char* ErrorText(int32_t error) {
    switch (error) {
        case -1: return "None.";
        case 0: return "Unspecified.";
        case 1: return "Out of memory.";
        case 2: return "Prerequisites not fulfilled.";
        case 3: return "File not found.";
        case 4: return "Filename is empty.";
        case 5: return "Invalid format.";
        case 6: return "A sub-resource didn't load.";
        case 7: return "The file or the dimensions is too big.";
        default: return "Unknown.";
    }
}

}  // namespace

ResourceObject::ResourceObject(const std::string& fileName) {
    // An empty name is left empty without a report; any other name goes through the data-folder
    // check.
    if (!fileName.empty()) m_FileName = CheckedFileName(fileName);
}

ResourceObject::~ResourceObject() = default;

std::string ResourceObject::CheckedFileName(const std::string& name) {
    // A leading slash or backslash counts as absolute, and so does a drive letter such as
    // "C:/game.dat" (second character ':'). Either is refused.
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                                            (name.size() > 1 && name[1] == ':'));
    if (absolute || !IsAllowedDataFileName(name)) {
        KX2_ERROR(("Resource file name outside the data folder: " + name).c_str());
        return std::string();
    }
    return MakeStandardFileName(name);
}

void ResourceObject::SetProperties(const PropertyNode* node) {
    if (node == nullptr) return;
    if (node->HasProperty("file")) m_FileName = CheckedFileName(node->GetProperty("file")->AsString());
    if (node->HasProperty("archive")) ArchiveFromName(node->GetProperty("archive")->AsString(), m_ArchiveType);
}

void ResourceObject::Setup(const LuaVar& desc) {
    if (!desc.IsTable()) return;
    LuaVar file = desc["file"];
    if (file.IsString()) m_FileName = CheckedFileName(static_cast<std::string>(file));
    LuaVar archive = desc["archive"];
    if (archive.IsString()) ArchiveFromName(static_cast<std::string>(archive), m_ArchiveType);
}

void ResourceObject::Prepare(ResourceManager&) {}

// Besides clearing the error and the load state, this calls Resume on the application's resource
// manager, when there is one, before the flags are reset.
void ResourceObject::Unload() {
    Application* application = Application::Instance();
    if (application != nullptr && application->GetResourceManager()) {
        application->GetResourceManager()->Resume();
    }
    m_Error = -1;
    m_ErrorReason.clear();
    m_IsLoaded = false;
}

bool ResourceObject::Equals(const ResourceObject* object) const {
    KX2_ASSERT(object != 0, "");
    if (object == nullptr) return false;
    // Two resources with empty file names never compare equal, so resources without a file are not
    // treated as duplicates.
    return !m_FileName.empty() && m_FileName == object->m_FileName;
}

std::string ResourceObject::GetStatusText() const {
    // For "a.ogg" that loaded with error 3 and no reason, this gives "\"a.ogg\" Loaded. Error:
    // File not found. [3]".
    std::string text = "\"" + m_FileName + "\"";
    if (m_IsLoaded) text += " Loaded.";
    if (m_Error != -1) {
        text += " Error: ";
        text += GetErrorText();
        text += " [" + std::to_string(m_Error) + "]";
    }
    return text;
}

void ResourceObject::MarkLoaded() { m_IsLoaded = true; }

void ResourceObject::SetError(int32_t error) { SetError(error, std::string()); }

void ResourceObject::SetError(int32_t error, const std::string& reason) {
    m_Error = error;
    // Setting -1 clears the error and drops any reason. The log line is written after the fields
    // change, so ToString already shows the new error.
    m_ErrorReason = error != -1 ? reason : std::string();
    if (error != -1) KX2_ERROR(("Resource error: " + ToString()).c_str());
}

bool ResourceObject::CheckFile(const std::string& name, const std::string& folder) {
    const FileProblem problem = CheckDataFile(name, folder);
    if (!problem) return true;
    // A missing file records no reason, so GetErrorText falls back to "File not found."; any other
    // problem keeps the system's text.
    SetError(3, problem.m_Missing ? std::string() : problem.m_Reason);
    return false;
}

std::string ResourceObject::ToString() const { return ToStringable::ToString() + GetStatusText(); }

std::string ResourceObject::GetErrorText() const { return m_ErrorReason.empty() ? ErrorText(m_Error) : m_ErrorReason; }

int32_t ResourceObject::GetUnitsTotal() const {
    KX2_ASSERT(m_UnitsTotal > 0, "");
    return m_UnitsTotal;
}

}  // namespace KX2

/*
 * Implements the sound, stream, particle-library and script resource kinds on top of the shared
 * resource base. Each kind reads its own optional keys after the base has read file and archive,
 * creates its engine object in Load and drops it in Unload. Load asserts that the object is not
 * yet made, so Unload must come between two loads. Sound and particle files go through one helper
 * that checks the file, loads it and always marks the resource loaded. A stream only checks its
 * file and its sync points, and a script resource counts as loaded from construction and hands out
 * itself.
 */
#include "engine/io/ResourceSound.h"

#include "engine/core/Assert.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/Application.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyNode.h"
#include "engine/particles/ParticleLibrary.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundStream.h"

namespace KX2 {

namespace {

void ReadFloat(const PropertyNode* node, const char* key, float& field) {
    if (node->HasProperty(key)) field = node->GetProperty(key)->AsFloat();
}

// Only a Lua number replaces the field; a string such as "0.5", or nil, leaves the current value.
void ReadFloat(const LuaVar& desc, const char* key, float& field) {
    LuaVar value = desc[key];
    if (value.IsNumber()) field = static_cast<float>(static_cast<double>(value));
}

// Below the working folder, in any letter case; names were checked when
// described.
bool DataFileExists(const std::string& name) {
    // An empty name, which is what CheckedFileName returns for a refused one, counts as absent.
    return !name.empty() && !FindDataFile(name, GetWorkingDirectory()).empty();
}

// Error 3: the file is missing or cannot be opened; error 0: it would not load.
template <typename Loadable>
void LoadDataFile(ResourceObject& resource, Loadable& object) {
    // The object's Load runs only when the file check passed, and a negative result counts as
    // failure. For a missing file, CheckFile sets error 3, Load is skipped, and the resource is
    // still marked loaded.
    if (resource.CheckFile(resource.GetFileName(), GetWorkingDirectory()) &&
        object.Load(resource.GetFileName(), resource.GetArchiveType()) < 0) {
        resource.SetError(0);
    }
    resource.MarkLoaded();
}

}  // namespace

ResourceSound::ResourceSound() = default;
ResourceSound::~ResourceSound() = default;

void ResourceSound::SetProperties(const PropertyNode* node) {
    if (node == nullptr) return;
    ResourceObject::SetProperties(node);
    ReadFloat(node, "volume", m_Volume);
    ReadFloat(node, "panning", m_Panning);
    ReadFloat(node, "pitch", m_Pitch);
}

void ResourceSound::Setup(const LuaVar& desc) {
    // The base reads file and archive first, even when desc is not a table, because it makes its
    // own table check.
    ResourceObject::Setup(desc);
    if (!desc.IsTable()) return;
    ReadFloat(desc, "volume", m_Volume);
    ReadFloat(desc, "panning", m_Panning);
    ReadFloat(desc, "pitch", m_Pitch);
}

void ResourceSound::Load(ResourceManager&) {
    KX2_ASSERT(!m_Object, "");
    m_Object.reset(new Sound(m_Volume, m_Panning, m_Pitch));
    LoadDataFile(*this, *m_Object);
}

boost::shared_ptr<BaseObject> ResourceSound::GetObject() { return m_Object; }

void ResourceSound::Unload() {
    ResourceObject::Unload();
    m_Object.reset();
}

std::string ResourceSound::ToString() const {
    // The length is printed in milliseconds and the volume with one decimal, so a volume of 1
    // shows as "1.0".
    const std::string length = m_Object ? FormatString("%u ms", m_Object->GetLength()) : std::string("NULL");
    return ResourceObject::ToString() +
           FormatString(" Object: %s; Volume: %.1f; ", length.c_str(), static_cast<double>(m_Volume));
}

ResourceStream::ResourceStream() = default;
ResourceStream::~ResourceStream() = default;

void ResourceStream::SetProperties(const PropertyNode* node) {
    if (node == nullptr) return;
    ResourceObject::SetProperties(node);
    if (node->HasProperty("syncpointsfile")) m_SyncPointsFile = node->GetProperty("syncpointsfile")->AsString();
    ReadFloat(node, "volume", m_Volume);
    ReadFloat(node, "panning", m_Panning);
}

void ResourceStream::Setup(const LuaVar& desc) {
    ResourceObject::Setup(desc);
    if (!desc.IsTable()) return;
    // Both spellings of the key are accepted; when both are given, the lower-case one wins.
    for (const char* key : {"syncpointsfile", "syncpointsFile"}) {
        LuaVar value = desc[key];
        if (value.IsString()) {
            m_SyncPointsFile = static_cast<std::string>(value);
            break;
        }
    }
    ReadFloat(desc, "volume", m_Volume);
    ReadFloat(desc, "panning", m_Panning);
}

void ResourceStream::Load(ResourceManager&) {
    KX2_ASSERT(!m_Object, "");
    m_Object.reset(new SoundStream());
    // The stream's data is not read here. Only the file's presence is checked, and its name,
    // volume and panning are handed to the stream object.
    if (!CheckFile(m_FileName, GetWorkingDirectory())) {
        MarkLoaded();
        return;
    }
    m_Object->SetFileName(m_FileName);
    m_Object->SetVolume(m_Volume);
    m_Object->SetPanning(m_Panning);
    // The sync-points name comes from data: it may not leave the data folder.
    const std::string syncPoints = m_SyncPointsFile.empty() ? std::string() : CheckedFileName(m_SyncPointsFile);
    // A missing or refused sync-points file is skipped without an error. One that exists but fails
    // to parse sets error 6, and the stream keeps the settings already given.
    if (DataFileExists(syncPoints)) {
        m_Object->SetSyncPointsFile(syncPoints);
        if (!m_Object->ParseSyncPoints()) SetError(6);
    }
    MarkLoaded();
}

boost::shared_ptr<BaseObject> ResourceStream::GetObject() { return m_Object; }

void ResourceStream::Unload() {
    ResourceObject::Unload();
    m_Object.reset();
}

std::string ResourceStream::ToString() const {
    return ResourceObject::ToString() + FormatString(" Object: %s; SyncPoints: \"%s\"", m_Object ? "not 0" : "NULL",
                                                     m_SyncPointsFile.c_str());
}

ResourceParticle::ResourceParticle() = default;
ResourceParticle::~ResourceParticle() = default;

void ResourceParticle::Load(ResourceManager&) {
    KX2_ASSERT(m_Object == 0, "");
    Application* application = Application::Instance();
    // Without an application, the library gets an empty weak pointer to the particle manager.
    boost::weak_ptr<ParticleManager> manager;
    if (application != nullptr) manager = application->GetParticleManager();
    m_Object.reset(new ParticleLibrary(manager));
    LoadDataFile(*this, *m_Object);
}

boost::shared_ptr<BaseObject> ResourceParticle::GetObject() { return m_Object; }

void ResourceParticle::Unload() {
    ResourceObject::Unload();
    m_Object.reset();
}

// A script resource counts as loaded from construction, so the loader never waits on it; Load only
// marks it loaded again.
ResourceScript::ResourceScript(const boost::weak_ptr<LuaState>& lua) : m_Lua(lua) { MarkLoaded(); }

ResourceScript::~ResourceScript() = default;

void ResourceScript::SetProperties(const PropertyNode* node) {
    if (node == nullptr) return;
    ResourceObject::SetProperties(node);
    if (node->HasProperty("reloadable")) m_Reloadable = node->GetProperty("reloadable")->AsBool();
}

void ResourceScript::Setup(const LuaVar& desc) {
    ResourceObject::Setup(desc);
    if (!desc.IsTable()) return;
    LuaVar reloadable = desc["reloadable"];
    if (reloadable.IsBoolean()) m_Reloadable = static_cast<bool>(reloadable);
}

void ResourceScript::Load(ResourceManager&) { MarkLoaded(); }

// Empty for a script resource that no shared pointer owns.
boost::shared_ptr<BaseObject> ResourceScript::GetObject() { return weak_from_this().lock(); }

}  // namespace KX2

/*
 * Wraps one particle effect file loaded through the manager. Load reads it from a data file or the
 * application's archive and creates its textures, and can succeed only once. Emitters are looked
 * up by name or index and created from the file. The destructor destroys the textures while the
 * manager still lives.
 */
#include "engine/particles/ParticleLibrary.h"

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileArchive.h"
#include "engine/particles/KitGuard.h"
#include "engine/particles/ParticleManager.h"
#include "particlekit/EmberInterfaces.h"

namespace KX2 {

ParticleLibrary::ParticleLibrary(const boost::weak_ptr<ParticleManager>& manager) : m_Manager(manager) {}

ParticleLibrary::~ParticleLibrary() {
    // With the manager gone, the textures are not destroyed here.
    if (m_File && !m_Manager.expired()) m_File->DestroyTextures();
}

int32_t ParticleLibrary::Load(const std::string& fileName, ArchiveType archiveType) {
    // Codes: -1 already loaded, -2 manager gone, -3 the file did not load or its textures failed.
    if (m_File) return -1;
    const boost::shared_ptr<ParticleManager> manager = m_Manager.lock();
    if (!manager) return -2;
    const ArchiveType source =
        archiveType.IsSet(ARCHIVE_USE_CURRENT) ? FileArchive::GetArchiveType() : archiveType;
    boost::shared_ptr<EmberParticles::IEmberFile> file;
    const std::string what = "Particle effect file " + fileName;
    const bool loaded = RunKitGuarded(what.c_str(), [&] {
        if (source.GetValue() == ARCHIVE_FILE) {
            const std::string path = FindDataFile(fileName);
            // A data file that cannot be found is tried under its given name.
            file = manager->LoadFile(path.empty() ? fileName : path);
        } else {
            // The application's archive type decides where the bytes come from.
            const auto buffer = boost::make_shared<MemoryBuffer_t<unsigned char>>();
            if (FileArchive::LoadFile(fileName, *buffer, ArchiveType(ARCHIVE_USE_CURRENT))) {
                file = manager->LoadFile(buffer);
            }
        }
        // Textures are made inside the guard too, so a failure there also fails the load.
        if (file) file->CreateTextures();
    });
    if (!loaded || !file) return -3;
    // m_File is set only after full success, so a failed load can be tried again.
    m_File = file;
    return 0;
}

bool ParticleLibrary::HasEmitter(const std::string& name) const {
    return m_File && m_File->FindEmitter(name.c_str()) != nullptr;
}

// Valid indices run from 0 up to the count; with no file there are none.
bool ParticleLibrary::HasEmitter(int32_t index) const { return index >= 0 && index < GetEmitterCount(); }

boost::shared_ptr<EmberParticles::IEmberParticleEmitter> ParticleLibrary::CreateEmitter(
    const std::string& emitterName) {
    if (!m_File) return boost::shared_ptr<EmberParticles::IEmberParticleEmitter>();
    KX2_ASSERT(HasEmitter(emitterName), "ParticleLibrary, emitter not found");
    if (!HasEmitter(emitterName)) return boost::shared_ptr<EmberParticles::IEmberParticleEmitter>();
    // The emitter reads its prototype in the file: it keeps the file alive.
    const boost::shared_ptr<EmberParticles::IEmberFile> file = m_File;
    return boost::shared_ptr<EmberParticles::IEmberParticleEmitter>(
        m_File->CreateEmitter(emitterName.c_str()), [file](EmberParticles::IEmberParticleEmitter* emitter) { delete emitter; });
}

int32_t ParticleLibrary::GetEmitterCount() const { return m_File ? m_File->GetNumEmitters() : 0; }

std::string ParticleLibrary::GetEmitterName(int32_t index) const {
    // Returns empty for an invalid index or an emitter without a name.
    if (!HasEmitter(index)) return std::string();
    EmberParticles::IEmberParticleEmitter* emitter = m_File->GetEmitter(index);
    const char* name = emitter ? emitter->GetName() : nullptr;
    return name ? std::string(name) : std::string();
}

}  // namespace KX2

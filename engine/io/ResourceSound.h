/*
 * Declares four resource kinds that plug into the ResourceObject interface: a sound sample, a
 * streamed piece of music, a particle-effect library and a script. Each names its own factory type
 * through _Factory and keeps what it loads in a shared pointer, which its GetObject override
 * returns as a BaseObject. The sound and stream kinds also keep volume and panning, and the sound
 * keeps a pitch; each of these starts at the default written beside it.
 */
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/io/ResourceObject.h"

namespace KX2 {

class LuaState;
class ParticleLibrary;
class Sound;
class SoundStream;

// One sound sample.
class ResourceSound : public ResourceObject {
public:
    // ResourceFactory is instantiated with this class, so the type it creates is fixed at compile
    // time.
    typedef ResourceFactory<ResourceSound> _Factory;

    ResourceSound();
    ~ResourceSound() override;

    void SetProperties(const PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Load(ResourceManager& manager) override;
    boost::shared_ptr<BaseObject> GetObject() override;
    void Unload() override;
    std::string ToString() const override;

    float GetVolume() const { return m_Volume; }
    float GetPanning() const { return m_Panning; }
    float GetPitch() const { return m_Pitch; }

private:
    boost::shared_ptr<Sound> m_Object;
    float m_Volume = 1.0f;
    float m_Panning = 1.0f;
    float m_Pitch = 1.0f;
};

// One streamed piece of music with its sync points; the music file itself
// is opened when it plays.
class ResourceStream : public ResourceObject {
public:
    typedef ResourceFactory<ResourceStream> _Factory;

    ResourceStream();
    ~ResourceStream() override;

    void SetProperties(const PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Load(ResourceManager& manager) override;
    boost::shared_ptr<BaseObject> GetObject() override;
    void Unload() override;
    std::string ToString() const override;

    float GetVolume() const { return m_Volume; }
    float GetPanning() const { return m_Panning; }

private:
    boost::shared_ptr<SoundStream> m_Object;
    // Name of the file that holds the stream's sync points, kept as text apart from the music
    // itself.
    std::string m_SyncPointsFile;
    float m_Volume = 1.0f;
    float m_Panning = 0.0f;
};

// One particle-effect library file.
class ResourceParticle : public ResourceObject {
public:
    typedef ResourceFactory<ResourceParticle> _Factory;

    ResourceParticle();
    ~ResourceParticle() override;

    void Load(ResourceManager& manager) override;
    boost::shared_ptr<BaseObject> GetObject() override;
    void Unload() override;

private:
    boost::shared_ptr<ParticleLibrary> m_Object;
};

// Marks a script file as a resource; created loaded, it neither reads nor
// runs its file.
class ResourceScript : public ResourceObject {
public:
    // Unlike the other kinds, its factory type also carries LuaState as a second template
    // argument.
    typedef HoldingResourceFactory<ResourceScript, LuaState> _Factory;

    explicit ResourceScript(const boost::weak_ptr<LuaState>& lua = boost::weak_ptr<LuaState>());
    ~ResourceScript() override;

    void SetProperties(const PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Load(ResourceManager& manager) override;
    boost::shared_ptr<BaseObject> GetObject() override;

    bool IsReloadable() const { return m_Reloadable; }

private:
    // Held weakly, so this resource never keeps the Lua state alive; the default constructor
    // argument leaves it empty.
    boost::weak_ptr<LuaState> m_Lua;
    bool m_Reloadable = true;
};

}  // namespace KX2

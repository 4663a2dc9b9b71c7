#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/KXThread.h"
#include "engine/core/KXVector.h"
#include "engine/core/Mutex.h"
#include "engine/framework/iMessageListener.h"

namespace KX2 {

class BaseObject;
class BitmapFont;
class DebugMenu;
class Image;
class Loader;
class LuaState;
class Mask;
class ObjectFactory;
class ParticleLibrary;
class Sound;
class PropertyVector;
class Renderer;
class ResourceObject;
class ResourceSection;

// Owns every resource of the game: reads the resource lists into sections,
// loads queued sections on its own thread and hands resources out by id,
// loading on demand in the caller's thread what is not loaded yet.
// The loader thread starts with the first queued section, so it never runs
// before a derived class is complete.
class ResourceManager : public KXThread,
                        public iMessageListener,
                        public boost::enable_shared_from_this<ResourceManager> {
public:
    ResourceManager();
    ~ResourceManager() override;
    // A manager whose functions scripts reach through "kxr": waitingFor,
    // startLoading and clearLoadProgress.
    static boost::shared_ptr<ResourceManager> Create(const boost::shared_ptr<LuaState>& lua);

    void Suspend(int64_t sleepInterval) override;

    void AddResourceList(const std::string& listFileName);
    virtual void ReloadResources();
    void AddSection(const boost::shared_ptr<ResourceSection>& section);
    void ReloadAll();

    // Queues a section; true while it is still to be waited for.
    bool WaitingFor(const std::string& sectionName, bool reportMissing);
    bool IsLoadingDone();
    void ClearLoadProgress();
    virtual void SuspendLoading();
    // Cooperative: asks the loader to stop and waits for the load under way.
    void StopThread();
    // Once `ended` says so (the application is ending), the loader stops
    // after the resource under way, and nothing loads the rest of the queue:
    // a wait for it is not held up. Set before loading starts.
    void StopLoadingWhen(std::function<bool()> ended);

    int32_t GetUnitsToLoad();
    int32_t GetUnitsLoaded();

    boost::shared_ptr<ResourceSection> GetSection(const std::string& sectionName);
    bool HasResource(const std::string& sectionName, const std::string& id);
    // An id alone, or "id:section" when no section holds the whole id.
    boost::shared_ptr<ResourceObject> GetResourceObject(const std::string& id);
    boost::shared_ptr<ResourceObject> GetResourceObject(const std::string& id, const std::string& sectionName);
    boost::shared_ptr<BaseObject> GetResourceData(const std::string& id);
    boost::shared_ptr<BaseObject> GetResourceData(const std::string& id, const std::string& sectionName);
    boost::shared_ptr<BaseObject> GetLoadedResourceData(const std::string& id, const std::string& sectionName);

    // Typed lookups: empty when nothing is found or the data is of another kind.
    boost::shared_ptr<Sound> GetSound(const std::string& id, const std::string& sectionName);
    boost::shared_ptr<ParticleLibrary> GetParticleLibrary(const std::string& id, const std::string& sectionName);
    boost::shared_ptr<Mask> GetMask(const std::string& id, const std::string& sectionName);
    boost::shared_ptr<BitmapFont> GetFont(const std::string& id);
    boost::shared_ptr<BitmapFont> GetFont(const std::string& id, const std::string& sectionName);
    // The first image of an image resource; a missing resource gives the
    // "IMAGE_MISSING" picture of the section "dev", a failed one (or one of
    // another kind) "IMAGE_ERROR", each empty when "dev" lacks it.
    boost::shared_ptr<Image> GetImage(const std::string& id);
    boost::shared_ptr<Image> GetImage(const std::string& id, const std::string& sectionName);
    // "FONT_DEFAULT" of "dev" once it is loaded; empty before.
    boost::shared_ptr<BitmapFont> GetDefaultFont();

    boost::shared_ptr<Loader> GetSharedLoader(const boost::shared_ptr<Loader>& loader);
    void PurgeExpiredLoaders();

    void LogLoadedResources();
    // Adds "[R] Reload Resources" to the menu's foundation sub-menu.
    void BuildDebugMenu(DebugMenu* menu);
    // Reloads every resource list when that entry is chosen.
    void OnMessage(const Message& message) override;

protected:
    int32_t Run() override;

private:
    void LoadStores();
    boost::shared_ptr<ResourceSection> PurgeSectionNameList(KXVector<std::string>& names);
    void LoadObject(ResourceObject& object);
    bool IsEnding();
    void RegisterLuaFunctions(const boost::shared_ptr<LuaState>& lua);
    boost::shared_ptr<Image> ImageOf(const boost::shared_ptr<ResourceObject>& resource);
    // The first image of an image resource of the section "dev", or empty.
    boost::shared_ptr<Image> DevImage(const std::string& id);

    boost::shared_ptr<PropertyVector> m_Stores;
    DebugMenu* m_DebugMenu = nullptr;
    std::map<std::string, boost::shared_ptr<ResourceSection>> m_Sections;
    KXVector<std::string> m_ResourceListFileNames;
    KXVector<std::string> m_LoadQueue;
    KXVector<boost::weak_ptr<Loader>> m_Loaders;
    int32_t m_UnitsToLoad = 0;
    int32_t m_UnitsLoaded = 0;
    // Kept until destruction: the loader thread may hold it until it has ended.
    std::unique_ptr<Mutex> m_MemberAccessMutex;
    std::function<bool()> m_Ended;
};

// The factories of "Section", "Sound", "Stream", "Particle" and "Mask", which
// the application registers from the start.
void RegisterResourceFactories(ObjectFactory& factory);
// "Script", once the application has its Lua state.
void RegisterScriptResourceFactory(ObjectFactory& factory, const boost::shared_ptr<LuaState>& lua);
// "Image" and "Font", once the renderer has been initialised.
void RegisterRendererResourceFactories(ObjectFactory& factory, const boost::shared_ptr<Renderer>& renderer);

}  // namespace KX2

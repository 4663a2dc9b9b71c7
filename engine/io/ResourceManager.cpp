/*
 * Keeps the resource sections and loads them on a loader thread. LoadStores parses the resource
 * list files and builds one ResourceSection for each entry of each list's "Sections" vector.
 * WaitingFor queues a section's name and starts the thread; Run then loads one object per pass
 * under m_MemberAccessMutex. PurgeSectionNameList drops loaded names and adds their units to the
 * progress. Lookups by id load an unloaded resource on the caller's thread, and GetSharedLoader
 * lets resources that read the same file share one Loader.
 */
#include "engine/io/ResourceManager.h"

#include <boost/pointer_cast.hpp>

#include "engine/core/Assert.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/Message.h"
#include "engine/io/Loader.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/ResourceObject.h"
#include "engine/io/ResourceSection.h"

namespace KX2 {

namespace {

// How long the loader thread suspends itself when it finds nothing to load.
const int64_t kLoaderSleepMilliseconds = 10;
// How long StopThread waits for the thread to end.
const uint64_t kStopWaitMilliseconds = 100;

}  // namespace

ResourceManager::ResourceManager()
    : m_Stores(new PropertyVector("")),
      m_MemberAccessMutex(Mutex::Create("KX2::ResourceManager::m_MemberAccessMutex")) {}

ResourceManager::~ResourceManager() { StopThread(); }

boost::shared_ptr<ResourceManager> ResourceManager::Create(const boost::shared_ptr<LuaState>& lua) {
    boost::shared_ptr<ResourceManager> manager(new ResourceManager());
    manager->RegisterLuaFunctions(lua);
    return manager;
}

void ResourceManager::Suspend(int64_t sleepInterval) { KXThread::Suspend(sleepInterval); }

void ResourceManager::BuildDebugMenu(DebugMenu* menu) {
    m_DebugMenu = menu;
    if (menu == nullptr) return;
    DebugMenuItem* foundation = menu->FindItem("KXR");
    if (foundation == nullptr) return;
    // The reload item appears only when the menu has a "KXR" item to hang it under.
    menu->AddNewItem(foundation, "RELOADRES", "[R] Reload Resources", nullptr, nullptr, -1, KeyStroke('r'));
}

void ResourceManager::OnMessage(const Message& message) {
    if (message.m_Id != MSG_DEBUG_MENU) return;
    const boost::shared_ptr<DebugMenuMessageData> data = message.GetData<DebugMenuMessageData>();
    // Only the reload item is handled; every other debug menu message is left unhandled.
    if (!data || data->m_Item == nullptr || data->m_Item->GetName() != "RELOADRES") return;
    ReloadAll();
    if (m_DebugMenu != nullptr) m_DebugMenu->ShowMessage("Reloaded all resources.", 2000);
    data->m_Item->m_Handled = true;
}

void ResourceManager::AddResourceList(const std::string& listFileName) {
    KX2_ASSERT(!listFileName.empty(), "");
    m_ResourceListFileNames.push_back(listFileName);
}

void ResourceManager::ReloadResources() {
    // The parsed lists stay in m_Stores only while LoadStores reads them.
    m_Stores->Clear();
    LoadStores();
    m_Stores->Clear();
}

void ResourceManager::LoadStores() {
    MutexLock lock(m_MemberAccessMutex.get());
    KX2_ASSERT(m_ResourceListFileNames.size() > 0, "");
    for (const std::string* it = m_ResourceListFileNames.begin(); it != m_ResourceListFileNames.end(); ++it) {
        KX2_ASSERT(!it->empty(), "");
        boost::shared_ptr<PropertyStore> store(new PropertyStore(*it));
        store->SetCondenseWhiteSpace(false);
        for (const std::string& fileName : store->GetFileNames()) {
            // Each file named by the list starts with a fresh retry count.
            store->ResetRetryCount();
            store->LoadStore(fileName, store->GetEffectiveArchiveType());
        }
        m_Stores->InsertProperty(store);
    }
    ObjectFactory* factory = ResourceSection::GetObjectFactory();
    for (const AbstractPropertyPtr& entry : m_Stores->GetProperties()) {
        boost::shared_ptr<PropertyStore> store = boost::dynamic_pointer_cast<PropertyStore>(entry);
        boost::shared_ptr<PropertyVector> sectionsVector = store ? store->GetVector("Sections") : nullptr;
        const std::string fileName = store ? store->GetFileName() : std::string();
        // A list without a "Sections" vector is logged and skipped.
        if (!sectionsVector) {
            KX2_ERROR("No section list (a Vector with id \"Sections\") in the resource list '" + fileName + "'.");
            continue;
        }
        KX2_ASSERT(sectionsVector->GetSize() > 0, "The resource list '" + fileName + "' has no section.");
        for (const AbstractPropertyPtr& item : sectionsVector->GetProperties()) {
            boost::shared_ptr<BaseObject> created =
                factory != nullptr ? factory->CreateSharedObject(item.get()) : boost::shared_ptr<BaseObject>();
            AddSection(boost::dynamic_pointer_cast<ResourceSection>(created));
        }
    }
}

void ResourceManager::AddSection(const boost::shared_ptr<ResourceSection>& section) {
    MutexLock lock(m_MemberAccessMutex.get());
    KX2_ASSERT(section, "A section of the resource lists could not be made");
    if (!section) return;
    KX2_ASSERT(m_Sections.find(section->GetName()) == m_Sections.end(),
               "Two resource sections are named '" + section->GetName() + "'");
    // Once past the assertion, a duplicate name replaces the earlier section.
    m_Sections[section->GetName()] = section;
}

void ResourceManager::ReloadAll() {
    {
        MutexLock lock(m_MemberAccessMutex.get());
        // Dropping sections and loaders forces every resource to be rebuilt and loaded again;
        // PurgeSectionNameList later drops queued names whose sections are gone.
        m_Sections.clear();
        m_Loaders.clear();
        m_UnitsToLoad = 0;
        m_UnitsLoaded = 0;
        ReloadResources();
    }
    // Woken outside the lock, so the loader thread can take the lock at once.
    Resume();
}

// Callers poll until this returns false: it is true while the section still loads, and the first
// such call queues the section.
bool ResourceManager::WaitingFor(const std::string& sectionName, bool reportMissing) {
    MutexLock lock(m_MemberAccessMutex.get());
    auto found = m_Sections.find(sectionName);
    if (found == m_Sections.end()) {
        // False ends the caller's polling; true would keep it waiting for ever.
        if (reportMissing) KX2_ERROR("Cannot load the section '" + sectionName + "': no resource list has it.");
        return false;
    }
    boost::shared_ptr<ResourceSection> section = found->second;
    const bool result = !section->IsLoaded();
    if (result && !m_LoadQueue.contains(sectionName)) {
        section->PrepareObjects(*this);
        // A stopped loader stays stopped: IsLoadingDone then loads the queue.
        if (!IsRunning() && !IsStopRequested() && !IsEnding()) Start();
        Resume();
        m_LoadQueue.push_back(sectionName);
        // Progress grows by the section's units: sections of 3 and 5 units make 8 to load.
        m_UnitsToLoad += section->GetUnitsTotal();
    }
    return result;
}

bool ResourceManager::IsLoadingDone() {
    Resume();
    MutexLock lock(m_MemberAccessMutex.get());
    if (!IsRunning() && !IsEnding()) {
        // Nobody else will load the queue: load it here rather than keep the
        // caller waiting for ever.
        while (boost::shared_ptr<ResourceSection> section = PurgeSectionNameList(m_LoadQueue)) {
            LoadObject(*section->GetObjectToLoad());
        }
    }
    // Done when no queued section remains unloaded.
    return !PurgeSectionNameList(m_LoadQueue);
}

void ResourceManager::ClearLoadProgress() {
    MutexLock lock(m_MemberAccessMutex.get());
    m_UnitsToLoad = 0;
    m_UnitsLoaded = 0;
    // Emptying the queue also means the thread stops loading the sections it held.
    m_LoadQueue.clear();
}

void ResourceManager::SuspendLoading() { Suspend(kLoaderSleepMilliseconds); }

void ResourceManager::StopLoadingWhen(std::function<bool()> ended) { m_Ended = std::move(ended); }

bool ResourceManager::IsEnding() { return m_Ended && m_Ended(); }

void ResourceManager::StopThread() {
    RequestStop();
    // A suspended thread is woken so it sees the stop request.
    Resume();
    // The loader thread can't join itself, so called from that thread this only requests the stop.
    if (!IsCurrentThread()) Join(kStopWaitMilliseconds);
}

int32_t ResourceManager::GetUnitsToLoad() {
    MutexLock lock(m_MemberAccessMutex.get());
    return m_UnitsToLoad;
}

int32_t ResourceManager::GetUnitsLoaded() {
    MutexLock lock(m_MemberAccessMutex.get());
    return m_UnitsLoaded;
}

boost::shared_ptr<ResourceSection> ResourceManager::PurgeSectionNameList(KXVector<std::string>& names) {
    MutexLock lock(m_MemberAccessMutex.get());
    for (int32_t index = 0; index < names.size();) {
        auto itSearch = m_Sections.find(names[index]);
        KX2_ASSERT(itSearch != m_Sections.end(), "The queued section '" + names[index] + "' is in no resource list now");
        // A name whose section was dropped by a reload can never load: drop it.
        if (itSearch == m_Sections.end()) {
            names.erase(names.begin() + index, names.begin() + index + 1);
        } else if (itSearch->second->IsLoaded()) {
            // Units are credited once, as the name leaves the queue: for a queue [a, b] where a is
            // loaded and worth 3 units, this adds 3, leaves [b] and returns b.
            m_UnitsLoaded += itSearch->second->GetUnitsTotal();
            names.erase(names.begin() + index, names.begin() + index + 1);
        } else {
            ++index;
        }
    }
    return names.empty() ? boost::shared_ptr<ResourceSection>() : m_Sections[names[0]];
}

void ResourceManager::LoadObject(ResourceObject& object) {
    object.Load(*this);
    // Load must end loaded; a kind that forgets would be retried for ever.
    KX2_ASSERT(object.IsLoaded(), "");
    if (!object.IsLoaded()) object.MarkLoaded();
}

int32_t ResourceManager::Run() {
    while (!IsStopRequested() && !IsEnding()) {
        {
            MutexLock lock(m_MemberAccessMutex.get());
            bool loaded = false;
            // The object loads while the mutex is held, so lookups wait for the load to finish.
            if (!m_LoadQueue.empty()) {
                boost::shared_ptr<ResourceSection> section = PurgeSectionNameList(m_LoadQueue);
                boost::shared_ptr<ResourceObject> resource = section ? section->GetObjectToLoad() : nullptr;
                if (resource) {
                    LoadObject(*resource);
                    loaded = true;
                }
            }
            if (!loaded) {
                // Idle passes drop expired loader entries and sleep.
                PurgeExpiredLoaders();
                SuspendLoading();
            }
        }
        if (IsStopRequested() || IsEnding()) break;
        // Pauses here, outside the lock, while a suspend is pending.
        WaitIfSuspendRequested();
    }
    return 0;
}

boost::shared_ptr<ResourceSection> ResourceManager::GetSection(const std::string& sectionName) {
    MutexLock lock(m_MemberAccessMutex.get());
    KX2_ASSERT(!sectionName.empty(), "Empty section name");
    auto it = m_Sections.find(sectionName);
    KX2_ASSERT(it != m_Sections.end(), "Section not found: '" + sectionName + "'");
    return it != m_Sections.end() ? it->second : boost::shared_ptr<ResourceSection>();
}

bool ResourceManager::HasResource(const std::string& sectionName, const std::string& id) {
    MutexLock lock(m_MemberAccessMutex.get());
    auto it = m_Sections.find(sectionName);
    return it != m_Sections.end() && it->second->HasResource(id);
}

boost::shared_ptr<ResourceObject> ResourceManager::GetResourceObject(const std::string& id) {
    std::string found;
    {
        MutexLock lock(m_MemberAccessMutex.get());
        for (const auto& entry : m_Sections) {
            if (!entry.second->HasResource(id)) continue;
            const std::string& sectionName = found;
            // Duplicate ids across sections assert; otherwise the last section met in the map's
            // iteration order wins.
            KX2_ASSERT(sectionName.empty(),
                       "Duplicate resource ID found when calling without section name. Resource: " + id +
                           ", Section 1: " + entry.first + ", Section 2: " + found);
            found = entry.first;
        }
    }
    if (!found.empty()) return GetResourceObject(id, found);
    const size_t colon = id.find(':');
    // An id such as "HERO:dev" that no section holds is read as resource "HERO" in section "dev".
    if (colon != std::string::npos) return GetResourceObject(id.substr(0, colon), id.substr(colon + 1));
    KX2_ERROR("Resource not found: " + id);
    return boost::shared_ptr<ResourceObject>();
}

boost::shared_ptr<ResourceObject> ResourceManager::GetResourceObject(const std::string& id,
                                                                     const std::string& sectionName) {
    MutexLock lock(m_MemberAccessMutex.get());
    auto it = m_Sections.find(sectionName);
    if (it == m_Sections.end()) {
        KX2_ERROR("This section does not exist: '" + sectionName + "' (resource = '" + id + "')");
        return boost::shared_ptr<ResourceObject>();
    }
    if (!it->second->HasResource(id)) {
        KX2_ERROR("The resource could not be found in this section: '" + id + "' (section = '" + sectionName +
                  "')");
        return boost::shared_ptr<ResourceObject>();
    }
    boost::shared_ptr<ResourceObject> resource = it->second->GetResource(id);
    // An unloaded resource loads now, on the caller's thread.
    if (!resource->IsLoaded()) LoadObject(*resource);
    // A failed resource is logged and reported as null.
    if (resource->GetError() == -1) return resource;
    KX2_ERROR("The resource has errors: '" + id + "' (section = '" + sectionName + "')");
    return boost::shared_ptr<ResourceObject>();
}

boost::shared_ptr<BaseObject> ResourceManager::GetResourceData(const std::string& id) {
    boost::shared_ptr<ResourceObject> resource = GetResourceObject(id);
    return resource ? resource->GetObject() : boost::shared_ptr<BaseObject>();
}

boost::shared_ptr<BaseObject> ResourceManager::GetResourceData(const std::string& id,
                                                               const std::string& sectionName) {
    boost::shared_ptr<ResourceObject> resource = GetResourceObject(id, sectionName);
    return resource ? resource->GetObject() : boost::shared_ptr<BaseObject>();
}

boost::shared_ptr<BaseObject> ResourceManager::GetLoadedResourceData(const std::string& id,
                                                                     const std::string& sectionName) {
    MutexLock lock(m_MemberAccessMutex.get());
    boost::shared_ptr<ResourceSection> section = GetSection(sectionName);
    boost::shared_ptr<ResourceObject> resource = section ? section->GetResource(id) : nullptr;
    // Unlike GetResourceData, this returns the object even when the resource has an error.
    if (!resource) return boost::shared_ptr<BaseObject>();
    if (!resource->IsLoaded()) LoadObject(*resource);
    return resource->GetObject();
}

boost::shared_ptr<Loader> ResourceManager::GetSharedLoader(const boost::shared_ptr<Loader>& loader) {
    MutexLock lock(m_MemberAccessMutex.get());
    for (const boost::weak_ptr<Loader>& entry : m_Loaders) {
        boost::shared_ptr<Loader> alive = entry.lock();
        // An equal loader still held elsewhere is shared; expired entries are skipped here and
        // removed by PurgeExpiredLoaders.
        if (alive && alive->Equals(loader.get())) return alive;
    }
    // Only a weak pointer is kept, so the loader lives only as long as resources hold it.
    m_Loaders.push_back(loader);
    return loader;
}

void ResourceManager::PurgeExpiredLoaders() {
    MutexLock lock(m_MemberAccessMutex.get());
    for (int32_t index = 0; index < m_Loaders.size();) {
        if (m_Loaders[index].expired()) {
            m_Loaders.erase(m_Loaders.begin() + index, m_Loaders.begin() + index + 1);
        } else {
            ++index;
        }
    }
}

void ResourceManager::LogLoadedResources() {
    MutexLock lock(m_MemberAccessMutex.get());
    for (const auto& entry : m_Sections) entry.second->LogLoadedObjects();
}

}  // namespace KX2

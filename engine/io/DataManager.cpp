/*
 * Loads the listed data files into property stores, hands their descriptions to the object factory
 * in a fixed order, and gathers the setups, blueprints, dialogs and scenes into collections looked
 * up by name. The constructor installs a setup resolver on PropertyNode that goes through
 * g_SetupKeeper, so setup names resolve against the newest manager's m_Setups and to nothing once
 * no manager is registered. Objects are created later from the gathered descriptions through the
 * factory, which is held weakly and may have expired.
 */
#include "engine/io/DataManager.h"

#include <boost/pointer_cast.hpp>

#include "engine/core/Assert.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/Scene.h"
#include "engine/io/PropertyStore.h"
#include "engine/sprite/Dialog.h"

namespace KX2 {

namespace {

// Game thread only, as the data manager itself.
DataManager* g_SetupKeeper = nullptr;

bool IsCollectionId(const std::string& id) {
    return id == "setups" || id == "blueprints" || id == "dialogs" || id == "scenes";
}

PropertyNode* FindNode(const PropertyNode& collection, const std::string& name) {
    AbstractProperty* found = collection.GetPropertyPtr(name);
    // Null when the name is absent or names something other than a node.
    return found != nullptr && found->IsType(PROPERTY_NODE) ? static_cast<PropertyNode*>(found) : nullptr;
}

// Children in document order, or in map order where the design walks the map.
void InsertChildren(PropertyNode& into, const boost::shared_ptr<PropertyNode>& from) {
    if (!from) return;
    for (const AbstractPropertyPtr& child : from->GetProperties()) into.InsertProperty(child);
}

}  // namespace

DataManager::DataManager(const boost::shared_ptr<ObjectFactory>& objectFactory)
    : m_Blueprints("", ""),
      m_Dialogs("", ""),
      m_Scenes("", ""),
      m_Setups("", ""),
      m_Stores(""),
      m_ObjectFactory(objectFactory) {
    // One data manager per application: the newest one's setups are the ones
    // nodes inherit.
    g_SetupKeeper = this;
    PropertyNode::SetSetupResolver([](const std::string& name) -> boost::shared_ptr<PropertyNode> {
        // An empty pointer when no manager is registered or the setup is unknown.
        PropertyNode* setup = g_SetupKeeper != nullptr ? g_SetupKeeper->GetSetup(name) : nullptr;
        return setup != nullptr ? setup->SharedFromThis() : boost::shared_ptr<PropertyNode>();
    });
}

DataManager::~DataManager() {
    // Only the registered manager unregisters itself, so destroying an older manager leaves a
    // newer one in place.
    if (g_SetupKeeper == this) g_SetupKeeper = nullptr;
}

void DataManager::AddDataFile(const std::string& fileName) { m_DataFileNames.push_back(fileName); }

void DataManager::Reload() {
    m_Stores.Clear();
    // m_Stores is emptied before loading, so a reload never sees the previous stores, and again
    // afterwards, so the stores are not kept between loads.
    LoadStores();
    m_Stores.Clear();
}

void DataManager::HandToFactory(ObjectFactory* factory, const AbstractPropertyPtr& property) {
    // Comments and empty pointers are skipped, as is everything when the factory has expired; the
    // collections are still gathered in that case.
    if (factory == nullptr || !property || property->IsType(PROPERTY_COMMENT)) return;
    // Made and released at once: the description matters, not the object.
    factory->CreateObject(property.get());
}

void DataManager::LoadStores() {
    boost::shared_ptr<ObjectFactory> factory = m_ObjectFactory.lock();
    m_Blueprints.Clear();
    m_Dialogs.Clear();
    m_Scenes.Clear();
    // Every file is loaded before any description is handed on, so the phases below see all files'
    // content.
    for (const std::string* name = m_DataFileNames.begin(); name != m_DataFileNames.end(); ++name) {
        boost::shared_ptr<PropertyStore> store(new PropertyStore(*name));
        store->SetCondenseWhiteSpace(false);
        store->SetKeepComments(m_KeepComments);
        store->ResetRetryCount();
        store->LoadStore(*name, store->GetEffectiveArchiveType());
        m_Stores.InsertProperty(store);
    }
    for (const AbstractPropertyPtr& entry : m_Stores.GetProperties()) {
        auto store = boost::dynamic_pointer_cast<PropertyStore>(entry);
        for (const AbstractPropertyPtr& property : store->GetProperties()) {
            // First phase: each top-level description except the four collection nodes goes to the
            // factory, file by file in load order.
            if (property->IsType(PROPERTY_NODE) && IsCollectionId(property->GetId())) continue;
            HandToFactory(factory.get(), property);
        }
    }
    for (const AbstractPropertyPtr& entry : m_Stores.GetProperties()) {
        boost::shared_ptr<PropertyNode> setups = boost::dynamic_pointer_cast<PropertyStore>(entry)->GetNode("setups");
        if (!setups) continue;
        // Second phase: each setup is handed to the factory and then gathered into m_Setups, where
        // the resolver looks.
        for (const AbstractPropertyPtr& child : setups->GetProperties()) HandToFactory(factory.get(), child);
        InsertChildren(m_Setups, setups);
    }
    for (const AbstractPropertyPtr& entry : m_Stores.GetProperties()) {
        KX2_ASSERT(entry->IsType(4), "");
        // Third phase, after every file's setups are gathered, so a setup named here is found
        // whichever file defines it.
        entry->Setup();
    }
    for (const AbstractPropertyPtr& entry : m_Stores.GetProperties()) {
        boost::shared_ptr<PropertyNode> properties =
            boost::dynamic_pointer_cast<PropertyStore>(entry)->GetNode("properties");
        if (!properties) continue;
        // Fourth phase, after Setup: the children of each file's "properties" node go to the
        // factory.
        for (const AbstractPropertyPtr& child : properties->GetProperties()) HandToFactory(factory.get(), child);
    }
    for (const AbstractPropertyPtr& entry : m_Stores.GetProperties()) {
        auto store = boost::dynamic_pointer_cast<PropertyStore>(entry);
        // Last, the blueprints, dialogs and scenes of all files are gathered in load order.
        InsertChildren(m_Blueprints, store->GetNode("blueprints"));
        InsertChildren(m_Dialogs, store->GetNode("dialogs"));
        InsertChildren(m_Scenes, store->GetNode("scenes"));
    }
}

PropertyNode* DataManager::GetBlueprint(const std::string& name) const { return FindNode(m_Blueprints, name); }

PropertyNode* DataManager::GetSetup(const std::string& name) const { return FindNode(m_Setups, name); }

SmartPtr<GameNode> DataManager::CreateFromBlueprint(const std::string& name) {
    boost::shared_ptr<ObjectFactory> factory = m_ObjectFactory.lock();
    if (!factory) return SmartPtr<GameNode>();
    // An unknown name hands a null description to the factory.
    return factory->CreateObject(GetBlueprint(name));
}

template <class T>
SmartPtr<T> DataManager::CreateFrom(const PropertyNode& collection, const std::string& name) {
    boost::shared_ptr<ObjectFactory> factory = m_ObjectFactory.lock();
    if (!factory) return SmartPtr<T>();
    // The same lookup and factory step as CreateFromBlueprint, for the given collection, with the
    // result cast to T.
    return safe_cast<T>(factory->CreateObject(FindNode(collection, name)));
}

SmartPtr<Dialog> DataManager::CreateDialog(const std::string& name) { return CreateFrom<Dialog>(m_Dialogs, name); }

SmartPtr<Scene> DataManager::CreateScene(const std::string& name) { return CreateFrom<Scene>(m_Scenes, name); }

SmartPtr<GameNode> Blueprint::_Factory::CreateObject(const LuaVar&) { return SmartPtr<GameNode>(); }

SmartPtr<GameNode> Blueprint::_Factory::CreateObject(AbstractProperty* desc) {
    Application* application = Application::Instance();
    boost::shared_ptr<DataManager> manager = application != nullptr ? application->GetDataManager() : nullptr;
    if (desc == nullptr || !manager) return SmartPtr<GameNode>();
    // Builds from the blueprint named by the description's id; empty when there is no application,
    // data manager or description.
    return manager->CreateFromBlueprint(desc->GetId());
}

}  // namespace KX2

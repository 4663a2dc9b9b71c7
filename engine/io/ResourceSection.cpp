/*
 * Holds a named group of resources keyed by id, filled from a property node or a Lua table through
 * the application's object factory. The manager loads a section by asking it again and again for
 * the next unloaded resource, in id order, until IsLoaded turns true. On-demand sections report
 * loaded at once, so they are skipped. The units total adds up the units of the section's
 * resources.
 */
#include "engine/io/ResourceSection.h"

#include <boost/pointer_cast.hpp>

#include "engine/core/Assert.h"
#include "engine/core/Platform.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

const char* const PROP_NAME = "name";

}  // namespace

ResourceSection::ResourceSection() = default;
ResourceSection::~ResourceSection() = default;

ObjectFactory* ResourceSection::GetObjectFactory() {
    Application* application = Application::Instance();
    return application != nullptr ? application->GetObjectFactory().get() : nullptr;
}

void ResourceSection::SetProperties(const PropertyNode* node) {
    if (node == nullptr) return;
    KX2_ASSERT(node->HasProperty(PROP_NAME), "");
    if (node->HasProperty(PROP_NAME)) {
        m_Name = node->GetProperty(PROP_NAME)->AsString();
        KX2_ASSERT(!m_Name.empty(), "");
    }
    if (node->HasProperty("ondemand")) m_OnDemand = node->GetProperty("ondemand")->AsBool();
    ObjectFactory* factory = GetObjectFactory();
    // Every child that is itself a node becomes one resource, made by the factory from that node
    // and stored under the node's id; other properties are skipped. When there is no factory, the
    // null result is dropped by InsertResource.
    for (const AbstractPropertyPtr& child : node->GetProperties()) {
        if (!child || !child->IsType(PROPERTY_NODE)) continue;
        boost::shared_ptr<BaseObject> created =
            factory != nullptr ? factory->CreateSharedObject(child.get()) : boost::shared_ptr<BaseObject>();
        InsertResource(child->GetId(), boost::dynamic_pointer_cast<ResourceObject>(created));
    }
}

void ResourceSection::Setup(const LuaVar& desc) {
    if (!desc.IsTable()) return;
    LuaVar name = desc["name"];
    if (name.IsString()) m_Name = static_cast<std::string>(name);
    LuaVar onDemand = desc["ondemand"];
    if (onDemand.IsBoolean()) m_OnDemand = static_cast<bool>(onDemand);
    LuaVar items = desc["items"];
    if (!items.IsTable()) return;
    ObjectFactory* factory = GetObjectFactory();
    // Items are read from index 1 up to the first nil, so a hole in the array ends the list. An
    // item without a string id gets an empty id.
    for (int index = 1;; ++index) {
        LuaVar item = items[index];
        if (item.IsNil()) break;
        LuaVar id = item.IsTable() ? LuaVar(item["id"]) : LuaVar();
        const std::string resourceId = id.IsString() ? static_cast<std::string>(id) : std::string();
        boost::shared_ptr<BaseObject> created =
            factory != nullptr ? factory->CreateSharedObject(item) : boost::shared_ptr<BaseObject>();
        InsertResource(resourceId, boost::dynamic_pointer_cast<ResourceObject>(created));
    }
}

bool ResourceSection::HasResource(const std::string& resourceName) const {
    return m_Objects.find(resourceName) != m_Objects.end();
}

boost::shared_ptr<ResourceObject> ResourceSection::GetResource(const std::string& resourceName) const {
    KX2_ASSERT(!resourceName.empty(), "");
    auto it = m_Objects.find(resourceName);
    KX2_ASSERT(m_Objects.find(resourceName) != m_Objects.end(),
               "The section '" + m_Name + "' has no resource '" + resourceName + "'");
    // After the assertion, a missing id yields an empty pointer.
    return it != m_Objects.end() ? it->second : boost::shared_ptr<ResourceObject>();
}

void ResourceSection::InsertResource(const std::string& resourceName,
                                     const boost::shared_ptr<ResourceObject>& object) {
    KX2_ASSERT(!resourceName.empty(), "A resource of the section '" + m_Name + "' has no id");
    KX2_ASSERT(object != 0, "The resource '" + resourceName + "' of the section '" + m_Name + "' could not be made");
    KX2_ASSERT(!HasResource(resourceName), "The section '" + m_Name + "' has two resources '" + resourceName + "'");
    // A null object is never stored. An id that is already present is replaced by the new object,
    // because the operator[] assignment overwrites it.
    if (!object) return;
    m_Objects[resourceName] = object;
}

bool ResourceSection::IsLoaded() const {
    // An on-demand section counts as loaded whatever state its resources are in, and an empty
    // section counts as loaded too.
    if (m_OnDemand) return true;
    for (const auto& entry : m_Objects) {
        if (!entry.second->IsLoaded()) return false;
    }
    return true;
}

int32_t ResourceSection::GetUnitsTotal() const {
    int32_t total = 0;
    // Each resource asserts that its own units are positive. With the default of one unit each, a
    // section of three resources gives 3.
    for (const auto& entry : m_Objects) total += entry.second->GetUnitsTotal();
    return total;
}

void ResourceSection::PrepareObjects(ResourceManager& manager) {
    for (auto& entry : m_Objects) entry.second->Prepare(manager);
}

// Callers must check IsLoaded first. The first unloaded resource by id is returned, so a resource
// that never marks itself loaded would be returned again on every call.
boost::shared_ptr<ResourceObject> ResourceSection::GetObjectToLoad() const {
    KX2_ASSERT(!IsLoaded(), "");
    for (const auto& entry : m_Objects) {
        if (!entry.second->IsLoaded()) return entry.second;
    }
    return boost::shared_ptr<ResourceObject>();
}

void ResourceSection::LogLoadedObjects() const {
    std::string text = "Section: \"" + m_Name + "\"; Loaded Objects:\n";
    for (const auto& entry : m_Objects) {
        // Only loaded resources are listed, one per tab-indented line.
        if (entry.second->IsLoaded()) text += "\t" + entry.second->ToString() + "\n";
    }
    Platform::OutputDebugString("", text);
}

}  // namespace KX2

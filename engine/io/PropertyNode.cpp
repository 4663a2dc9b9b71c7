/*
 * Builds and edits trees of properties in which each node keeps its children both in a map by id
 * and in a list by insertion order. Every change goes through InsertProperty and RemoveProperty,
 * which keeps the two in step. Setup lets a node name a setup node, found through a process-wide
 * resolver, and copy in the children it lacks before setting up its own children. Reaches guards
 * that step so that a shared child never makes the tree hold itself.
 */
#include "engine/io/PropertyNode.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"

namespace KX2 {
namespace {

std::mutex g_ResolverMutex;
PropertyNode::SetupResolver g_SetupResolver;

// The resolver is copied under the lock and called after the lock is released, so the lock is not
// held while the resolver searches.
PropertyNodePtr ResolveSetup(const std::string& name)
{
    PropertyNode::SetupResolver resolver;
    {
        std::lock_guard<std::mutex> lock(g_ResolverMutex);
        resolver = g_SetupResolver;
    }
    return resolver ? resolver(name) : PropertyNodePtr();
}

// Whether `target` is `root` or lies anywhere below it; shared children are
// walked once.
bool Reaches(const AbstractProperty* root, const AbstractProperty* target,
             std::unordered_set<const AbstractProperty*>& seen)
{
    if (root == target) {
        return true;
    }
    // A child reached twice is walked only once, which also ends the walk on cycles already in the
    // tree.
    if (!seen.insert(root).second) {
        return false;
    }
    const PropertyList* children = nullptr;
    if (const PropertyNode* node = dynamic_cast<const PropertyNode*>(root)) {
        children = &node->GetProperties();
    } else if (const PropertyVector* vector = dynamic_cast<const PropertyVector*>(root)) {
        children = &vector->GetProperties();
    }
    if (children == nullptr) {
        return false;
    }
    return std::any_of(children->begin(), children->end(),
                       [target, &seen](const AbstractPropertyPtr& child) { return Reaches(child.get(), target, seen); });
}

}  // namespace

PropertyNode::PropertyNode(const std::string& id, const std::string& typeName)
    : AbstractProperty(PROPERTY_NODE, typeName, id)
{
}

PropertyNode::~PropertyNode() = default;

// Each child is itself cloned, in insertion order, so the copy keeps the same order.
AbstractPropertyPtr PropertyNode::Clone() const
{
    PropertyNodePtr copy = boost::make_shared<PropertyNode>(m_Id, m_TypeName);
    for (const AbstractPropertyPtr& child : m_Properties) {
        copy->InsertProperty(child->Clone());
    }
    return copy;
}

void PropertyNode::CopyFrom(const AbstractPropertyPtr& other)
{
    AbstractProperty::CopyFrom(other);
    const PropertyNode* node = dynamic_cast<const PropertyNode*>(other.get());
    // This copies the containers of shared pointers, so afterwards both nodes point to the same
    // child objects rather than copies; copying from itself is skipped.
    if (node != nullptr && node != this) {
        m_PropertyMap = node->m_PropertyMap;
        m_Properties = node->m_Properties;
    }
}

void PropertyNode::Setup()
{
    SetupWalk walk;
    if (!walk.FirstVisit(this)) {
        return;
    }
    // The setup entry is erased before use, so a later Setup on this node does not inherit a
    // second time.
    PropertyMap::iterator setup = m_PropertyMap.find("setup");
    if (setup != m_PropertyMap.end()) {
        std::string name = setup->second->AsString();
        m_PropertyMap.erase(setup);
        if (!name.empty()) {
            PropertyNodePtr setupNode = ResolveSetup(name);
            if (!setupNode) {
                KX2_ERROR("Specified 'setup' node not found.");
                // Setup ends here, so none of this node's children are set up.
                return;
            }
            // Inherited children are inserted as the same objects the setup node holds, shared
            // rather than cloned, and an id already present here keeps its own value.
            PropertyMap inherited = setupNode->m_PropertyMap;
            for (const PropertyMap::value_type& entry : inherited) {
                if (HasProperty(entry.first)) {
                    continue;
                }
                // Sharing a child that holds this node would make the tree a cycle.
                std::unordered_set<const AbstractProperty*> seen;
                if (Reaches(entry.second.get(), this, seen)) {
                    KX2_ERROR("A 'setup' node may not contain the node that names it.");
                    continue;
                }
                InsertProperty(entry.second);
            }
        }
    }
    // This walks a copy of the map, so children are set up in the unordered map's order, not in
    // insertion order.
    PropertyMap children = m_PropertyMap;
    for (const PropertyMap::value_type& entry : children) {
        entry.second->Setup();
    }
}

AbstractPropertyPtr PropertyNode::InsertProperty(const AbstractPropertyPtr& prop)
{
    KX2_ASSERT(prop, "");
    if (!prop) {
        return prop;
    }
    KX2_ASSERT(prop.get() != this, "");
    if (prop.get() == this) {
        return prop;  // a node holding itself could never be released or walked
    }
    // Re-inserting the very pointer already stored under its id is not expected.
    KX2_ASSERT(!HasProperty(prop->GetId()) || prop != m_PropertyMap.find(prop->GetId())->second, "");
    // Removing first keeps one entry per id: with the order a, b, c, inserting a new b leaves a,
    // c, b.
    RemoveProperty(prop->GetId());
    m_PropertyMap[prop->GetId()] = prop;
    m_Properties.push_back(prop);
    return prop;
}

boost::shared_ptr<PropertyVector> PropertyNode::AddVector(const std::string& id)
{
    boost::shared_ptr<PropertyVector> vector = boost::make_shared<PropertyVector>(id);
    InsertProperty(vector);
    return vector;
}

PropertyNodePtr PropertyNode::AddNode(const std::string& id, const std::string& typeName)
{
    PropertyNodePtr node = boost::make_shared<PropertyNode>(id, typeName);
    InsertProperty(node);
    return node;
}

boost::shared_ptr<PropertyValue> PropertyNode::AddPropertyValue(PropertyValue* value)
{
    // The raw pointer is owned from here on; the caller must not delete it or hand it to another
    // owner.
    boost::shared_ptr<PropertyValue> owned(value);
    InsertProperty(owned);
    return owned;
}

boost::shared_ptr<PropertyValue> PropertyNode::AddBoolean(const std::string& id, bool value)
{
    boost::shared_ptr<PropertyValue> item =
        boost::make_shared<PropertyValue>(id, "Boolean", value ? "true" : "false");
    InsertProperty(item);
    return item;
}

void PropertyNode::RemoveProperty(const std::string& id)
{
    PropertyMap::iterator found = m_PropertyMap.find(id);
    if (found == m_PropertyMap.end()) {
        return;
    }
    // Only the first child with this id is erased from the order, which matches the single entry
    // InsertProperty keeps per id.
    AbstractPropertyPtr* first =
        std::find_if(m_Properties.begin(), m_Properties.end(),
                     [&id](const AbstractPropertyPtr& child) { return child->GetId() == id; });
    if (first != m_Properties.end()) {
        m_Properties.erase(first, first + 1);
    }
    m_PropertyMap.erase(found);
}

void PropertyNode::Clear()
{
    m_PropertyMap.clear();
    m_Properties.clear();
}

bool PropertyNode::HasProperty(const std::string& id) const { return m_PropertyMap.count(id) != 0; }

AbstractPropertyPtr PropertyNode::GetProperty(const std::string& id) const
{
    PropertyMap::const_iterator found = m_PropertyMap.find(id);
    return found == m_PropertyMap.end() ? AbstractPropertyPtr() : found->second;
}

boost::shared_ptr<PropertyValue> PropertyNode::GetValue(const std::string& id) const
{
    return boost::dynamic_pointer_cast<PropertyValue>(GetProperty(id));
}

PropertyNodePtr PropertyNode::GetNode(const std::string& id) const
{
    return boost::dynamic_pointer_cast<PropertyNode>(GetProperty(id));
}

boost::shared_ptr<PropertyVector> PropertyNode::GetVector(const std::string& id) const
{
    return boost::dynamic_pointer_cast<PropertyVector>(GetProperty(id));
}

AbstractProperty* PropertyNode::GetPropertyPtr(const std::string& id) const
{
    return GetProperty(id).get();
}

std::string PropertyNode::GetString(const std::string& id) const
{
    boost::shared_ptr<PropertyValue> value = GetValue(id);
    return value ? value->GetText() : std::string();
}

int32_t PropertyNode::GetEnum(const std::string& id, const char* const* names,
                              int32_t defaultValue) const
{
    boost::shared_ptr<PropertyValue> value = GetValue(id);
    if (!value || names == nullptr) {
        return defaultValue;
    }
    // For example, with the names low and high and a null end, the text "high" gives 1 and "mid"
    // gives the default.
    for (int32_t index = 0; names[index] != nullptr; ++index) {
        if (value->GetText() == names[index]) {
            return index;
        }
    }
    return defaultValue;
}

PropertyNodePtr PropertyNode::SharedFromThis()
{
    // Returns null when the node is not owned by a shared pointer, since the weak pointer then
    // locks to nothing.
    return boost::dynamic_pointer_cast<PropertyNode>(weak_from_this().lock());
}

void PropertyNode::SetSetupResolver(const SetupResolver& resolver)
{
    // Takes the same lock that ResolveSetup copies under, so a resolver is never read while it is
    // being replaced.
    std::lock_guard<std::mutex> lock(g_ResolverMutex);
    g_SetupResolver = resolver;
}

}  // namespace KX2

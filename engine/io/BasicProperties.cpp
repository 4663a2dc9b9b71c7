/*
 * Collects simple named settings from a description tree. Registered with the object factory under
 * seven type names, it is handed each such description. It stores the description's value, or for
 * nodes and vectors the description itself, in a map for its type under the description's id. It
 * never creates a game node. The getters read those maps back by id.
 */
#include "engine/io/BasicProperties.h"

#include <boost/pointer_cast.hpp>

#include "engine/core/Assert.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Platform.h"
#include "engine/framework/GameNode.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"

namespace KX2 {

BasicProperties::BasicProperties() = default;
BasicProperties::~BasicProperties() = default;

// Descriptions from Lua store nothing and create nothing.
SmartPtr<GameNode> BasicProperties::CreateObject(const LuaVar&) { return SmartPtr<GameNode>(); }

SmartPtr<GameNode> BasicProperties::CreateObject(AbstractProperty* desc) {
    if (desc == nullptr) return SmartPtr<GameNode>();
    const std::string& type = desc->GetType();
    const std::string& id = desc->GetId();
    // Assigning by id means a repeated id keeps the value stored last.
    if (type == "Integer") {
        m_IntMap[id] = desc->AsInt();
    } else if (type == "Double") {
        m_DoubleMap[id] = desc->AsDouble();
    } else if (type == "Float") {
        m_FloatMap[id] = desc->AsFloat();
    } else if (type == "Boolean") {
        m_BooleanMap[id] = desc->AsBool();
    } else if (type == "String") {
        m_StringMap[id] = desc->AsString();
    } else if (type == "Node" && desc->IsType(PROPERTY_NODE)) {
        // Keeps the description itself, sharing ownership with the tree it came from.
        m_NodeMap[id] = boost::dynamic_pointer_cast<PropertyNode>(desc->shared_from_this());
    } else if (type == "Vector" && desc->IsType(PROPERTY_VECTOR)) {
        m_VectorMap[id] = boost::dynamic_pointer_cast<PropertyVector>(desc->shared_from_this());
    } else {
        KX2_ERROR("Unknown basic properties type");
    }
    // The empty pointer tells the factory no object was made.
    return SmartPtr<GameNode>();
}

int32_t BasicProperties::GetInteger(const std::string& objectId) {
    KX2_ASSERT(m_IntMap.find(objectId) != m_IntMap.end(), "");
    return m_IntMap[objectId];
}

float BasicProperties::GetFloat(const std::string& objectId) {
    KX2_ASSERT(m_FloatMap.find(objectId) != m_FloatMap.end(), "");
    return m_FloatMap[objectId];
}

bool BasicProperties::GetBoolean(const std::string& objectId) {
    KX2_ASSERT(m_BooleanMap.find(objectId) != m_BooleanMap.end(), "");
    return m_BooleanMap[objectId];
}

const std::string& BasicProperties::GetString(const std::string& objectId) const {
    auto it = m_StringMap.find(objectId);
    // Falls back to the platform form: a missing "title" is looked up as "title_" followed by the
    // platform name.
    if (it == m_StringMap.end()) it = m_StringMap.find(objectId + "_" + Platform::GetPlatformName());
    if (it != m_StringMap.end()) return it->second;
    KX2_ERROR("String not found: " + objectId);
    static const std::string empty;
    return empty;
}

bool BasicProperties::HasString(const std::string& objectId) const {
    // Only the exact id counts here, not the platform form GetString falls back to.
    return m_StringMap.find(objectId) != m_StringMap.end();
}

void BasicProperties::Register(ObjectFactory& factory, const boost::shared_ptr<BasicProperties>& properties) {
    // One object serves all seven names, so every such description lands in this instance.
    for (const char* type : {"Integer", "Double", "Float", "Boolean", "String", "Node", "Vector"}) {
        factory.SetFactory(type, properties);
    }
}

}  // namespace KX2

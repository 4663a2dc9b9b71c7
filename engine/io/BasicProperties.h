#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include <boost/shared_ptr.hpp>

#include "engine/core/Factory.h"

namespace KX2 {

class ObjectFactory;
class PropertyNode;
class PropertyVector;

// The game's typed constants by id. As the factory of the basic property
// types it takes the constants of the data files instead of making objects.
class BasicProperties : public Factory {
public:
    BasicProperties();
    ~BasicProperties() override;
    BasicProperties(const BasicProperties&) = delete;
    BasicProperties& operator=(const BasicProperties&) = delete;

    SmartPtr<GameNode> CreateObject(const LuaVar& desc) override;
    SmartPtr<GameNode> CreateObject(AbstractProperty* desc) override;

    // A missing id is reported once, then remembered as zero.
    int32_t GetInteger(const std::string& objectId);
    float GetFloat(const std::string& objectId);
    bool GetBoolean(const std::string& objectId);
    // Falls back to the id with the platform's suffix ("_WIN").
    const std::string& GetString(const std::string& objectId) const;
    bool HasString(const std::string& objectId) const;

    // Registers this one object under the seven basic type names.
    static void Register(ObjectFactory& factory, const boost::shared_ptr<BasicProperties>& properties);

private:
    std::unordered_map<std::string, int32_t> m_IntMap;
    std::unordered_map<std::string, double> m_DoubleMap;
    std::unordered_map<std::string, float> m_FloatMap;
    std::unordered_map<std::string, bool> m_BooleanMap;
    std::unordered_map<std::string, std::string> m_StringMap;
    std::unordered_map<std::string, boost::shared_ptr<PropertyNode>> m_NodeMap;
    std::unordered_map<std::string, boost::shared_ptr<PropertyVector>> m_VectorMap;
};

}  // namespace KX2

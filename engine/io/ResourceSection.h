#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/io/ResourceObject.h"

namespace KX2 {

class LuaVar;
class ObjectFactory;
class PropertyNode;
class ResourceManager;

// A named group of resources loaded together; an on-demand section is never
// loaded as a whole.
class ResourceSection : public BaseObject {
public:
    typedef ResourceFactory<ResourceSection> _Factory;

    ResourceSection();
    ~ResourceSection() override;
    ResourceSection(const ResourceSection&) = delete;
    ResourceSection& operator=(const ResourceSection&) = delete;

    virtual void SetProperties(const PropertyNode* node);
    virtual void Setup(const LuaVar& desc);

    const std::string& GetName() const { return m_Name; }
    bool IsOnDemand() const { return m_OnDemand; }
    bool HasResource(const std::string& resourceName) const;
    boost::shared_ptr<ResourceObject> GetResource(const std::string& resourceName) const;
    void InsertResource(const std::string& resourceName, const boost::shared_ptr<ResourceObject>& object);
    bool IsLoaded() const;
    int32_t GetUnitsTotal() const;
    void PrepareObjects(ResourceManager& manager);
    boost::shared_ptr<ResourceObject> GetObjectToLoad() const;
    void LogLoadedObjects() const;

    // The application's factory; null when there is none.
    static ObjectFactory* GetObjectFactory();

private:
    // Ordered by id, so loads follow a fixed order.
    std::map<std::string, boost::shared_ptr<ResourceObject>> m_Objects;
    std::string m_Name;
    bool m_OnDemand = false;
};

}  // namespace KX2

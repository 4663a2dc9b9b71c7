#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/io/AbstractProperty.h"

namespace KX2 {

class PropertyValue;
class PropertyVector;

// A property with children by id (at most one per id), kept also in
// insertion order.
class PropertyNode : public AbstractProperty {
public:
    typedef std::unordered_map<std::string, AbstractPropertyPtr> PropertyMap;
    // Finds the setup node of a name among the application's setups, or null.
    typedef std::function<boost::shared_ptr<PropertyNode>(const std::string&)> SetupResolver;

    PropertyNode(const std::string& id, const std::string& typeName);
    ~PropertyNode() override;

    AbstractPropertyPtr Clone() const override;
    void CopyFrom(const AbstractPropertyPtr& other) override;
    // Inherits the children of the setup node named by "setup" that the node
    // lacks, then sets up every child.
    void Setup() override;

    // A later property with an existing id replaces the earlier one and
    // moves to the end of the order.
    virtual AbstractPropertyPtr InsertProperty(const AbstractPropertyPtr& prop);
    virtual boost::shared_ptr<PropertyVector> AddVector(const std::string& id);
    virtual boost::shared_ptr<PropertyNode> AddNode(const std::string& id, const std::string& typeName);
    // Takes ownership of the value.
    virtual boost::shared_ptr<PropertyValue> AddPropertyValue(PropertyValue* value);
    virtual boost::shared_ptr<PropertyValue> AddBoolean(const std::string& id, bool value);
    virtual void RemoveProperty(const std::string& id);
    virtual void Clear();

    bool HasProperty(const std::string& id) const;
    AbstractPropertyPtr GetProperty(const std::string& id) const;
    boost::shared_ptr<PropertyValue> GetValue(const std::string& id) const;
    boost::shared_ptr<PropertyNode> GetNode(const std::string& id) const;
    boost::shared_ptr<PropertyVector> GetVector(const std::string& id) const;
    AbstractProperty* GetPropertyPtr(const std::string& id) const;
    // The value's text; empty when there is no such value.
    std::string GetString(const std::string& id) const;
    // The index of the first name equal to the value's text in a
    // null-terminated list; the default when absent or unmatched.
    int32_t GetEnum(const std::string& id, const char* const* names, int32_t defaultValue) const;
    boost::shared_ptr<PropertyNode> SharedFromThis();

    const PropertyList& GetProperties() const { return m_Properties; }
    const PropertyMap& GetPropertyMap() const { return m_PropertyMap; }

    // Installed by the keeper of the setups (the data manager).
    static void SetSetupResolver(const SetupResolver& resolver);

protected:
    PropertyMap m_PropertyMap;
    PropertyList m_Properties;
};

typedef boost::shared_ptr<PropertyNode> PropertyNodePtr;

}  // namespace KX2

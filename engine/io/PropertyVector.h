#pragma once

#include <cstdint>
#include <string>

#include "engine/io/AbstractProperty.h"

namespace KX2 {

class PropertyNode;
class PropertyValue;

// An ordered list of properties; ids need not be present or unique.
class PropertyVector : public AbstractProperty {
public:
    explicit PropertyVector(const std::string& id);
    ~PropertyVector() override;

    AbstractPropertyPtr Clone() const override;
    void CopyFrom(const AbstractPropertyPtr& other) override;
    void Setup() override;

    virtual AbstractPropertyPtr InsertProperty(const AbstractPropertyPtr& prop);
    virtual boost::shared_ptr<PropertyVector> AddVector(const std::string& id);
    virtual boost::shared_ptr<PropertyNode> AddNode(const std::string& id, const std::string& typeName);
    // Takes ownership of the value.
    virtual boost::shared_ptr<PropertyValue> AddPropertyValue(PropertyValue* value);
    virtual boost::shared_ptr<PropertyValue> AddBoolean(bool value);
    virtual void Clear();

    int32_t GetSize() const { return static_cast<int32_t>(m_Properties.size()); }
    // Empty for an index outside the list.
    AbstractPropertyPtr GetProperty(int32_t index) const;
    // Empty when the item is not a node.
    boost::shared_ptr<PropertyNode> GetNode(int32_t index) const;
    const PropertyList& GetProperties() const { return m_Properties; }

private:
    PropertyList m_Properties;
};

typedef boost::shared_ptr<PropertyVector> PropertyVectorPtr;

}  // namespace KX2

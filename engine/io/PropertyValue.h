#pragma once

#include <cstdint>
#include <string>

#include "engine/io/AbstractProperty.h"

namespace KX2 {

// A value of the tree, kept as the text it was read as; or a kept XML comment.
class PropertyValue : public AbstractProperty {
public:
    // A "String" value, or an attribute value (empty type name).
    PropertyValue(const std::string& id, const std::string& text, bool isAttribute);
    // An attribute value holding the integer in decimal.
    PropertyValue(const std::string& id, int32_t value);
    PropertyValue(const std::string& id, const std::string& typeName, const std::string& text);
    // Keeps a literal from picking the attribute-flag constructor.
    PropertyValue(const std::string& id, const std::string& typeName, const char* text)
        : PropertyValue(id, typeName, std::string(text))
    {
    }
    // A kept comment.
    explicit PropertyValue(const std::string& comment);
    ~PropertyValue() override;

    AbstractPropertyPtr Clone() const override;
    void CopyFrom(const AbstractPropertyPtr& other) override;
    void Setup() override {}

    // The text itself, so that a value reads as GetValue followed by ToString.
    std::string ToString() const override { return m_Value; }

    bool IsAttribute() const { return m_TypeName.empty(); }
    const std::string& GetText() const { return m_Value; }
    void SetText(const std::string& text) { m_Value = text; }

private:
    std::string m_Value;
};

typedef boost::shared_ptr<PropertyValue> PropertyValuePtr;

}  // namespace KX2

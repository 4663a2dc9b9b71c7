/*
 * Builds the leaf properties of the tree: each constructor passes a kind, a type name and an id to
 * AbstractProperty and keeps the text in m_Value. An empty type name marks an attribute value, so
 * the integer constructor always yields one and the text constructor does only when isAttribute is
 * set. A comment keeps its text as both id and value.
 */
#include "engine/io/PropertyValue.h"

#include <boost/make_shared.hpp>

#include "engine/core/StringHelpers.h"

namespace KX2 {

PropertyValue::PropertyValue(const std::string& id, const std::string& text, bool isAttribute)
    : AbstractProperty(PROPERTY_VALUE, isAttribute ? std::string() : std::string("String"), id),
      m_Value(text)
{
}

PropertyValue::PropertyValue(const std::string& id, int32_t value)
    : AbstractProperty(PROPERTY_VALUE, std::string(), id), m_Value(IntToString(value))
{
}

PropertyValue::PropertyValue(const std::string& id, const std::string& typeName,
                             const std::string& text)
    : AbstractProperty(PROPERTY_VALUE, typeName, id), m_Value(text)
{
}

PropertyValue::PropertyValue(const std::string& comment)
    : AbstractProperty(PROPERTY_COMMENT, std::string(), comment), m_Value(comment)
{
}

PropertyValue::~PropertyValue() = default;

AbstractPropertyPtr PropertyValue::Clone() const
{
    // Goes through the typed constructor with the stored type name, so an attribute value (empty
    // type name) stays an attribute in the copy.
    return boost::make_shared<PropertyValue>(m_Id, m_TypeName, m_Value);
}

void PropertyValue::CopyFrom(const AbstractPropertyPtr& other)
{
    AbstractProperty::CopyFrom(other);
    // The text is taken only when the other property is a PropertyValue; otherwise only the base
    // part changes.
    if (const PropertyValue* value = dynamic_cast<const PropertyValue*>(other.get())) {
        m_Value = value->m_Value;
    }
}

}  // namespace KX2

/*
 * Keeps an ordered list of shared child properties and builds or appends children to it. Each Add
 * method creates or wraps its item and routes it through InsertProperty, which ignores empty
 * pointers and appends the rest, so GetProperty indices follow insertion order. Clone copies
 * deeply by cloning each item, while CopyFrom shares the other list's items. Setup returns early
 * when the walk reports this vector as already visited.
 */
#include "engine/io/PropertyVector.h"

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"

namespace KX2 {

using boost::dynamic_pointer_cast;

PropertyVector::PropertyVector(const std::string& id) : AbstractProperty(PROPERTY_VECTOR, "Vector", id) {}

PropertyVector::~PropertyVector() = default;

AbstractPropertyPtr PropertyVector::Clone() const
{
    boost::shared_ptr<PropertyVector> copy = boost::make_shared<PropertyVector>(m_Id);
    // Each item is cloned into the new vector, so changing the copy's children leaves this
    // vector's untouched.
    for (const AbstractPropertyPtr& item : m_Properties) {
        copy->InsertProperty(item->Clone());
    }
    return copy;
}

void PropertyVector::CopyFrom(const AbstractPropertyPtr& other)
{
    AbstractProperty::CopyFrom(other);
    const PropertyVector* vector = dynamic_cast<const PropertyVector*>(other.get());
    // The list is shared, not cloned: afterwards both vectors hold the same child objects. Copying
    // a vector onto itself is skipped.
    if (vector != nullptr && vector != this) {
        m_Properties = vector->m_Properties;
    }
}

void PropertyVector::Setup()
{
    SetupWalk walk;
    if (!walk.FirstVisit(this)) {
        return;
    }
    // Copied first: an item's setup may not change the list under the walk.
    PropertyList items = m_Properties;
    for (const AbstractPropertyPtr& item : items) {
        item->Setup();
    }
}

AbstractPropertyPtr PropertyVector::InsertProperty(const AbstractPropertyPtr& prop)
{
    // An empty pointer is handed back without being added, so the size stays the same.
    if (!prop) {
        return prop;
    }
    KX2_ASSERT(!dynamic_pointer_cast<PropertyValue>(prop) ||
                   !dynamic_pointer_cast<PropertyValue>(prop)->IsAttribute() || prop->IsType(1),
               "");
    m_Properties.push_back(prop);
    return prop;
}

boost::shared_ptr<PropertyVector> PropertyVector::AddVector(const std::string& id)
{
    boost::shared_ptr<PropertyVector> vector = boost::make_shared<PropertyVector>(id);
    InsertProperty(vector);
    return vector;
}

boost::shared_ptr<PropertyNode> PropertyVector::AddNode(const std::string& id, const std::string& typeName)
{
    boost::shared_ptr<PropertyNode> node = boost::make_shared<PropertyNode>(id, typeName);
    InsertProperty(node);
    return node;
}

boost::shared_ptr<PropertyValue> PropertyVector::AddPropertyValue(PropertyValue* value)
{
    // The raw pointer is wrapped here, so it must not already be owned by another shared pointer.
    boost::shared_ptr<PropertyValue> owned(value);
    InsertProperty(owned);
    return owned;
}

boost::shared_ptr<PropertyValue> PropertyVector::AddBoolean(bool value)
{
    // Stored as the text "true" or "false" with type name "Boolean" and an empty id.
    boost::shared_ptr<PropertyValue> item =
        boost::make_shared<PropertyValue>(std::string(), "Boolean", value ? "true" : "false");
    InsertProperty(item);
    return item;
}

void PropertyVector::Clear() { m_Properties.clear(); }

AbstractPropertyPtr PropertyVector::GetProperty(int32_t index) const
{
    // For a list of size 3, both index 3 and index -1 give an empty pointer instead of reading
    // outside the list.
    if (index < 0 || index >= GetSize()) {
        return AbstractPropertyPtr();
    }
    return m_Properties[index];
}

boost::shared_ptr<PropertyNode> PropertyVector::GetNode(int32_t index) const
{
    return dynamic_pointer_cast<PropertyNode>(GetProperty(index));
}

}  // namespace KX2

#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/core/ToStringable.h"

namespace KX2 {

// Kind codes of the property tree.
enum ePropertyType : int32_t {
    PROPERTY_COMMENT = 1,
    PROPERTY_VALUE = 2,
    PROPERTY_VECTOR = 3,
    PROPERTY_NODE = 4,
};

class AbstractProperty;
typedef boost::shared_ptr<AbstractProperty> AbstractPropertyPtr;
typedef KXVector<AbstractPropertyPtr> PropertyList;

// One entry of the engine's description tree. Properties are always owned
// through boost::shared_ptr; one child may be shared by several parents.
class AbstractProperty : public BaseObject, public ToStringable {
public:
    AbstractProperty(int32_t propertyType, const std::string& typeName, const std::string& id);
    ~AbstractProperty() override;

    virtual AbstractPropertyPtr Clone() const = 0;
    virtual void CopyFrom(const AbstractPropertyPtr& other);
    virtual void Setup() = 0;

    bool IsType(int32_t propertyType) const { return m_PropertyType == propertyType; }
    int32_t GetPropertyType() const { return m_PropertyType; }
    const std::string& GetType() const { return m_TypeName; }
    // Saved objects name their own class on the node they are given.
    void SetType(const std::string& typeName) { m_TypeName = typeName; }
    const std::string& GetId() const { return m_Id; }

    // Typed reads of a value's text, converted on every call. Anything but a
    // value reads as empty text.
    int32_t AsInt() const;
    float AsFloat() const;
    double AsDouble() const;
    bool AsBool() const;
    std::string AsString() const;

protected:
    // Children may be shared, so one Setup call can reach a property along
    // several paths: within a call each property is set up once, which keeps
    // the walk linear and ends it on cycles.
    class SetupWalk {
    public:
        SetupWalk();
        ~SetupWalk();
        SetupWalk(const SetupWalk&) = delete;
        SetupWalk& operator=(const SetupWalk&) = delete;
        bool FirstVisit(const AbstractProperty* property);

    private:
        bool m_Owner;
    };

    int32_t m_PropertyType;
    std::string m_TypeName;
    std::string m_Id;
};

}  // namespace KX2

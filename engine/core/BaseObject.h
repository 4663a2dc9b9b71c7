#pragma once

#include <string>
#include <typeinfo>

#include <boost/enable_shared_from_this.hpp>

#include "engine/core/Assert.h"
#include "engine/core/SmartPtr.h"

namespace KX2 {

// Base of every engine object. Objects owned by boost::shared_ptr hand out
// further shared pointers to themselves through the weak self-reference;
// game nodes are counted intrusively instead and leave it empty.
class BaseObject : public boost::enable_shared_from_this<BaseObject> {
public:
    virtual ~BaseObject();
};

// The demangled name of a type with a leading "KX2::" removed.
std::string ClassNameOf(const std::type_info& type);

// The dynamic class name of an object: "Sprite" for a KX2::Sprite, the plain
// name for a class outside the namespace.
template <class T>
std::string class_name(const T* object) {
    KX2_ASSERT(object, "Object cannot be NULL");
    if (object == nullptr) return std::string();
    return ClassNameOf(typeid(*object));
}

// Checked downcast: T is the target pointer type; null passes unchecked. An
// object of another class is reported and gives null: a pointer converted
// to a class the object does not have could only be misused.
template <class T, class U>
T safe_cast(U* object) {
    if (object == nullptr) return nullptr;
    KX2_ASSERT(dynamic_cast<T>(object), "safe_cast failed!");
    return dynamic_cast<T>(object);
}

template <class T, class U>
SmartPtr<T> safe_cast(const SmartPtr<U>& object) {
    if (object.get() == nullptr) return SmartPtr<T>();
    KX2_ASSERT(dynamic_cast<T*>(object.get()), "SmartPtr aafe_cast failed!");
    return SmartPtr<T>(dynamic_cast<T*>(object.get()));
}

// Checked dynamic cast: a mismatch is reported and gives null.
template <class T, class U>
T safe_dynamic_cast(U* object) {
    if (object != nullptr) {
        KX2_ASSERT(dynamic_cast<T>(object), "safe_dynamic_cast failed!");
    }
    return dynamic_cast<T>(object);
}

template <class T, class U>
SmartPtr<T> safe_dynamic_cast(const SmartPtr<U>& object) {
    if (object.get() != nullptr) {
        KX2_ASSERT(dynamic_cast<T*>(object.get()), "SmartPtr safe_dynamic_cast failed!");
    }
    return SmartPtr<T>(dynamic_cast<T*>(object.get()));
}

}  // namespace KX2

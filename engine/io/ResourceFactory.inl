#pragma once

#include "engine/io/PropertyNode.h"

namespace KX2 {

template <class T>
boost::shared_ptr<BaseObject> ResourceFactory<T>::CreateObject(const LuaVar& desc) {
    boost::shared_ptr<T> object(new T());
    object->Setup(desc);
    return object;
}

template <class T>
boost::shared_ptr<BaseObject> ResourceFactory<T>::CreateObject(AbstractProperty* desc) {
    boost::shared_ptr<T> object(new T());
    object->SetProperties(dynamic_cast<PropertyNode*>(desc));
    return object;
}

}  // namespace KX2

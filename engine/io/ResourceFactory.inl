#pragma once

#include "engine/io/PropertyNode.h"

namespace KX2 {

template <class T>
boost::shared_ptr<BaseObject> DescribedResource(const boost::shared_ptr<T>& object, const LuaVar& desc) {
    object->Setup(desc);
    return object;
}

template <class T>
boost::shared_ptr<BaseObject> DescribedResource(const boost::shared_ptr<T>& object, AbstractProperty* desc) {
    object->SetProperties(dynamic_cast<PropertyNode*>(desc));
    return object;
}

template <class T>
boost::shared_ptr<BaseObject> ResourceFactory<T>::CreateObject(const LuaVar& desc) {
    return DescribedResource(boost::shared_ptr<T>(new T()), desc);
}

template <class T>
boost::shared_ptr<BaseObject> ResourceFactory<T>::CreateObject(AbstractProperty* desc) {
    return DescribedResource(boost::shared_ptr<T>(new T()), desc);
}

template <class T, class Held>
boost::shared_ptr<BaseObject> HoldingResourceFactory<T, Held>::CreateObject(const LuaVar& desc) {
    return DescribedResource(boost::shared_ptr<T>(new T(m_Held)), desc);
}

template <class T, class Held>
boost::shared_ptr<BaseObject> HoldingResourceFactory<T, Held>::CreateObject(AbstractProperty* desc) {
    return DescribedResource(boost::shared_ptr<T>(new T(m_Held)), desc);
}

}  // namespace KX2

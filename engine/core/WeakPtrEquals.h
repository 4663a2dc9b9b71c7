#pragma once

#include <boost/weak_ptr.hpp>

namespace KX2 {

// Equality of weak references for KXVector::Find: equal when both lock to the
// same object, so two expired references are equal. The strong references
// taken here are released before it returns.
template <class T>
bool WeakPtrEquals(const boost::weak_ptr<T>& a, const boost::weak_ptr<T>& b) {
    return a.lock() == b.lock();
}

}  // namespace KX2

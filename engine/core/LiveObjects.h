#pragma once

#include <mutex>
#include <unordered_set>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"

namespace KX2 {

// The live objects of one class, so that an address a script hands back
// (such objects are boxed as light user data) reaches an object only while
// one of that class lives there. Objects of a class may be made and
// destroyed on the loader thread.
template <class T>
class LiveObjects {
public:
    static void Add(const T* object) {
        std::lock_guard<std::mutex> lock(Mutex());
        Set().insert(object);
    }
    static void Remove(const T* object) {
        std::lock_guard<std::mutex> lock(Mutex());
        Set().erase(object);
    }
    // The object's own shared pointer; empty for an address of anything
    // else, and for an object not (or no longer) owned by one.
    static boost::shared_ptr<T> Find(const void* pointer) {
        std::lock_guard<std::mutex> lock(Mutex());
        if (pointer == nullptr || Set().count(pointer) == 0) return boost::shared_ptr<T>();
        T* object = const_cast<T*>(static_cast<const T*>(pointer));
        return boost::dynamic_pointer_cast<T>(object->weak_from_this().lock());
    }

private:
    // Never freed: objects may die in static destructors.
    static std::mutex& Mutex() {
        static auto* mutex = new std::mutex;
        return *mutex;
    }
    static std::unordered_set<const void*>& Set() {
        static auto* set = new std::unordered_set<const void*>;
        return *set;
    }
};

}  // namespace KX2

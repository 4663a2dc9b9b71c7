#pragma once

#include <boost/shared_ptr.hpp>

namespace KX2 {

class AbstractProperty;
class BaseObject;
class LuaVar;

// Creates one class of shared objects (resources, painters, tooltips) from
// a description.
class SharedFactory {
public:
    virtual ~SharedFactory() = default;
    virtual boost::shared_ptr<BaseObject> CreateObject(const LuaVar& desc) = 0;
    virtual boost::shared_ptr<BaseObject> CreateObject(AbstractProperty* desc) = 0;
};

}  // namespace KX2

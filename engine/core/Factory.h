#pragma once

#include "engine/core/SmartPtr.h"

namespace KX2 {

class AbstractProperty;
class GameNode;
class LuaVar;

// Creates one node class from a description; every creatable node class
// has a nested _Factory derived from it.
class Factory {
public:
    virtual ~Factory() = default;
    virtual SmartPtr<GameNode> CreateObject(const LuaVar& desc) = 0;
    virtual SmartPtr<GameNode> CreateObject(AbstractProperty* desc) = 0;
};

}  // namespace KX2

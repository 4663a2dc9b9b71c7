#pragma once

#include <boost/weak_ptr.hpp>

#include "engine/core/WeakPtr.h"

namespace KX2 {

class BaseObject;
class GameNode;
class LuaVar;

// A bound action: an event of a widget calls a function chosen beforehand
// with a weakly held target, unless the owner hands in a Lua function at
// the moment of execution, which then wins.
class iGuiMethod {
public:
    // Called with the target (may be null) and the parameter (may be null).
    typedef int (*Method)(BaseObject* target, BaseObject* parameter);

    iGuiMethod(BaseObject* target = nullptr, Method method = nullptr);
    virtual ~iGuiMethod();

    virtual int ExecuteMethod(BaseObject* parameter);
    virtual void Execute(const LuaVar& luaFunc, BaseObject* parameter);
    virtual void ExecuteIfBound(BaseObject* parameter);
    virtual void TryExecuteLuaFunc(LuaVar luaFunc, BaseObject* parameter);

    void SetTargetObject(BaseObject* object);
    // Null once the target is gone; never keeps it alive.
    BaseObject* GetTargetObject() const;
    void SetMethod(Method method) { m_Method = method; }
    Method GetMethod() const { return m_Method; }

private:
    bool m_TargetShouldBeValid = false;
    // Game nodes are counted intrusively and have no shared self-reference.
    WeakPtr<GameNode> m_TargetNode;
    boost::weak_ptr<BaseObject> m_Target;
    Method m_Method = nullptr;
};

}  // namespace KX2

/*
 * Holds a plain function pointer and a weakly held target, and calls the function with that target
 * and a parameter. When a Lua function is handed in, it is called with the pair instead. Game
 * nodes are tracked through their intrusive WeakPtr and other objects through a boost::weak_ptr,
 * so holding the method never keeps the target alive.
 */
#include "engine/core/iGuiMethod.h"

#include "engine/core/Assert.h"
#include "engine/core/BaseObject.h"
#include "engine/framework/GameNode.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

iGuiMethod::iGuiMethod(BaseObject* target, Method method) : m_Method(method) {
    SetTargetObject(target);
}

iGuiMethod::~iGuiMethod() = default;

void iGuiMethod::SetTargetObject(BaseObject* object) {
    // Both references are cleared so that at most one is set. m_TargetShouldBeValid records that a
    // target was given, so a later null target means it was destroyed.
    m_TargetNode.Reset();
    m_Target.reset();
    m_TargetShouldBeValid = object != nullptr;
    if (object == nullptr) return;
    if (auto* node = dynamic_cast<GameNode*>(object)) {
        m_TargetNode = node;
    } else {
        m_Target = object->weak_from_this();
    }
    KX2_ASSERT(GetTargetObject(),
               "The object isn't externally reference counted. Please put it in a shared_ptr or "
               "SmartPtr<GameNode>");
}

BaseObject* iGuiMethod::GetTargetObject() const {
    // The strong reference from Lock is dropped at the end of the statement, leaving the caller a
    // bare pointer.
    if (GameNode* node = m_TargetNode.Lock().get()) return node;
    return m_Target.lock().get();
}

void iGuiMethod::Execute(const LuaVar& luaFunc, BaseObject* parameter) {
    if (luaFunc.IsFunction()) {
        TryExecuteLuaFunc(luaFunc, parameter);
    } else {
        ExecuteIfBound(parameter);
    }
}

void iGuiMethod::TryExecuteLuaFunc(LuaVar luaFunc, BaseObject* parameter) {
    if (!luaFunc.IsFunction()) return;
    BaseObject* target = GetTargetObject();
    KX2_ASSERT(target || !m_TargetShouldBeValid, "'Target' should still be valid by now");
    auto* targetTable = dynamic_cast<LuaObject*>(target);
    auto* parameterTable = dynamic_cast<LuaObject*>(parameter);
    // Whichever of target and parameter is a LuaObject is passed as LuaObject* and the other as
    // BaseObject*, which gives four combinations.
    if (targetTable != nullptr && parameterTable != nullptr) {
        luaFunc(targetTable, parameterTable);
    } else if (targetTable != nullptr) {
        luaFunc(targetTable, parameter);
    } else if (parameterTable != nullptr) {
        luaFunc(target, parameterTable);
    } else {
        luaFunc(target, parameter);
    }
}

void iGuiMethod::ExecuteIfBound(BaseObject* parameter) {
    if (m_Method != nullptr) ExecuteMethod(parameter);
}

int iGuiMethod::ExecuteMethod(BaseObject* parameter) {
    KX2_ASSERT(m_Method, "Attempting to call a NULL function pointer");
    BaseObject* target = GetTargetObject();
    KX2_ASSERT(GetTargetObject() || !m_TargetShouldBeValid, "'Target' should still be valid by now");
    // A member bound to a target that has died would run on null.
    if (m_Method == nullptr || (target == nullptr && m_TargetShouldBeValid)) return 0;
    return m_Method(target, parameter);
}

}  // namespace KX2

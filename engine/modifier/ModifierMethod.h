#pragma once

#include <string>

#include "engine/core/ToStringable.h"
#include "engine/modifier/ModifierInstant.h"
#include "engine/modifier/ModifierTarget.h"

namespace KX2 {

class GraphicsSettings;

// Calls a member function of an engine object as it ends, once. When the
// target is a node or belongs to one, that node is the client, and a target
// whose node has gone is never called.
template <class T>
class ModifierMethodBase : public ModifierInstant {
public:
    explicit ModifierMethodBase(T* target) {
        KX2_ASSERT(target, "");
        m_Target.Set(target);
        SetClientNode(m_Target.GetNode());
    }

    void OnRemoveObject(BaseObject* object) override {
        if (m_Target.DropIfRemoved(*this, object)) SetPaused(true);
        Modifier::OnRemoveObject(object);
    }

    T* GetTarget() const { return m_Target.Get(); }

protected:
    void Act() override {
        if (T* target = m_Target.GetFor(*this)) Call(*target);
    }
    virtual void Call(T& target) = 0;

    // The modifier text, then the target's while the modifier runs.
    std::string TextWithTarget() const {
        std::string text = Modifier::ToString();
        const ToStringable* target = m_Paused ? nullptr : dynamic_cast<const ToStringable*>(m_Target.Get());
        if (target != nullptr) text += "on <" + target->ToLuaString() + "> ";
        return text;
    }

    ModifierTarget<T> m_Target;
};

template <class T>
class ModifierMethod : public ModifierMethodBase<T> {
public:
    typedef void (T::*Method)();

    ModifierMethod(T* target, Method method) : ModifierMethodBase<T>(target), m_Method(method) {
        KX2_ASSERT(method, "");
    }

    std::string ToString() const override { return this->TextWithTarget(); }

protected:
    void Call(T& target) override {
        if (m_Method != nullptr) (target.*m_Method)();
    }

private:
    Method m_Method;
};

// Calls a member with a stored value: M takes it as it is or by reference.
// Only the by-value forms name their target in the debug text.
template <class T, class V, class M, bool kShowsTarget>
class ModifierMethodValue : public ModifierMethodBase<T> {
public:
    typedef M Method;

    ModifierMethodValue(T* target, Method method, const V& value)
        : ModifierMethodBase<T>(target), m_Method(method), m_Value(value) {
        KX2_ASSERT(method, "");
    }

    std::string ToString() const override { return kShowsTarget ? this->TextWithTarget() : Modifier::ToString(); }

protected:
    void Call(T& target) override {
        if (m_Method != nullptr) (target.*m_Method)(m_Value);
    }

private:
    Method m_Method;
    V m_Value;
};

template <class T, class V>
using ModifierMethodParam = ModifierMethodValue<T, V, void (T::*)(V), true>;

// Keeps its own copy of the value, handed over by reference; the member may
// take it as another type that a V converts to.
template <class T, class V, class P = V>
using ModifierMethodParamRef = ModifierMethodValue<T, V, void (T::*)(const P&), false>;

template <class T>
ModifierPtr MakeModifierMethod(T* target, typename ModifierMethod<T>::Method method) {
    return ModifierPtr(new ModifierMethod<T>(target, method));
}

template <class T, class V>
ModifierPtr MakeModifierMethodParam(T* target, typename ModifierMethodParam<T, V>::Method method, V value) {
    return ModifierPtr(new ModifierMethodParam<T, V>(target, method, value));
}

// Only the forms on graphics settings below exist: the colour (packed ARGB)
// and the rotation (radians).
template <class T, class V>
ModifierPtr MakeModifierMethodParam(T*, V) {
    static_assert(sizeof(T) == 0, "give the member function to call");
    return ModifierPtr();
}
template <>
ModifierPtr MakeModifierMethodParam<GraphicsSettings, unsigned int>(GraphicsSettings* settings, unsigned int argb);
template <>
ModifierPtr MakeModifierMethodParam<GraphicsSettings, float>(GraphicsSettings* settings, float radians);

template <class T, class V, class P>
ModifierPtr MakeModifierMethodParamRef(T* target, void (T::*method)(const P&), const V& value) {
    return ModifierPtr(new ModifierMethodParamRef<T, V, P>(target, method, value));
}

}  // namespace KX2

/*
 * Wraps an iGuiMethod binding in an instant modifier and stores the modifier's own address as the
 * sender passed when it acts.
 */
#include "engine/modifier/ModifierGuiMethod.h"

namespace KX2 {

ModifierGuiMethod::ModifierGuiMethod(BaseObject* target, Method method)
    : iGuiMethod(target, method), m_Sender(this) {}

ModifierGuiMethod::~ModifierGuiMethod() = default;

ModifierPtr MakeModifierGuiMethod(BaseObject* target, iGuiMethod::Method method) {
    return ModifierPtr(new ModifierGuiMethod(target, method));
}

}  // namespace KX2

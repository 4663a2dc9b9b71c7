#pragma once

#include "engine/core/iGuiMethod.h"
#include "engine/modifier/ModifierInstant.h"

namespace KX2 {

// Calls a bound member of a weakly held object as it ends; the modifier
// itself is handed over as the sender.
class ModifierGuiMethod : public ModifierInstant, public iGuiMethod {
public:
    ModifierGuiMethod(BaseObject* target, Method method);
    ~ModifierGuiMethod() override;

protected:
    void Act() override { ExecuteIfBound(m_Sender); }

private:
    BaseObject* m_Sender;
};

ModifierPtr MakeModifierGuiMethod(BaseObject* target, iGuiMethod::Method method);

}  // namespace KX2

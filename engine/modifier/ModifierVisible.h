#pragma once

#include <string>

#include "engine/modifier/ModifierInstant.h"

namespace KX2 {

// Hides, shows or flips its node as it ends.
class ModifierVisible : public ModifierInstant {
public:
    enum eAction { kFalse = 0, kTrue = 1, kFlip = 2 };

    explicit ModifierVisible(int action);

    std::string ToString() const override;

    int GetAction() const { return m_Action; }

protected:
    void Act() override;

private:
    int m_Action;
};

// Marks its node obsolete as it ends.
class ModifierObsolete : public ModifierInstant {
protected:
    void Act() override;
};

ModifierPtr MakeModifierVisible(GameNode* node, int action);
ModifierPtr MakeModifierObsolete(GameNode* node);

}  // namespace KX2

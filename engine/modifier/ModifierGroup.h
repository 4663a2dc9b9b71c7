#pragma once

#include "engine/modifier/Modifier.h"

namespace KX2 {

// Named modifiers run side by side: the members. The group's own children
// start once no member is left. An animation group removes itself when
// empty; a container group stays.
class ModifierGroup : public Modifier {
public:
    ModifierGroup(const std::string& name, bool removeWhenEmpty);
    ~ModifierGroup() override;

    void Update(int elapsedMs) override { static_cast<void>(elapsedMs); }
    void UpdateModifierList(int elapsedMs, int key) override;
    bool IsEnded() const override;
    void OnRemoveObject(BaseObject* object) override;
    ModifierPtr AddChild(ModifierPtr newcomer) override;
    ModifierPtr FindModifier(const std::string& name) override;
    bool RemoveChild(Modifier* child) override;
    void InsertChildAfter(Modifier* existing, ModifierPtr newcomer) override;
    bool CountOccurrence(Modifier* target, bool& found) override;
    std::string ToString() const override;

    // A container group added as a member.
    ModifierPtr AddGroup(const std::string& name);

    bool GetRemoveWhenEmpty() const { return m_RemoveWhenEmpty; }
    const ModifierList& GetMembers() const { return m_Members; }

protected:
    bool m_RemoveWhenEmpty;
    ModifierList m_Members;
};

// A group that stays when empty.
ModifierPtr MakeModifierGroup(const std::string& name);
// A group that removes itself when empty, added to parent.
ModifierPtr AddAnimationGroup(Modifier* parent, const std::string& name);

}  // namespace KX2

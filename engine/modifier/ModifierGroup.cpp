/*
 * A modifier whose own Update does nothing. It runs its members side by side in place of its
 * children, and the base children are updated only once the member list is empty. Its add, find,
 * remove, insert and count overrides try the members first, then the base children.
 */
#include "engine/modifier/ModifierGroup.h"

namespace KX2 {

ModifierGroup::ModifierGroup(const std::string& name, bool removeWhenEmpty)
    : m_RemoveWhenEmpty(removeWhenEmpty) {
    m_Name = name;
    // Its own work is empty, so the state is marked ended from construction.
    m_State |= kEnded;
}

ModifierGroup::~ModifierGroup() { m_Members.clear(); }

void ModifierGroup::UpdateModifierList(int elapsedMs, int key) {
    if (!m_Members.empty()) {
        UpdateList(m_Members, elapsedMs, key);
    } else {
        UpdateList(m_Children, elapsedMs, key);
    }
}

bool ModifierGroup::IsEnded() const { return m_RemoveWhenEmpty && m_Members.empty(); }

void ModifierGroup::OnRemoveObject(BaseObject* object) {
    KX2_ASSERT(object, "");
    Modifier::OnRemoveObject(object);
    // Paused members too: none may keep a pointer to a node that goes away.
    const ModifierList walk(m_Members);
    for (const ModifierPtr& member : walk) member->OnRemoveObject(object);
}

ModifierPtr ModifierGroup::AddChild(ModifierPtr newcomer) { return Adopt(newcomer, m_Members); }

ModifierPtr ModifierGroup::FindModifier(const std::string& name) {
    // A paused group hides its own name and its members; the search falls back to the base
    // children.
    if (!m_Paused) {
        if (name == m_Name) return SharedFromThis();
        for (const ModifierPtr& member : m_Members) {
            if (ModifierPtr found = member->FindModifier(name)) return found;
        }
    }
    return Modifier::FindModifier(name);
}

bool ModifierGroup::RemoveChild(Modifier* child) {
    if (child == nullptr) return false;
    if (child->RemoveFromList(this, m_Members)) return true;
    return Modifier::RemoveChild(child);
}

void ModifierGroup::InsertChildAfter(Modifier* existing, ModifierPtr newcomer) {
    if (InsertModifierAfter(existing, m_Members, newcomer)) return;
    Modifier::InsertChildAfter(existing, newcomer);
}

bool ModifierGroup::CountOccurrence(Modifier* target, bool& found) {
    // A false from the members walk stops the count before the base children are checked.
    if (!CountOccurrenceIn(m_Members, target, found)) return false;
    return Modifier::CountOccurrence(target, found);
}

std::string ModifierGroup::ToString() const {
    std::string text = Modifier::ToString();
    if (m_RemoveWhenEmpty) text += "Remove when empty";
    return text;
}

ModifierPtr ModifierGroup::AddGroup(const std::string& name) {
    return AddChild(MakeModifierGroup(name));
}

ModifierPtr MakeModifierGroup(const std::string& name) {
    return ModifierPtr(new ModifierGroup(name, false));
}

ModifierPtr AddAnimationGroup(Modifier* parent, const std::string& name) {
    ModifierPtr group(new ModifierGroup(name, true));
    KX2_ASSERT(parent, "");
    // Without a parent, the group is returned unattached.
    if (parent == nullptr) return group;
    return parent->AddChild(group);
}

}  // namespace KX2

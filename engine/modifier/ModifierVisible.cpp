/*
 * Instant modifiers that act once on their client node as they end: one hides, shows or flips it,
 * the other marks it obsolete. Each does nothing when the client has gone.
 */
#include "engine/modifier/ModifierVisible.h"

namespace KX2 {

ModifierVisible::ModifierVisible(int action) : m_Action(action) {
    // Only the three actions are valid; a release build treats any other value as a flip.
    KX2_ASSERT(m_Action == kFalse || m_Action == kTrue || m_Action == kFlip, "");
}

void ModifierVisible::Act() {
    SmartPtr<GameNode> client = GetClient();
    if (!client) return;
    if (m_Action == kFalse) {
        client->SetVisible(false);
    } else if (m_Action == kTrue) {
        client->SetVisible(true);
    } else {
        KX2_ASSERT(m_Action == kFlip, "");
        // Flipping reads the current state, so two flips bring the node back.
        client->SetVisible(!client->IsVisible());
    }
}

std::string ModifierVisible::ToString() const {
    // Any action other than hide or show is shown as flip.
    const char* name = m_Action == kFalse ? "hide" : m_Action == kTrue ? "show" : "flip";
    return Modifier::ToString() + name + "; ";
}

void ModifierObsolete::Act() {
    if (SmartPtr<GameNode> client = GetClient()) client->SetObsolete(true);
}

ModifierPtr MakeModifierVisible(GameNode* node, int action) {
    ModifierPtr modifier(new ModifierVisible(action));
    modifier->SetClientNode(node);
    return modifier;
}

ModifierPtr MakeModifierObsolete(GameNode* node) {
    ModifierPtr modifier(new ModifierObsolete);
    modifier->SetClientNode(node);
    return modifier;
}

}  // namespace KX2

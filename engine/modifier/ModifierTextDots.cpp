/*
 * Shows a busy sign on a label with an endless 300 ms fraction timer: each new round adds a dot to
 * the base text, cycling from none to three. The label is held weakly, so a label that has gone
 * pauses the modifier instead of being reached. Ending puts the bare text back.
 */
#include "engine/modifier/ModifierTextDots.h"

#include "engine/sprite/Label.h"

namespace KX2 {

ModifierTextDots::ModifierTextDots(const std::string& text)
    : ModifierFraction(300, -1, EasingPair()), m_BaseText(text), m_Dot(".") {}

ModifierTextDots::~ModifierTextDots() = default;

void ModifierTextDots::SetLabel(Label* label) {
    m_Label = label;
    m_Client = static_cast<GameNode*>(label);
}

void ModifierTextDots::SetClient(const SmartPtr<GameNode>& client) {
    SetLabel(safe_dynamic_cast<Label*>(client.get()));
}

void ModifierTextDots::ClearClient() {
    Modifier::ClearClient();
    m_Label.Reset();
}

void ModifierTextDots::OnLoop(bool last) {
    if (last) return;
    SmartPtr<Label> label = m_Label.Lock();
    if (!label) {
        // No label to show the dots: wait for the purge instead.
        SetPaused(true);
        return;
    }
    // Counts 0, 1, 2, 3, then back to 0.
    m_DotCount = (m_DotCount + 1) % (m_MaxDots + 1);
    UTF8String text = m_BaseText;
    // The text is rebuilt from the base each round, so dots never pile up.
    for (int i = 0; i < m_DotCount; ++i) text.Append(m_Dot.GetString());
    label->SetText(text);
}

void ModifierTextDots::EndModifier() {
    ModifierFraction::EndModifier();
    // Runs even when the label has gone, and then does nothing.
    if (SmartPtr<Label> label = m_Label.Lock()) label->SetText(m_BaseText);
}

ModifierPtr MakeModifierTextDots(Label* label, const std::string& text) {
    boost::shared_ptr<ModifierTextDots> modifier(new ModifierTextDots(text));
    modifier->SetLabel(label);
    return modifier;
}

}  // namespace KX2

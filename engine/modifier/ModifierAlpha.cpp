/*
 * Fades a graphics target's alpha over the fraction's duration. BeginModifier can capture the
 * starting alpha from the target, Update writes the linear blend of start and end at the current
 * progress, and EndModifier writes the end alpha exactly. With kRelative, the stored end is an
 * offset from the start. The factories build the modifier and bind it to the settings.
 */
#include "engine/modifier/ModifierAlpha.h"

#include "engine/core/StringHelpers.h"

namespace KX2 {

ModifierAlpha::ModifierAlpha(float from, float to, int durationMs)
    : ModifierSettingsFraction(durationMs, 1, EasingPair()), m_From(from), m_To(to) {}

// The start of 1 stays in use only if no target is found at begin.
ModifierAlpha::ModifierAlpha(float to, int durationMs) : ModifierAlpha(1.0f, to, durationMs) {
    m_Options |= kStartFromCurrent;
}

// A start of 0.5 with a relative end of -0.25 finishes at 0.25.
float ModifierAlpha::GetEnd() const { return (m_Options & kRelative) ? m_From + m_To : m_To; }

void ModifierAlpha::BeginModifier() {
    if (!(m_Options & kStartFromCurrent)) return;
    if (GraphicsSettings* target = m_Target.GetFor(*this)) m_From = target->GetAlpha();
}

void ModifierAlpha::Update(int elapsedMs) {
    ModifierFraction::Update(elapsedMs);
    if (IsEnded()) return;
    GraphicsSettings* target = m_Target.GetFor(*this);
    if (target == nullptr) return;
    // From 0.2 to 1, a progress of 0.5 gives 0.6.
    target->SetAlpha(m_From + m_Progress * (GetEnd() - m_From));
}

void ModifierAlpha::EndModifier() {
    ModifierFraction::EndModifier();
    // The exact end value is written so the fade lands on it whatever the last progress was.
    if (GraphicsSettings* target = m_Target.GetFor(*this)) target->SetAlpha(GetEnd());
}

void ModifierAlpha::OnRemoveObject(BaseObject* object) {
    m_Target.DropIfRemoved(*this, object);
    ModifierFraction::OnRemoveObject(object);
}

std::string ModifierAlpha::ToString() const {
    return ModifierFraction::ToString() + "[" + FloatToString(m_From, 2, false) + " -> " +
           FloatToString(GetEnd(), 2, false) + "] ";
}

ModifierPtr MakeModifierAlphaTo(GraphicsSettings* settings, float to, int durationMs) {
    boost::shared_ptr<ModifierAlpha> modifier(new ModifierAlpha(to, durationMs));
    modifier->SetSettings(settings);
    return modifier;
}

ModifierPtr MakeModifierAlphaFromTo(GraphicsSettings* settings, float from, float to, int durationMs) {
    boost::shared_ptr<ModifierAlpha> modifier(new ModifierAlpha(from, to, durationMs));
    modifier->SetSettings(settings);
    return modifier;
}

}  // namespace KX2

/*
 * Turns graphics settings over time, either endlessly at one turn per duration or once to an end
 * angle, which may be relative to the start. The angle is written through a ModifierTarget, which
 * drops the settings and pauses the modifier once their node has gone. BeginModifier takes the
 * start angle from the settings when asked to. EndModifier writes the final angle and marks the
 * modifier ended.
 */
#include "engine/modifier/ModifierRotation.h"

#include "engine/core/StringHelpers.h"
#include "engine/math/GameMath.h"

namespace KX2 {

namespace {

// The float 2 pi, widened.
const double kFullTurn = 6.2831854820251465;

}  // namespace

// In the endless form m_To holds only the direction, +1 or -1, multiplied into the turn in Update.
ModifierRotation::ModifierRotation(int durationMs, bool clockwise, float startAngle, const EasingPair& curves)
    : m_From(startAngle), m_To(clockwise ? 1.0f : -1.0f), m_Duration(durationMs), m_Curves(curves),
      m_Continuous(true) {
    KX2_ASSERT(m_Duration > 0, "");
}

ModifierRotation::ModifierRotation(float angle, int durationMs, bool relative, const EasingPair& curves)
    : m_From(0.0f), m_To(angle), m_Duration(durationMs), m_Curves(curves), m_Continuous(false) {
    // A one-off turn always starts from the settings' current rotation, read in BeginModifier.
    m_Options |= kStartFromCurrent;
    if (relative) m_Options |= kRelative;
    KX2_ASSERT(m_Duration > 0, "");
}

void ModifierRotation::SetSettings(GraphicsSettings* settings) {
    m_Target.Set(settings);
    m_Client = m_Target.GetNode();
    // Only null settings may come without a node.
    if (m_Target.GetNode() == nullptr) KX2_ASSERT(settings == 0, "");
}

void ModifierRotation::SetClient(const SmartPtr<GameNode>& client) {
    SetSettings(safe_dynamic_cast<GraphicsSettings*>(client.get()));
}

void ModifierRotation::ClearClient() {
    Modifier::ClearClient();
    m_Target.Clear();
}

void ModifierRotation::Apply(float radians) {
    if (GraphicsSettings* target = m_Target.GetFor(*this)) target->SetRotation(radians);
}

void ModifierRotation::BeginModifier() {
    if (!(m_Options & kStartFromCurrent)) return;
    if (GraphicsSettings* target = m_Target.GetFor(*this)) m_From = target->GetRotation();
}

void ModifierRotation::Update(int elapsedMs) {
    // Nothing to divide by: the turn is over before it starts.
    if (m_Duration <= 0 || (!m_Continuous && m_Elapsed >= m_Duration)) {
        EndModifier();
        return;
    }
    // The angle is worked out from the time before this step, so the first update shows fraction
    // 0. Example: duration 1000 with steps of 400 shows 0, 0.4 and 0.8. The update at 1200 finds
    // the time used up and ends, and EndModifier writes the exact end angle.
    const float fraction = static_cast<float>(static_cast<double>(m_Elapsed) / m_Duration);
    if (m_Continuous) {
        // Only the part within the current turn is eased: fraction 2.5 gives 0.5, half a turn past
        // the start.
        const float t = ApplyInterpolationCurves(m_Curves, Math::Mod(fraction, 1.0f));
        Apply(static_cast<float>(m_From + (t * m_To) * kFullTurn));
    } else {
        const float t = ApplyInterpolationCurves(m_Curves, fraction);
        Apply(m_From + (GetEnd() - m_From) * t);
    }
    m_Elapsed += elapsedMs;
}

void ModifierRotation::EndModifier() {
    // Setting the time to the duration makes a later Update of a one-off turn end again at once
    // rather than move.
    m_Elapsed = m_Duration;
    Apply(m_Continuous ? m_From : GetEnd());
    m_State |= kEnded;
}

void ModifierRotation::OnRemoveObject(BaseObject* object) {
    if (m_Target.DropIfRemoved(*this, object)) SetPaused(true);
    Modifier::OnRemoveObject(object);
}

std::string ModifierRotation::ToString() const {
    std::string text = Modifier::ToString();
    if (m_Continuous) {
        text += "Continuously rotating";
    } else {
        text += "[" + FloatToString(m_From, 2, false) + " -> " + FloatToString(m_To, 2, false) + "]";
    }
    return text + " in " + IntToString(m_Duration) + "ms; ";
}

ModifierPtr MakeModifierRotationTo(GraphicsSettings* settings, float angle, int durationMs, bool relative,
                                   const EasingPair& curves) {
    boost::shared_ptr<ModifierRotation> modifier(new ModifierRotation(angle, durationMs, relative, curves));
    modifier->SetSettings(settings);
    return modifier;
}

ModifierPtr MakeModifierRotationContinuous(GraphicsSettings* settings, int durationMs, bool clockwise,
                                           float startAngle, const EasingPair& curves) {
    boost::shared_ptr<ModifierRotation> modifier(
        new ModifierRotation(durationMs, clockwise, startAngle, curves));
    modifier->SetSettings(settings);
    return modifier;
}

}  // namespace KX2

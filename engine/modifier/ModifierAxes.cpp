/*
 * Eases two-axis settings such as scale and skew. The shared base reads the starting pair at
 * begin, blends each enabled axis toward the end by the eased progress, and writes progress 1 when
 * it ends. Subclasses only supply how to read and write the axes. The factories pick the easing
 * curves from an interpolation kind, build the subclass and bind it to the settings.
 */
#include "engine/modifier/ModifierAxes.h"

#include "engine/core/StringHelpers.h"

namespace KX2 {

namespace {

std::string TwoDecimals(float value) { return FloatToString(value, 2, false); }

template <class Axes>
ModifierPtr MakeAxes(GraphicsSettings* settings, float x, float y, int durationMs, InterpolationKind kind) {
    EasingPair curves;
    SetInterpolationCurves(curves, kind);
    boost::shared_ptr<Axes> modifier(new Axes(durationMs, curves, x, y));
    modifier->SetSettings(settings);
    return modifier;
}

}  // namespace

ModifierAxes::ModifierAxes(int durationMs, const EasingPair& curves, float x, float y)
    : ModifierSettingsFraction(durationMs, 1, curves), m_To(x, y) {
    // If no target is found at begin, the start stays at the default (1, 1).
    m_Options |= kStartFromCurrent;
}

Point_t<float> ModifierAxes::GetEnd() const {
    if (!(m_Options & kRelative)) return m_To;
    // A start of (2, 1) with a relative end of (0.5, -0.5) finishes at (2.5, 0.5).
    return Point_t<float>(m_From.x + m_To.x, m_From.y + m_To.y);
}

void ModifierAxes::BeginModifier() {
    if (!(m_Options & kStartFromCurrent)) return;
    if (GraphicsSettings* target = m_Target.GetFor(*this)) m_From = Read(*target);
}

void ModifierAxes::Apply(float progress) {
    GraphicsSettings* target = m_Target.GetFor(*this);
    if (target == nullptr) return;
    const Point_t<float> end = GetEnd();
    if (m_DoX) WriteX(*target, m_From.x + progress * (end.x - m_From.x));
    // The axes are written separately, so a disabled axis keeps whatever value the target already
    // has.
    if (m_DoY) WriteY(*target, m_From.y + progress * (end.y - m_From.y));
}

void ModifierAxes::Update(int elapsedMs) {
    ModifierFraction::Update(elapsedMs);
    if (!IsEnded()) Apply(m_Progress);
}

void ModifierAxes::EndModifier() {
    ModifierFraction::EndModifier();
    // Progress 1 writes the end values exactly.
    Apply(1.0f);
}

void ModifierAxes::OnRemoveObject(BaseObject* object) {
    // Unlike the alpha fade, this modifier pauses when its target goes away.
    if (m_Target.DropIfRemoved(*this, object)) SetPaused(true);
    ModifierFraction::OnRemoveObject(object);
}

std::string ModifierAxes::ToString() const {
    std::string text = ModifierFraction::ToString();
    const std::string fromX = m_DoX ? TwoDecimals(m_From.x) : "";
    const std::string fromY = m_DoY ? TwoDecimals(m_From.y) : "";
    const std::string toX = m_DoX ? TwoDecimals(m_To.x) : "";
    const std::string toY = m_DoY ? TwoDecimals(m_To.y) : "";
    // A disabled axis leaves its slot empty, so with only X enabled the text reads [fromX, ->
    // toX,].
    if (!m_DoX && !m_DoY) return text;
    return text + "[" + fromX + "," + fromY + " -> " + toX + "," + toY + "] ";
}

ModifierPtr MakeModifierScale(GraphicsSettings* settings, float x, float y, int durationMs, InterpolationKind kind) {
    return MakeAxes<ModifierScale>(settings, x, y, durationMs, kind);
}

ModifierPtr MakeModifierSkew(GraphicsSettings* settings, float x, float y, int durationMs, InterpolationKind kind) {
    return MakeAxes<ModifierSkew>(settings, x, y, durationMs, kind);
}

}  // namespace KX2

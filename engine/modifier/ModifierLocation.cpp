/*
 * Moves a client node along a straight line. BeginModifier takes the start from the node's current
 * position and turns a set speed into a duration; each Update then maps the eased progress onto
 * the line, and EndModifier places the node at the end.
 */
#include "engine/modifier/ModifierLocation.h"

#include <climits>
#include <cmath>

namespace KX2 {

void ModifierLocation::ApplyLocation(float x, float y) {
    if (m_Client.IsExpired()) {
        SetPaused(true);
        return;
    }
    SmartPtr<GameNode> client = GetClient();
    m_SetLocation(client.get(), x, y, m_DoX, m_DoY);
}

void ModifierLocation::SetNodePosition(GameNode* node, float x, float y, bool doX, bool doY) {
    if (node == nullptr) return;
    if (doX) node->SetX(x);
    if (doY) node->SetY(y);
}

void ModifierLocation::TakeDurationFromSpeed() {
    if (m_Speed < 0.0f) return;
    // At a speed of 0 the move would never arrive: it ends at once instead.
    const float duration = m_Speed > 0.0f ? GetPathLength() / m_Speed : 0.0f;
    // Example: a length of 300 at 0.5 per ms gives 600 ms; durations too large for an int are
    // clamped to INT_MAX.
    m_Duration = duration < static_cast<float>(INT_MAX) ? static_cast<int>(std::nearbyint(duration)) : INT_MAX;
    // Resetting the speed keeps a later begin from computing the duration again.
    m_Speed = -1.0f;
}

ModifierLocationLine::ModifierLocationLine(int durationMs, const EasingPair& curves, float x, float y, bool relative)
    : ModifierLocation(durationMs, 1, curves), m_To(x, y) {
    m_Options |= kStartFromCurrent;
    if (relative) m_Options |= kRelative;
}

Point_t<float> ModifierLocationLine::GetEnd() const {
    if (!(m_Options & kRelative)) return m_To;
    // A relative end is the offset added to the start that was read when the move began.
    return Point_t<float>(m_From.x + m_To.x, m_From.y + m_To.y);
}

void ModifierLocationLine::BeginModifier() {
    if (m_Options & kStartFromCurrent) {
        if (SmartPtr<GameNode> client = GetClient()) m_From = Point_t<float>(client->GetX(), client->GetY());
    }
    // Runs after the start is read, since the path length depends on it.
    TakeDurationFromSpeed();
}

void ModifierLocationLine::Update(int elapsedMs) {
    ModifierFraction::Update(elapsedMs);
    if (IsEnded()) return;
    const Point_t<float> end = GetEnd();
    ApplyLocation(m_From.x + m_Progress * (end.x - m_From.x), m_From.y + m_Progress * (end.y - m_From.y));
}

void ModifierLocationLine::EndModifier() {
    ModifierFraction::EndModifier();
    const Point_t<float> end = GetEnd();
    ApplyLocation(end.x, end.y);
}

float ModifierLocationLine::GetPathLength() const {
    const Point_t<float> end = GetEnd();
    float squared = 0.0f;
    // Only enabled axes count: from (0,0) to (30,40) gives 50, or 30 with X alone.
    if (m_DoX) squared += (end.x - m_From.x) * (end.x - m_From.x);
    if (m_DoY) squared += (end.y - m_From.y) * (end.y - m_From.y);
    return std::sqrt(squared);
}

ModifierPtr MakeModifierLocationLine(GameNode* node, float x, float y, int durationMs, bool relative,
                                     InterpolationKind kind) {
    EasingPair curves;
    SetInterpolationCurves(curves, kind);
    boost::shared_ptr<ModifierLocationLine> modifier(new ModifierLocationLine(durationMs, curves, x, y, relative));
    modifier->SetClientNode(node);
    return modifier;
}

}  // namespace KX2

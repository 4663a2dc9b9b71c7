/*
 * Moves a node along a shared polygon in step with the fraction timer: each update turns the
 * progress into a distance along the path, and WalkTo goes on from where the last update stopped.
 * The walk state is the distance reached (m_Covered), the length of whole segments passed
 * (m_Passed) and the segment it is on (m_Segment). OnLoop puts that state back at the start vertex
 * for each new round, and EndModifier puts the node on the final vertex.
 */
#include "engine/modifier/ModifierLocationPolygonicPath.h"

#include <cmath>

namespace KX2 {

// The path length is measured once here, so a path changed later keeps the old length; a null path
// gives length 0 and fails the first assert.
ModifierLocationPolygonicPath::ModifierLocationPolygonicPath(int durationMs, const EasingPair& curves,
                                                             const boost::shared_ptr<PolygonF>& path,
                                                             int repeatCount)
    : ModifierLocation(durationMs, repeatCount, curves), m_Path(path),
      m_PathLength(path ? path->GetLength() : 0.0f) {
    KX2_ASSERT(m_Path, "");
    KX2_ASSERT(m_StartPointIndex >= 0, "");
    KX2_ASSERT(m_StartPointIndex < PointCount(), "");
}

ModifierLocationPolygonicPath::~ModifierLocationPolygonicPath() = default;

void ModifierLocationPolygonicPath::BeginModifier() { TakeDurationFromSpeed(); }

void ModifierLocationPolygonicPath::Update(int elapsedMs) {
    // No point to move to: the way is over before it starts.
    if (PointCount() == 0) {
        EndModifier();
        return;
    }
    // The base timer update comes first so m_Progress is current; it may end the modifier, and
    // then there is nothing to walk.
    ModifierFraction::Update(elapsedMs);
    if (IsEnded()) return;
    // Progress is spread evenly over the length: a path of length 200 at progress 0.25 walks to
    // distance 50.
    WalkTo(m_Progress * m_PathLength);
}

void ModifierLocationPolygonicPath::WalkTo(double target) {
    double remaining = target - m_Covered;
    // Vertices passed without getting further: only points that all lie on
    // one spot, a path changed by its owner since its length was taken.
    int idle = 0;
    // The idle bound stops a walk that passes vertex after vertex without gaining distance.
    while (remaining > 0.001 && idle <= PointCount()) {
        const VertexPoint& p = Point(m_Segment);
        const VertexPoint& q = Point(m_Segment + 1);
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const float segment = std::sqrt(dy * dy + dx * dx);
        // What is left of the current segment past the distance already covered on it.
        const double rest = segment - (m_Covered - m_Passed);
        // Example: segments of 30 and 40, target 50. The first segment leaves 30 < 50, so the walk
        // steps to vertex 1 with m_Passed 30. On the second, 20 <= 40, so f = (50 - 30) / 40 =
        // 0.5. Zero-length segments are never divided by.
        if (remaining <= rest && std::fabs(segment) > 0.001f) {
            const float f = static_cast<float>(target - m_Passed) / segment;
            ApplyLocation(p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f);
            m_Covered = target;
            return;
        }
        // A segment that adds no distance counts as idle; any real gain resets the count.
        idle = rest > 0.0 ? 0 : idle + 1;
        m_Segment += 1;
        m_Passed += segment;
        remaining -= rest;
        m_Covered = m_Passed;
        const VertexPoint& reached = Point(m_Segment);
        ApplyLocation(reached.x, reached.y);
    }
}

// The last round keeps its state so EndModifier can place the node; every other round starts
// walking again from the start vertex.
void ModifierLocationPolygonicPath::OnLoop(bool last) {
    if (last) return;
    m_Segment = m_StartPointIndex;
    m_Covered = 0.0;
    m_Passed = 0.0;
}

void ModifierLocationPolygonicPath::EndModifier() {
    ModifierFraction::EndModifier();
    const int32_t count = PointCount();
    if (count == 0) return;
    // For a closed path the index is count + start, the end of the closing segment. For an open
    // path it is the last vertex.
    const VertexPoint& end = Point(m_Path->UseClosed() ? count + m_StartPointIndex : count - 1 + m_StartPointIndex);
    ApplyLocation(end.x, end.y);
}

ModifierPtr MakeModifierLocationPolygonicPath(GameNode* node, const boost::shared_ptr<PolygonF>& path, int durationMs,
                                              int repeatCount, InterpolationKind kind) {
    EasingPair curves;
    SetInterpolationCurves(curves, kind);
    boost::shared_ptr<ModifierLocationPolygonicPath> modifier(
        new ModifierLocationPolygonicPath(durationMs, curves, path, repeatCount));
    modifier->SetClientNode(node);
    return modifier;
}

}  // namespace KX2

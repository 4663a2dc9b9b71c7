#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/math/Polygon.h"
#include "engine/modifier/ModifierLocation.h"

namespace KX2 {

// Moves a node along a polygon, open or closed, at an even speed along its
// length, a number of times. The node is put on every vertex it passes.
class ModifierLocationPolygonicPath : public ModifierLocation {
public:
    ModifierLocationPolygonicPath(int durationMs, const EasingPair& curves, const boost::shared_ptr<PolygonF>& path,
                                  int repeatCount);
    ~ModifierLocationPolygonicPath() override;

    void Update(int elapsedMs) override;
    void BeginModifier() override;
    // The last point of an open path, the first of a closed one.
    void EndModifier() override;
    void OnLoop(bool last) override;
    float GetPathLength() const override { return static_cast<float>(m_PathLength); }

    const boost::shared_ptr<PolygonF>& GetPath() const { return m_Path; }

private:
    int32_t PointCount() const { return m_Path ? m_Path->GetPoints().size() : 0; }
    const VertexPoint& Point(int32_t index) const { return m_Path->GetPoints()[m_Path->GetIdx(index)]; }
    // Walks from the last position to the path distance `target`.
    void WalkTo(double target);

    // Shared with the caller.
    boost::shared_ptr<PolygonF> m_Path;
    double m_PathLength;
    double m_Covered = 0.0;
    double m_Passed = 0.0;
    int m_StartPointIndex = 0;
    int m_Segment = 0;
};

// durationMs per way along the path; repeatCount -1 goes on without end.
ModifierPtr MakeModifierLocationPolygonicPath(GameNode* node, const boost::shared_ptr<PolygonF>& path, int durationMs,
                                              int repeatCount, InterpolationKind kind);

}  // namespace KX2

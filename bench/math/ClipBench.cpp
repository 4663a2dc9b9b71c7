/*
 * Times the engine's clipping and matrix code on sprite-sized quads. An axis-aligned quad is
 * clipped by a rectangle through IntersectRectangles, while a turned quad and a plain quad are
 * clipped by polygons through GetClipState and then Intersect. A final case times a chain of eight
 * matrix products applied to a quad. Intersect runs only when GetClipState reports
 * kClipState_ClipsParts, so moving a shape wholly inside or outside its clip would drop the
 * intersection from the timing.
 */
#include <benchmark/benchmark.h>

#include "engine/math/Matrix3x3.h"
#include "engine/math/VertexMath.h"

namespace {

using KX2::PolygonF;
using KX2::Quad;
using KX2::RectF;

// A sprite-sized quad turned a little, as the drawing context sees it.
Quad RotatedQuad() {
    Quad quad(RectF(0, 0, 64, 48));
    KX2::Matrix3x3 m;
    m.MakeTransformationMatrix(KX2::Point_t<float>(32, 24), 100, 80, 0.3f, 1, 1, 0, 0);
    quad.Transform(m);
    return quad;
}

void BM_ClipQuadByRectangle(benchmark::State& state) {
    const Quad shape(RectF(100, 80, 64, 48));
    // The clip overlaps the quad's 100..164 by 80..128 only in x 120..164 and y 80..100, so it
    // cuts the quad on its left and bottom sides.
    const RectF clip(120, 60, 100, 40);
    Quad result;
    for (auto _ : state) {
        // The clip polygon is rebuilt inside the loop, so the cost of SetRect is part of every
        // iteration.
        PolygonF clipPolygon;
        clipPolygon.SetRect(clip);
        benchmark::DoNotOptimize(KX2::Math::GetClipState(clipPolygon, shape));
        KX2::Math::IntersectRectangles(result, clip, shape, KX2::kPointProp_All);
        benchmark::DoNotOptimize(result.GetBounds());
    }
}
BENCHMARK(BM_ClipQuadByRectangle);

void BM_ClipRotatedQuadByRectangle(benchmark::State& state) {
    const Quad shape = RotatedQuad();
    PolygonF clip;
    clip.SetRect(RectF(120, 60, 100, 40));
    for (auto _ : state) {
        PolygonF result;
        if (KX2::Math::GetClipState(clip, shape) == KX2::Math::kClipState_ClipsParts) {
            KX2::Math::Intersect(clip, shape, result, KX2::kPointProp_All);
        }
        benchmark::DoNotOptimize(result.GetPoints().size());
    }
}
BENCHMARK(BM_ClipRotatedQuadByRectangle);

void BM_ClipQuadByPolygon(benchmark::State& state) {
    const Quad shape(RectF(100, 80, 64, 48));
    PolygonF clip;
    const float points[6][2] = {{130, 60}, {170, 75}, {180, 110}, {150, 140}, {115, 125}, {110, 90}};
    for (const auto& p : points) {
        clip.EditPoints().push_back(KX2::VertexPoint(p[0], p[1]));
    }
    for (auto _ : state) {
        PolygonF result;
        if (KX2::Math::GetClipState(clip, shape) == KX2::Math::kClipState_ClipsParts) {
            KX2::Math::Intersect(clip, shape, result, KX2::kPointProp_All);
        }
        benchmark::DoNotOptimize(result.GetPoints().size());
    }
}
BENCHMARK(BM_ClipQuadByPolygon);

void BM_TransformChain(benchmark::State& state) {
    KX2::Matrix3x3 local;
    local.MakeTransformationMatrix(KX2::Point_t<float>(16, 16), 40, 30, 0.5f, 1.5f, 0.75f, 0.1f, 0);
    Quad quad(RectF(0, 0, 32, 32));
    for (auto _ : state) {
        KX2::Matrix3x3 chain;
        for (int depth = 0; depth < 8; ++depth) {
            // Each iteration does eight products of the same matrix. The chain starts from a fresh
            // default-constructed Matrix3x3 every time, so the work does not grow across
            // iterations.
            chain *= local;
        }
        Quad moved = quad;
        benchmark::DoNotOptimize(moved.Transform(chain));
    }
}
BENCHMARK(BM_TransformChain);

}  // namespace

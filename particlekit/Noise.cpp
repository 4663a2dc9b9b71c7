/*
 * Builds the noise tables once from the classic generator seeded with 548485: 512 gradients and a
 * shuffled permutation of 0..511. The integral sums closed-form integrals cell by cell. Building
 * the tables reseeds the calling thread's ClassicRand, which changes what that thread draws
 * afterwards.
 */
#include "particlekit/Noise.h"

#include "particlekit/KitRandom.h"

#include <cmath>
#include <utility>

namespace EmberParticles {
namespace {

struct Tables {
    float gradient[512];
    int permutation[512];
    Tables()
    {
        ClassicRand::Seed(548485);
        for (int i = 0; i < 512; ++i) {
            permutation[i] = i;
            // Next() % 1024 lies in 0..1023, so gradients run from -1 to 511/512.
            gradient[i] = static_cast<float>((ClassicRand::Next() % 1024) - 512) / 512.0f;
        }
        // Swaps each slot from the top down with a random slot.
        for (int k = 511; k >= 1; --k)
            std::swap(permutation[k], permutation[ClassicRand::Next() % 512]);
    }
};

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

// Masking with 511 folds any lattice index, negatives included, onto the tables.
float Gradient(const Tables& t, int k) { return t.gradient[t.permutation[k & 511]]; }

// Antiderivative of n(t) = g0 t (1 - s(t)) + g1 (t - 1) s(t), s(t) = 3t^2 - 2t^3.
float Primitive(float g0, float g1, float t)
{
    const float t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    return g0 * (t2 * 0.5f - 0.75f * t4 + 0.4f * t5) + g1 * (1.25f * t4 - 0.4f * t5 - t3);
}

float CellIntegral(const Tables& t, int k, float from, float to)
{
    const float g0 = Gradient(t, k), g1 = Gradient(t, k + 1);
    return Primitive(g0, g1, to) - Primitive(g0, g1, from);
}

}  // namespace

float NoiseGradient(int k) { return Gradient(GetTables(), k); }

float NoiseIntegral(float x0, float x1)
{
    const Tables& t = GetTables();
    // Ordering the ends makes the result symmetric; the 10000 offset makes the values positive
    // before the split into cell and fraction.
    const float lo = std::min(x0, x1) + 10000.0f;
    const float hi = std::max(x0, x1) + 10000.0f;
    const int klo = static_cast<int>(std::floor(lo));
    const int khi = static_cast<int>(std::floor(hi));
    const float flo = lo - static_cast<float>(klo);
    const float fhi = hi - static_cast<float>(khi);
    if (klo == khi)
        return CellIntegral(t, klo, flo, fhi);
    float sum = 0.0f;
    for (int k = klo + 1; k < khi; ++k)
        sum += 0.15f * (Gradient(t, k) - Gradient(t, k + 1));
    // The top cell is integrated from 0 to its fraction and the bottom cell from its fraction to
    // 1.
    return CellIntegral(t, khi, 0.0f, fhi) + sum + CellIntegral(t, klo, flo, 1.0f);
}

}  // namespace EmberParticles

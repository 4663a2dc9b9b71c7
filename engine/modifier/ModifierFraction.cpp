/*
 * Easing curves and a cycle timer: Update adds the elapsed time, rolls over completed cycles
 * through OnLoop, ends on the last one, and stores the eased progress that subclasses read after
 * calling it.
 */
#include "engine/modifier/ModifierFraction.h"

#include <string>

namespace KX2 {

float CurveLinear(float x) { return x; }

float CurveSquare(float x) { return x * x; }

float CurveBack(float x) { return static_cast<float>(3.0 * x * x - x * x * x - x); }

float CurveZero(float x) {
    static_cast<void>(x);
    return 0.0f;
}

void SetInterpolationCurves(EasingPair& pair, InterpolationKind kind) {
    struct Kind {
        CurveFunction first;
        CurveFunction second;
    };
    static const Kind kinds[] = {
        {&CurveLinear, &CurveLinear}, {&CurveSquare, &CurveSquare}, {&CurveZero, &CurveLinear},
        {&CurveLinear, &CurveZero},   {&CurveBack, &CurveLinear},   {&CurveLinear, &CurveBack},
        {&CurveBack, &CurveBack},     {&CurveBack, &CurveZero},     {&CurveZero, &CurveBack},
    };
    // Kinds outside 1 to 8 use entry 0, linear both ways.
    const int index = (kind >= 1 && kind <= 8) ? kind : 0;
    pair.first = kinds[index].first;
    pair.second = kinds[index].second;
}

// Blends the first curve with the mirrored second, weighted by x: f(x)(1-x) + x(1-s(1-x)). Every
// pair gives 1 at x = 1; the square pair at x = 0.5 gives 0.125 + 0.375 = 0.5.
float ApplyInterpolationCurves(const EasingPair& pair, float x) {
    const double u = 1.0 - x;
    const float s = pair.second(static_cast<float>(u));
    const double w = x * (1.0 - s);
    const float f = pair.first(x);
    return static_cast<float>(f * u + w);
}

ModifierFraction::ModifierFraction(int duration, int repeatCount, const EasingPair& curves)
    : m_Duration(duration), m_RepeatCount(repeatCount), m_Curves(curves) {
    KX2_ASSERT(m_Duration >= 0, "");
    KX2_ASSERT(m_RepeatCount != 0, "");
}

void ModifierFraction::Finish() {
    OnLoop(true);
    EndModifier();
}

void ModifierFraction::Update(int elapsedMs) {
    if (m_Duration <= 0) {
        Finish();
        return;
    }
    m_Elapsed += elapsedMs;
    // Example: duration 100, repeat 3, elapsed 250. Two cycles roll over with OnLoop(false),
    // leaving 50 and repeat 1, so the eased progress is taken at 0.5; the next rollover finishes.
    // Negative counts never reach 1 and run without end.
    while (m_Elapsed >= m_Duration) {
        if (m_RepeatCount == 1) {
            Finish();
            break;
        }
        m_Elapsed -= m_Duration;
        if (m_RepeatCount > 0) --m_RepeatCount;
        OnLoop(false);
        // A cycle shortened to nothing by OnLoop would never let the loop end.
        if (m_Duration <= 0) {
            Finish();
            break;
        }
    }
    if (IsEnded()) return;
    const long double fraction = static_cast<long double>(m_Elapsed) / m_Duration;
    m_Progress = ApplyInterpolationCurves(m_Curves, static_cast<float>(fraction));
}

void ModifierFraction::EndModifier() {
    m_State |= kEnded;
    m_Progress = 1.0f;
    m_Elapsed = m_Duration;
}

std::string ModifierFraction::ToString() const {
    return Modifier::ToString() + "in " + std::to_string(m_Duration) +
           "ms, progress = " + std::to_string(m_Elapsed) + ". ";
}

}  // namespace KX2

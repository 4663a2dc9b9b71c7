#pragma once

#include "engine/modifier/Modifier.h"

namespace KX2 {

typedef float (*CurveFunction)(float x);

float CurveLinear(float x);
float CurveSquare(float x);
float CurveBack(float x);
float CurveZero(float x);

// Two curves that shape a progress: the first eases the start, the second
// (mirrored) the end.
struct EasingPair {
    CurveFunction first = &CurveLinear;
    CurveFunction second = &CurveLinear;
};

// 0 linear, 1 ease in and out, 2 ease in, 3 ease out, 4 to 8 with back
// swings; anything else is linear.
typedef int InterpolationKind;

void SetInterpolationCurves(EasingPair& pair, InterpolationKind kind);
float ApplyInterpolationCurves(const EasingPair& pair, float x);

// The timer of the modifiers that run for a duration, optionally repeated
// (-1: without end), with an eased progress from 0 to 1 per cycle.
class ModifierFraction : public Modifier {
public:
    ModifierFraction(int duration, int repeatCount, const EasingPair& curves);

    void Update(int elapsedMs) override;
    void EndModifier() override;
    std::string ToString() const override;
    // Called for each completed cycle; last for the one that ends it.
    virtual void OnLoop(bool last) { static_cast<void>(last); }

    int GetDuration() const { return m_Duration; }
    int GetElapsed() const { return m_Elapsed; }
    int GetRepeatCount() const { return m_RepeatCount; }
    float GetProgress() const { return m_Progress; }
    void SetInterpolationKind(InterpolationKind kind) { SetInterpolationCurves(m_Curves, kind); }

protected:
    void Finish();

    int m_Duration;
    int m_Elapsed = 0;
    int m_RepeatCount;
    float m_Progress = 0.0f;
    EasingPair m_Curves;
};

}  // namespace KX2

#pragma once

#include "engine/graphics/GraphicsSettings.h"
#include "engine/modifier/ModifierFraction.h"
#include "engine/modifier/ModifierTarget.h"

namespace KX2 {

// Turns a node to an angle, by an angle, or endlessly (radians).
class ModifierRotation : public Modifier {
public:
    // Endless: one full turn per durationMs from startAngle.
    ModifierRotation(int durationMs, bool clockwise, float startAngle, const EasingPair& curves);
    // From the angle at begin to angle, or by angle when relative.
    ModifierRotation(float angle, int durationMs, bool relative, const EasingPair& curves);

    void Update(int elapsedMs) override;
    void SetClient(const SmartPtr<GameNode>& client) override;
    void ClearClient() override;
    void BeginModifier() override;
    // A continuous turn goes back to its start angle.
    void EndModifier() override;
    void OnRemoveObject(BaseObject* object) override;
    std::string ToString() const override;

    // Settings of no node leave the modifier without a client.
    void SetSettings(GraphicsSettings* settings);
    GraphicsSettings* GetTarget() const { return m_Target.Get(); }
    bool IsContinuous() const { return m_Continuous; }

private:
    float GetEnd() const { return (m_Options & kRelative) ? m_From + m_To : m_To; }
    void Apply(float radians);

    ModifierTarget<GraphicsSettings> m_Target;
    float m_From;
    float m_To;
    int m_Elapsed = 0;
    int m_Duration;
    EasingPair m_Curves;
    bool m_Continuous;
};

ModifierPtr MakeModifierRotationTo(GraphicsSettings* settings, float angle, int durationMs, bool relative,
                                   const EasingPair& curves);
ModifierPtr MakeModifierRotationContinuous(GraphicsSettings* settings, int durationMs, bool clockwise,
                                           float startAngle, const EasingPair& curves);

}  // namespace KX2

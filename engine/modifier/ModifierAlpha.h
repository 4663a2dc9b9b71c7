#pragma once

#include "engine/modifier/ModifierSettingsFraction.h"

namespace KX2 {

// Fades the opacity from one alpha to another, linearly.
class ModifierAlpha : public ModifierSettingsFraction {
public:
    ModifierAlpha(float from, float to, int durationMs);
    // From the alpha the target has when the modifier begins.
    ModifierAlpha(float to, int durationMs);

    void Update(int elapsedMs) override;
    void BeginModifier() override;
    void EndModifier() override;
    void OnRemoveObject(BaseObject* object) override;
    std::string ToString() const override;

    float GetFrom() const { return m_From; }
    // The alpha reached at the end.
    float GetEnd() const;

private:
    float m_From;
    float m_To;
};

ModifierPtr MakeModifierAlphaTo(GraphicsSettings* settings, float to, int durationMs);
ModifierPtr MakeModifierAlphaFromTo(GraphicsSettings* settings, float from, float to, int durationMs);

}  // namespace KX2

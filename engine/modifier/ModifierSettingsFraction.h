#pragma once

#include "engine/graphics/GraphicsSettings.h"
#include "engine/modifier/ModifierFraction.h"
#include "engine/modifier/ModifierTarget.h"

namespace KX2 {

// A timer that changes a node's graphics settings. The settings may belong
// to no node; then there is no client and the modifier works on them alone.
class ModifierSettingsFraction : public ModifierFraction {
public:
    ModifierSettingsFraction(int duration, int repeatCount, const EasingPair& curves)
        : ModifierFraction(duration, repeatCount, curves) {}

    void SetClient(const SmartPtr<GameNode>& client) override;
    void ClearClient() override;

    // The node they belong to becomes the client.
    void SetSettings(GraphicsSettings* settings);
    GraphicsSettings* GetTarget() const { return m_Target.Get(); }

protected:
    ModifierTarget<GraphicsSettings> m_Target;
};

}  // namespace KX2

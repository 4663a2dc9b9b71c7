#pragma once

#include "engine/math/Point.h"
#include "engine/modifier/ModifierSettingsFraction.h"

namespace KX2 {

// Eases a pair of per-axis settings to new values; either axis can be left
// alone.
class ModifierAxes : public ModifierSettingsFraction {
public:
    // From the values the target has when the modifier begins to (x, y).
    ModifierAxes(int durationMs, const EasingPair& curves, float x, float y);

    void Update(int elapsedMs) override;
    void BeginModifier() override;
    void EndModifier() override;
    void OnRemoveObject(BaseObject* object) override;
    std::string ToString() const override;

    void SetDoX(bool doX) { m_DoX = doX; }
    void SetDoY(bool doY) { m_DoY = doY; }
    bool GetDoX() const { return m_DoX; }
    bool GetDoY() const { return m_DoY; }
    const Point_t<float>& GetFrom() const { return m_From; }
    // The values reached at the end.
    Point_t<float> GetEnd() const;

protected:
    virtual Point_t<float> Read(const GraphicsSettings& target) const = 0;
    virtual void WriteX(GraphicsSettings& target, float x) const = 0;
    virtual void WriteY(GraphicsSettings& target, float y) const = 0;

private:
    void Apply(float progress);

    Point_t<float> m_From{1.0f, 1.0f};
    Point_t<float> m_To;
    bool m_DoX = true;
    bool m_DoY = true;
};

class ModifierScale : public ModifierAxes {
public:
    using ModifierAxes::ModifierAxes;

protected:
    Point_t<float> Read(const GraphicsSettings& target) const override {
        return Point_t<float>(target.GetScaleX(), target.GetScaleY());
    }
    void WriteX(GraphicsSettings& target, float x) const override { target.SetScaleX(x); }
    void WriteY(GraphicsSettings& target, float y) const override { target.SetScaleY(y); }
};

class ModifierSkew : public ModifierAxes {
public:
    using ModifierAxes::ModifierAxes;

protected:
    Point_t<float> Read(const GraphicsSettings& target) const override {
        return Point_t<float>(target.GetSkewX(), target.GetSkewY());
    }
    void WriteX(GraphicsSettings& target, float x) const override { target.SetSkewX(x); }
    void WriteY(GraphicsSettings& target, float y) const override { target.SetSkewY(y); }
};

// Both axes, from the values at begin; easing by interpolation kind.
ModifierPtr MakeModifierScale(GraphicsSettings* settings, float x, float y, int durationMs, InterpolationKind kind);
ModifierPtr MakeModifierSkew(GraphicsSettings* settings, float x, float y, int durationMs, InterpolationKind kind);

}  // namespace KX2

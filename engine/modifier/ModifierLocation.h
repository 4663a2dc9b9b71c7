#pragma once

#include "engine/math/Point.h"
#include "engine/modifier/ModifierFraction.h"

namespace KX2 {

// Moves a node, in its parent's space, through a function that finally
// places it. A speed given before the move begins sets the duration from
// the length of the way.
class ModifierLocation : public ModifierFraction {
public:
    typedef void (*LocationFunction)(GameNode* node, float x, float y, bool doX, bool doY);

    ModifierLocation(int durationMs, int repeatCount, const EasingPair& curves)
        : ModifierFraction(durationMs, repeatCount, curves) {}

    virtual float GetPathLength() const = 0;

    // Places the client; a client that has gone pauses the modifier instead.
    void ApplyLocation(float x, float y);
    static void SetNodePosition(GameNode* node, float x, float y, bool doX, bool doY);

    void SetDoX(bool doX) { m_DoX = doX; }
    void SetDoY(bool doY) { m_DoY = doY; }
    bool GetDoX() const { return m_DoX; }
    bool GetDoY() const { return m_DoY; }
    // Pixels per millisecond; below 0 keeps the duration.
    void SetSpeed(float speed) { m_Speed = speed; }
    void SetLocationFunction(LocationFunction function) { m_SetLocation = function; }
    const Point_t<float>& GetFrom() const { return m_From; }

protected:
    void TakeDurationFromSpeed();

    Point_t<float> m_From;
    bool m_DoX = true;
    bool m_DoY = true;
    float m_Speed = -1.0f;
    LocationFunction m_SetLocation = &SetNodePosition;
};

// A straight move to a point, or by an offset.
class ModifierLocationLine : public ModifierLocation {
public:
    // Starts where the node is when the move begins.
    ModifierLocationLine(int durationMs, const EasingPair& curves, float x, float y, bool relative);

    void Update(int elapsedMs) override;
    void BeginModifier() override;
    void EndModifier() override;
    float GetPathLength() const override;

    Point_t<float> GetEnd() const;

private:
    Point_t<float> m_To;
};

// To (x, y), or by (x, y) when relative; easing by interpolation kind.
ModifierPtr MakeModifierLocationLine(GameNode* node, float x, float y, int durationMs, bool relative,
                                     InterpolationKind kind);

}  // namespace KX2

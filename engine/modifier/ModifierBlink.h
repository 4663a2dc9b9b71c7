#pragma once

#include "engine/core/KXVector.h"
#include "engine/core/WeakPtr.h"
#include "engine/modifier/Modifier.h"

namespace KX2 {

class Sprite;

// Makes sprites blink between two alphas: a fade to the end alpha, a hold
// there, a fade back and a hold at the start alpha, a number of cycles or
// without end. The blink has no client; its sprites are listed.
class ModifierBlink : public Modifier {
public:
    // loops 0 or less: without end.
    ModifierBlink(float startAlpha, float endAlpha, int fadeInMs, int fadeOutMs, int durationOfEnd,
                  int durationOfBegin, int loops);
    ~ModifierBlink() override;

    void Update(int elapsedMs) override;
    void SetClient(const SmartPtr<GameNode>& client) override;
    // Puts the start alpha back.
    void EndModifier() override;
    void OnRemoveObject(BaseObject* object) override;

    // A sprite already listed is not listed twice.
    void AddClient(Sprite* sprite);
    // The holds may change while it blinks.
    void SetHoldEnd(int ms) { m_HoldEnd = ms; }
    void SetHoldBegin(int ms) { m_HoldBegin = ms; }
    int GetHoldEnd() const { return m_HoldEnd; }
    int GetHoldBegin() const { return m_HoldBegin; }
    float GetCurrentAlpha() const { return m_CurrentAlpha; }
    int GetCycleCount() const { return m_CycleCount; }
    int32_t GetSpriteCount() const { return m_Sprites.size(); }

private:
    void ApplyAlpha(float alpha);
    // Drops the sprites that have gone; false when none is left of some.
    bool KeepLiveSprites();

    unsigned int m_PhaseElapsed = 0;
    unsigned int m_PhaseDuration = 0;
    int m_Phase = 0;
    float m_StartAlpha;
    float m_EndAlpha;
    float m_CurrentAlpha;
    int m_FadeInTime;
    int m_FadeOutTime;
    int m_HoldEnd;
    int m_HoldBegin;
    int m_CycleCount = 0;
    int m_Loops;
    KXVector<WeakPtr<Sprite>> m_Sprites;
};

ModifierPtr MakeModifierBlink(Sprite* sprite, float startAlpha, float endAlpha, int fadeInMs, int fadeOutMs,
                              int holdEndMs, int holdBeginMs, int loops);

}  // namespace KX2

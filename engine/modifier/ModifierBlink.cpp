/*
 * Fades a list of weakly held sprites between two alphas in a four-phase cycle: hold at the start
 * alpha, fade to the end alpha, hold there, then fade back. Update first prunes sprites that have
 * gone, then advances the phase by the time already spent, works out the alpha and writes it to
 * every live sprite. Sprites come in through AddClient or SetClient, not the base client, and
 * OnRemoveObject drops them by identity. Ending restores the start alpha.
 */
#include "engine/modifier/ModifierBlink.h"

#include "engine/sprite/Sprite.h"

namespace KX2 {

namespace {

// Compares most-derived addresses, so a BaseObject pointer and a Sprite pointer to the same object
// match even when their base subobjects sit at different offsets.
bool IsSprite(BaseObject* object, Sprite* sprite) {
    return dynamic_cast<const void*>(object) == dynamic_cast<const void*>(static_cast<GameNode*>(sprite));
}

}  // namespace

ModifierBlink::ModifierBlink(float startAlpha, float endAlpha, int fadeInMs, int fadeOutMs, int durationOfEnd,
                             int durationOfBegin, int loops)
    : m_StartAlpha(startAlpha), m_EndAlpha(endAlpha), m_CurrentAlpha(startAlpha), m_FadeInTime(fadeInMs),
      m_FadeOutTime(fadeOutMs), m_HoldEnd(durationOfEnd), m_HoldBegin(durationOfBegin), m_Loops(loops) {
    KX2_ASSERT(durationOfEnd >= 0, "");
    KX2_ASSERT(durationOfBegin >= 0, "");
}

ModifierBlink::~ModifierBlink() = default;

void ModifierBlink::Update(int elapsedMs) {
    if (!KeepLiveSprites()) return;
    // Phases without length never end: hold the start alpha and stop.
    if (m_FadeInTime == 0 && m_FadeOutTime == 0 && m_HoldEnd == 0 && m_HoldBegin == 0) {
        m_CurrentAlpha = m_StartAlpha;
        EndModifier();
        return;
    }
    // m_PhaseDuration starts at 0, so the first call moves straight from phase 0 to the fade in
    // without counting a cycle. Zero-length phases are passed over in the same walk, so the loop
    // stops only on a phase longer than the time spent in it, which keeps the division below
    // nonzero.
    while (m_PhaseElapsed >= m_PhaseDuration) {
        m_Phase = (m_Phase + 1) % 4;
        m_PhaseElapsed -= m_PhaseDuration;
        switch (m_Phase) {
            case 0:
                m_PhaseDuration = static_cast<unsigned int>(m_HoldBegin);
                // A cycle counts once the fade out is over and the hold at the start alpha begins.
                ++m_CycleCount;
                break;
            case 1:
                m_PhaseDuration = static_cast<unsigned int>(m_FadeInTime);
                break;
            case 2:
                m_PhaseDuration = static_cast<unsigned int>(m_HoldEnd);
                break;
            default:
                m_PhaseDuration = static_cast<unsigned int>(m_FadeOutTime);
                break;
        }
    }
    if (m_Loops > 0 && m_CycleCount >= m_Loops) {
        m_CurrentAlpha = m_StartAlpha;
        EndModifier();
        m_PhaseElapsed += static_cast<unsigned int>(elapsedMs);
        return;
    }
    // Time is added only after the alpha is set, so the alpha reflects the time before this frame.
    // Example: a 200 ms fade in from 1 to 0, 100 ms into it, gives r = 0.5 and alpha 0.5.
    const float r = static_cast<float>(m_PhaseElapsed) / static_cast<float>(m_PhaseDuration);
    switch (m_Phase) {
        case 0:
            m_CurrentAlpha = m_StartAlpha;
            break;
        case 1:
            m_CurrentAlpha = m_StartAlpha + (m_EndAlpha - m_StartAlpha) * r;
            break;
        case 2:
            m_CurrentAlpha = m_EndAlpha;
            break;
        default:
            m_CurrentAlpha = m_EndAlpha + (m_StartAlpha - m_EndAlpha) * r;
            break;
    }
    ApplyAlpha(m_CurrentAlpha);
    m_PhaseElapsed += static_cast<unsigned int>(elapsedMs);
}

bool ModifierBlink::KeepLiveSprites() {
    if (m_Sprites.empty()) return true;
    // Walks backwards so that erasing an entry does not shift the entries still to be checked.
    for (int32_t i = m_Sprites.size() - 1; i >= 0; --i) {
        if (m_Sprites[i].IsExpired()) m_Sprites.erase(m_Sprites.begin() + i, m_Sprites.begin() + i + 1);
    }
    if (!m_Sprites.empty()) return true;
    // Nothing left to blink.
    SetPaused(true);
    return false;
}

void ModifierBlink::ApplyAlpha(float alpha) {
    for (const WeakPtr<Sprite>& entry : m_Sprites) {
        if (SmartPtr<Sprite> sprite = entry.Lock()) sprite->SetAlpha(alpha);
    }
}

void ModifierBlink::EndModifier() {
    Modifier::EndModifier();
    ApplyAlpha(m_StartAlpha);
}

void ModifierBlink::SetClient(const SmartPtr<GameNode>& client) { AddClient(safe_dynamic_cast<Sprite*>(client.get())); }

void ModifierBlink::AddClient(Sprite* sprite) {
    KX2_ASSERT(sprite, "");
    if (sprite == nullptr) return;
    for (const WeakPtr<Sprite>& entry : m_Sprites) {
        if (entry.GetUnlocked() == sprite) return;
    }
    m_Sprites.push_back(WeakPtr<Sprite>(sprite));
}

void ModifierBlink::OnRemoveObject(BaseObject* object) {
    KX2_ASSERT(object, "");
    const bool hadSprites = !m_Sprites.empty();
    for (int32_t i = m_Sprites.size() - 1; i >= 0; --i) {
        Sprite* sprite = m_Sprites[i].GetUnlocked();
        if (sprite != nullptr && object != nullptr && IsSprite(object, sprite)) {
            m_Sprites.erase(m_Sprites.begin() + i, m_Sprites.begin() + i + 1);
        }
    }
    if (hadSprites && m_Sprites.empty()) SetPaused(true);
    Modifier::OnRemoveObject(object);
}

ModifierPtr MakeModifierBlink(Sprite* sprite, float startAlpha, float endAlpha, int fadeInMs, int fadeOutMs,
                              int holdEndMs, int holdBeginMs, int loops) {
    boost::shared_ptr<ModifierBlink> modifier(
        new ModifierBlink(startAlpha, endAlpha, fadeInMs, fadeOutMs, holdEndMs, holdBeginMs, loops));
    modifier->AddClient(sprite);
    return modifier;
}

}  // namespace KX2

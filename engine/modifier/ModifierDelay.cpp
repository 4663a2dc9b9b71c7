/*
 * Ends itself either after a countdown in milliseconds or once the watched modifier has ended or
 * has no owner left.
 */
#include "engine/modifier/ModifierDelay.h"

#include <algorithm>
#include <string>

namespace KX2 {

void ModifierDelay::Update(int elapsedMs) {
    bool done = false;
    if (!m_WaitsForModifier) {
        m_Remaining -= elapsedMs;
        done = m_Remaining <= 0;
    } else {
        ModifierPtr watched = m_Watched.lock();
        done = !watched || watched->IsEnded();
    }
    if (done) EndModifier();
}

std::string ModifierDelay::ToString() const {
    std::string text = BaseText() + "for ";
    if (!m_WaitsForModifier) {
        text += std::to_string(std::max(m_Remaining, 0)) + " ms to go";
    } else {
        ModifierPtr watched = m_Watched.lock();
        text += "<" + (watched ? watched->ToLuaString() : std::string("empty")) + ">";
    }
    return text + "; ";
}

// Negative times are raised to 0 because the constructor reads a negative time as waiting on a
// modifier; a 0 delay ends at its first update.
ModifierPtr MakeModifierDelay(int ms) { return ModifierPtr(new ModifierDelay(ms > 0 ? ms : 0)); }

}  // namespace KX2

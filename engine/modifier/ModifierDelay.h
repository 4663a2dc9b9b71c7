#pragma once

#include "engine/modifier/Modifier.h"

namespace KX2 {

// A plain wait between the steps of a sequence: a number of milliseconds,
// or (with a negative time) until a watched modifier has ended or gone.
class ModifierDelay : public Modifier {
public:
    explicit ModifierDelay(int remainingMs) : m_Remaining(remainingMs), m_WaitsForModifier(remainingMs < 0) {}
    explicit ModifierDelay(const ModifierPtr& watched)
        : m_Remaining(-1), m_WaitsForModifier(true), m_Watched(watched) {}

    void Update(int elapsedMs) override;
    std::string ToString() const override;

    int GetRemaining() const { return m_Remaining; }

private:
    int m_Remaining;
    // Set at construction: a timed delay runs below zero as it ends.
    bool m_WaitsForModifier;
    boost::weak_ptr<Modifier> m_Watched;
};

// A delay of ms milliseconds; a negative time waits nothing.
ModifierPtr MakeModifierDelay(int ms);

}  // namespace KX2

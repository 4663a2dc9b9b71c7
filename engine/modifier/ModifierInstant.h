#pragma once

#include "engine/modifier/Modifier.h"

namespace KX2 {

// Acts once, as it ends: at its first update, or earlier when the
// completion walk ends it. A second end does nothing.
class ModifierInstant : public Modifier {
public:
    void Update(int elapsedMs) override {
        static_cast<void>(elapsedMs);
        EndModifier();
    }
    void EndModifier() override {
        if (IsEnded()) return;
        Modifier::EndModifier();
        Act();
    }

protected:
    virtual void Act() = 0;
};

}  // namespace KX2

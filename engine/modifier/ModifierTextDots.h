#pragma once

#include <string>

#include "engine/core/UTF8String.h"
#include "engine/core/WeakPtr.h"
#include "engine/modifier/ModifierFraction.h"

namespace KX2 {

class Label;

// A busy sign: every 300 ms the label shows one dot more after its text, up
// to three, then none again. Runs until ended from outside, which puts the
// bare text back.
class ModifierTextDots : public ModifierFraction {
public:
    explicit ModifierTextDots(const std::string& text);
    ~ModifierTextDots() override;

    void SetClient(const SmartPtr<GameNode>& client) override;
    void ClearClient() override;
    void EndModifier() override;
    void OnLoop(bool last) override;
    virtual void SetLabel(Label* label);

    int GetDotCount() const { return m_DotCount; }

private:
    WeakPtr<Label> m_Label;
    UTF8String m_BaseText;
    UTF8String m_Dot;
    int m_MaxDots = 3;
    int m_DotCount = 0;
};

ModifierPtr MakeModifierTextDots(Label* label, const std::string& text);

}  // namespace KX2

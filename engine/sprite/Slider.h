#pragma once

#include <cstdint>

#include "engine/core/SmartPtr.h"
#include "engine/core/iGuiMethod.h"
#include "engine/framework/iInputListener.h"
#include "engine/math/Point.h"
#include "engine/sprite/Button.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

// A track with a draggable knob: the knob's place between two travel points
// maps to a value between a minimum and a maximum, which may be reversed.
// The knob, a button, rides on an invisible holder that the slider moves;
// optional step buttons at the ends move the value by a tenth of the range.
// The slider takes all mouse input itself and reports each change through
// "valueChanged" of its Lua table, else its bound member function.
class Slider : public Sprite, public iInputListener, public iGuiMethod {
public:
    class _Factory;

    Slider();
    ~Slider() override;

    using GameNode::Update;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Save(LuaVar& desc) override;
    void Save(const LuaVar& desc) const override;
    bool IsInputListener() const override { return true; }

    bool OnMouseMove(const MouseMessageData& data) override;
    bool OnMouseLeftDown(const MouseMessageData& data) override;
    bool OnMouseLeftUp(const MouseMessageData& data) override;

    // Passed on to the knob and the step buttons there are now.
    void SetEnabled(bool enabled);
    // Stored as given, also outside the range; "valueChanged" fires when it
    // differs.
    void SetValue(float value);
    // Places the holder by the value.
    void UpdateButtonPosByValue();
    // Follows the mouse (root coordinates) along the travel; the value
    // follows the holder and "valueChanged" fires on every call.
    void UpdateButtonPosAndValue(float x, float y);
    // The travel from the sizes of track and knob, the knob within the track.
    void ResetButtonPosToImageSize();
    void PlaceStepButtons();
    // The step buttons' member functions; the target is the slider.
    static int IncreaseValue(BaseObject* target, BaseObject* sender);
    static int DecreaseValue(BaseObject* target, BaseObject* sender);

    // The track and, along its direction, the step buttons.
    float GetTotalWidth() const;
    float GetTotalHeight() const;

    bool IsEnabled() const { return m_IsEnabled; }
    bool IsVertical() const { return m_IsVertical; }
    float GetValue() const { return m_SliderValue; }
    float GetMinValue() const { return m_MinValue; }
    float GetMaxValue() const { return m_MaxValue; }
    const Point_t<float>& GetMinPos() const { return m_MinPos; }
    const Point_t<float>& GetMaxPos() const { return m_MaxPos; }
    GameNode* GetButtonHolder() const { return m_ButtonHolder.get(); }
    Button* GetSliderButton() const { return m_SliderButton.get(); }
    Button* GetIncButton() const { return m_IncButton.get(); }
    Button* GetDecButton() const { return m_DecButton.get(); }

private:
    void LinkHolder();
    // The old knob goes; a new one rides on the holder without input of its
    // own.
    void ReplaceKnob(const SmartPtr<GameNode>& node);
    void AttachKnob();
    // The old step button goes; the new one steps the value by `method`.
    void ReplaceStepButton(SmartPtr<Button>& slot, const SmartPtr<GameNode>& node, Method method);
    void FireValueChanged();
    // Reports a value outside the range, whichever way round it runs.
    void CheckValue(float value) const;
    static void Discard(SmartPtr<Button>& button);

    bool m_IsEnabled = true;
    float m_SliderValue = 0.0f;
    float m_MinValue = 0.0f;
    float m_MaxValue = 1.0f;
    bool m_IsVertical = false;
    Point_t<float> m_MinPos;
    Point_t<float> m_MaxPos;
    Point_t<float> m_GrabOffset;
    SmartPtr<GameNode> m_ButtonHolder;
    SmartPtr<Button> m_SliderButton;
    SmartPtr<Button> m_IncButton;
    SmartPtr<Button> m_DecButton;
};

class Slider::_Factory : public NodeFactory<Slider> {};

}  // namespace KX2

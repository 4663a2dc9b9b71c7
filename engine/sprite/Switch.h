#pragma once

#include <cstdint>

#include "engine/core/KXVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/sprite/Button.h"

namespace KX2 {

// A button with a checked state: a check box alone, a radio button in a
// group, where checking one unchecks the others of the group wherever they
// are in the tree. A second set of frames shows it checked; "checkedChanged"
// of its Lua table fires on every change.
class Switch : public Button {
public:
    class _Factory;

    explicit Switch(float x = 0.0f, float y = 0.0f, BaseObject* target = nullptr, Method method = nullptr,
                    const boost::shared_ptr<Image>& image = boost::shared_ptr<Image>());
    ~Switch() override;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Save(LuaVar& desc) override;
    void Save(const LuaVar& desc) const override;
    bool IsInside(float x, float y) override;
    void UpdateButtonState() override;
    // 6 frames, or 8 and more.
    bool IsValidFrameCount(int32_t frameCount) const override;
    bool OnMouseLeftUp(const MouseMessageData& data) override;

    virtual void SetChecked(bool checked);

    bool IsChecked() const { return HasStateFlag(BUTTON_STATE_CHECKED); }
    // -1: no group.
    int32_t GetGroup() const { return m_GroupId; }
    void SetGroup(int32_t group) { m_GroupId = group; }
    GameNode* GetExtraHitNode() const { return m_ExtraHitNode.get(); }

    // Every switch alive, in the order they were made.
    static const KXVector<Switch*>& GetAllSwitches();

private:
    int32_t m_GroupId = -1;
    SmartPtr<GameNode> m_ExtraHitNode;
};

class Switch::_Factory : public NodeFactory<Switch> {};

}  // namespace KX2

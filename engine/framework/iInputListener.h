#pragma once

namespace KX2 {

class KeyboardMessageData;
class LuaVar;
class MouseMessageData;
class ScrollMessageData;

// Mixed into anything that takes input: interactive nodes of the game tree
// and the global listeners that register with the input handler. Each handler
// returns true when it took the input, which then goes to nobody else.
class iInputListener {
public:
    iInputListener() = default;
    // Leaves the global list of the application's input handler.
    virtual ~iInputListener();

    virtual void Reset();
    // Applies the boolean keys "inputactive", "selfinputactive",
    // "childreninputactive" and "modal" (camel case too) of a node description.
    virtual void Setup(const LuaVar& description);
    // Writes the flags that differ from the defaults.
    virtual void Save(const LuaVar& description) const;
    virtual bool OnKeyDown(const KeyboardMessageData& data);
    virtual bool OnKeyUp(const KeyboardMessageData& data);
    virtual bool OnCharacter(const KeyboardMessageData& data);
    virtual bool OnMouseMove(const MouseMessageData& data);
    virtual bool OnMouseLeftDown(const MouseMessageData& data);
    virtual bool OnMouseLeftUp(const MouseMessageData& data);
    virtual bool OnMouseMiddleDown(const MouseMessageData& data);
    virtual bool OnMouseMiddleUp(const MouseMessageData& data);
    virtual bool OnMouseRightDown(const MouseMessageData& data);
    virtual bool OnMouseRightUp(const MouseMessageData& data);
    virtual bool OnMouseWheel(const ScrollMessageData& data);
    virtual bool OnMouseLeave();
    // The listener loses input: it drops any pressed or hover state.
    virtual void CancelInput() {}

    // Switching self input off cancels the listener's input.
    void SetSelfInputActive(bool active);
    void SetChildrenInputActive(bool active) { m_ChildrenInputActive = active; }
    void SetModal(bool modal) { m_Modal = modal; }
    bool IsSelfInputActive() const { return m_SelfInputActive; }
    bool IsChildrenInputActive() const { return m_ChildrenInputActive; }
    bool IsModal() const { return m_Modal; }

protected:
    bool m_SelfInputActive = true;
    bool m_ChildrenInputActive = true;
    // Shuts out every listener found before it in the walk.
    bool m_Modal = false;
};

}  // namespace KX2

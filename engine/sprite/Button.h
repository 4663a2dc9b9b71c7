#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/iGuiMethod.h"
#include "engine/framework/KeyStroke.h"
#include "engine/framework/MouseCursorCounter.h"
#include "engine/framework/iInputListener.h"
#include "engine/sprite/HitMask.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

// The push button: its image frames show normal, over, pressed and disabled;
// the left mouse button and the fire keys click it, which fires "onClick"
// of its Lua table, else its bound member function. It plays its own sounds,
// claims the hand cursor while hovered and may test hits against a mask.
class Button : public Sprite, public iInputListener, public iGuiMethod, public iHitMask {
public:
    enum eStateFlag : int32_t {
        BUTTON_STATE_OVER = 1,
        BUTTON_STATE_PRESSED = 2,
        BUTTON_STATE_DISABLED = 4,
        BUTTON_STATE_CHECKED = 8,
    };
    // Frames of the button image; an image with fewer shows its last.
    enum eFrame : int32_t { FRAME_NORMAL = 0, FRAME_OVER = 1, FRAME_PRESSED = 2, FRAME_DISABLED = 3 };
    // The hand.
    static constexpr int32_t kHoverCursorKind = 2;

    class _Factory;

    explicit Button(float x = 0.0f, float y = 0.0f, BaseObject* target = nullptr, Method method = nullptr,
                    const boost::shared_ptr<Image>& image = boost::shared_ptr<Image>());
    ~Button() override;

    using GameNode::Update;

    // One each for the node, the settings, the input listener and the mask.
    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Save(LuaVar& desc) override;
    void Save(const LuaVar& desc) const override;
    bool IsInside(float x, float y) override;
    bool IsInputListener() const override { return true; }
    void SetImage(const boost::shared_ptr<Image>& image) override;
    // An "enabled" key enables or disables the button as the step's last
    // modifier ends.
    void AddLuaAnimation(ModifierPtr& result, const boost::shared_ptr<AnimTree>& tree, lua_State* aLua,
                         int duration) override;

    bool OnKeyDown(const KeyboardMessageData& data) override;
    bool OnKeyUp(const KeyboardMessageData& data) override;
    bool OnCharacter(const KeyboardMessageData& data) override;
    bool OnMouseMove(const MouseMessageData& data) override;
    bool OnMouseLeftDown(const MouseMessageData& data) override;
    bool OnMouseLeftUp(const MouseMessageData& data) override;
    void CancelInput() override;

    boost::shared_ptr<ImageFrame> GetHitMaskFrame() override;

    // The cursor claim and the frame that the state flags ask for.
    virtual void UpdateButtonState();
    virtual bool IsValidFrameCount(int32_t frameCount) const;
    virtual void SetEnabled(bool enabled);
    // Changes and shows the flags only when the mask's bits are not already
    // all as asked.
    virtual void SetStateFlag(int32_t mask, bool on);
    // The kind's sound of the sound section; nothing when either is unnamed.
    virtual void PlayButtonSound(const std::string& kind);

    void SetSoundSection(const std::string& section);
    // An empty name removes the kind.
    void SetSound(const std::string& kind, const std::string& name);
    std::string GetSound(const std::string& kind) const;
    void AddFireKey(int32_t characterCode);
    void ClearFireKeys() { m_FireKeys.clear(); }
    const KXVector<KeyStroke>& GetFireKeys() const { return m_FireKeys; }
    bool IsFireKey(const KeyStroke& stroke) const;

    bool IsEnabled() const { return !HasStateFlag(BUTTON_STATE_DISABLED); }
    int32_t GetStateFlags() const { return m_StateFlags; }
    bool HasStateFlag(int32_t flag) const { return (m_StateFlags & flag) != 0; }
    bool IsHoverCursorActive() const { return m_HoverCursor.IsActive(); }

    // A fire-key text: "#" and a number read as the engine reads numbers,
    // else the first character.
    static int32_t ParseFireKey(const std::string& text);

protected:
    // "onClick" of the Lua table, else the bound member function.
    void FireClick();
    // The frame the flags ask for, within the image's frames.
    int32_t ClampFrame(int32_t index) const;

private:
    // Gives the node's box the class "kxr.Button".
    void BindButtonLua();

    MouseCursorCounter m_HoverCursor;
    int32_t m_StateFlags = 0;
    std::unordered_map<std::string, std::string> m_Sounds;
    KXVector<KeyStroke> m_FireKeys;
};

class Button::_Factory : public NodeFactory<Button> {};

}  // namespace KX2

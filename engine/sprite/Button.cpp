/*
 * A clickable sprite. Mouse and key messages set two state flags, over and pressed. Every change
 * of a flag picks the frame (normal, over, pressed or disabled, clamped to the image's frame
 * count) and shows or releases the hover cursor. A click passes the Lua table's onClick to
 * Execute. It happens when the mouse is released inside after a press inside, or when a fire key
 * goes up. Sounds live in one kind-to-name map that also holds the sound section, and one plays
 * only when both its name and the section are set and the resource exists.
 */
#include "engine/sprite/Button.h"

#include <algorithm>

#include "engine/core/StringHelpers.h"
#include "engine/core/UTF8String.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sound/Sound.h"
#include "engine/sprite/AppLookups.h"

namespace KX2 {

namespace {

const char* const PROP_ENABLED = "enabled";
const char* const PROP_CLICKSOUND = "clicksound";
const char* const PROP_OVERSOUND = "oversound";
const char* const PROP_DISABLEDSOUND = "disabledsound";
const char* const PROP_SOUNDSECTION = "soundsection";
const char* const PROP_FIREKEY = "firekey";

// The sound section is stored in the sound map under this kind, so GetSound(kSoundSection) reads
// it back.
const char* const kSoundSection = "section";

}  // namespace

Button::Button(float x, float y, BaseObject* target, Method method, const boost::shared_ptr<Image>& image)
    : Sprite(x, y, image), iGuiMethod(target, method), m_HoverCursor(kHoverCursorKind, this) {
    BindButtonLua();
}

Button::~Button() = default;

void Button::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Sprite::SetProperties(node);
    iHitMask::SetProperties(node);
    if (node->HasProperty(PROP_ENABLED)) SetEnabled(node->GetPropertyPtr(PROP_ENABLED)->AsBool());
    if (node->HasProperty(PROP_CLICKSOUND)) SetSound("click", node->GetString(PROP_CLICKSOUND));
    if (node->HasProperty(PROP_OVERSOUND)) SetSound("over", node->GetString(PROP_OVERSOUND));
    if (node->HasProperty(PROP_DISABLEDSOUND)) SetSound("disabled", node->GetString(PROP_DISABLEDSOUND));
    if (node->HasProperty(PROP_SOUNDSECTION)) SetSoundSection(node->GetString(PROP_SOUNDSECTION));
    // A comma-separated list with the spaces removed, which replaces the old keys. For example,
    // "a, b" becomes "a,b" and then the pieces "a" and "b".
    if (node->HasProperty(PROP_FIREKEY)) {
        std::string keys = node->GetString(PROP_FIREKEY);
        keys.erase(std::remove(keys.begin(), keys.end(), ' '), keys.end());
        KXVector<std::string> pieces;
        SplitString(keys, pieces, ",");
        m_FireKeys.clear();
        for (const std::string& piece : pieces) AddFireKey(ParseFireKey(piece));
    }
}

void Button::Reset() {
    Sprite::Reset();
    iHitMask::Reset();
    iInputListener::Reset();
    // Clears the flags directly, without UpdateButtonState, so the cursor is released by hand
    // here.
    m_StateFlags = 0;
    m_HoverCursor.Release();
    m_Sounds.clear();
    m_FireKeys.clear();
}

void Button::SetEnabled(bool enabled) { SetStateFlag(BUTTON_STATE_DISABLED, !enabled); }

void Button::SetStateFlag(int32_t mask, bool on) {
    // "On" means every bit of the mask is set. When nothing changes, no frame or cursor update
    // runs.
    if (((m_StateFlags & mask) == mask) == on) return;
    if (on) {
        m_StateFlags |= mask;
    } else {
        m_StateFlags &= ~mask;
    }
    UpdateButtonState();
}

int32_t Button::ClampFrame(int32_t index) const {
    // An index past the image's frames falls back to the last one. For example, with 2 frames any
    // index of 2 or more becomes 1; with no frames it becomes 0.
    if (m_Image && index >= m_Image->GetFrameCount()) return std::max(m_Image->GetFrameCount() - 1, 0);
    return index;
}

void Button::UpdateButtonState() {
    const bool wantsCursor = !IsObsolete() && !HasStateFlag(BUTTON_STATE_DISABLED) &&
                             HasStateFlag(BUTTON_STATE_OVER | BUTTON_STATE_PRESSED);
    // The cursor is toggled only when the wanted state differs from the current one.
    if (wantsCursor != m_HoverCursor.IsActive()) {
        if (wantsCursor) {
            m_HoverCursor.Activate();
        } else {
            m_HoverCursor.Release();
        }
    }
    int32_t frame = FRAME_NORMAL;
    if (HasStateFlag(BUTTON_STATE_DISABLED)) {
        frame = FRAME_DISABLED;
    } else if (HasStateFlag(BUTTON_STATE_PRESSED)) {
        // Pressed but dragged off shows the over frame, not the pressed one.
        frame = HasStateFlag(BUTTON_STATE_OVER) ? FRAME_PRESSED : FRAME_OVER;
    } else if (HasStateFlag(BUTTON_STATE_OVER)) {
        frame = FRAME_OVER;
    }
    SetFrame(ClampFrame(frame));
}

bool Button::IsValidFrameCount(int32_t) const { return true; }

void Button::SetImage(const boost::shared_ptr<Image>& image) {
    KX2_ASSERT(image == 0 || IsValidFrameCount(image->GetFrameCount()), "");
    // The same image again leaves the frame untouched.
    if (image == m_Image) return;
    Sprite::SetImage(image);
    UpdateButtonState();
}

void Button::SetSoundSection(const std::string& section) { SetSound(kSoundSection, section); }

void Button::SetSound(const std::string& kind, const std::string& name) {
    // An empty name removes the kind, so GetSound then returns an empty string.
    if (name.empty()) {
        m_Sounds.erase(kind);
    } else {
        m_Sounds[kind] = name;
    }
}

std::string Button::GetSound(const std::string& kind) const {
    const auto found = m_Sounds.find(kind);
    return found != m_Sounds.end() ? found->second : std::string();
}

void Button::PlayButtonSound(const std::string& kind) {
    const std::string name = GetSound(kind);
    const std::string section = GetSound(kSoundSection);
    if (name.empty() || section.empty()) return;
    // A missing sound plays nothing and says nothing.
    if (const boost::shared_ptr<Sound> sound = FindSound(name, section)) sound->PlaySample(1.0f, 0.0f, 1.0f, false);
}

int32_t Button::ParseFireKey(const std::string& text) {
    if (text.empty()) return 0;
    // A "#"-prefixed piece is handed whole to StringToInt.
    if (text[0] == '#') return StringToInt(text);
    // Any other piece gives the code of its first UTF-8 character.
    return static_cast<int32_t>(UTF8String::ConvertUTF8StringToUTF32Character(text, 0));
}

void Button::AddFireKey(int32_t characterCode) { m_FireKeys.push_back(KeyStroke(static_cast<uint32_t>(characterCode))); }

bool Button::IsFireKey(const KeyStroke& stroke) const {
    return std::find(m_FireKeys.begin(), m_FireKeys.end(), stroke) != m_FireKeys.end();
}

bool Button::IsInside(float x, float y) {
    // The point must lie in the sprite and must not hit an "off" part of the hit mask.
    return Sprite::IsInside(x, y) && CheckHitMask(GlobalToLocal(x, y)) != HITMASK_OFF;
}

boost::shared_ptr<ImageFrame> Button::GetHitMaskFrame() {
    // The hit mask always comes from the image's first frame; without frames there is none.
    return m_Image && m_Image->GetFrameCount() > 0 ? m_Image->GetFirstFrame() : boost::shared_ptr<ImageFrame>();
}

void Button::FireClick() {
    const LuaVar& table = GetLuaObject();
    // Without a Lua table, Execute gets an empty LuaVar.
    Execute(table.IsTable() ? LuaVar(table["onClick"]) : LuaVar(), this);
}

bool Button::OnMouseMove(const MouseMessageData& data) {
    // Hover is followed while no left button is held, or while this button is pressed. A press
    // that starts elsewhere and drags in does not light it.
    const bool follows = HasStateFlag(BUTTON_STATE_PRESSED) || (data.m_Buttons & MouseMessageData::kLeftButton) == 0;
    if (follows && IsInside(data.m_X, data.m_Y)) {
        // The over sound plays only on entering, and only when enabled.
        if (!HasStateFlag(BUTTON_STATE_OVER) && IsEnabled()) PlayButtonSound("over");
        SetStateFlag(BUTTON_STATE_OVER, true);
    } else {
        SetStateFlag(BUTTON_STATE_OVER, false);
    }
    return false;
}

bool Button::OnMouseLeftDown(const MouseMessageData& data) {
    if (!IsInside(data.m_X, data.m_Y)) {
        SetStateFlag(BUTTON_STATE_OVER, false);
        return false;
    }
    // A press on a disabled button plays the disabled sound and highlights it, but the message is
    // not consumed.
    if (!IsEnabled()) {
        PlayButtonSound("disabled");
        SetStateFlag(BUTTON_STATE_OVER, true);
        return false;
    }
    PlayButtonSound("click");
    SetStateFlag(BUTTON_STATE_PRESSED, true);
    SetStateFlag(BUTTON_STATE_OVER, true);
    return true;
}

bool Button::OnMouseLeftUp(const MouseMessageData& data) {
    if (!IsInside(data.m_X, data.m_Y)) {
        SetStateFlag(BUTTON_STATE_OVER, false);
        SetStateFlag(BUTTON_STATE_PRESSED, false);
        return false;
    }
    // A release inside without an earlier press on this button only hovers.
    if (!IsEnabled() || !HasStateFlag(BUTTON_STATE_PRESSED)) {
        SetStateFlag(BUTTON_STATE_OVER, true);
        SetStateFlag(BUTTON_STATE_PRESSED, false);
        return false;
    }
    // The handler may unlink the button, which would free it before the
    // flags are cleared.
    const SmartPtr<GameNode> keep(this);
    FireClick();
    SetStateFlag(BUTTON_STATE_OVER, false);
    SetStateFlag(BUTTON_STATE_PRESSED, false);
    return true;
}

bool Button::OnKeyDown(const KeyboardMessageData& data) {
    if (!IsEnabled() || !IsFireKey(data.m_KeyStroke)) return false;
    // The click itself waits for the key-up.
    SetStateFlag(BUTTON_STATE_PRESSED, true);
    return true;
}

bool Button::OnKeyUp(const KeyboardMessageData& data) {
    if (!IsEnabled() || !IsFireKey(data.m_KeyStroke)) return false;
    const SmartPtr<GameNode> keep(this);
    FireClick();
    SetStateFlag(BUTTON_STATE_PRESSED, false);
    return true;
}

// Characters are handled as key-ups, so typing a fire-key character clicks the button.
bool Button::OnCharacter(const KeyboardMessageData& data) { return Button::OnKeyUp(data); }

// Releases the cursor again even though the flag changes may already have done so.
void Button::CancelInput() {
    SetStateFlag(BUTTON_STATE_OVER, false);
    SetStateFlag(BUTTON_STATE_PRESSED, false);
    m_HoverCursor.Release();
}

}  // namespace KX2

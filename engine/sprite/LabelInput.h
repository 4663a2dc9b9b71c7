#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/core/iGuiMethod.h"
#include "engine/framework/MouseCursorCounter.h"
#include "engine/framework/iInputListener.h"
#include "engine/graphics/Color.h"
#include "engine/math/Point.h"
#include "engine/sprite/Label.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

class Image;
class Modifier;

// The one-line text input field. Its label shows the text (or a mask per
// character) and measures it; the field keeps the real text, the selection
// and the caret in characters, blinks a caret sprite while it has the
// focus and draws the selection box under the text. Edits fire
// "textChanged"; Return, Escape and Tab leave the field and fire "onReturn",
// "onEscape" and "onTab". There is no focus manager: a press inside a
// field focuses it, a press outside unfocuses it.
class LabelInput : public Sprite, public iInputListener, public iGuiMethod {
public:
    // Insets of the selection box, in pixels.
    class Offsets {
    public:
        void SetLeft(int32_t left) { m_Left = left; }
        void SetTop(int32_t top) { m_Top = top; }
        void SetRight(int32_t right) { m_Right = right; }
        void SetBottom(int32_t bottom) { m_Bottom = bottom; }
        int32_t GetLeft() const { return m_Left; }
        int32_t GetTop() const { return m_Top; }
        int32_t GetRight() const { return m_Right; }
        int32_t GetBottom() const { return m_Bottom; }

    private:
        int32_t m_Left = 0;
        int32_t m_Top = 0;
        int32_t m_Right = 0;
        int32_t m_Bottom = 0;
    };

    class _Factory;

    LabelInput(float x = 0.0f, float y = 0.0f, float width = 0.0f, float height = 0.0f);
    ~LabelInput() override;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Render(Graphics& graphics) override;
    bool IsInside(float x, float y) override;
    bool IsInputListener() const override { return true; }
    void Update(int elapsedMs) override;

    bool OnKeyDown(const KeyboardMessageData& data) override;
    bool OnKeyUp(const KeyboardMessageData& data) override;
    bool OnCharacter(const KeyboardMessageData& data) override;
    bool OnMouseMove(const MouseMessageData& data) override;
    bool OnMouseLeftDown(const MouseMessageData& data) override;
    bool OnMouseLeftUp(const MouseMessageData& data) override;
    void CancelInput() override;

    void SetText(const UTF8String& text);
    const UTF8String& GetText() const { return m_Text; }
    UTF8String GetSelectedText() const;
    void SetFocused(bool focused);
    // Without an image the caret sprite goes.
    void SetCursorImage(const boost::shared_ptr<Image>& image);
    // Typing, pasting and cutting: replaces the selection; an edit beyond
    // the maximum length or width changes nothing at all.
    void InsertText(const UTF8String& text);
    void InsertCharacter(uint32_t codePoint);
    void DeleteCharacters(bool backwards);
    // With extend the end of the selection at the caret follows it; else
    // with collapse the selection becomes empty there.
    void MoveCaret(int32_t position, bool extend, bool collapse);
    void UpdateCursor();
    void UpdateSelection();
    // Width of the first `position` characters as shown.
    float GetCharX(int32_t position, int32_t widthType) const;
    // The character boundary nearest to a point in root coordinates.
    int32_t GetCharIndexAt(const Point_t<float>& point) const;
    // The characters the font has and the filter allows.
    UTF8String FilterText(const UTF8String& text) const;
    void RepeatHeldKey();

    void SetMaxLength(int32_t maxLength) { m_MaxLength = maxLength; }
    void SetMaxWidth(int32_t maxWidth) { m_MaxWidth = maxWidth; }
    void SetFilter(const UTF8String& filter) { m_Filter = filter; }
    void SetPassword(bool password);
    void SetPasswordMask(const UTF8String& mask);
    void ResetPasswordMask();
    void SetCaretDurations(int32_t on, int32_t off);
    Offsets& GetOffsets() { return m_Offsets; }

    int32_t GetCaretPos() const { return m_CaretPos; }
    int32_t GetSelBegin() const { return m_SelBegin; }
    int32_t GetSelEnd() const { return m_SelEnd; }
    float GetSelBeginX() const { return m_SelBeginX; }
    float GetSelEndX() const { return m_SelEndX; }
    bool IsFocused() const { return m_IsFocused; }
    bool IsPassword() const { return m_IsPassword; }
    const UTF8String& GetFilter() const { return m_Filter; }
    int32_t GetMaxLength() const { return m_MaxLength; }
    int32_t GetMaxWidth() const { return m_MaxWidth; }
    const Color& GetSelectionColor() const { return m_SelectionColor; }
    const Color& GetSelectionBorderColor() const { return m_SelectionBorderColor; }
    int32_t GetCaretOnTime() const { return m_CaretOnTime; }
    int32_t GetCaretOffTime() const { return m_CaretOffTime; }
    float GetCursorOffsetX() const { return m_CursorOffsetX; }
    float GetCursorOffsetY() const { return m_CursorOffsetY; }
    const SmartPtr<Label>& GetLabel() const { return m_Label; }
    const SmartPtr<Label>& GetCaption() const { return m_Caption; }
    const SmartPtr<Sprite>& GetCursor() const { return m_Cursor; }
    const boost::shared_ptr<Modifier>& GetCaretBlink() const { return m_CaretBlink; }
    bool HasCursorClaim() const { return m_MouseCursor.IsActive(); }
    iGuiMethod& OnReturnAction() { return m_OnReturn; }
    iGuiMethod& OnEscapeAction() { return m_OnEscape; }
    iGuiMethod& OnTabAction() { return m_OnTab; }

private:
    // A field without a label can neither show nor measure: reported.
    bool HasLabel() const;
    UTF8String ShownText(const UTF8String& text) const;
    float ShownWidth(const UTF8String& shown, int32_t widthType) const;
    void ClampCaret();
    void CollapseSelection();
    void SelectWordAt(const Point_t<float>& point);
    void CopyToClipboard(const UTF8String& text) const;
    void ClaimCursor(bool wanted);
    void StartCaretBlink();
    void StopCaretBlink();
    // Fires the event of that field of the node's table.
    void Fire(iGuiMethod& action, const char* event);
    // A held label or caption goes; a new one is linked under the field.
    void ReplaceChildLabel(SmartPtr<Label>& member, const SmartPtr<Label>& label);
    void ReleaseChildren();
    void SendMessageId(int32_t id) const;

    UTF8String m_Text;
    UTF8String m_Filter;
    bool m_IsFocused = false;
    bool m_IsPassword = false;
    UTF8String m_PasswordMask;
    int32_t m_RepeatDelay = 500;
    int32_t m_RepeatTime = 0;
    int32_t m_RepeatCount = 0;
    bool m_IsLeftHeld = false;
    bool m_IsRightHeld = false;
    bool m_IsDeleteHeld = false;
    bool m_IsMouseSelecting = false;
    bool m_IsWordSelected = false;
    int32_t m_SelBegin = 0;
    int32_t m_SelEnd = 0;
    Offsets m_Offsets;
    float m_SelBeginX = 0.0f;
    float m_SelEndX = 0.0f;
    Color m_SelectionColor;
    Color m_SelectionBorderColor;
    int32_t m_MaxLength = -1;
    int32_t m_CaretPos = 0;
    SmartPtr<Sprite> m_Cursor;
    float m_CursorOffsetX = 0.0f;
    float m_CursorOffsetY = 0.0f;
    int32_t m_CaretOnTime = 500;
    int32_t m_CaretOffTime = 500;
    int32_t m_MaxWidth = -1;
    iGuiMethod m_OnReturn;
    iGuiMethod m_OnEscape;
    iGuiMethod m_OnTab;
    SmartPtr<Label> m_Label;
    boost::shared_ptr<Modifier> m_CaretBlink;
    SmartPtr<Label> m_Caption;
    MouseCursorCounter m_MouseCursor;
};

class LabelInput::_Factory : public NodeFactory<LabelInput> {};

}  // namespace KX2

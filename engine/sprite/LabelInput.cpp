/*
 * Implements the one-line text field. Edits keep the real text in m_Text, and SetText filters it,
 * trims it to the maximum width, pushes the shown form (masked in password mode) into the child
 * label and fires "textChanged". Caret and selection are character indices. UpdateCursor and
 * UpdateSelection turn them into pixel positions through the label's text widths, and must run
 * after any change to text, caret or selection. Key and character handlers act only while focused,
 * while a left press is what decides the focus. Render draws the selection box in the label's
 * transform after the sprite itself.
 */
#include "engine/sprite/LabelInput.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Platform.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/modifier/ModifierBlink.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// Cursor id handed to the mouse-cursor claim in the constructor; the claim is activated while the
// field is focused or the pointer is over it.
const int32_t kIBeamCursor = 3;
// Default password mask, encoded as UTF-8 by the constructor and by ResetPasswordMask.
const uint32_t kBullet = 0x2022;
// Milliseconds Update waits before the first repeat of a held key and between later repeats;
// OnKeyUp restores the first value.
const int32_t kRepeatDelay = 500;
const int32_t kRepeatInterval = 100;

bool IsShiftDown() { return Platform::IsKeyDown(Platform::KEY_SHIFT); }

// Limits value to the range from 0 to length, so Clamped(-1, 5) is 0 and Clamped(7, 5) is 5, which
// keeps an index on a valid character boundary.
int32_t Clamped(int32_t value, int32_t length) { return std::max(0, std::min(value, length)); }

}  // namespace

// No label exists yet, so UpdateCursor returns at once. The created message pairs with the
// destroyed message sent by the destructor.
LabelInput::LabelInput(float x, float y, float width, float height)
    : Sprite(x, y, width, height),
      m_PasswordMask(UTF8String::EncodeUTF8(kBullet)),
      m_SelectionColor(0.5f, 1.0f, 0.0f, 1.0f),
      m_SelectionBorderColor(1.0f, 0.0f, 0.0f, 0.0f),
      m_MouseCursor(kIBeamCursor, this) {
    UpdateCursor();
    SendMessageId(MSG_TEXT_INPUT_CREATED);
}

// Releases the cursor claim and pauses the caret blink so neither keeps acting for a field that is
// going away.
LabelInput::~LabelInput() {
    SendMessageId(MSG_TEXT_INPUT_DESTROYED);
    m_MouseCursor.Release();
    StopCaretBlink();
}

// Does nothing when there is no application or it has no message sender.
void LabelInput::SendMessageId(int32_t id) const {
    const Application* application = Application::Instance();
    const boost::shared_ptr<MessageSender> sender =
        application != nullptr ? application->GetMessageSender() : boost::shared_ptr<MessageSender>();
    if (sender) sender->SendMessage(Message(id));
}

// Returns the check as well as asserting it, so callers can bail out in builds where the assertion
// does not stop execution.
bool LabelInput::HasLabel() const {
    KX2_ASSERT(m_Label, "A text input field needs a label to show its text.");
    return static_cast<bool>(m_Label);
}

// In password mode each character is replaced by the whole mask, so a two-character mask turns a
// three-character text into six shown characters. Positions stay counted in real characters, while
// widths are measured on this shown string.
UTF8String LabelInput::ShownText(const UTF8String& text) const {
    if (!m_IsPassword) return text;
    std::string shown;
    const int32_t length = text.Length();
    for (int32_t i = 0; i < length; ++i) shown += m_PasswordMask.GetString();
    return shown;
}

// Zero without a label, so a width test against it always passes.
float LabelInput::ShownWidth(const UTF8String& shown, int32_t widthType) const {
    return m_Label ? m_Label->GetTextWidth(shown, widthType, -1) : 0.0f;
}

// Pixel offset of a caret boundary: the label measures the first position characters of the shown
// text, so the result matches what is drawn even when masked.
float LabelInput::GetCharX(int32_t position, int32_t widthType) const {
    if (!m_Label) return 0.0f;
    return m_Label->GetTextWidth(ShownText(m_Text), widthType, position);
}

// Keeps a character only if the label's font can draw it and, when the filter is non-empty, the
// filter contains it; an empty filter allows every drawable character. Without a label or font the
// result is empty.
UTF8String LabelInput::FilterText(const UTF8String& text) const {
    UTF8String kept;
    const boost::shared_ptr<Font> font = m_Label ? m_Label->GetFont() : boost::shared_ptr<Font>();
    if (!font) return kept;
    const bool filtered = !m_Filter.GetString().empty();
    for (UTF8String::iterator it(text); !it.IsAtEnd(); ++it) {
        if (!font->HasCharacter(*it) || (filtered && m_Filter.FindCharacter(*it) < 0)) continue;
        kept.AppendCharacter(*it);
    }
    return kept;
}

// Changes nothing without a label. The event fires only when the filtered text differs from the
// stored one, so setting the same text twice fires once.
void LabelInput::SetText(const UTF8String& text) {
    if (!HasLabel()) return;
    UTF8String filtered = FilterText(text);
    UTF8String shown = ShownText(filtered);
    // A maximum below 1 turns the width limit off. Example: with a maximum of 50 and a shown text
    // measuring 62, the last real character is dropped and the text remeasured until it fits or is
    // empty.
    if (m_MaxWidth >= 1) {
        // A mask of several characters stays whole: the shown text follows
        // the real one.
        while (!shown.GetString().empty() && ShownWidth(shown, FONT_WIDTH_PADDED) > static_cast<float>(m_MaxWidth)) {
            filtered.Erase(filtered.Length() - 1, 1);
            shown = ShownText(filtered);
        }
    }
    m_Label->SetText(shown);
    if (filtered != m_Text) {
        m_Text = filtered;
        Fire(*this, "textChanged");
    }
    // The text may have shrunk, so the caret is pulled back inside it before the caret sprite is
    // repositioned.
    ClampCaret();
    UpdateCursor();
}

// Assumes m_SelBegin is not above m_SelEnd, which UpdateSelection restores after each extension.
UTF8String LabelInput::GetSelectedText() const { return m_Text.SubString(m_SelBegin, m_SelEnd - m_SelBegin); }

void LabelInput::ClampCaret() { m_CaretPos = Clamped(m_CaretPos, m_Text.Length()); }

// Also ends a mouse drag, so later mouse moves no longer extend the selection.
void LabelInput::CollapseSelection() {
    m_SelBegin = m_CaretPos;
    m_SelEnd = m_CaretPos;
    m_IsMouseSelecting = false;
}

// Builds the edited text in a copy and commits it only if it passes the length and width limits,
// so a rejected paste leaves text, caret and selection untouched. Example: "hello" with selection
// [1,3] and input "X" erases "el", inserts at 1 to give "hXlo" and leaves the caret at 2.
void LabelInput::InsertText(const UTF8String& text) {
    if (!HasLabel()) return;
    UTF8String work = m_Text;
    const UTF8String add = FilterText(text);
    int32_t at = m_CaretPos;
    // A non-empty selection is replaced: its clamped range is erased and the insertion point moves
    // to its start.
    if (m_SelBegin != m_SelEnd) {
        const int32_t begin = std::max(m_SelBegin, 0);
        const int32_t end = std::min(m_SelEnd, work.Length());
        if (end > begin) work.Erase(begin, end - begin);
        at = m_SelBegin;
    }
    // Inserting at or beyond the end appends instead.
    if (at < work.Length()) {
        work.Insert(std::max(at, 0), add.GetString());
    } else {
        work.Append(add.GetString());
    }
    // A maximum of 0 or less means no limit for either check.
    if (m_MaxLength > 0 && work.Length() > m_MaxLength) return;
    if (m_MaxWidth > 0 && m_Label->GetTextWidth(work, FONT_WIDTH_PADDED, -1) > static_cast<float>(m_MaxWidth)) return;
    // The caret is clamped against the old text before SetText, so the ClampCaret and cursor
    // update inside SetText see a valid index. It is moved past the inserted characters
    // afterwards, when the new length is known.
    m_CaretPos = Clamped(at, m_Text.Length());
    UpdateCursor();
    SetText(work);
    m_CaretPos = Clamped(at + add.Length(), m_Text.Length());
    UpdateCursor();
    // Collapsing last leaves an empty selection at the new caret.
    CollapseSelection();
}

// Rejects a character the font or filter would drop before building a one-character string;
// InsertText filters again and applies the limits.
void LabelInput::InsertCharacter(uint32_t codePoint) {
    if (!HasLabel()) return;
    const boost::shared_ptr<Font>& font = m_Label->GetFont();
    if (!font || !font->HasCharacter(codePoint)) return;
    if (!m_Filter.GetString().empty() && m_Filter.FindCharacter(codePoint) < 0) return;
    InsertText(UTF8String::EncodeUTF8(codePoint));
}

// With no selection, a one-character range before (backwards) or after the caret is deleted.
// Example: "abc" with the caret at 3 going backwards gives [2,3], leaving "ab" and the caret at 2.
// Going forwards at the end gives [3,4], which erases nothing.
void LabelInput::DeleteCharacters(bool backwards) {
    if (m_Text.GetString().empty() || !HasLabel()) return;
    if (m_SelBegin == m_SelEnd) {
        m_SelBegin = backwards ? m_CaretPos - 1 : m_CaretPos;
        m_SelEnd = m_SelBegin + 1;
    }
    UTF8String work = m_Text;
    const int32_t length = work.Length();
    const int32_t begin = std::max(m_SelBegin, 0);
    const int32_t end = std::min(m_SelEnd, length);
    // This guard also covers backspace at index 0: the range [-1,0] clamps to [0,0] and nothing is
    // erased.
    if (end > begin && begin < length) work.Erase(begin, end - begin);
    // The caret goes to the start of the deleted range, clamped against the old length; SetText
    // clamps it again to the new one.
    m_CaretPos = Clamped(m_SelBegin, length);
    UpdateCursor();
    SetText(work);
    CollapseSelection();
}

// The caret is clamped to the text first. With extend, the selection end sitting at the old caret
// follows it, and the order of the branches also handles crossing. Example: selection [2,3] with
// the caret at 2 moved to 5 sets the begin to 5, and UpdateSelection swaps the pair to [3,5]. With
// neither flag the selection is kept as it was.
void LabelInput::MoveCaret(int32_t position, bool extend, bool collapse) {
    const int32_t old = m_CaretPos;
    m_CaretPos = Clamped(position, m_Text.Length());
    if (extend) {
        if (old == m_SelBegin && m_CaretPos < old) {
            m_SelBegin = m_CaretPos;
        } else if (old == m_SelEnd && m_CaretPos > old) {
            m_SelEnd = m_CaretPos;
        } else if (old == m_SelBegin) {
            m_SelBegin = m_CaretPos;
        } else {
            m_SelEnd = m_CaretPos;
        }
        UpdateSelection();
    } else if (collapse) {
        CollapseSelection();
    }
    UpdateCursor();
}

// Reorders the ends if an extension crossed them, then caches their trimmed pixel offsets for
// Render.
void LabelInput::UpdateSelection() {
    if (m_SelEnd < m_SelBegin) std::swap(m_SelBegin, m_SelEnd);
    m_SelBeginX = GetCharX(m_SelBegin, FONT_WIDTH_TRIMMED);
    m_SelEndX = GetCharX(m_SelEnd, FONT_WIDTH_TRIMMED);
}

// Places the caret sprite at the advance width of the text before the caret, in the field's space:
// label position plus padding, minus the label's anchor, plus the configured offsets. Does nothing
// without a caret sprite or label.
void LabelInput::UpdateCursor() {
    if (!m_Cursor || !m_Label) return;
    const float x = GetCharX(m_CaretPos, FONT_WIDTH_ADVANCE) + m_Label->GetX() + m_Label->GetPadding().x -
                    m_Label->GetAnchorPoint().x + m_CursorOffsetX;
    const float y = m_Label->GetY() + m_Label->GetPadding().y + m_CursorOffsetY;
    m_Cursor->SetPosition(x, y);
    // Drawn after the label.
    GameTree::LinkNodeUnder(this, m_Cursor.get());
}

// Converts the point into the label's space and walks the boundaries, stopping at the first whose
// width passes x and choosing between it and the previous one. Example: boundary widths 0, 10 and
// 20 with x = 14 give 1, while x = 15 is a tie and gives 2. Points left of the text give 0; points
// past its end give the length.
int32_t LabelInput::GetCharIndexAt(const Point_t<float>& point) const {
    if (m_Text.GetString().empty() || !m_Label) return 0;
    const float x = m_Label->GlobalToLocal(point.x, point.y).x;
    if (x <= 0.0f) return 0;
    const UTF8String shown = ShownText(m_Text);
    const int32_t length = m_Text.Length();
    float previous = 0.0f;
    for (int32_t i = 0; i <= length; ++i) {
        const float w = m_Label->GetTextWidth(shown, FONT_WIDTH_ADVANCE, i);
        if (x < w) {
            if (i == 0) return 0;
            // A tie goes to the later boundary.
            return std::fabs(x - previous) < std::fabs(w - x) ? i - 1 : i;
        }
        previous = w;
    }
    return length;
}

// Selects the run around the clicked boundary between tab, full stop, comma and space. The begin
// is one past the nearest separator before it and the end one past the next separator after it.
void LabelInput::SelectWordAt(const Point_t<float>& point) {
    static const UTF8String kSeparators("\t., ");
    const int32_t p = GetCharIndexAt(point);
    const int32_t length = m_Text.Length();
    m_SelBegin = m_Text.FindLastOf(kSeparators, p) + 1;
    m_SelEnd = m_Text.FindFirstOf(kSeparators, p) + 1;
    if (m_SelEnd > 0) {
        const uint32_t last = *UTF8String::iterator(m_Text, m_SelEnd - 1);
        // A following space stays selected, a full stop or comma does not.
        if (last == '.' || last == ',') --m_SelEnd;
    }
    // An end of 0 or past the text selects up to the end of the text.
    if (m_SelEnd == 0 || m_SelEnd > length) m_SelEnd = length;
    UpdateSelection();
    // The caret sits at the end of the word. m_IsWordSelected stops the following mouse release
    // from replacing this selection.
    m_CaretPos = Clamped(m_SelEnd, length);
    UpdateCursor();
    m_IsWordSelected = true;
}

void LabelInput::CopyToClipboard(const UTF8String& text) const {
    // A clipboard that cannot be opened is skipped.
    Platform::SetClipboardText(text.GetString());
}

// Resets the repeat timer on every press. Held arrow and Delete keys are recorded for
// RepeatHeldKey, which also runs once here. The Ctrl shortcuts are matched against the stroke's
// character, and only while Ctrl is down.
bool LabelInput::OnKeyDown(const KeyboardMessageData& data) {
    m_RepeatTime = 0;
    if (m_IsFocused) {
        const int32_t key = data.m_KeyStroke.GetKeyCode();
        if (key == Platform::KEY_DELETE) m_IsDeleteHeld = true;
        if (key == Platform::KEY_LEFT) m_IsLeftHeld = true;
        if (key == Platform::KEY_RIGHT) m_IsRightHeld = true;
        const int32_t length = m_Text.Length();
        switch (Platform::IsKeyDown(Platform::KEY_CTRL) ? data.m_KeyStroke.GetCharacter() : 0) {
            case 'A':
                m_SelBegin = 0;
                m_SelEnd = length;
                UpdateSelection();
                m_CaretPos = length;
                UpdateCursor();
                break;
            case 'C':
                // With no selection the whole text is copied; nothing is copied in password mode.
                if (!m_IsPassword) CopyToClipboard(m_SelBegin == m_SelEnd ? m_Text : GetSelectedText());
                break;
            case 'V': {
                const Application* application = Application::Instance();
                GameWindow* window = application != nullptr ? application->GetGameWindow().get() : nullptr;
                // The pasted text goes through InsertText, so it is filtered, replaces the
                // selection and is rejected whole if it breaks a limit.
                InsertText(Platform::GetClipboardText(window));
                break;
            }
            case 'X':
                // Cut with no selection selects the whole text first. The empty insert then erases
                // the selection, in password mode too, where nothing is copied.
                if (m_SelBegin == m_SelEnd) {
                    m_SelBegin = 0;
                    m_SelEnd = length;
                    UpdateSelection();
                }
                if (!m_IsPassword) CopyToClipboard(GetSelectedText());
                InsertText(UTF8String());
                break;
            default:
                break;
        }
    }
    RepeatHeldKey();
    // Reports the key as consumed only while focused.
    return m_IsFocused;
}

// Left wins over right, and both over Delete; Shift extends the selection while stepping.
void LabelInput::RepeatHeldKey() {
    if (m_IsLeftHeld) {
        MoveCaret(m_CaretPos - 1, IsShiftDown(), true);
    } else if (m_IsRightHeld) {
        MoveCaret(m_CaretPos + 1, IsShiftDown(), true);
    } else if (m_IsDeleteHeld) {
        DeleteCharacters(false);
    }
}

// Every release resets the repeat delay and count, focused or not. Backspace deletes on release
// and reports the key as not consumed. Tab, Return and Escape unfocus the field before firing
// their action.
bool LabelInput::OnKeyUp(const KeyboardMessageData& data) {
    m_RepeatDelay = kRepeatDelay;
    m_RepeatCount = 0;
    if (!m_IsFocused) return false;
    switch (data.m_KeyStroke.GetKeyCode()) {
        case Platform::KEY_BACKSPACE:
            DeleteCharacters(true);
            return false;
        case Platform::KEY_TAB:
            SetFocused(false);
            Fire(m_OnTab, "onTab");
            return true;
        case Platform::KEY_DELETE:
            m_IsDeleteHeld = false;
            return true;
        case Platform::KEY_RETURN:
            SetFocused(false);
            Fire(m_OnReturn, "onReturn");
            return true;
        case Platform::KEY_ESCAPE:
            SetFocused(false);
            m_MouseCursor.Release();
            Fire(m_OnEscape, "onEscape");
            return true;
        case Platform::KEY_END:
            MoveCaret(m_Text.Length(), IsShiftDown(), true);
            return true;
        case Platform::KEY_HOME:
            MoveCaret(0, IsShiftDown(), true);
            return true;
        case Platform::KEY_LEFT:
            m_IsLeftHeld = false;
            return true;
        case Platform::KEY_RIGHT:
            m_IsRightHeld = false;
            return true;
        default:
            return false;
    }
}

// Typed characters go through InsertCharacter, so the font, the filter and the limits apply.
bool LabelInput::OnCharacter(const KeyboardMessageData& data) {
    if (m_IsFocused) InsertCharacter(data.m_KeyStroke.GetCharacter());
    return m_IsFocused;
}

// Repeats only while m_RepeatCount is positive: the first repeat waits out m_RepeatDelay, later
// ones kRepeatInterval. Example: with 16 ms frames the time first exceeds 500 at 512 ms, and then
// again after each further 112 ms.
void LabelInput::Update(int elapsedMs) {
    Sprite::Update(elapsedMs);
    if (m_RepeatCount <= 0) return;
    m_RepeatTime += elapsedMs;
    if (m_RepeatTime <= m_RepeatDelay) return;
    ++m_RepeatCount;
    m_RepeatTime = 0;
    m_RepeatDelay = kRepeatInterval;
    RepeatHeldKey();
}

// A press outside unfocuses and a press inside focuses. A double click selects a word; a single
// click places the caret (extending with Shift) and starts a drag. The cursor claim follows the
// focus unless the field is obsolete. Returns false so the press is not consumed.
bool LabelInput::OnMouseLeftDown(const MouseMessageData& data) {
    m_IsWordSelected = false;
    const Point_t<float> point(data.m_X, data.m_Y);
    if (!IsInside(point.x, point.y)) {
        SetFocused(false);
    } else {
        SetFocused(true);
        if (data.m_DoubleClick) {
            SelectWordAt(point);
        } else {
            MoveCaret(GetCharIndexAt(point), IsShiftDown(), true);
            m_IsMouseSelecting = true;
        }
    }
    ClaimCursor(!IsObsolete() && m_IsFocused);
    return false;
}

// During a drag the caret follows the pointer with extend set, growing the selection from the
// press point. The cursor is claimed during the drag or while the pointer is over the field.
bool LabelInput::OnMouseMove(const MouseMessageData& data) {
    const Point_t<float> point(data.m_X, data.m_Y);
    if (m_IsFocused && m_IsMouseSelecting) MoveCaret(GetCharIndexAt(point), true, false);
    ClaimCursor(!IsObsolete() && ((m_IsFocused && m_IsMouseSelecting) || IsInside(point.x, point.y)));
    return false;
}

bool LabelInput::OnMouseLeftUp(const MouseMessageData& data) {
    const Point_t<float> point(data.m_X, data.m_Y);
    if (m_IsFocused) {
        // A word selected by a double click is kept rather than replaced by the release position.
        if (m_IsMouseSelecting && !m_IsWordSelected) MoveCaret(GetCharIndexAt(point), true, false);
        // A release outside, after a press that did not start a drag, unfocuses.
        if (!m_IsMouseSelecting && !IsInside(point.x, point.y)) SetFocused(false);
    }
    m_IsMouseSelecting = false;
    return false;
}

void LabelInput::CancelInput() { m_MouseCursor.Release(); }

// Acts only on a change of state, so repeated mouse events do not activate or release twice.
void LabelInput::ClaimCursor(bool wanted) {
    if (wanted == m_MouseCursor.IsActive()) return;
    if (wanted) {
        m_MouseCursor.Activate();
    } else {
        m_MouseCursor.Release();
    }
}

// The label counts as part of the field, so clicks on text reaching past the sprite's own bounds
// still land inside.
bool LabelInput::IsInside(float x, float y) {
    return Sprite::IsInside(x, y) || (m_Label && m_Label->IsInside(x, y));
}

// Without a caret sprite only the flag changes. Losing the focus moves the caret to the end of the
// text and drops the selection. Gaining it shows the caret and sends the activated message.
void LabelInput::SetFocused(bool focused) {
    m_IsFocused = focused;
    if (!m_Cursor) return;
    m_Cursor->SetVisible(focused);
    if (focused) {
        SendMessageId(MSG_TEXT_INPUT_ACTIVATED);
        return;
    }
    m_CaretPos = m_Text.Length();
    CollapseSelection();
    UpdateCursor();
}

void LabelInput::SetPassword(bool password) {
    m_IsPassword = password;
    UpdateCursor();
}

void LabelInput::SetPasswordMask(const UTF8String& mask) {
    m_PasswordMask = mask;
    UpdateCursor();
}

void LabelInput::ResetPasswordMask() { m_PasswordMask = UTF8String::EncodeUTF8(kBullet); }

// Stores the times for the next StartCaretBlink. When the current modifier is a blink, it is
// updated in place: the on time becomes its hold end and the off time its hold begin.
void LabelInput::SetCaretDurations(int32_t on, int32_t off) {
    m_CaretOnTime = on;
    m_CaretOffTime = off;
    if (ModifierBlink* blink = dynamic_cast<ModifierBlink*>(m_CaretBlink.get())) {
        blink->SetHoldEnd(on);
        blink->SetHoldBegin(off);
    }
}

// A null image removes the caret sprite and its blink. Otherwise the sprite is made once, given
// the image and linked under the field, and its blink is restarted with the stored times.
void LabelInput::SetCursorImage(const boost::shared_ptr<Image>& image) {
    if (!image) {
        if (!m_Cursor) return;
        StopCaretBlink();
        m_Cursor->SetObsolete(true);
        m_Cursor = SmartPtr<Sprite>();
        return;
    }
    if (!m_Cursor) m_Cursor = SmartPtr<Sprite>(new Sprite(0.0f, 0.0f));
    m_Cursor->SetImage(image);
    GameTree::LinkNodeUnder(this, m_Cursor.get());
    StartCaretBlink();
    UpdateCursor();
}

// Replaces any running blink and registers the new one with the application's anim tree when there
// is one. Reapplying the focus keeps the caret hidden while unfocused.
void LabelInput::StartCaretBlink() {
    if (!m_Cursor) return;
    StopCaretBlink();
    // Opaque for the on time, transparent for the off time.
    m_CaretBlink = MakeModifierBlink(m_Cursor.get(), 0.0f, 1.0f, 0, 0, m_CaretOnTime, m_CaretOffTime, -1);
    const Application* application = Application::Instance();
    if (application != nullptr && application->GetAnimTree()) application->GetAnimTree()->AddChild(m_CaretBlink);
    SetFocused(m_IsFocused);
}

// Pauses before dropping the reference, since the anim tree it was added to may still hold it.
void LabelInput::StopCaretBlink() {
    if (!m_CaretBlink) return;
    m_CaretBlink->SetPaused(true);
    m_CaretBlink.reset();
}

// Looks up the event's entry in the node's Lua table and runs the action with it; when the Lua
// object is not a table, a nil value is passed.
void LabelInput::Fire(iGuiMethod& action, const char* event) {
    LuaVar& table = GetLuaObject();
    action.Execute(table.IsTable() ? table.QueryVar(event) : LuaVar(), this);
}

// Draws nothing extra for an empty selection or without a label. The box spans the cached
// selection offsets shifted by the label's anchor and is inset at top and bottom. The left inset
// applies only when the selection starts at the text's start, and the right inset only when it
// ends at its end. The border is an outline one pixel outside the fill, drawn in the combined
// transform of field and label.
void LabelInput::Render(Graphics& graphics) {
    Sprite::Render(graphics);
    if (m_SelBegin == m_SelEnd || !m_Label) return;
    // Graphics settings are reset for this direct drawing and flagged dirty after it.
    graphics.ResetSettings();
    KX2_ASSERT(m_SelBeginX <= m_SelEndX, "");
    const AnchorPoint& anchor = m_Label->GetAnchorPoint();
    const float top = static_cast<float>(m_Offsets.GetTop());
    RectF box(m_SelBeginX - anchor.x, top - anchor.y, m_SelEndX - m_SelBeginX,
              m_Label->GetTextHeight() - (top + static_cast<float>(m_Offsets.GetBottom())));
    if (m_SelBegin == 0) {
        box.x += static_cast<float>(m_Offsets.GetLeft());
        box.w -= static_cast<float>(m_Offsets.GetLeft());
    }
    if (m_SelEnd == m_Text.Length()) box.w -= static_cast<float>(m_Offsets.GetRight());
    UpdateTransform();
    m_Label->UpdateTransform();
    graphics.PushTransformation(GetLocalToParent() * m_Label->GetLocalToParent());
    graphics.SetColor(m_SelectionBorderColor);
    graphics.SetShapeRect(RectF(box.x - 1.0f, box.y - 1.0f, box.w + 2.0f, box.h + 2.0f));
    graphics.DrawOutline();
    graphics.SetColor(m_SelectionColor);
    graphics.FillRect(box);
    graphics.PopTransformation();
    graphics.SetSettingsDirty(true);
}

// The previous child is marked obsolete. A new one is linked only if it has no parent yet, so a
// label already placed elsewhere stays where it is.
void LabelInput::ReplaceChildLabel(SmartPtr<Label>& member, const SmartPtr<Label>& label) {
    if (member) member->SetObsolete(true);
    member = label;
    if (member && member->GetParent() == nullptr) GameTree::LinkNodeUnder(this, member.get());
}

// Marks label, caption and caret sprite obsolete and drops all three references.
void LabelInput::ReleaseChildren() {
    for (SmartPtr<Label>* label : {&m_Label, &m_Caption}) {
        if (*label) (*label)->SetObsolete(true);
        *label = SmartPtr<Label>();
    }
    if (m_Cursor) m_Cursor->SetObsolete(true);
    m_Cursor = SmartPtr<Sprite>();
}

// Returns the field to its initial state, releasing children, blink and cursor claim and clearing
// the targets and methods of the three actions.
void LabelInput::Reset() {
    Sprite::Reset();
    iInputListener::Reset();
    m_Text = UTF8String();
    m_Filter = UTF8String();
    m_IsFocused = false;
    m_IsPassword = false;
    ResetPasswordMask();
    m_CursorOffsetX = 0.0f;
    m_CursorOffsetY = 0.0f;
    m_MaxLength = -1;
    m_MaxWidth = -1;
    m_CaretPos = 0;
    ReleaseChildren();
    StopCaretBlink();
    m_SelBegin = 0;
    m_SelEnd = 0;
    m_SelBeginX = 0.0f;
    m_SelEndX = 0.0f;
    m_Offsets = Offsets();
    m_SelectionColor = Color(0.5f, 1.0f, 0.0f, 1.0f);
    m_SelectionBorderColor = Color(1.0f, 0.0f, 0.0f, 0.0f);
    // A blink made after this must not have a cycle without length.
    m_CaretOnTime = 500;
    m_CaretOffTime = 500;
    m_RepeatDelay = kRepeatDelay;
    m_RepeatCount = 0;
    m_RepeatTime = 0;
    m_IsMouseSelecting = false;
    m_IsWordSelected = false;
    m_MouseCursor.Release();
    for (iGuiMethod* action : {&m_OnReturn, &m_OnEscape, &m_OnTab}) {
        action->SetTargetObject(nullptr);
        action->SetMethod(nullptr);
    }
    m_IsLeftHeld = false;
    m_IsRightHeld = false;
    m_IsDeleteHeld = false;
}

}  // namespace KX2

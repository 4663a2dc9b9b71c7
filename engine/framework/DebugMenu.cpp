/*
 * Runs the root of the developer menu: it opens and closes the item tree, claims keys and clicks
 * while open, and fires global shortcuts while closed. Update lays the tree out once, the first
 * time the menu is open, and counts down the message box. Render draws the debug text lines and
 * the message box with the item font. ShowMessage is what other code, such as CheatManager, calls
 * for short notices.
 */
#include "engine/framework/DebugMenu.h"

#include <cmath>

#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"

namespace KX2 {

namespace {

const Color kBlack(1.0f, 0.0f, 0.0f, 0.0f);
const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Color kDebugTextBox(0.6f, 1.0f, 1.0f, 0.8f);
const Color kMessageBox(1.0f, 0.8f, 0.8f, 0.8f);

}  // namespace

DebugMenu::DebugMenu() : DebugMenuItem(std::string(), std::string(), nullptr, nullptr, -1, KeyStroke()) {}

DebugMenu::~DebugMenu() = default;

void DebugMenu::Update(int elapsedMs) {
    DebugMenuItem::Update(elapsedMs);
    // AttachToTree runs once, on the first update in which the menu is open, and never again.
    if (IsChecked() && !m_LaidOut) {
        m_LaidOut = true;
        AttachToTree(this);
    }
    if (m_MessageTime <= 0) return;
    // Counts down by FrameTime(); once it reaches zero or below the text is cleared and
    // RenderMessage stops drawing.
    m_MessageTime -= FrameTime();
    if (m_MessageTime <= 0) m_Message.clear();
}

// The root has no box of its own, so it never claims the pointing cursor.
void DebugMenu::UpdateButtonState() {
    DebugMenuItem::UpdateButtonState();
    if (IsHoverCursorActive()) Switch::CancelInput();
}

void DebugMenu::ShowMessage(const std::string& text, int32_t ms) {
    m_Message = text;
    m_MessageTime = ms;
}

DebugMenuItem* DebugMenu::AddNewItem(DebugMenuItem* parent, const std::string& commandId, const std::string& label,
                                     BaseObject* target, Method handler, int32_t priority, const KeyStroke& shortcut) {
    const SmartPtr<DebugMenuItem> item(new DebugMenuItem(commandId, label, target, handler, priority, shortcut));
    return AddItem(parent, item, this);
}

void DebugMenu::AddShortcut(const KeyStroke& stroke, DebugMenuItem* item) {
    // Nothing here removes entries; ones whose item is gone are skipped in ChooseShortcut.
    m_Shortcuts.push_back(std::make_pair(stroke, WeakPtr<DebugMenuItem>(item)));
}

void DebugMenu::ChooseShortcut(const KeyStroke& stroke) {
    for (const auto& shortcut : m_Shortcuts) {
        // Only the first live match runs: dead items are passed over, and later matches for the
        // same stroke are ignored.
        if (!shortcut.first.Matches(stroke)) continue;
        const SmartPtr<DebugMenuItem> item = shortcut.second.Lock();
        if (!item) continue;
        item->ExecuteIfBound(item.get());
        return;
    }
}

bool DebugMenu::OnKeyDown(const KeyboardMessageData& data) {
    const int32_t key = data.m_KeyStroke.GetKeyCode();
    // Escape closes an open menu; a closed one leaves the key to the game.
    if (key == Platform::KEY_ESCAPE && IsChecked()) {
        SetChecked(false);
        return true;
    }
    if (key == Platform::KEY_F7) {
        SetChecked(!IsChecked());
        // Opening also runs the root's own bound handler; closing does not.
        if (IsChecked()) ExecuteIfBound(this);
        return true;
    }
    // Shortcuts are tried on every other key press, open or closed, before the close check below.
    ChooseShortcut(data.m_KeyStroke);
    // Left and Backspace close the root only when no sub-menu is open.
    if ((key == Platform::KEY_LEFT || key == Platform::KEY_BACKSPACE) && IsVisible() && IsChecked() &&
        GetOpenChild() == nullptr) {
        SetChecked(false);
        return true;
    }
    // Unclaimed keys, shortcut keys included, are left to the game.
    return false;
}

bool DebugMenu::OnCharacter(const KeyboardMessageData& data) {
    // While open, the character goes to HandleShortcut and its result is returned.
    if (IsChecked()) return HandleShortcut(data);
    ChooseShortcut(data.m_KeyStroke);
    return false;
}

// While open the menu keeps keys and clicks from the game under it.
bool DebugMenu::OnKeyUp(const KeyboardMessageData&) { return IsChecked(); }
bool DebugMenu::OnMouseLeftDown(const MouseMessageData&) { return IsChecked(); }
bool DebugMenu::OnMouseLeftUp(const MouseMessageData&) { return IsChecked(); }
bool DebugMenu::OnMouseMiddleDown(const MouseMessageData&) { return IsChecked(); }
bool DebugMenu::OnMouseMiddleUp(const MouseMessageData&) { return IsChecked(); }
bool DebugMenu::OnMouseRightDown(const MouseMessageData&) { return IsChecked(); }
bool DebugMenu::OnMouseRightUp(const MouseMessageData&) { return IsChecked(); }

void DebugMenu::OnMessage(const Message& message) {
    if (message.m_Id != MSG_DEBUG_MENU) return;
    const boost::shared_ptr<DebugMenuMessageData> data = message.GetData<DebugMenuMessageData>();
    // Only the DEBUGTEXT item toggles here; other items are ignored.
    if (!data || data->m_Item == nullptr || data->m_Item->GetName() != "DEBUGTEXT") return;
    m_ShowDebugText = !m_ShowDebugText;
    ShowMessage(std::string("Debug Text is Now: ") + (m_ShowDebugText ? "on" : "off"), kDebugTextTime);
    data->m_Item->m_Handled = true;
}

void DebugMenu::Render(Graphics& graphics) {
    // Without a font nothing is drawn, neither debug text nor message.
    if (!GetFont()) return;
    if (m_ShowDebugText) RenderDebugText(graphics);
    if (m_MessageTime > 0) RenderMessage(graphics);
}

void DebugMenu::RenderDebugText(Graphics& graphics) {
    const float lineHeight = GetFont()->GetLineHeight();
    float y = 1.0f;
    // Lines stack from y = 1: each box is the line height plus 2 tall and the next starts 3
    // further down, leaving a 1-pixel gap. With a line height of 14, boxes start at 1, 18 and 35,
    // each 8 pixels wider than its text.
    for (const std::string& line : m_DebugText) {
        const float width = m_Font->GetTextWidth(UTF8String(line), 0.0f, FONT_WIDTH_PADDED, 0, -1) + 8.0f;
        graphics.ResetSettings();
        graphics.SetColor(kDebugTextBox);
        graphics.FillRect(RectF(1.0f, y, width, lineHeight + 2.0f));
        DrawText(graphics, line, kWhite, 5.0f, y + 1.0f);
        graphics.SetSettingsDirty(true);
        y += lineHeight + 3.0f;
    }
}

void DebugMenu::RenderMessage(Graphics& graphics) {
    const Application* application = Application::Instance();
    // Without an application or window there is nowhere to place the box, so nothing is drawn.
    const boost::shared_ptr<GameWindow> window = application ? application->GetGameWindow() : nullptr;
    if (!window) return;
    const float width = m_Font->GetTextWidth(UTF8String(m_Message), 0.0f, FONT_WIDTH_PADDED, 0, -1) + 8.0f;
    // Anchored bottom right, 4 pixels from the right edge and 1 from the bottom; a 100-pixel text
    // in an 800-pixel window gives a 108-pixel box at x = 688.
    const float x = static_cast<float>(window->GetWidth()) - 4.0f - width;
    const float y = static_cast<float>(window->GetHeight()) - 1.0f - kHeight;
    graphics.ResetSettings();
    graphics.SetColor(kBlack);
    // The kMessageBox fill inset by 1 pixel over this box leaves a 1-pixel kBlack frame.
    graphics.FillRect(RectF(x, y, width, kHeight));
    graphics.SetColor(kMessageBox);
    graphics.FillRect(RectF(x + 1.0f, y + 1.0f, width - 2.0f, kHeight - 2.0f));
    // Centres the text vertically, rounded down, then lowers it by 3 pixels.
    DrawText(graphics, m_Message, kBlack, x + 4.0f,
             y + std::floor((kHeight - m_Font->GetLineHeight()) / 2.0f) + 3.0f);
    graphics.SetSettingsDirty(true);
}

}  // namespace KX2

/*
 * Builds and drives the developer menu as a tree of switch entries, each keeping its sub-entries
 * in m_Items and showing them on a hidden child node that appears when the entry opens. Layout
 * walks the tree from the menu root, sorting entries by priority, stacking them in rows that wrap
 * into columns at the window's bottom, and giving each sub-menu its own group. Keys go to the
 * deepest open entry: HandleShortcut picks a row by shortcut or digit, and OnKeyDown closes one
 * level. Choosing an entry runs its handler, blinks it and sends MSG_DEBUG_MENU, and a choice
 * marked handled then closes the whole menu.
 */
#include "engine/framework/DebugMenuItem.h"

#include <algorithm>
#include <cmath>

#include <boost/make_shared.hpp>

#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/TaskManager.h"
#include "engine/graphics/BitmapFont.h"
#include "engine/graphics/FontLineList.h"
#include "engine/graphics/Graphics.h"
#include "engine/io/ResourceManager.h"
#include "engine/math/GameMath.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// One row every 27 units: entries are kHeight (26) tall, so one unit separates them.
constexpr int32_t kRowHeight = 27;
// Milliseconds per blink colour, used by UpdateButtonState.
constexpr int32_t kBlinkPhase = 75;
// Makes the group of one sub-menu's entries unlike any group a game uses.
constexpr int32_t kGroupMark = 0x7F000000;
const Color kBlack(1.0f, 0.0f, 0.0f, 0.0f);
const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Color kBlinkYellow(1.0f, 1.0f, 1.0f, 0.5f);
const Color kIdleCyan(1.0f, 0.8f, 1.0f, 1.0f);

}  // namespace

DebugMenuItem::DebugMenuItem(const std::string& commandId, const std::string& label, BaseObject* target,
                             Method handler, int32_t priority, const KeyStroke& shortcut)
    : Switch(0.0f, 0.0f, target, handler),
      m_Shortcut(shortcut),
      m_SubmenuNode(new GameNode(std::string())),
      m_Label(label),
      m_Priority(priority) {
    SetSize(kWidth, kHeight);
    // The name is the command id that FindItem and RemoveItem compare.
    SetName(commandId);
    SetTooltip(commandId);
    // The sub-menu node is a child of the entry, placed one unit past its right edge and hidden,
    // and the entry's children take no input until SetOpen turns them on.
    GameTree::LinkNodeUnder(this, m_SubmenuNode.get());
    m_SubmenuNode->SetPosition(kWidth + 1.0f, 2.0f);
    m_SubmenuNode->SetVisible(false);
    SetChildrenInputActive(false);
    // Sets the first fill colour from the button frame.
    UpdateButtonState();
}

DebugMenuItem::~DebugMenuItem() = default;

// Returns 0 when there is no application or task manager, so a blink then stops advancing.
int32_t DebugMenuItem::FrameTime() {
    const Application* application = Application::Instance();
    const boost::shared_ptr<TaskManager> tasks = application ? application->GetTaskManager() : nullptr;
    return tasks ? static_cast<int32_t>(tasks->GetCurrentTime() - tasks->GetPreviousTime()) : 0;
}

void DebugMenuItem::Update(int elapsedMs) {
    Switch::Update(elapsedMs);
    // Only a running blink (m_BlinkTime above 0) advances; it counts up from kBlinkTime,
    // restarting on each choice, until SetOpen(false) zeroes it.
    if (m_BlinkTime <= 0) return;
    m_BlinkTime += FrameTime();
    UpdateButtonState();
}

void DebugMenuItem::UpdateButtonState() {
    Switch::UpdateButtonState();
    if (m_BlinkTime > 0) {
        // Example: a blink starts at 300, and 300 / 75 = 4 is even, so white; at 375 ms the
        // quotient is 5 and the colour switches, alternating every 75 ms.
        m_FillColor = (m_BlinkTime / kBlinkPhase) % 2 == 0 ? kWhite : kBlinkYellow;
    } else {
        // Frames 1 and 3 (hovered, disabled) are white, the others a light cyan.
        m_FillColor = GetFrameIndex() % 2 == 0 ? kIdleCyan : kWhite;
    }
}

void DebugMenuItem::SetChecked(bool checked) {
    // A leaf entry is never checked, so choosing it by key leaves nothing open.
    if (m_Items.empty()) checked = false;
    Switch::SetChecked(checked);
    // Opens or closes according to the state Switch settled on, which may differ from the
    // argument.
    SetOpen(IsChecked());
}

void DebugMenuItem::SetOpen(bool open) {
    // An entry opens only when already checked, so SetOpen(true) from a parent opens no child
    // whose flag is clear.
    open = open && IsChecked();
    // The flag alone: opening a branch again must not close its siblings.
    SetStateFlag(BUTTON_STATE_CHECKED, open);
    m_SubmenuNode->SetVisible(open);
    SetChildrenInputActive(open);
    CancelInput();
    // Closing stops any blink and also clears the checked flag, so the recursion below closes the
    // whole subtree and a later reopening shows every sub-branch closed.
    if (!open) {
        m_BlinkTime = 0;
        UpdateButtonState();
    }
    for (const SmartPtr<DebugMenuItem>& item : m_Items) item->SetOpen(open);
}

DebugMenuItem* DebugMenuItem::GetOpenChild() const {
    for (const SmartPtr<DebugMenuItem>& item : m_Items) {
        // Hidden entries never count as open, even with the flag set.
        if (item->IsVisible() && item->IsChecked()) return item.get();
    }
    return nullptr;
}

bool DebugMenuItem::OnKeyDown(const KeyboardMessageData& data) {
    const int32_t key = data.m_KeyStroke.GetKeyCode();
    // Only the innermost open entry, the one with no open child, reacts, so each press of Left or
    // Backspace closes one level.
    if ((key == Platform::KEY_LEFT || key == Platform::KEY_BACKSPACE) && IsVisible() && IsChecked() &&
        GetOpenChild() == nullptr) {
        SetChecked(false);
        return true;
    }
    return false;
}

void DebugMenuItem::SendChosen() {
    Application* application = Application::Instance();
    if (application == nullptr) return;
    if (const boost::shared_ptr<MessageSender> sender = application->GetMessageSender()) {
        sender->SendMessage(Message(MSG_DEBUG_MENU, boost::make_shared<DebugMenuMessageData>(this)));
    }
    // Handlers and the message's listeners may set m_Handled; without it only the entry's own
    // state changes.
    if (!m_Handled) return;
    if (DebugMenu* menu = application->GetDebugMenu()) menu->SetChecked(false);
}

// Handlers always get the entry itself, whoever chose it.
void DebugMenuItem::ExecuteIfBound(BaseObject*) {
    // A handler may remove the entry from the menu.
    const SmartPtr<DebugMenuItem> keep(this);
    // Cleared first so a flag left by an earlier choice does not close the menu.
    m_Handled = false;
    if (GetMethod() != nullptr) {
        ExecuteMethod(this);
        // The blink marks that a handler ran; an entry without a handler still sends the message.
        m_BlinkTime = kBlinkTime;
        UpdateButtonState();
    }
    SendChosen();
}

void DebugMenuItem::TryExecuteLuaFunc(LuaVar luaFunc, BaseObject* parameter) {
    // A non-function does nothing, and no message goes out.
    if (!luaFunc.IsFunction()) return;
    const SmartPtr<DebugMenuItem> keep(this);
    m_Handled = false;
    iGuiMethod::TryExecuteLuaFunc(luaFunc, parameter);
    SendChosen();
}

uint32_t DebugMenuItem::RowKey(int32_t position) {
    // Example: position 0 gives '1' and 8 gives '9'; Layout sets the position from the entry's
    // index with hidden entries counted, so a row's key stays fixed when others are hidden.
    return position == 9 ? '0' : static_cast<uint32_t>('1' + position);
}

bool DebugMenuItem::HandleShortcut(const KeyboardMessageData& data) {
    if (!IsVisible()) return false;
    // Shortcuts act at the deepest open level only; outer levels pass the key down.
    if (DebugMenuItem* open = GetOpenChild()) return open->HandleShortcut(data);
    if (!IsChecked()) return false;
    for (const SmartPtr<DebugMenuItem>& item : m_Items) {
        if (!item->IsVisible()) continue;
        // A row is chosen by its shortcut or by its row key; the first visible match wins.
        if (!data.m_KeyStroke.Matches(item->m_Shortcut) &&
            data.m_KeyStroke.GetCharacter() != RowKey(item->m_Position)) {
            continue;
        }
        // The copy keeps the entry alive and usable even if its handler erases it from m_Items;
        // the loop is left at once for the same reason.
        const SmartPtr<DebugMenuItem> chosen = item;
        chosen->SetChecked(true);
        chosen->ExecuteIfBound(chosen.get());
        return true;
    }
    return false;
}

DebugMenuItem* DebugMenuItem::FindItem(const std::string& commandId) const {
    for (const SmartPtr<DebugMenuItem>& item : m_Items) {
        if (item->GetName() == commandId) return item.get();
        if (DebugMenuItem* found = item->FindItem(commandId)) return found;
    }
    return nullptr;
}

bool DebugMenuItem::RemoveItem(const std::string& commandId) {
    for (int32_t index = 0; index < m_Items.size(); ++index) {
        // Held by copy so the entry outlives its erasure from m_Items within this call.
        const SmartPtr<DebugMenuItem> item = m_Items[index];
        if (item->GetName() == commandId) {
            // Marked obsolete as well, as a script's removeFromParent does, so GetChild no longer
            // finds it.
            item->SetObsolete(true);
            m_Items.erase(m_Items.begin() + index, m_Items.begin() + index + 1);
            return true;
        }
        if (item->RemoveItem(commandId)) return true;
    }
    return false;
}

DebugMenuItem* DebugMenuItem::AddItem(DebugMenuItem* parent, const SmartPtr<DebugMenuItem>& item, DebugMenu* menu) {
    // A null parent or item adds nothing and returns null; ids are not checked, so a duplicate is
    // kept and lookups reach the first one.
    if (parent == nullptr || !item) return nullptr;
    parent->m_Items.push_back(item);
    AttachToTree(menu);
    return item.get();
}

void DebugMenuItem::AttachToTree(DebugMenu* menu) {
    Application* application = Application::Instance();
    // Without a menu, an application or a game tree nothing is linked.
    if (menu == nullptr || application == nullptr || application->GetGameTree() == nullptr) return;
    GameTree::LinkNodeUnder(application->GetGameTree(), menu);
    if (!menu->IsLaidOut() || !application->GetInputHandler()) return;
    // The counter starts at 1, so the first sub-menu's group is 2.
    int32_t groupCounter = 1;
    // The root is laid out at row 0 with width 0, so the column of its own entries starts one unit
    // to its right.
    menu->Layout(application->GetGameTree(), 0, groupCounter, 0.0f);
}

bool DebugMenuItem::ComparePriority(const SmartPtr<DebugMenuItem>& a, const SmartPtr<DebugMenuItem>& b) {
    return a->m_Priority > b->m_Priority;
}

void DebugMenuItem::Layout(GameNode* parent, int32_t row, int32_t& groupCounter, float width) {
    m_Position = row;
    // With no parent given, the entry stays under its current parent.
    if (parent == nullptr) parent = GetParent();
    const Application* application = Application::Instance();
    const boost::shared_ptr<GameWindow> window = application ? application->GetGameWindow() : nullptr;
    const float parentY = parent != nullptr ? parent->GetGlobalY() : 0.0f;
    // The space left below the parent, or 9999 without a window, rounded down to whole rows.
    int32_t height = window ? static_cast<int32_t>(static_cast<float>(window->GetHeight()) - parentY) : 9999;
    height -= Math::Mod(height, kRowHeight);
    int32_t y = row * kRowHeight;
    int32_t column = 0;
    // Example: a window 600 tall and a parent at y 50 give 550, rounded to 540 (20 rows); row 19
    // sits at y 513, while row 20 at 540 overflows and moves to y 0 of column 1.
    while (y + static_cast<int32_t>(kHeight) > height && height > 0) {
        y -= height;
        ++column;
    }
    // Columns step by the entry width plus one unit.
    SetPosition(static_cast<float>(column) * (width + 1.0f), static_cast<float>(y));
    SetSize(width, kHeight);
    m_SubmenuNode->SetX(width + 1.0f);
    if (parent != nullptr) GameTree::LinkNodeUnder(parent, this);

    // Stable, so entries of equal priority keep the order they were added in.
    std::stable_sort(m_Items.begin(), m_Items.end(), ComparePriority);
    const bool anyVisible = std::any_of(m_Items.begin(), m_Items.end(),
                                        [](const SmartPtr<DebugMenuItem>& item) { return item->IsVisible(); });
    // A sub-menu with no visible entries takes no group number.
    if (!anyVisible) return;
    const int32_t group = ++groupCounter;
    float columnWidth = kWidth;
    // At least kWidth, else the widest visible label, since hidden entries measure 0.
    for (const SmartPtr<DebugMenuItem>& item : m_Items) columnWidth = std::max(columnWidth, item->GetLabelWidth());
    for (int32_t j = 0; j < m_Items.size(); ++j) {
        const SmartPtr<DebugMenuItem> item = m_Items[j];
        if (!item->IsVisible()) continue;
        // Hidden entries keep their index as row, leaving a gap where they would be.
        item->Layout(m_SubmenuNode.get(), j, groupCounter, columnWidth);
        // All visible entries of this sub-menu share the group, so they act as one radio group.
        item->SetGroup(group | kGroupMark);
    }
}

const boost::shared_ptr<Font>& DebugMenuItem::GetFont() {
    // Until a font is fetched, each call asks the resource manager again.
    if (m_Font) return m_Font;
    const Application* application = Application::Instance();
    const boost::shared_ptr<ResourceManager> resources = application ? application->GetResourceManager() : nullptr;
    if (resources) m_Font = resources->GetDefaultFont();
    return m_Font;
}

float DebugMenuItem::GetLabelWidth() {
    if (!IsVisible() || !GetFont()) return 0.0f;
    // Padded text width plus 8 units of margin.
    return m_Font->GetTextWidth(UTF8String(m_Label), 0.0f, FONT_WIDTH_PADDED, 0, -1) + 8.0f;
}

void DebugMenuItem::DrawText(Graphics& graphics, const std::string& text, const Color& color, float x, float y) {
    FontLineList lines;
    FontLine line;
    line.m_Text = UTF8String(text);
    line.m_X = x;
    line.m_Y = y;
    lines.m_Lines.push_back(line);
    // The font sets its layers' own colours; the stack tints them.
    graphics.PushColor(color);
    m_Font->Render(graphics, lines);
    graphics.PopColor();
}

void DebugMenuItem::Render(Graphics& graphics) {
    // Nothing is drawn until the default font is available.
    if (!IsVisible() || !GetFont()) return;
    graphics.CopySettings(*this);
    graphics.SetColor(kBlack);
    // A black full rectangle, then the fill inset by one unit, leaves a one-unit border.
    graphics.FillRect(RectF(0.0f, 0.0f, GetWidth(), GetHeight()));
    graphics.SetColor(m_FillColor);
    graphics.FillRect(RectF(1.0f, 1.0f, GetWidth() - 2.0f, GetHeight() - 2.0f));
    // Text starts 6 units in and is centred vertically: a line height of 16 gives floor(10 / 2) =
    // 5.
    DrawText(graphics, m_Label, kBlack, 6.0f, std::floor((kHeight - m_Font->GetLineHeight()) / 2.0f));
    graphics.SetSettingsDirty(true);
}

}  // namespace KX2

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/KXVector.h"
#include "engine/core/WeakPtr.h"
#include "engine/framework/DebugMenuItem.h"
#include "engine/framework/KeyStroke.h"
#include "engine/framework/iMessageListener.h"

namespace KX2 {

// One entry of a table that a sub-menu builder adds in one go; plain entries
// have the priority -1.
struct DebugMenuEntry {
    const char* m_CommandId;
    const char* m_Label;
    uint32_t m_Key;
    int32_t m_Priority = -1;
};

// The developer menu: F7 opens and closes it, a letter picks the entry with
// that shortcut in the open sub-menu, a digit picks a row, Left or Backspace
// closes the innermost sub-menu and Escape the whole menu. Global shortcuts
// work while it is closed. It also shows a timed message box in the bottom
// right corner and, when switched on, the frame's debug text lines.
class DebugMenu : public DebugMenuItem, public iMessageListener {
public:
    static constexpr int32_t kDebugTextTime = 2000;

    DebugMenu();
    ~DebugMenu() override;

    void Update(int elapsedMs) override;
    void Render(Graphics& graphics) override;
    void UpdateButtonState() override;
    bool OnKeyDown(const KeyboardMessageData& data) override;
    bool OnKeyUp(const KeyboardMessageData& data) override;
    bool OnCharacter(const KeyboardMessageData& data) override;
    bool OnMouseLeftDown(const MouseMessageData& data) override;
    bool OnMouseLeftUp(const MouseMessageData& data) override;
    bool OnMouseMiddleDown(const MouseMessageData& data) override;
    bool OnMouseMiddleUp(const MouseMessageData& data) override;
    bool OnMouseRightDown(const MouseMessageData& data) override;
    bool OnMouseRightUp(const MouseMessageData& data) override;
    void OnMessage(const Message& message) override;

    // Makes an entry and adds it under `parent`; gives the new entry.
    DebugMenuItem* AddNewItem(DebugMenuItem* parent, const std::string& commandId, const std::string& label,
                              BaseObject* target, Method handler, int32_t priority, const KeyStroke& shortcut);
    // Adds each entry of the table under `parent`, in table order.
    template <std::size_t N>
    void AddNewItems(DebugMenuItem* parent, BaseObject* target, Method handler, const DebugMenuEntry (&entries)[N]) {
        for (const DebugMenuEntry& entry : entries) {
            AddNewItem(parent, entry.m_CommandId, entry.m_Label, target, handler, entry.m_Priority,
                       KeyStroke(entry.m_Key));
        }
    }
    // A shortcut that works while the menu is closed too.
    void AddShortcut(const KeyStroke& stroke, DebugMenuItem* item);
    // Shows the text in the message box for `ms` milliseconds.
    void ShowMessage(const std::string& text, int32_t ms);
    // A line of this frame's debug text.
    void AddDebugLine(const std::string& line) { m_DebugText.push_back(line); }
    // After each presented frame.
    void ClearDebugText() { m_DebugText.clear(); }

    const std::string& GetMessage() const { return m_Message; }
    int32_t GetMessageTime() const { return m_MessageTime; }
    const KXVector<std::string>& GetDebugText() const { return m_DebugText; }
    bool IsShowingDebugText() const { return m_ShowDebugText; }
    bool IsLaidOut() const { return m_LaidOut; }

private:
    // Chooses the first global shortcut matching the stroke.
    void ChooseShortcut(const KeyStroke& stroke);
    void RenderDebugText(Graphics& graphics);
    void RenderMessage(Graphics& graphics);

    // Weak: a removed entry must not be chosen through a stale pointer.
    KXVector<std::pair<KeyStroke, WeakPtr<DebugMenuItem>>> m_Shortcuts;
    int32_t m_MessageTime = 0;
    std::string m_Message;
    bool m_LaidOut = false;
    KXVector<std::string> m_DebugText;
    bool m_ShowDebugText = false;
};

}  // namespace KX2

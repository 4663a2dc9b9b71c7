#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/framework/KeyStroke.h"
#include "engine/graphics/Color.h"
#include "engine/sprite/Switch.h"

namespace KX2 {

class DebugMenu;
class Font;
class KeyboardMessageData;

// One entry of the developer menu: a command id (its node name), a label, a
// shortcut and an optional handler. An entry with entries of its own is a
// sub-menu that opens when it is checked; the entries of one sub-menu form a
// radio group, so opening one closes its open siblings.
class DebugMenuItem : public Switch {
public:
    static constexpr float kWidth = 100.0f;
    static constexpr float kHeight = 26.0f;
    static constexpr int32_t kBlinkTime = 300;

    DebugMenuItem(const std::string& commandId, const std::string& label, BaseObject* target, Method handler,
                  int32_t priority, const KeyStroke& shortcut);
    ~DebugMenuItem() override;

    void Update(int elapsedMs) override;
    void Render(Graphics& graphics) override;
    void UpdateButtonState() override;
    // Only an entry with entries can be checked; checking opens it.
    void SetChecked(bool checked) override;
    bool OnKeyDown(const KeyboardMessageData& data) override;
    // Choosing the entry: its handler, then message 1282 to every listener;
    // the menu closes when a handler marked the entry handled.
    void ExecuteIfBound(BaseObject* parameter) override;
    void TryExecuteLuaFunc(LuaVar luaFunc, BaseObject* parameter) override;
    virtual bool HandleShortcut(const KeyboardMessageData& data);
    // Makes the first entry of that id below this one obsolete and drops it.
    virtual bool RemoveItem(const std::string& commandId);

    // Appends `item` to `parent`'s entries and re-attaches the menu.
    static DebugMenuItem* AddItem(DebugMenuItem* parent, const SmartPtr<DebugMenuItem>& item, DebugMenu* menu);
    // Links the menu as the topmost node of the game tree and lays it out
    // again once it has been seen open.
    static void AttachToTree(DebugMenu* menu);
    // The first entry of that id below this one, depth first; null if none.
    DebugMenuItem* FindItem(const std::string& commandId) const;
    void SetOpen(bool open);
    DebugMenuItem* GetOpenChild() const;
    void Layout(GameNode* parent, int32_t row, int32_t& groupCounter, float width);
    float GetLabelWidth();
    // Higher priorities first.
    static bool ComparePriority(const SmartPtr<DebugMenuItem>& a, const SmartPtr<DebugMenuItem>& b);

    const std::string& GetLabel() const { return m_Label; }
    const KeyStroke& GetShortcut() const { return m_Shortcut; }
    int32_t GetPriority() const { return m_Priority; }
    // The row in its sub-menu, set by the layout.
    int32_t GetRow() const { return m_Position; }
    int32_t GetBlinkTime() const { return m_BlinkTime; }
    const Color& GetFillColor() const { return m_FillColor; }
    const KXVector<SmartPtr<DebugMenuItem>>& GetItems() const { return m_Items; }
    GameNode* GetSubmenuNode() const { return m_SubmenuNode.get(); }

    // Set by a command's handler or listener: close the whole menu after
    // this choice.
    bool m_Handled = false;

protected:
    // The key of the row: '1' for the first, '0' for the tenth, then ';' on.
    static uint32_t RowKey(int32_t position);
    // The milliseconds of the frame under way, however the tasks scale time.
    static int32_t FrameTime();
    // The default font, fetched once it is there.
    const boost::shared_ptr<Font>& GetFont();
    void DrawText(Graphics& graphics, const std::string& text, const Color& color, float x, float y);
    void SendChosen();

    KXVector<SmartPtr<DebugMenuItem>> m_Items;
    KeyStroke m_Shortcut;
    int32_t m_Position = 0;
    SmartPtr<GameNode> m_SubmenuNode;
    std::string m_Label;
    int32_t m_BlinkTime = 0;
    int32_t m_Priority;
    Color m_FillColor{1.0f, 1.0f, 1.0f, 1.0f};
    boost::shared_ptr<Font> m_Font;
};

}  // namespace KX2

#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/WeakPtr.h"
#include "engine/framework/iInputListener.h"
#include "engine/graphics/Color.h"
#include "engine/math/Point.h"
#include "engine/math/Quad.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

class DebugMenu;
class GameWindow;
class SceneManager;
class TaskRender;
class TaskTickUpdate;

// A developer's tool in the game tree: while switched on it picks nodes of
// its subtree with the mouse, outlines the hovered and selected ones, shows
// the selected node's name and position, drags the selection or shifts it
// with the arrow keys, steps through the nodes with Tab and marks them
// obsolete with Delete. Holding Space sets it aside for a moment. Switched
// off it takes no input and draws nothing.
class ComponentMover : public Sprite, public iInputListener {
public:
    typedef bool (*SelectableFunc)(GameNode* node);
    // The state of an engine key code; tests hand in their own.
    typedef bool (*KeyStateFunc)(int32_t keyCode);

    // The selection and the other colour trade places this often.
    static constexpr int32_t kBlinkMs = 400;
    // A press becomes a drag past this distance.
    static constexpr float kDragThreshold = 4.0f;
    // Outlines narrower or lower than this are widened to a square of it.
    static constexpr float kMinOutlineSize = 5.0f;

    // Links itself as the main node's last child.
    ComponentMover(GameNode* mainNode, const boost::shared_ptr<GameWindow>& gameWindow,
                   const boost::shared_ptr<SceneManager>& sceneManager);
    ~ComponentMover() override;

    void Render(Graphics& graphics) override;
    bool IsInputListener() const override { return true; }
    void Update(int elapsedMs) override;

    bool OnKeyDown(const KeyboardMessageData& data) override;
    bool OnMouseMove(const MouseMessageData& data) override;
    bool OnMouseLeftDown(const MouseMessageData& data) override;
    bool OnMouseLeftUp(const MouseMessageData& data) override;
    bool OnMouseRightUp(const MouseMessageData& data) override;
    bool OnMouseMiddleDown(const MouseMessageData& data) override;
    bool OnMouseMiddleUp(const MouseMessageData& data) override;
    bool OnMouseRightDown(const MouseMessageData& data) override;

    void SetTasks(const boost::shared_ptr<TaskTickUpdate>& tickTask, const boost::shared_ptr<TaskRender>& renderTask);
    // Adds the switch and the break-node entries to the menu's foundation.
    virtual void SetDebugMenu(DebugMenu* debugMenu);
    static int HandleDebugCommand(BaseObject* target, BaseObject* item);
    // The debug menu's commands: switching on and off (the status text
    // follows), and breaking both walks at the selected node.
    void SetSwitchedOn(bool on);
    bool IsSwitchedOn() const { return m_SwitchedOn; }
    std::string GetStatusText() const;
    void BreakOnSelectedNode();

    // Active: switched on and Space not held. Drops what has left the main
    // node's subtree and brings the info text up to date.
    bool Refresh();
    GameNode* GetSelectedNode() const;
    KXVector<GameNode*> GetSelection() const;
    GameNode* GetHoveredNode() const { return m_HoveredNode.Lock().get(); }
    GameNode* GetPressedNode() const { return m_PressedNode.Lock().get(); }
    const std::string& GetInfoText() const { return m_InfoText; }
    const Color& GetSelectionColor() const { return m_SelectionColor; }
    bool IsDragging() const { return m_Dragging; }

    static bool IsSelectable(GameNode* node);
    // A root-space point against the node's outline.
    bool HitTest(GameNode* node, float x, float y);
    // The outline in the node's own space; tiny ones become a 5 x 5 square.
    static Quad CalculatePolygon(GameNode* node);
    // Pre-order.
    static GameNode* GetNextNode(GameNode* node);
    GameNode* GetLastNode(GameNode* node) const;
    GameNode* GetPrevNode(GameNode* node) const;
    static bool FindNodeChildren(const GameNode* node, const GameNode* root);
    // The topmost selectable node under the point; with Control held,
    // repeated calls cycle through the nodes stacked there.
    GameNode* FindNodeAt(float x, float y);
    // The next (1) or previous (-1) selectable node of the main node's
    // subtree; 0 gives the node itself.
    GameNode* UpdateNode(GameNode* node, GameNode* mainNode, int32_t direction) const;
    // Moves every selected node by a root-space offset.
    void MoveSelection(float dx, float dy);
    void Drag(float x, float y);
    void SwapColors();

    static KeyStateFunc SetKeyStateFunc(KeyStateFunc function);

private:
    static void DrawNodeOverlay(TaskRender* context, GameNode* node, Graphics& graphics);
    void DrawOverlay(GameNode* node, Graphics& graphics);
    bool CanSelect(GameNode* node) const;
    bool IsSelected(const GameNode* node) const;
    void SelectOnly(GameNode* node);
    static bool IsKeyDown(int32_t keyCode);

    WeakPtr<GameNode> m_MainNode;
    // The application keeps the menu alive as long as the mover.
    DebugMenu* m_DebugMenu = nullptr;
    boost::weak_ptr<GameWindow> m_GameWindow;
    boost::weak_ptr<SceneManager> m_SceneManager;
    boost::weak_ptr<TaskTickUpdate> m_TickTask;
    boost::weak_ptr<TaskRender> m_RenderTask;
    KXVector<WeakPtr<GameNode>> m_Selection;
    WeakPtr<GameNode> m_PressedNode;
    WeakPtr<GameNode> m_HoveredNode;
    bool m_SwitchedOn = false;
    bool m_ButtonDown = false;
    bool m_Dragging = false;
    Point_t<float> m_PressPoint;
    Point_t<float> m_LastDragPoint;
    // -1 undecided, 0 horizontal, 1 vertical.
    int32_t m_AxisLock = -1;
    int32_t m_BlinkTimer = kBlinkMs;
    Color m_SelectionColor;
    Color m_OtherColor;
    std::string m_InfoText;
    // Recomputed for every outline.
    boost::shared_ptr<Quad> m_OverlayShape;
    SelectableFunc m_Selectable = nullptr;
};

}  // namespace KX2

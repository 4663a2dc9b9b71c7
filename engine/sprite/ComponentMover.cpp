/*
 * A developer overlay node, linked under a main node, that selects, outlines and moves nodes of
 * that node's subtree. Every input handler and Render first call Refresh, which decides whether
 * the tool is active and drops hovered and selected nodes that have left the subtree; most
 * handlers return false when it is inactive, so input goes on to other listeners. The selection is
 * a list of weak pointers whose last live entry is the selected node used for the info text and
 * for breakpoints. Picking walks the subtree in reverse pre-order, and drawing goes through
 * TaskRender::RenderNode with a static callback that reaches this mover through g_Drawing. Key
 * state is read through a replaceable function pointer.
 */
#include "engine/sprite/ComponentMover.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/Message.h"
#include "engine/framework/TaskRender.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/graphics/Graphics.h"

namespace KX2 {

namespace {

// Half the length of a cross's arms.
constexpr float kCrossSize = 5.0f;

// Atomic, so SetKeyStateFunc can swap the function while IsKeyDown reads it; Platform::IsKeyDown
// is the default.
std::atomic<ComponentMover::KeyStateFunc> g_KeyState{&Platform::IsKeyDown};

// The mover whose overlay is being drawn: the render walk's draw function
// carries no pointer of its own. Game thread only.
ComponentMover* g_Drawing = nullptr;

// Each arm spans 2 * kCrossSize = 10 units, centred on the point.
void DrawCross(Graphics& graphics, float x, float y) {
    graphics.DrawLine(x - kCrossSize, y, x + kCrossSize, y);
    graphics.DrawLine(x, y - kCrossSize, x, y + kCrossSize);
}

}  // namespace

ComponentMover::ComponentMover(GameNode* mainNode, const boost::shared_ptr<GameWindow>& gameWindow,
                               const boost::shared_ptr<SceneManager>& sceneManager)
    : m_MainNode(mainNode),
      m_GameWindow(gameWindow),
      m_SceneManager(sceneManager),
      m_SelectionColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_OtherColor(0.0f, 0.0f, 0.0f, 0.0f),
      m_OverlayShape(new Quad) {
    m_ChildrenInputActive = false;
    // m_SwitchedOn is still false here, so this Refresh returns at once.
    Refresh();
    // Without a main node the mover is not linked anywhere.
    if (mainNode != nullptr) GameTree::LinkNodeUnder(mainNode, this);
}

ComponentMover::~ComponentMover() {
    m_Selection.clear();
    m_OverlayShape.reset();
}

ComponentMover::KeyStateFunc ComponentMover::SetKeyStateFunc(KeyStateFunc function) {
    // Returns the previous function, so a test can put it back.
    return g_KeyState.exchange(function);
}

bool ComponentMover::IsKeyDown(int32_t keyCode) { return g_KeyState.load()(keyCode); }

void ComponentMover::SetTasks(const boost::shared_ptr<TaskTickUpdate>& tickTask,
                              const boost::shared_ptr<TaskRender>& renderTask) {
    m_TickTask = tickTask;
    m_RenderTask = renderTask;
}

void ComponentMover::SetSwitchedOn(bool on) {
    m_SwitchedOn = on;
    Refresh();
}

void ComponentMover::SetDebugMenu(DebugMenu* debugMenu) {
    m_DebugMenu = debugMenu;
    // m_DebugMenu is kept even when the menu or its "KXR" item is missing; in that case no entries
    // are added.
    DebugMenuItem* foundation = debugMenu ? debugMenu->FindItem("KXR") : nullptr;
    if (foundation == nullptr) return;
    const DebugMenuEntry entries[] = {
        {"COMPONENTMOVER", "[M] Toggle Component Mover", 'm'},
        {"BREAKONCURNODE", "[B] Break on selected node", 'b'},
    };
    // Each entry gives the item name the handler checks, its label and its shortcut character.
    debugMenu->AddNewItems(foundation, this, &ComponentMover::HandleDebugCommand, entries);
}

int ComponentMover::HandleDebugCommand(BaseObject* target, BaseObject* item) {
    auto* mover = safe_cast<ComponentMover*>(target);
    auto* chosen = safe_cast<DebugMenuItem*>(item);
    // Always returns 0; m_Handled is set only for the two known item names.
    if (mover == nullptr || chosen == nullptr) return 0;
    if (chosen->GetName() == "COMPONENTMOVER") {
        mover->SetSwitchedOn(!mover->IsSwitchedOn());
        // The new state is shown through the menu right after the switch.
        if (mover->m_DebugMenu != nullptr) mover->m_DebugMenu->ShowMessage(mover->GetStatusText(), 2000);
    } else if (chosen->GetName() == "BREAKONCURNODE") {
        mover->BreakOnSelectedNode();
    } else {
        return 0;
    }
    chosen->m_Handled = true;
    return 0;
}

std::string ComponentMover::GetStatusText() const {
    return std::string("Component Mover is now: ") + (m_SwitchedOn ? "on" : "off");
}

void ComponentMover::BreakOnSelectedNode() {
    GameNode* selected = GetSelectedNode();
    // Each task hears of the node only while it is still alive; a null selection is passed on as
    // is.
    if (const boost::shared_ptr<TaskTickUpdate> tick = m_TickTask.lock()) tick->SetBreakNode(selected);
    if (const boost::shared_ptr<TaskRender> render = m_RenderTask.lock()) render->SetBreakNode(selected);
}

GameNode* ComponentMover::GetSelectedNode() const {
    // Only the last entry counts, so a dead last entry gives null even when earlier entries are
    // alive.
    return m_Selection.size() == 0 ? nullptr : m_Selection.back().Lock().get();
}

KXVector<GameNode*> ComponentMover::GetSelection() const {
    KXVector<GameNode*> nodes;
    for (const WeakPtr<GameNode>& entry : m_Selection) {
        // Dead entries are skipped, so the result can be shorter than m_Selection.
        if (GameNode* node = entry.Lock().get()) nodes.push_back(node);
    }
    return nodes;
}

bool ComponentMover::IsSelected(const GameNode* node) const {
    if (node == nullptr) return false;
    for (const WeakPtr<GameNode>& entry : m_Selection) {
        // Nodes are compared by address.
        if (entry.Lock().get() == node) return true;
    }
    return false;
}

void ComponentMover::SelectOnly(GameNode* node) {
    m_Selection.clear();
    if (node != nullptr) m_Selection.push_back(WeakPtr<GameNode>(node));
}

bool ComponentMover::Refresh() {
    // Space only makes this call inactive; nothing is pruned and no state is cleared.
    const bool active = m_SwitchedOn && !IsKeyDown(Platform::KEY_SPACE);
    if (!active) return false;
    // Each active call puts the mover back at (0, 0).
    SetPosition(0.0f, 0.0f);
    const SmartPtr<GameNode> main = m_MainNode.Lock();
    // With the main node gone the mover still counts as active, but nothing is pruned and the info
    // text is kept.
    if (!main) return true;
    const GameNode* hovered = m_HoveredNode.Lock().get();
    // The hover is dropped when its node has died or left the main node's subtree.
    if (hovered == nullptr || !FindNodeChildren(hovered, main.get())) m_HoveredNode.Reset();
    KXVector<WeakPtr<GameNode>> kept;
    for (const WeakPtr<GameNode>& entry : m_Selection) {
        const GameNode* node = entry.Lock().get();
        if (node != nullptr && FindNodeChildren(node, main.get())) kept.push_back(entry);
    }
    // Survivors keep their order, so the last one remains the selected node.
    m_Selection = kept;
    // No stale position of a node no longer selected.
    m_InfoText.clear();
    if (const GameNode* selected = GetSelectedNode()) {
        m_InfoText = selected->GetName() + ": (" + FloatToString(selected->GetX(), 1, false) + ", " +
                     FloatToString(selected->GetY(), 1, false) + ")";
    }
    return true;
}

bool ComponentMover::IsSelectable(GameNode* node) {
    // Walks up to the root: an invisible or obsolete ancestor, a mover or a debug menu anywhere on
    // the way makes the node unselectable.
    for (const GameNode* current = node; current != nullptr; current = current->GetParent()) {
        if (!current->IsVisible() || current->IsObsolete()) return false;
        if (dynamic_cast<const ComponentMover*>(current) != nullptr) return false;
        if (dynamic_cast<const DebugMenu*>(current) != nullptr) return false;
    }
    return true;
}

bool ComponentMover::CanSelect(GameNode* node) const {
    // When m_Selectable is set it replaces IsSelectable entirely.
    return node != nullptr && (m_Selectable != nullptr ? m_Selectable(node) : IsSelectable(node));
}

Quad ComponentMover::CalculatePolygon(GameNode* node) {
    KX2_ASSERT_AS(node != nullptr, "gameNode", "");
    Quad polygon;
    const Sprite* sprite = dynamic_cast<const Sprite*>(node);
    // Only a sprite with positive width and height uses its quad; any other node keeps a default
    // Quad.
    if (sprite != nullptr && sprite->GetWidth() > 0.0f && sprite->GetHeight() > 0.0f) polygon = *sprite->GetQuad();
    const RectF bounds = polygon.GetBounds();
    // Either side too small replaces the whole box: a 100 x 2 strip at (10, 10) has its centre at
    // (60, 11) and becomes a 5 x 5 square starting at (58, 9).
    if (bounds.w < kMinOutlineSize || bounds.h < kMinOutlineSize) {
        const float cx = bounds.x + bounds.w / 2.0f;
        const float cy = bounds.y + bounds.h / 2.0f;
        polygon = Quad(RectF(cx - 2.0f, cy - 2.0f, kMinOutlineSize, kMinOutlineSize));
    }
    return polygon;
}

bool ComponentMover::HitTest(GameNode* node, float x, float y) {
    // Only the node's own visibility is checked here; FindNodeAt has already applied CanSelect.
    if (node == nullptr || !node->IsVisible()) return false;
    *m_OverlayShape = CalculatePolygon(node);
    // The node's own space (a sprite's from its top-left corner) to the root.
    for (int i = 0; i < 4; ++i) {
        VertexPoint& point = m_OverlayShape->EditPoint(i);
        const Point_t<float> global = node->LocalToGlobal(point.x, point.y);
        point.x = global.x;
        point.y = global.y;
    }
    // The points were edited directly, so the shape is marked dirty before Contains uses it;
    // Render recomputes the shared quad before drawing.
    m_OverlayShape->SetDirty();
    return m_OverlayShape->Contains(Point_t<float>(x, y));
}

GameNode* ComponentMover::GetNextNode(GameNode* node) {
    if (node == nullptr) return nullptr;
    // First child, else the sibling of the node or of its nearest ancestor that has one. This can
    // climb past a subtree's root, which is why UpdateNode checks FindNodeChildren on each result.
    if (node->GetFirstChild() != nullptr) return node->GetFirstChild();
    for (GameNode* current = node; current != nullptr; current = current->GetParent()) {
        if (current->GetSibling() != nullptr) return current->GetSibling();
    }
    return nullptr;
}

// At each level the last selectable sibling from node onward is chosen, or node itself when none
// is; the walk then descends into that node's children and returns a node without children.
GameNode* ComponentMover::GetLastNode(GameNode* node) const {
    KX2_ASSERT_AS(node != nullptr, "curNode != 0", "");
    GameNode* last = node;
    while (last != nullptr) {
        GameNode* chosen = last;
        for (GameNode* sibling = last; sibling != nullptr; sibling = sibling->GetSibling()) {
            if (CanSelect(sibling)) chosen = sibling;
        }
        if (chosen->GetFirstChild() == nullptr) return chosen;
        last = chosen->GetFirstChild();
    }
    return last;
}

GameNode* ComponentMover::GetPrevNode(GameNode* node) const {
    // A root has no previous node.
    if (node == nullptr || node->GetParent() == nullptr) return nullptr;
    GameNode* parent = node->GetParent();
    // In pre-order a first child directly follows its parent.
    if (parent->GetFirstChild() == node) return parent;
    GameNode* previous = parent->GetFirstChild();
    while (previous != nullptr && previous->GetSibling() != node) previous = previous->GetSibling();
    if (previous == nullptr) {
        KX2_ERROR("Previous node not found.");
        return nullptr;
    }
    // The previous sibling's subtree precedes node, so its last node as GetLastNode finds it is
    // the answer.
    return previous->GetFirstChild() != nullptr ? GetLastNode(previous->GetFirstChild()) : previous;
}

bool ComponentMover::FindNodeChildren(const GameNode* node, const GameNode* root) {
    KX2_ASSERT_AS(node != nullptr, "findNode != 0", "");
    // A node counts as inside its own subtree, since the walk starts at node itself.
    if (node == nullptr || root == nullptr) return false;
    for (const GameNode* current = node; current != nullptr; current = current->GetParent()) {
        if (current == root) return true;
    }
    return false;
}

GameNode* ComponentMover::FindNodeAt(float x, float y) {
    const SmartPtr<GameNode> main = m_MainNode.Lock();
    if (!main || main->GetFirstChild() == nullptr) return nullptr;
    // Control is read once per call.
    const bool cycle = IsKeyDown(Platform::KEY_CTRL);
    KXVector<GameNode*> hits;
    // Starts from the last node and walks backwards until reaching main, so later nodes in
    // pre-order are tried first; without Control the first hit wins.
    for (GameNode* node = GetLastNode(main->GetFirstChild()); node != nullptr && node != main.get();
         node = GetPrevNode(node)) {
        if (!CanSelect(node) || !HitTest(node, x, y)) continue;
        if (!cycle) return node;
        hits.push_back(node);
    }
    if (hits.size() == 0) return nullptr;
    for (int32_t i = 0; i < hits.size(); ++i) {
        // Returns the hit after the first one already selected, wrapping around: with hits A, B, C
        // and B selected the result is C; with C selected it is (2 + 1) % 3 = 0, so A; with none
        // selected it is A.
        if (IsSelected(hits[i])) return hits[(i + 1) % hits.size()];
    }
    return hits[0];
}

GameNode* ComponentMover::UpdateNode(GameNode* node, GameNode* mainNode, int32_t direction) const {
    KX2_ASSERT(mainNode != 0, "");
    // A null node or one outside the subtree gives mainNode itself, whether it is selectable or
    // not.
    if (node == nullptr || !FindNodeChildren(node, mainNode)) return mainNode;
    if (direction == 0) return node;
    if (direction > 0) {
        // Only within the subtree: what lies beyond would be dropped again.
        for (GameNode* next = GetNextNode(node); next != nullptr && FindNodeChildren(next, mainNode);
             next = GetNextNode(next)) {
            // Coming back to the start means nothing else is selectable; null makes Tab leave the
            // selection alone.
            if (next == node) return nullptr;
            if (CanSelect(next)) return next;
        }
        // Running off the subtree's end wraps to mainNode.
        return mainNode;
    }
    for (GameNode* previous = GetPrevNode(node); previous != nullptr && FindNodeChildren(previous, mainNode);
         previous = GetPrevNode(previous)) {
        if (previous == node) return nullptr;
        if (CanSelect(previous)) return previous;
    }
    // Running off the front wraps to the last node of mainNode.
    return GetLastNode(mainNode);
}

void ComponentMover::MoveSelection(float dx, float dy) {
    for (GameNode* node : GetSelection()) {
        const GameNode* parent = node->GetParent();
        // A node without a parent is moved by the raw offset.
        if (parent == nullptr) {
            node->SetPosition(node->GetX() + dx, node->GetY() + dy);
            continue;
        }
        const Point_t<float> origin = parent->LocalToGlobal(0.0f, 0.0f);
        // Maps the parent's origin plus the offset back into parent space, so a parent drawn at
        // twice the scale moves its children by 5 local units for 10 root units.
        const Point_t<float> d = parent->GlobalToLocal(origin.x + dx, origin.y + dy);
        node->SetPosition(node->GetX() + d.x, node->GetY() + d.y);
    }
}

void ComponentMover::Drag(float x, float y) {
    if (IsKeyDown(Platform::KEY_CTRL)) {
        // The axis is chosen on the first drag event with Control held, by the larger movement
        // since the press, with ties going horizontal: 8 right and 3 down locks horizontal and
        // pins y to the press point.
        if (m_AxisLock < 0) {
            m_AxisLock = std::fabs(x - m_PressPoint.x) >= std::fabs(y - m_PressPoint.y) ? 0 : 1;
        }
        if (m_AxisLock == 0) {
            y = m_PressPoint.y;
        } else {
            x = m_PressPoint.x;
        }
    } else {
        // Releasing Control lets the next Control drag choose the axis again.
        m_AxisLock = -1;
    }
    // Moves by the change since the last event; pinning a coordinate to the press point means
    // pressing Control mid-drag snaps that axis back to where the press began.
    MoveSelection(x - m_LastDragPoint.x, y - m_LastDragPoint.y);
    m_LastDragPoint = Point_t<float>(x, y);
}

void ComponentMover::SwapColors() { std::swap(m_SelectionColor, m_OtherColor); }

void ComponentMover::Update(int elapsedMs) {
    if (!m_SwitchedOn) return;
    // The overshoot is kept by adding kBlinkMs rather than resetting, and each call swaps at most
    // once.
    m_BlinkTimer -= elapsedMs;
    if (m_BlinkTimer > 0) return;
    m_BlinkTimer += kBlinkMs;
    SwapColors();
}

bool ComponentMover::OnMouseLeftDown(const MouseMessageData& data) {
    if (!Refresh()) return false;
    // A press only records its node and point; the selection changes on release or when a drag
    // begins.
    m_PressedNode = FindNodeAt(data.m_X, data.m_Y);
    m_HoveredNode.Reset();
    m_PressPoint = Point_t<float>(data.m_X, data.m_Y);
    m_ButtonDown = true;
    m_Dragging = false;
    m_AxisLock = -1;
    return true;
}

bool ComponentMover::OnMouseMove(const MouseMessageData& data) {
    if (!Refresh()) return false;
    if (!m_ButtonDown) {
        m_HoveredNode = FindNodeAt(data.m_X, data.m_Y);
        return true;
    }
    m_HoveredNode.Reset();
    if (!m_Dragging) {
        const float dx = data.m_X - m_PressPoint.x;
        const float dy = data.m_Y - m_PressPoint.y;
        // Squared distances: a move of (3, 2) gives 13 - 16 < 0 and is no drag yet; (3, 3) gives
        // 18 - 16 = 2 and starts one.
        if (dx * dx + dy * dy - kDragThreshold * kDragThreshold <= 0.001f) return true;
        GameNode* pressed = m_PressedNode.Lock().get();
        // Pressing an unselected node drags it alone, pressing an unselectable spot clears the
        // selection and starts no drag, and pressing a selected node drags the whole selection.
        if (!IsSelected(pressed)) SelectOnly(CanSelect(pressed) ? pressed : nullptr);
        // The first Drag measures from the press point, so the distance covered before the
        // threshold is not lost.
        m_LastDragPoint = m_PressPoint;
        if (m_Selection.size() == 0) return true;
        m_Dragging = true;
    }
    Drag(data.m_X, data.m_Y);
    return true;
}

bool ComponentMover::OnMouseLeftUp(const MouseMessageData&) {
    // An inactive release still clears the press state below, so a press ends even if Space was
    // pressed or the mover switched off meanwhile; it then returns false.
    const bool active = Refresh();
    if (active && !m_ButtonDown) return false;
    if (active && !m_Dragging) {
        GameNode* pressed = m_PressedNode.Lock().get();
        if (IsKeyDown(Platform::KEY_SHIFT)) {
            // Shift only adds; a node already selected stays selected.
            if (CanSelect(pressed) && !IsSelected(pressed)) m_Selection.push_back(WeakPtr<GameNode>(pressed));
        } else if (CanSelect(pressed)) {
            // A click on nothing keeps the selection.
            SelectOnly(pressed);
        }
    }
    // The hover moves to the pressed node, which may be null.
    m_HoveredNode = m_PressedNode;
    m_ButtonDown = false;
    m_Dragging = false;
    m_PressedNode.Reset();
    return active;
}

bool ComponentMover::OnMouseRightUp(const MouseMessageData&) {
    if (!Refresh()) return false;
    if (m_ButtonDown) {
        // A right click during a drag moves the selection back to where the press began; the
        // selection is then cleared in every case.
        if (m_Dragging) MoveSelection(m_PressPoint.x - m_LastDragPoint.x, m_PressPoint.y - m_LastDragPoint.y);
        m_ButtonDown = false;
        m_Dragging = false;
        m_PressedNode.Reset();
    }
    m_Selection.clear();
    return true;
}

// These buttons are swallowed whenever the mover is switched on, even while Space is held.
bool ComponentMover::OnMouseMiddleDown(const MouseMessageData&) { return m_SwitchedOn; }
bool ComponentMover::OnMouseMiddleUp(const MouseMessageData&) { return m_SwitchedOn; }
bool ComponentMover::OnMouseRightDown(const MouseMessageData&) { return m_SwitchedOn; }

bool ComponentMover::OnKeyDown(const KeyboardMessageData& data) {
    if (!Refresh()) return false;
    // Shift or Control makes the arrows move 10 units instead of 1 and sends Tab backwards.
    const bool modified = IsKeyDown(Platform::KEY_SHIFT) || IsKeyDown(Platform::KEY_CTRL);
    const float step = modified ? 10.0f : 1.0f;
    switch (data.m_KeyStroke.GetKeyCode()) {
        case Platform::KEY_TAB: {
            const SmartPtr<GameNode> main = m_MainNode.Lock();
            if (!main) break;
            // Tab starts from the first selection entry, not from the selected node.
            GameNode* first = m_Selection.size() == 0 ? nullptr : m_Selection.front().Lock().get();
            GameNode* found = UpdateNode(first, main.get(), modified ? -1 : 1);
            if (found != nullptr) SelectOnly(found);
            break;
        }
        case Platform::KEY_DELETE:
            // Marked nodes stay in the selection for as long as they remain in the main node's
            // subtree.
            for (GameNode* node : GetSelection()) node->SetObsolete(true);
            break;
        case Platform::KEY_LEFT: MoveSelection(-step, 0.0f); break;
        case Platform::KEY_UP: MoveSelection(0.0f, -step); break;
        case Platform::KEY_RIGHT: MoveSelection(step, 0.0f); break;
        case Platform::KEY_DOWN: MoveSelection(0.0f, step); break;
        default: break;
    }
    // While active, every key press is consumed, including keys not handled above.
    return true;
}

void ComponentMover::Render(Graphics& graphics) {
    if (!Refresh()) return;
    // The info line is handed to the menu again on every render.
    if (m_DebugMenu != nullptr && !m_InfoText.empty()) m_DebugMenu->AddDebugLine(m_InfoText);
    const SmartPtr<GameNode> main = m_MainNode.Lock();
    if (!main) return;
    // The previous pointer is saved and restored, so a nested render through another mover gets
    // its own pointer back.
    ComponentMover* const previous = g_Drawing;
    g_Drawing = this;
    TaskRender::RenderNode(nullptr, main.get(), graphics, &TaskRender::DefaultValidGameNodeFunc,
                           &ComponentMover::DrawNodeOverlay);
    g_Drawing = previous;
}

void ComponentMover::DrawNodeOverlay(TaskRender*, GameNode* node, Graphics& graphics) {
    if (g_Drawing != nullptr && node != nullptr) g_Drawing->DrawOverlay(node, graphics);
}

void ComponentMover::DrawOverlay(GameNode* node, Graphics& graphics) {
    // A node that carries graphics settings has them copied before its outline, which is given in
    // the node's own space, is drawn.
    if (const GraphicsSettings* settings = dynamic_cast<const GraphicsSettings*>(node)) {
        graphics.CopySettings(*settings);
    } else {
        graphics.ResetSettings();
    }
    const bool hovered = node == m_HoveredNode.Lock().get();
    if (!hovered && !IsSelected(node)) return;
    *m_OverlayShape = CalculatePolygon(node);
    graphics.SetShape(m_OverlayShape);
    // The hover outline uses a fixed colour and wins over the blinking selection colour.
    graphics.SetColorRGB(hovered ? Color(1.0f, 0.0f, 1.0f, 0.0f) : m_SelectionColor);
    graphics.DrawOutline();
    const Sprite* sprite = hovered ? dynamic_cast<const Sprite*>(node) : nullptr;
    if (sprite != nullptr) {
        const AnchorPoint& pivot = sprite->GetPivotPoint();
        const AnchorPoint& anchor = sprite->GetAnchorPoint();
        graphics.SetColorRGB(Color(1.0f, 1.0f, 1.0f, 0.0f));
        // When pivot and anchor coincide, four crosses offset by one unit frame the anchor's cross
        // drawn next, so both stay visible.
        if (pivot.x == anchor.x && pivot.y == anchor.y) {
            // Yellow around the magenta, so both show.
            DrawCross(graphics, pivot.x - 1.0f, pivot.y);
            DrawCross(graphics, pivot.x + 1.0f, pivot.y);
            DrawCross(graphics, pivot.x, pivot.y - 1.0f);
            DrawCross(graphics, pivot.x, pivot.y + 1.0f);
        } else {
            DrawCross(graphics, pivot.x, pivot.y);
        }
        graphics.SetColorRGB(Color(1.0f, 1.0f, 0.0f, 1.0f));
        DrawCross(graphics, anchor.x, anchor.y);
    }
    // The colours and shape were changed here, so the settings are marked dirty for whatever draws
    // next.
    graphics.SetSettingsDirty(true);
}

}  // namespace KX2

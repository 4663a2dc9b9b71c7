/*
 * These tests drive ComponentMover, an editing tool that selects, drags, nudges and steps through
 * the nodes of a GameTree. Key state is read through a replaced function that consults g_Held, so
 * Shift, Control and Space can be held without a real keyboard. The fixture tree is root holding a
 * (with child a1) and b, and the mover starts switched on. DragAlong presses, moves and releases,
 * expecting each event to be taken, so a single point makes a click. The tests cover switching
 * off, the drag threshold, undo, the hit squares of small nodes, modifier selection, axis lock,
 * Tab order, released nodes, blinking, null reports and break nodes.
 */
#include <functional>
#include <set>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/GameTree.h"
#include "engine/framework/Message.h"
#include "engine/framework/TaskRender.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/sprite/ComponentMover.h"
#include "tests/sprite/WidgetFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

// Engine key codes the mover reads.
enum : int32_t { kTab = 2, kDelete = 4, kShift = 6, kControl = 9, kSpace = 17, kLeft = 20, kDown = 23 };

// The codes of the keys treated as held; tests insert and clear codes here to simulate modifiers.
std::set<int32_t> g_Held;
bool HeldKey(int32_t code) { return g_Held.count(code) != 0; }

// A tree of root: a (10 x 10 at 100, 100) holding a1 (4 x 4 at 2, 2), then
// b (10 x 10 at 200, 100), then the mover, switched on.
class ComponentMoverTest : public KX2Test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        g_Held.clear();
        // The previous key-state function is kept and restored in TearDown, so later tests read
        // real key state again.
        m_PreviousKeys = ComponentMover::SetKeyStateFunc(&HeldKey);
        root = new GameNode("root");
        a = Add(root.get(), "a", 100, 100, 10, 10);
        a1 = Add(a.get(), "a1", 2, 2, 4, 4);
        b = Add(root.get(), "b", 200, 100, 10, 10);
        // The mover walks root, reports to the fixture's window and gets an empty scene manager.
        mover = new ComponentMover(root.get(), m_Window, boost::shared_ptr<SceneManager>());
        mover->SetSwitchedOn(true);
    }
    void TearDown() override {
        ComponentMover::SetKeyStateFunc(m_PreviousKeys);
        mover = nullptr;
        // The mover is released first, then the sprites and then the root, so the mover never
        // outlives the nodes it holds.
        a1 = a = b = nullptr;
        root = nullptr;
        WidgetTest::TearDown();
    }
    // Links the new sprite under its parent and also returns it, so the test holds a reference of
    // its own.
    static SmartPtr<Sprite> Add(GameNode* parent, const std::string& name, float x, float y, float w, float h) {
        SmartPtr<Sprite> sprite(new Sprite(x, y, w, h));
        sprite->SetName(name);
        GameTree::LinkNodeUnder(parent, sprite.get());
        return sprite;
    }
    // Press at one point, move through the others, release at the last.
    void DragAlong(std::initializer_list<Point_t<float>> points) {
        // last points into the initializer list, which lives until the call returns, so it is
        // still valid for the final release.
        const Point_t<float>* last = nullptr;
        for (const Point_t<float>& point : points) {
            if (last == nullptr) {
                EXPECT_TRUE(mover->OnMouseLeftDown(Mouse(point.x, point.y, true)));
            } else {
                EXPECT_TRUE(mover->OnMouseMove(Mouse(point.x, point.y, true)));
            }
            last = &point;
        }
        EXPECT_TRUE(mover->OnMouseLeftUp(Mouse(last->x, last->y)));
    }
    std::string Selected() {
        std::string names;
        // Names are joined in selection order, so a node added with Shift comes last.
        for (GameNode* node : mover->GetSelection()) names += (names.empty() ? "" : ",") + node->GetName();
        return names;
    }
    // Key(0, code) passes no character, only the engine code the mover reads.
    void Press(int32_t keyCode) { EXPECT_TRUE(mover->OnKeyDown(Key(0, keyCode))); }

    ComponentMover::KeyStateFunc m_PreviousKeys = nullptr;
    SmartPtr<GameNode> root;
    SmartPtr<Sprite> a, a1, b;
    SmartPtr<ComponentMover> mover;
};

TEST_F(ComponentMoverTest, SwitchedOffItLeavesEveryMessageToOthers) {
    // Switched off, every handler returns false and a stays at 100.
    mover->SetSwitchedOn(false);
    EXPECT_EQ(mover->GetStatusText(), "Component Mover is now: off");
    EXPECT_FALSE(mover->OnMouseLeftDown(Mouse(105, 105, true)));
    EXPECT_FALSE(mover->OnMouseMove(Mouse(115, 105, true)));
    EXPECT_FALSE(mover->OnMouseLeftUp(Mouse(115, 105)));
    EXPECT_FALSE(mover->OnMouseRightDown(Mouse(105, 105)));
    EXPECT_FALSE(mover->OnMouseRightUp(Mouse(105, 105)));
    EXPECT_FALSE(mover->OnMouseMiddleDown(Mouse(105, 105)));
    EXPECT_FALSE(mover->OnMouseMiddleUp(Mouse(105, 105)));
    EXPECT_FALSE(mover->OnKeyDown(Key(0, kTab)));
    EXPECT_FALSE(mover->OnKeyUp(Key(0, kTab)));
    EXPECT_EQ(a->GetX(), 100.0f);
    EXPECT_EQ(mover->GetSelectedNode(), nullptr);

    // Space sets it aside while held; the middle presses and the right press
    // stay its, and the right release is left to others.
    mover->SetSwitchedOn(true);
    DragAlong({{108.0f, 108.0f}});
    ASSERT_EQ(Selected(), "a");
    // While Space is held, the left press, Tab and the right release go to others, while the right
    // press and both middle events are still taken.
    g_Held.insert(kSpace);
    EXPECT_FALSE(mover->OnMouseLeftDown(Mouse(105, 105, true)));
    EXPECT_FALSE(mover->OnKeyDown(Key(0, kTab)));
    EXPECT_FALSE(mover->OnMouseRightUp(Mouse(105, 105)));
    EXPECT_EQ(Selected(), "a") << "a release it does not take keeps the selection";
    EXPECT_TRUE(mover->OnMouseRightDown(Mouse(105, 105)));
    EXPECT_TRUE(mover->OnMouseMiddleDown(Mouse(105, 105)));
    EXPECT_TRUE(mover->OnMouseMiddleUp(Mouse(105, 105)));
    // It is never picked itself, nor is anything under a hidden node.
    EXPECT_FALSE(ComponentMover::IsSelectable(mover.get()));
    a->SetVisible(false);
    EXPECT_FALSE(ComponentMover::IsSelectable(a1.get()));
    EXPECT_TRUE(ComponentMover::IsSelectable(b.get()));
}

// The drag starts only once the distance exceeds four. Moves of 3, 4 and (0, -4) leave a in place,
// while (3, 3), about 4.24, and (-2.9, 2.9), about 4.10, move it by the full offset.
TEST_F(ComponentMoverTest, APressBecomesADragPastFourUnits) {
    struct Case {
        float dx, dy;
        float x, y;
    };
    const Case cases[] = {
        {3.0f, 0.0f, 100.0f, 100.0f}, {4.0f, 0.0f, 100.0f, 100.0f}, {0.0f, -4.0f, 100.0f, 100.0f},
        {5.0f, 0.0f, 105.0f, 100.0f}, {3.0f, 3.0f, 103.0f, 103.0f}, {-2.9f, 2.9f, 97.1f, 102.9f},
    };
    for (const Case& c : cases) {
        a->SetPosition(100.0f, 100.0f);
        // The right release clears the previous case's selection before the next press.
        mover->OnMouseRightUp(Mouse(0, 0));
        DragAlong({{108.0f, 108.0f}, {108.0f + c.dx, 108.0f + c.dy}});
        EXPECT_FLOAT_EQ(a->GetX(), c.x) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(a->GetY(), c.y) << c.dx << "," << c.dy;
        // A press that never became a drag is a click, which selects.
        EXPECT_EQ(Selected(), "a");
    }
    // Once dragging, every step counts.
    a->SetPosition(100.0f, 100.0f);
    // The drag begins at 114, an offset of 6, and the later steps of 1 and 2 apply in full: x =
    // 100 + 7 = 107 and y = 100 + 2 = 102.
    DragAlong({{108.0f, 108.0f}, {114.0f, 108.0f}, {115.0f, 108.0f}, {115.0f, 110.0f}});
    EXPECT_FLOAT_EQ(a->GetX(), 107.0f);
    EXPECT_FLOAT_EQ(a->GetY(), 102.0f);
    EXPECT_EQ(mover->GetHoveredNode(), a.get()) << "released, the pressed node is hovered";
    // The info text gives the node's name and position to one decimal place.
    EXPECT_EQ(mover->GetInfoText(), "a: (107.0, 102.0)");
}

TEST_F(ComponentMoverTest, ARightClickUndoesADragAndEmptiesTheSelection) {
    EXPECT_TRUE(mover->OnMouseLeftDown(Mouse(108, 108, true)));
    // 124 - 108 = 16, so a moves from 100 to 116 before the right release puts it back at (100,
    // 100).
    EXPECT_TRUE(mover->OnMouseMove(Mouse(124, 108, true)));
    EXPECT_TRUE(mover->IsDragging());
    EXPECT_FLOAT_EQ(a->GetX(), 116.0f);
    EXPECT_TRUE(mover->OnMouseRightUp(Mouse(124, 108)));
    EXPECT_FLOAT_EQ(a->GetX(), 100.0f);
    EXPECT_FLOAT_EQ(a->GetY(), 100.0f);
    EXPECT_EQ(mover->GetSelectedNode(), nullptr);
    EXPECT_FALSE(mover->IsDragging());
    // The release that follows is not the mover's.
    EXPECT_FALSE(mover->OnMouseLeftUp(Mouse(124, 108)));
    EXPECT_EQ(mover->GetInfoText(), "");
}

TEST_F(ComponentMoverTest, SmallNodesAreHitInAFiveUnitSquare) {
    SmartPtr<Sprite> tiny = Add(root.get(), "tiny", 300, 300, 2, 3);
    SmartPtr<GameNode> plain(new GameNode("plain"));
    plain->SetPosition(50.0f, 50.0f);
    GameTree::LinkNodeUnder(root.get(), plain.get());
    struct Case {
        GameNode* node;
        float x, y;
        bool hit;
    };
    // The tiny sprite's centre is (1, 1.5): the square runs from (-1, -0.5)
    // to (4, 4.5) in its space; the plain node's from (-2, -2) to (3, 3).
    const Case cases[] = {
        {tiny.get(), 299.1f, 299.6f, true},  {tiny.get(), 303.9f, 304.4f, true}, {tiny.get(), 298.9f, 300.0f, false},
        {tiny.get(), 300.0f, 304.6f, false}, {plain.get(), 48.1f, 48.1f, true},  {plain.get(), 52.9f, 52.9f, true},
        {plain.get(), 47.9f, 50.0f, false},  {a.get(), 109.9f, 109.9f, true},    {a.get(), 110.1f, 105.0f, false},
    };
    // The sized node a keeps its own 10 x 10 box: 109.9 hits it and 110.1 misses.
    for (const Case& c : cases) {
        EXPECT_EQ(mover->HitTest(c.node, c.x, c.y), c.hit) << c.node->GetName() << " at " << c.x << "," << c.y;
    }
    // The same five-unit square in the tiny sprite's own space begins at x = -1 and is 5 wide.
    const RectF square = ComponentMover::CalculatePolygon(tiny.get()).GetBounds();
    EXPECT_EQ(square.x, -1.0f);
    EXPECT_EQ(square.w, 5.0f);
    // The topmost is found: a1 lies over a.
    EXPECT_EQ(mover->FindNodeAt(103.0f, 103.0f), a1.get());
    EXPECT_EQ(mover->FindNodeAt(101.0f, 101.0f), a.get());
    EXPECT_EQ(mover->FindNodeAt(150.0f, 150.0f), nullptr);
}

TEST_F(ComponentMoverTest, ClicksKeysAndControlCycling) {
    // A click selects; Shift adds; a click on nothing keeps the selection.
    DragAlong({{205.0f, 105.0f}});
    // With Shift held, a click adds to the selection, and the node added last becomes the selected
    // node.
    EXPECT_EQ(Selected(), "b");
    g_Held.insert(kShift);
    DragAlong({{101.0f, 101.0f}});
    EXPECT_EQ(Selected(), "b,a");
    EXPECT_EQ(mover->GetSelectedNode(), a.get());
    // Arrows move every selected node, by ten with Shift.
    Press(kLeft);
    // Left with Shift held moves every selected node by ten: a from 100 to 90 and b from 200 to
    // 190. Down without Shift moves a by one, from 100 to 101.
    EXPECT_FLOAT_EQ(a->GetX(), 90.0f);
    EXPECT_FLOAT_EQ(b->GetX(), 190.0f);
    g_Held.clear();
    Press(kDown);
    EXPECT_FLOAT_EQ(a->GetY(), 101.0f);
    // A click on empty space leaves the selection as it was.
    DragAlong({{150.0f, 150.0f}});
    EXPECT_EQ(Selected(), "b,a");

    // With Control the clicks cycle through the nodes stacked there.
    g_Held.insert(kControl);
    a->SetPosition(100.0f, 100.0f);
    // With Control held, each click at 103 steps through the stacked hits a1 and a, starting after
    // the first of them that is already selected.
    DragAlong({{103.0f, 103.0f}});
    EXPECT_EQ(Selected(), "a1") << "the one after a, the first selected of the hits, is a1";
    DragAlong({{103.0f, 103.0f}});
    EXPECT_EQ(Selected(), "a");
    g_Held.clear();

    // Delete marks the selection obsolete; it then leaves the selection.
    Press(kDelete);
    // Delete marks only the selection, which at this point is a, as obsolete.
    EXPECT_TRUE(a->IsObsolete());
    EXPECT_FALSE(b->IsObsolete());
    // Any key is the mover's while it is active.
    EXPECT_TRUE(mover->OnKeyDown(Key('q')));
    // Any key is taken while the mover is on, and the status text reports it as on.
    EXPECT_EQ(mover->GetStatusText(), "Component Mover is now: on");
}

TEST_F(ComponentMoverTest, ControlLocksADragToOneAxis) {
    g_Held.insert(kControl);
    // The mouse moved farther across: the drag keeps to the row.
    DragAlong({{204.0f, 104.0f}, {212.0f, 110.0f}, {220.0f, 130.0f}});
    // The first move, dx 8 and dy 6, picks the horizontal axis, so the move to (220, 130) gives x
    // = 200 + 16 = 216 while y stays at 100.
    EXPECT_FLOAT_EQ(b->GetX(), 216.0f);
    EXPECT_FLOAT_EQ(b->GetY(), 100.0f);
    // Here the first move, dx 2 and dy 10, picks the vertical axis: y = 100 + 14 = 114 while x
    // stays at 216.
    DragAlong({{219.0f, 104.0f}, {221.0f, 114.0f}, {260.0f, 118.0f}});
    EXPECT_FLOAT_EQ(b->GetX(), 216.0f);
    EXPECT_FLOAT_EQ(b->GetY(), 114.0f);
}

TEST_F(ComponentMoverTest, TabStepsThroughTheTreeInPreOrder) {
    // Forward Tab walks in pre-order and wraps from the last node back to root.
    const char* const forward[] = {"root", "a", "a1", "b", "root"};
    for (const char* name : forward) {
        Press(kTab);
        EXPECT_EQ(Selected(), name);
    }
    // Shift+Tab from the main node's first child gives the main node.
    mover->OnMouseRightUp(Mouse(0, 0));
    // After the right release empties the selection, two Tabs give root and then a.
    Press(kTab);
    Press(kTab);
    EXPECT_EQ(Selected(), "a");
    g_Held.insert(kShift);
    Press(kTab);
    EXPECT_EQ(Selected(), "root");
    Press(kTab);
    EXPECT_EQ(Selected(), "b") << "backwards from the main node: its last node";
    Press(kTab);
    EXPECT_EQ(Selected(), "a1");
    // Hidden nodes are stepped over.
    a->SetVisible(false);
    // With a hidden, both a and its child a1 are skipped, so going back from a1 gives root.
    Press(kTab);
    EXPECT_EQ(Selected(), "root");
}

TEST_F(ComponentMoverTest, NodesThatGoAreDroppedAndTheColoursBlink) {
    DragAlong({{205.0f, 105.0f}});
    mover->OnMouseMove(Mouse(101.0f, 101.0f));
    EXPECT_EQ(mover->GetHoveredNode(), a.get());
    // Deleted while selected and hovered: nothing dangles.
    GameTree::ReleaseChildren(root.get());
    // With every child released and the test's references dropped, the mover's selection and hover
    // must both be empty.
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(mover->GetSelectedNode(), nullptr);
    EXPECT_EQ(mover->GetHoveredNode(), nullptr);
    EXPECT_TRUE(mover->Refresh());
    EXPECT_EQ(mover->GetInfoText(), "");
    // Arrow keys with an empty selection move nothing.
    Press(kLeft);

    const Color white = mover->GetSelectionColor();
    // The selection colour flips once the times passed to Update add up to 400: 399 leaves it
    // unchanged, one more turns red to 0, and another 400 turns it back to 1. Switched off,
    // updates leave it as it is.
    mover->Update(399);
    EXPECT_EQ(mover->GetSelectionColor().r, white.r);
    mover->Update(1);
    EXPECT_EQ(mover->GetSelectionColor().r, 0.0f);
    mover->Update(400);
    EXPECT_EQ(mover->GetSelectionColor().r, 1.0f);
    mover->SetSwitchedOn(false);
    mover->Update(1000);
    EXPECT_EQ(mover->GetSelectionColor().r, 1.0f);
}

TEST_F(ComponentMoverTest, AMissingNodeIsReportedAndGivesNone) {
    struct Case {
        const char* expression;
        std::function<bool()> call;
    };
    // Each call gets a null where a node is needed. It must raise exactly one report naming the
    // failed expression and return its fallback; for the polygon, that is a square five units
    // wide.
    const Case cases[] = {
        {"gameNode", [] { return ComponentMover::CalculatePolygon(nullptr).GetBounds().w == 5.0f; }},
        {"curNode != 0", [this] { return mover->GetLastNode(nullptr) == nullptr; }},
        {"findNode != 0", [this] { return !ComponentMover::FindNodeChildren(nullptr, root.get()); }},
        {"mainNode != 0", [this] { return mover->UpdateNode(a.get(), nullptr, 0) == nullptr; }},
    };
    for (const Case& c : cases) {
        KX2Test::ExpectReports reports;
        EXPECT_TRUE(c.call()) << c.expression;
        EXPECT_EQ(reports.CountOf(c.expression), 1u);
        EXPECT_EQ(reports.Count(), 1u) << c.expression;
    }
}

TEST_F(ComponentMoverTest, TheBreakNodeGoesToBothWalks) {
    const auto tick = boost::make_shared<TaskTickUpdate>(root.get(), boost::shared_ptr<AnimTree>());
    const auto render = boost::make_shared<TaskRender>(boost::shared_ptr<Renderer>(), root.get());
    // Once the mover has both tasks, BreakOnSelectedNode gives the selected node, b, to the tick
    // walk and the render walk alike.
    mover->SetTasks(tick, render);
    DragAlong({{205.0f, 105.0f}});
    mover->BreakOnSelectedNode();
    EXPECT_TRUE(tick->HasBreakNode());
    EXPECT_EQ(render->GetBreakNode(), b.get());
}

}  // namespace
}  // namespace KX2

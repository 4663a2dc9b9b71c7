/*
 * Checks TaskRender's walk of a GameTree against a RecordingRenderer. The tests cover which nodes
 * are drawn and in what order, how positions, alpha and clipping outlines pass from parent to
 * child, device-loss recovery, covering overlays, the debug polygon walk, the break node and a
 * missing renderer. SquareNode fills a 10 x 10 square and notes its name, so a test can compare
 * both the nodes visited and the quads the renderer received. SetUp builds the tree and the task.
 * RunFrame clears both records, runs one 16 ms update and returns the renderer's calls for that
 * frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/SmartPtr.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/Message.h"
#include "engine/framework/TaskRender.h"
#include "engine/framework/iOverlay.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/GraphicsSettings.h"
#include "engine/math/Polygon.h"
#include "engine/sprite/Sprite.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using KX2Test::RecordingRenderer;
typedef std::vector<std::string> Names;

// Fills a 10 x 10 square at its origin and notes its name when drawn.
class SquareNode : public KX2::GameNode {
public:
    // Holds a pointer to the list, not a copy, so all nodes of a test append to the fixture's one
    // list.
    SquareNode(const std::string& name, Names* drawn) : GameNode(name), m_Drawn(drawn) {}
    void Render(KX2::Graphics& graphics) override {
        m_Drawn->push_back(GetName());
        graphics.ResetSettings();
        // The square lies at the node's local origin; where its vertices land shows the transform
        // the walk applied.
        graphics.FillRect(KX2::RectF(0, 0, 10, 10));
        graphics.SetSettingsDirty(true);
    }
    // Returns m_Shape, empty unless a test sets it; a set shape clips the node and its children.
    const boost::shared_ptr<KX2::PolygonF>& GetShape() override { return m_Shape; }

    boost::shared_ptr<KX2::PolygonF> m_Shape;
    Names* m_Drawn;
};

// A node with drawable settings, as sprites have.
class SettingsNode : public SquareNode, public KX2::GraphicsSettings {
public:
    using SquareNode::SquareNode;
    float GetX() const override { return GameNode::GetX(); }
    float GetY() const override { return GameNode::GetY(); }
};

// Records each update, counts releases, and reports itself as covering the screen unless
// m_Covering is cleared.
class Overlay : public KX2::iOverlay {
public:
    void Update(int elapsedMs) override { m_Updates.push_back(elapsedMs); }
    void Release() override { ++m_Releases; }
    bool IsCoveringScreen() const override { return m_Covering; }
    void OnResize() override {}
    void OnDeactivate() override {}
    void OnPaint(HWND) override {}
    std::vector<int> m_Updates;
    int m_Releases = 0;
    bool m_Covering = true;
};

class TaskRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Tree = KX2::SmartPtr<KX2::GameTree>(new KX2::GameTree());
        m_Task = boost::make_shared<KX2::TaskRender>(m_Renderer, m_Tree.get());
        // Drops whatever the renderer recorded while the task was built, so the first frame of a
        // test starts empty.
        m_Renderer->TakeCalls();
    }
    // The debug polygon switches are read through static TaskRender functions, so they outlive the
    // task; HIDEPOLYS keeps one test's setting from reaching the next.
    void TearDown() override { m_Task->RunDebugCommand("HIDEPOLYS"); }

    template <class Node = SquareNode>
    KX2::SmartPtr<Node> Add(KX2::GameNode* parent, const std::string& name) {
        // The returned SmartPtr owns the node, and the test keeps it to change the node's state
        // after linking.
        KX2::SmartPtr<Node> node(new Node(name, &m_Drawn));
        KX2::GameTree::LinkNodeUnder(parent, node.get());
        return node;
    }
    // The renderer's calls of one frame.
    std::vector<std::string> RunFrame() {
        m_Drawn.clear();
        // Both records are cleared so one frame's results never mix with the previous frame's.
        m_Renderer->m_Drawn.clear();
        m_Task->OnUpdate(16);
        return m_Renderer->TakeCalls();
    }
    // The top-left corner of each drawn quad.
    std::vector<std::string> Corners() const {
        std::vector<std::string> corners;
        // Four vertices per quad; i + 3 < size skips an incomplete trailing group. Adding 0.5
        // before truncating rounds the non-negative positions used here.
        for (const KX2Test::DrawnSlice& slice : m_Renderer->m_Drawn)
            for (size_t i = 0; i + 3 < slice.vertices.size(); i += 4)
                corners.push_back(std::to_string(int(slice.vertices[i].x + 0.5f)) + "," +
                                  std::to_string(int(slice.vertices[i].y + 0.5f)));
        return corners;
    }
    uint32_t AlphaOfQuad(size_t index) const {
        size_t seen = 0;
        for (const KX2Test::DrawnSlice& slice : m_Renderer->m_Drawn)
            for (size_t i = 0; i + 3 < slice.vertices.size(); i += 4)
                if (seen++ == index) return slice.vertices[i].color >> 24;
        return 0;
    }

    // A default member initializer, so the renderer exists before SetUp passes it to TaskRender.
    boost::shared_ptr<RecordingRenderer> m_Renderer = RecordingRenderer::Create(1000, 64, 48);
    KX2::SmartPtr<KX2::GameTree> m_Tree;
    boost::shared_ptr<KX2::TaskRender> m_Task;
    Names m_Drawn;
};

// Depth first, parents before children. The hidden node's whole subtree and the obsolete node are
// skipped, and the frame ends with "flip".
TEST_F(TaskRenderTest, ParentsBeforeChildrenAndHiddenSubtreesLeftOut) {
    auto a = Add(m_Tree.get(), "a");
    auto b = Add(a.get(), "b");
    Add(b.get(), "c");
    auto hidden = Add(m_Tree.get(), "hidden");
    Add(hidden.get(), "under hidden");
    hidden->SetVisible(false);
    auto obsolete = Add(m_Tree.get(), "obsolete");
    obsolete->SetObsolete(true);
    Add(m_Tree.get(), "d");
    const std::vector<std::string> calls = RunFrame();
    EXPECT_EQ(m_Drawn, (Names{"a", "b", "c", "d"}));
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.back(), "flip");
}

TEST_F(TaskRenderTest, ChildrenMoveWithTheirParentAndInheritItsAlpha) {
    auto moved = Add(m_Tree.get(), "moved");
    moved->SetPosition(10, 20);
    Add(moved.get(), "child of moved");
    auto still = Add<SettingsNode>(m_Tree.get(), "still");
    still->SetAlpha(0.5f);
    Add(still.get(), "child of still");
    still->SetFlag(KX2::kGraphicsFlag_AlphaChildren, false);
    auto keeps = Add<SettingsNode>(still.get(), "keeps own");
    RunFrame();
    // A node draws in its parent's space; its children in its own.
    EXPECT_EQ(Corners(), (Names{"0,0", "10,20", "0,0", "0,0", "0,0"}));
    EXPECT_EQ(AlphaOfQuad(0), 0xFFu);
    EXPECT_EQ(AlphaOfQuad(3), 0xFFu) << "without alphaChildren the children keep their alpha";

    still->SetFlag(KX2::kGraphicsFlag_AlphaChildren, true);
    RunFrame();
    // With AlphaChildren set, still's 0.5 alpha reaches its children: half of 0xFF appears as
    // 0x80.
    EXPECT_EQ(AlphaOfQuad(3), 0x80u) << "half alpha for the children";
    EXPECT_EQ(AlphaOfQuad(2), 0xFFu) << "the node's own settings are its own business";
}

// The 5 x 5 outline cuts both the 10 x 10 square and its child's square into one slice with no
// vertex past 5.
TEST_F(TaskRenderTest, OutlinesClipTheNodeAndItsChildren) {
    auto clipper = Add(m_Tree.get(), "clipper");
    clipper->m_Shape.reset(new KX2::PolygonF(KX2::Quad(KX2::RectF(0, 0, 5, 5))));
    Add(clipper.get(), "clipped child");
    RunFrame();
    ASSERT_EQ(m_Renderer->m_Drawn.size(), 1u);
    for (const KX2::Vertex& v : m_Renderer->m_Drawn[0].vertices) {
        EXPECT_LE(v.x, 5.0f);
        EXPECT_LE(v.y, 5.0f);
    }
}

TEST_F(TaskRenderTest, LostDevicesAreResetFirstAndFailedBatchesNotPresented) {
    Add(m_Tree.get(), "a");
    // Each of these three messages marks the device lost, and the next frame begins with "reset".
    for (int id : {KX2::MSG_FULLSCREEN_CHANGED, KX2::MSG_RESTORED, KX2::MSG_CURSOR_CHANGED}) {
        SCOPED_TRACE(id);
        m_Task->OnMessage(KX2::Message(id));
        EXPECT_TRUE(m_Renderer->IsDeviceLost());
        EXPECT_EQ(RunFrame().front(), "reset");
    }
    m_Renderer->m_EndSceneResult = false;
    // A failed end of scene means the frame is not presented.
    EXPECT_NE(RunFrame().back(), "flip");

    m_Renderer->m_EndSceneResult = true;
    m_Renderer->m_DeviceLost = true;
    m_Renderer->m_ResetKeepsLost = true;
    // A reset that leaves the device lost stops the frame right after "reset".
    EXPECT_EQ(RunFrame(), std::vector<std::string>{"reset"}) << "nothing is drawn on a device still lost";
}

TEST_F(TaskRenderTest, AnOverlayThatCoversTheScreenHoldsTheFrameUntilReleased) {
    Add(m_Tree.get(), "a");
    const boost::shared_ptr<Overlay> overlay = boost::make_shared<Overlay>();
    m_Task->SetOverlay(overlay);
    // A covering overlay is updated with the frame's 16 ms while nothing is drawn.
    EXPECT_TRUE(RunFrame().empty());
    EXPECT_EQ(overlay->m_Updates, std::vector<int>{16});
    // Another object's release request is not the overlay's.
    int other = 0;
    // Only a MSG_DEVICE_LOST whose data is the overlay's own pointer releases it; any other
    // pointer leaves the frame held.
    overlay->GetMessageSender().SendMessage(
        KX2::Message(KX2::MSG_DEVICE_LOST, boost::make_shared<KX2::TemplateMessageData<void*>>(&other)));
    EXPECT_TRUE(RunFrame().empty());
    overlay->GetMessageSender().SendMessage(KX2::Message(
        KX2::MSG_DEVICE_LOST, boost::make_shared<KX2::TemplateMessageData<void*>>(static_cast<void*>(overlay.get()))));
    EXPECT_EQ(RunFrame().back(), "flip") << "the frame of the release is drawn";
    EXPECT_EQ(overlay->m_Releases, 1);
    EXPECT_FALSE(m_Task->GetOverlay());
    RunFrame();
    // Three updates: two held frames and the release frame. After release the task drops the
    // overlay and stops updating it.
    EXPECT_EQ(overlay->m_Updates.size(), 3u);
}

// DEBUGPOLYS adds a second walk that draws the sprite's outline and markers without calling any
// node's Render again. CLIPPOLYS turns clipping outlines on, DEBUGPOLYS toggles source outlines,
// and HIDEPOLYS clears both.
TEST_F(TaskRenderTest, DebugPolygonsDrawASecondWalk) {
    Add(m_Tree.get(), "a");
    const KX2::SmartPtr<KX2::Sprite> sprite(new KX2::Sprite(5, 5, 10, 10));
    KX2::GameTree::LinkNodeUnder(m_Tree.get(), sprite.get());
    sprite->SetPivotTiedToAnchor(false);
    RunFrame();
    const size_t plain = m_Renderer->m_Drawn.size();
    EXPECT_EQ(m_Task->RunDebugCommand("DEBUGPOLYS"), "Draw Source Polygons = on");
    EXPECT_TRUE(KX2::TaskRender::IsDrawingDebugPolygons());
    RunFrame();
    EXPECT_EQ(m_Drawn.size(), 1u) << "the debug walk does not draw the nodes";
    // The outline, the anchor's arrow and the pivot's cross.
    EXPECT_GT(m_Renderer->m_Drawn.size(), plain);
    EXPECT_EQ(m_Task->RunDebugCommand("CLIPPOLYS"), "Draw Clipping Polygons = on");
    EXPECT_EQ(m_Task->RunDebugCommand("DEBUGPOLYS"), "Draw Source Polygons = off");
    EXPECT_TRUE(KX2::TaskRender::IsDrawingDebugPolygons());
    EXPECT_EQ(m_Task->RunDebugCommand("HIDEPOLYS"), "Disabled Drawing Debug Polygons");
    EXPECT_FALSE(KX2::TaskRender::IsDrawingClipPolygons());
    EXPECT_FALSE(KX2::TaskRender::IsDrawingDebugPolygons());
    RunFrame();
    EXPECT_EQ(m_Renderer->m_Drawn.size(), plain);
    // Unknown commands answer with an empty string.
    EXPECT_EQ(m_Task->RunDebugCommand("OTHER"), "");
}

TEST_F(TaskRenderTest, TheBreakNodeIsClearedWhenTheWalkReachesIt) {
    auto a = Add(m_Tree.get(), "a");
    m_Task->SetBreakNode(a.get());
    RunFrame();
    // Once the walk reaches the break node, GetBreakNode returns null.
    EXPECT_EQ(m_Task->GetBreakNode(), nullptr);
}

TEST_F(TaskRenderTest, AGoneRendererSkipsTheFrame) {
    Add(m_Tree.get(), "a");
    // The task was built with this renderer. With the fixture's reference dropped, the update runs
    // without drawing any node.
    m_Renderer.reset();
    m_Task->OnUpdate(16);
    EXPECT_TRUE(m_Drawn.empty());
}

}  // namespace

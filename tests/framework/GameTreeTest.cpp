/*
 * Exercises the scene tree: GameTree's static link, purge, release, search and log helpers, the
 * GameNode state they act on, and the tick and purge tasks that walk the tree. TreeFixture builds
 * root with the children a, b and c. Each test then reshapes that tree and checks three things:
 * child order through Children, reference counts through ProbeNode::RefCount, and death and update
 * order through the shared log that ProbeNode writes. In every LinkNode call the first argument is
 * the anchor, parent or sibling, and the second is the node being placed.
 */
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Platform.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/TaskPurge.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/sprite/Sprite.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

// A node that tells when it dies and how often it was updated.
class ProbeNode : public GameNode {
public:
    // The log is borrowed, not owned; null keeps the node silent, which tests use for nodes whose
    // death they do not check.
    explicit ProbeNode(const std::string& name, std::vector<std::string>* log = nullptr)
        : GameNode(name), m_Log(log) {}
    // Records "~name" so tests can assert which nodes died and in what order; this body runs
    // before GameNode's destructor, so the name is still readable.
    ~ProbeNode() override {
        if (m_Log != nullptr) m_Log->push_back("~" + GetName());
    }
    // Logs "name elapsed", for example "a 16", then runs the optional hook so a test can act from
    // inside the tick walk.
    void Update(int elapsedMs) override {
        if (m_Log != nullptr) m_Log->push_back(GetName() + " " + std::to_string(elapsedMs));
        if (m_OnUpdate) m_OnUpdate();
    }
    // Reads the count GameNode keeps; a node held by one test SmartPtr and linked once in a tree
    // reads 2.
    int32_t RefCount() const { return m_RefCount; }
    std::function<void()> m_OnUpdate;

private:
    std::vector<std::string>* m_Log;
};

// Concatenates the names of parent's direct children in sibling order, so single-letter names give
// strings such as "abc"; a childless parent gives "".
std::string Children(const GameNode* parent) {
    std::string names;
    for (GameNode* child = parent->GetFirstChild(); child != nullptr; child = child->GetSibling()) {
        names += child->GetName();
    }
    return names;
}

// A root with the children a, b, c, each counted once by the test.
struct TreeFixture : ::testing::Test {
    std::vector<std::string> log;
    // Each fixture SmartPtr holds one count, and linking in SetUp adds the tree's, which is why
    // linked nodes read 2.
    SmartPtr<GameTree> root{new GameTree};
    SmartPtr<ProbeNode> a{new ProbeNode("a", &log)};
    SmartPtr<ProbeNode> b{new ProbeNode("b", &log)};
    SmartPtr<ProbeNode> c{new ProbeNode("c", &log)};

    // Links in this order, so every test starts from "abc".
    void SetUp() override {
        GameTree::LinkNodeUnder(root.get(), a.get());
        GameTree::LinkNodeUnder(root.get(), b.get());
        GameTree::LinkNodeUnder(root.get(), c.get());
    }
};

TEST_F(TreeFixture, TheTreeHoldsOneCountPerLinkedNode) {
    EXPECT_EQ("abc", Children(root.get()));
    EXPECT_EQ(2, a->RefCount());
    // Moving a between parents and positions keeps exactly one tree count, because each relink
    // replaces the old link. After the next two calls a is last under root ("bca"), and purging
    // the obsolete a drops only the tree's count and clears its parent.
    GameTree::LinkNodeUnder(b.get(), a.get());
    GameTree::LinkNodeUnderAtFront(root.get(), a.get());
    GameTree::LinkNodeAfter(c.get(), a.get());
    EXPECT_EQ(2, a->RefCount());
    a->SetObsolete(true);
    GameTree::Purge(root.get());
    EXPECT_EQ(1, a->RefCount());
    EXPECT_EQ(nullptr, a->GetParent());
    EXPECT_EQ("bc", Children(root.get()));
}

TEST_F(TreeFixture, LinkOperationsPlaceTheNode) {
    struct Case {
        const char* operation;
        std::function<void()> link;
        const char* order;
    };
    const Case cases[] = {
        {"under own parent moves to the end", [&] { GameTree::LinkNodeUnder(root.get(), a.get()); }, "bca"},
        {"at front", [&] { GameTree::LinkNodeUnderAtFront(root.get(), a.get()); }, "abc"},
        {"after last", [&] { GameTree::LinkNodeAfter(c.get(), a.get()); }, "bca"},
        {"after, already there", [&] { GameTree::LinkNodeAfter(b.get(), c.get()); }, "bca"},
        {"before first", [&] { GameTree::LinkNodeBefore(b.get(), a.get()); }, "abc"},
        {"before, already there", [&] { GameTree::LinkNodeBefore(b.get(), a.get()); }, "abc"},
        {"before middle", [&] { GameTree::LinkNodeBefore(b.get(), c.get()); }, "acb"},
        {"after middle", [&] { GameTree::LinkNodeAfter(a.get(), b.get()); }, "abc"},
    };
    // Cases run in sequence on one tree, so each order follows from the one before: from "abc",
    // LinkNodeUnder(root, a) gives "bca", the front link restores "abc", c before b gives "acb"
    // and b after a restores "abc". The loop's c hides the member only here; the lambdas capture
    // this and use the member.
    for (const Case& c : cases) {
        c.link();
        EXPECT_EQ(c.order, Children(root.get())) << c.operation;
    }
    // None of the eight moves changes a count, including the ones that leave the order as it was.
    for (ProbeNode* node : {a.get(), b.get(), c.get()}) EXPECT_EQ(2, node->RefCount());
}

TEST_F(TreeFixture, LinkingClearsTheObsoleteMarkExceptForNoOps) {
    b->SetObsolete(true);
    GameTree::LinkNodeAfter(a.get(), b.get());  // already in place: nothing changes
    EXPECT_TRUE(b->IsObsolete());
    // Moving b to the end ("acb") is a real relink, which clears the mark, so the purge keeps b
    // and its count stays 2.
    GameTree::LinkNodeUnder(root.get(), b.get());
    EXPECT_FALSE(b->IsObsolete());
    GameTree::Purge(root.get());
    EXPECT_EQ("acb", Children(root.get()));
    EXPECT_EQ(2, b->RefCount());
}

TEST_F(TreeFixture, LinkingUnderItselfOrADescendantIsRefused) {
    SmartPtr<ProbeNode> grandchild(new ProbeNode("g"));
    GameTree::LinkNodeUnder(b.get(), grandchild.get());
    // Collects the assertion reports raised while it is in scope; the counts below read them.
    KX2Test::ExpectReports reports;
    // Each of the next five calls is refused: a under itself, b under its own grandchild, root
    // under a node inside it, b after a node whose parent is b, and a null node.
    GameTree::LinkNodeUnder(a.get(), a.get());
    GameTree::LinkNodeUnder(grandchild.get(), b.get());
    GameTree::LinkNodeUnderAtFront(grandchild.get(), root.get());
    GameTree::LinkNodeAfter(grandchild.get(), b.get());
    GameTree::LinkNodeBefore(b.get(), nullptr);
    EXPECT_EQ(1u, reports.CountOf("node != parent"));
    EXPECT_EQ(3u, reports.CountOf("!GameTree::IsInSubtree(node, parent)") +
                      reports.CountOf("!GameTree::IsInSubtree(node, sibling->m_Parent)"));
    EXPECT_EQ(1u, reports.CountOf("node != 0"));
    // Refused links leave the tree as it was, and root stays parentless.
    EXPECT_EQ("abc", Children(root.get()));
    EXPECT_EQ(b.get(), grandchild->GetParent());
    EXPECT_EQ(nullptr, root->GetParent());
}

TEST_F(TreeFixture, PurgeRemovesObsoleteParentsAndChildren) {
    SmartPtr<ProbeNode> child(new ProbeNode("child", &log));
    GameTree::LinkNodeUnder(b.get(), child.get());
    b->SetObsolete(true);
    child->SetObsolete(true);
    c->SetObsolete(true);
    // One purge removes obsolete nodes at both levels: root keeps only a, b loses child, and each
    // removed node is back to its single test count with its mark cleared.
    GameTree::Purge(root.get());
    EXPECT_EQ("a", Children(root.get()));
    EXPECT_EQ("", Children(b.get()));
    for (ProbeNode* node : {b.get(), c.get(), child.get()}) {
        EXPECT_EQ(1, node->RefCount());
        EXPECT_FALSE(node->IsObsolete());
    }
    // An obsolete child that nobody else holds dies with its purge, but its
    // own children go with it rather than being unlinked first.
    SmartPtr<ProbeNode> grandchild(new ProbeNode("grandchild", &log));
    GameTree::LinkNodeUnder(b.get(), grandchild.get());
    GameTree::LinkNodeUnder(root.get(), b.get());
    b->SetObsolete(true);
    // Dropping the fixture's pointer leaves the tree as b's only owner, so the purge destroys b;
    // grandchild is still held here, so "~b" is the last log line.
    b = nullptr;
    GameTree::Purge(root.get());
    EXPECT_EQ("~b", log.back());
    EXPECT_EQ(1, grandchild->RefCount());
    EXPECT_EQ(nullptr, grandchild->GetParent());
}

TEST_F(TreeFixture, PurgingAnUnlinkedObsoleteNodeKeepsItsOwnersCount) {
    SmartPtr<ProbeNode> loose(new ProbeNode("loose", &log));
    loose->SetObsolete(true);
    // A node with no parent has no tree count to give up, so purging it neither lowers its owner's
    // count nor destroys it.
    GameTree::Purge(loose.get());
    EXPECT_EQ(1, loose->RefCount());
    EXPECT_TRUE(log.empty());
}

TEST_F(TreeFixture, ReleaseChildrenReleasesFromLastToFirst) {
    // With the fixture's a and b gone, the tree is their last owner; c is still held by the
    // fixture.
    a = nullptr;
    b = nullptr;
    // Release runs from the last child back: c goes first but survives, then b and a die in that
    // order.
    GameTree::ReleaseChildren(root.get());
    EXPECT_EQ((std::vector<std::string>{"~b", "~a"}), log);
    EXPECT_EQ(1, c->RefCount());
    EXPECT_EQ(nullptr, root->GetFirstChild());
    // A second release on a childless root must be harmless.
    GameTree::ReleaseChildren(root.get());
}

TEST_F(TreeFixture, DestroyingTheRootReleasesTheWholeTree) {
    SmartPtr<ProbeNode> child(new ProbeNode("child", &log));
    GameTree::LinkNodeUnder(a.get(), child.get());
    child = nullptr;
    a = nullptr;
    b = nullptr;
    // Destroying root releases its children last to first, and a's destruction then releases
    // child, giving "~b", "~a", "~child"; c survives unlinked.
    root = nullptr;
    EXPECT_EQ((std::vector<std::string>{"~b", "~a", "~child"}), log);
    EXPECT_EQ(nullptr, c->GetParent());
}

TEST_F(TreeFixture, CommonAncestor) {
    SmartPtr<ProbeNode> child(new ProbeNode("child"));
    GameTree::LinkNodeUnder(a.get(), child.get());
    SmartPtr<GameTree> other(new GameTree);
    // A node is its own common ancestor, an ancestor and descendant yield the ancestor in either
    // argument order, and nodes of separate trees yield null.
    EXPECT_EQ(a.get(), GameTree::FindCommonAncestor(a.get(), a.get()));
    EXPECT_EQ(a.get(), GameTree::FindCommonAncestor(a.get(), child.get()));
    EXPECT_EQ(a.get(), GameTree::FindCommonAncestor(child.get(), a.get()));
    EXPECT_EQ(root.get(), GameTree::FindCommonAncestor(child.get(), c.get()));
    EXPECT_EQ(nullptr, GameTree::FindCommonAncestor(child.get(), other.get()));
}

TEST_F(TreeFixture, GetChildSkipsObsoleteSubtrees) {
    SmartPtr<ProbeNode> deep(new ProbeNode("x"));
    SmartPtr<ProbeNode> shallow(new ProbeNode("x"));
    GameTree::LinkNodeUnder(a.get(), deep.get());
    GameTree::LinkNodeUnder(root.get(), shallow.get());
    // With true the search goes depth-first in sibling order, so the "x" under a is met before the
    // one linked last under root; with false only root's direct children are searched.
    EXPECT_EQ(deep.get(), root->GetChild("x", true));
    EXPECT_EQ(shallow.get(), root->GetChild("x", false));
    a->SetObsolete(true);
    // An obsolete node is skipped with its subtree and is not matched by its own name either;
    // names compare case-sensitively, so "X" finds nothing.
    EXPECT_EQ(shallow.get(), root->GetChild("x", true));
    EXPECT_EQ(nullptr, root->GetChild("a", true));
    EXPECT_EQ(nullptr, root->GetChild("X", true));
}

TEST_F(TreeFixture, TransformsFollowTheParents) {
    a->SetPosition(10.0f, 20.0f);
    SmartPtr<ProbeNode> child(new ProbeNode("child"));
    GameTree::LinkNodeUnder(a.get(), child.get());
    child->SetPosition(1.0f, 2.0f);
    const Point_t<float> global = child->GetGlobalPosition();
    // Global position adds the parent chain's offsets: (10, 20) + (1, 2) = (11, 22); LocalToGlobal
    // of (5, 5) adds the same, giving (16, 27), and GlobalToLocal undoes it.
    EXPECT_FLOAT_EQ(11.0f, global.x);
    EXPECT_FLOAT_EQ(22.0f, global.y);
    const Point_t<float> there = child->LocalToGlobal(5.0f, 5.0f);
    EXPECT_FLOAT_EQ(16.0f, there.x);
    EXPECT_FLOAT_EQ(27.0f, there.y);
    const Point_t<float> back = child->GlobalToLocal(there.x, there.y);
    EXPECT_FLOAT_EQ(5.0f, back.x);
    EXPECT_FLOAT_EQ(5.0f, back.y);
    Matrix3x3 upToA;
    EXPECT_TRUE(GameNode::BuildToGlobalTransformation(true, child.get(), upToA, a.get()));
    // Stopping at a leaves only child's own offset, so the x translation m02 is 1.
    EXPECT_FLOAT_EQ(1.0f, upToA.m02);
    // Offsets within 0.001 contribute nothing.
    a->SetPosition(0.0005f, -0.0005f);
    child->SetPosition(0.0f, 0.0f);
    Matrix3x3 none;
    // Offsets of 0.0005 fall under the 0.001 limit, so the build returns false, leaves the matrix
    // at identity and the global x reads 0.
    EXPECT_FALSE(GameNode::BuildToGlobalTransformation(true, child.get(), none, nullptr));
    EXPECT_EQ(Matrix3x3(), none);
    EXPECT_FLOAT_EQ(0.0f, child->GetGlobalX());
    KX2Test::ExpectReports reports;
    // Asking for the transformation from a node to itself raises one ERROR_DETECTED report.
    GameNode::BuildToLocalTransformation(false, a.get(), none, a.get());
    EXPECT_EQ(1u, reports.CountOf("ERROR_DETECTED"));
}

TEST(GameNodeTest, DefaultsResetTextsAndProperties) {
    SmartPtr<GameNode> node(new GameNode);
    // A fresh node's box is the inverted FLT_MAX rectangle and it has no shape; ToString starts
    // with the class name and address and, once named, ends with the quoted name, as ToLuaString
    // does.
    EXPECT_EQ(RectF(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX), node->GetBoundingBox());
    EXPECT_FALSE(node->GetShape());
    EXPECT_EQ(0u, node->ToString().find("GameNode: 0x"));
    node->SetName("hero");
    EXPECT_EQ("\"hero\"; ", node->ToString().substr(node->ToString().size() - 8));
    EXPECT_EQ(" \"hero\"", node->ToLuaString().substr(node->ToLuaString().size() - 7));

    PropertyNode desc("node", "GameNode");
    const std::pair<const char*, const char*> values[] = {
        {"name", "n"}, {"tag", "0x10"}, {"x", "1.5"}, {"y", "-2"}, {"suspended", "yes"}, {"visible", "false"}};
    // Texts are parsed per property: "0x10" as hex, giving tag 16, "-2" as a float, "yes" as true
    // and "false" as false.
    for (const auto& value : values) desc.AddPropertyValue(new PropertyValue(value.first, std::string(value.second), true));
    node->SetProperties(&desc);
    EXPECT_EQ("n", node->GetName());
    EXPECT_EQ(16, node->GetTag());
    EXPECT_FLOAT_EQ(1.5f, node->GetX());
    EXPECT_FLOAT_EQ(-2.0f, node->GetY());
    EXPECT_TRUE(node->IsSuspended());
    EXPECT_FALSE(node->IsVisible());
    node->SetObsolete(true);
    // Reset clears name, tag, position and the suspended and obsolete flags, and makes the node
    // visible again.
    node->Reset();
    EXPECT_EQ("", node->GetName());
    EXPECT_EQ(0, node->GetTag());
    EXPECT_FLOAT_EQ(0.0f, node->GetX());
    EXPECT_FALSE(node->IsSuspended() || node->IsObsolete() || !node->IsVisible());
}

// The debug-text hook below is a captureless lambda, so the lines it receives are kept in this
// global; the test clears it first.
std::vector<std::string> g_DebugLines;

// root: a (plain) > s1 (sprite) > s2 (sprite); b (plain, hidden) > s3;
// c (plain) > s4 (hidden sprite) > s5 (sprite), s6 (sprite).
TEST_F(TreeFixture, LogTreeWritesTheVisibleSpritesIndentedByDepth) {
    g_DebugLines.clear();
    Platform::SetDebugTextHook([](const std::string& text) { g_DebugLines.push_back(text); });
    // With only probe nodes in the tree, LogTree writes nothing.
    GameTree::LogTree(root.get());
    EXPECT_TRUE(g_DebugLines.empty()) << "plain nodes write nothing";

    SmartPtr<Sprite> s[6];
    for (SmartPtr<Sprite>& sprite : s) sprite = SmartPtr<Sprite>(new Sprite(1.0f, 2.0f, 3.0f, 4.0f));
    GameTree::LinkNodeUnder(a.get(), s[0].get());
    GameTree::LinkNodeUnder(s[0].get(), s[1].get());
    GameTree::LinkNodeUnder(b.get(), s[2].get());
    b->SetVisible(false);
    GameTree::LinkNodeUnder(c.get(), s[3].get());
    GameTree::LinkNodeUnder(s[3].get(), s[4].get());
    s[3]->SetVisible(false);
    GameTree::LinkNodeUnder(c.get(), s[5].get());
    // Only sprites whose ancestors are all visible are written, each prefixed by "| " per level
    // below the start: s[0] and s[5] get two, s[1] three. s[2] under the hidden b, the hidden s[3]
    // and its child s[4] write nothing.
    GameTree::LogTree(root.get());
    EXPECT_EQ(g_DebugLines, (std::vector<std::string>{"| | " + s[0]->ToString() + "\n",
                                                      "| | | " + s[1]->ToString() + "\n",
                                                      "| | " + s[5]->ToString() + "\n"}));
    // A walk from inside the tree stays below its start.
    g_DebugLines.clear();
    // Started at s[0], depth counts from there, so s[0] has no prefix and s[1] has one.
    GameTree::LogTree(s[0].get());
    // Cleared so debug text from later tests no longer lands in the global.
    Platform::SetDebugTextHook(nullptr);
    EXPECT_EQ(g_DebugLines, (std::vector<std::string>{s[0]->ToString() + "\n", "| " + s[1]->ToString() + "\n"}));
}

TEST_F(TreeFixture, TickWalkSkipsSuspendedAndObsoleteSubtrees) {
    SmartPtr<ProbeNode> child(new ProbeNode("child", &log));
    GameTree::LinkNodeUnder(a.get(), child.get());
    SmartPtr<ProbeNode> hidden(new ProbeNode("hidden", &log));
    GameTree::LinkNodeUnder(b.get(), hidden.get());
    // The suspended b is skipped together with its child, and the obsolete c is skipped too; a is
    // visited before its child, both with the same elapsed time.
    b->SetSuspended(true);
    c->SetObsolete(true);
    TaskTickUpdate tick(root.get(), boost::shared_ptr<AnimTree>());
    tick.OnUpdate(16);
    EXPECT_EQ((std::vector<std::string>{"a 16", "child 16"}), log);
    log.clear();
    // Suspending root stops the whole walk.
    root->SetSuspended(true);
    tick.OnUpdate(16);
    EXPECT_TRUE(log.empty());
}

TEST_F(TreeFixture, TickWalkSurvivesNodesReleasedByTheirOwnUpdate) {
    // a's update releases a, b and c: the walk must not touch freed nodes.
    a->m_OnUpdate = [&] {
        a = nullptr;
        b = nullptr;
        c = nullptr;
        // The fixture's pointers are dropped first, so ReleaseChildren leaves the tree as last
        // owner and destroys c, b and a in that order, all inside a's update.
        GameTree::ReleaseChildren(root.get());
    };
    TaskTickUpdate tick(root.get(), boost::shared_ptr<AnimTree>());
    tick.OnUpdate(5);
    // After "a 5" only destructor lines appear: no node is updated once freed.
    EXPECT_EQ((std::vector<std::string>{"a 5", "~c", "~b", "~a"}), log);
}

TEST_F(TreeFixture, TickWalkClearsTheBreakNodeWhenItGetsThere) {
    TaskTickUpdate tick(root.get(), boost::shared_ptr<AnimTree>());
    tick.SetBreakNode(b.get());
    EXPECT_TRUE(tick.HasBreakNode());
    // Reaching b during one update clears the break node.
    tick.OnUpdate(1);
    EXPECT_FALSE(tick.HasBreakNode());
}

TEST_F(TreeFixture, PurgeTaskRemovesObsoleteNodes) {
    // Built with empty AnimTree and LuaState handles; its OnUpdate still purges root's tree.
    TaskPurge purge(root.get(), boost::shared_ptr<AnimTree>(), boost::shared_ptr<LuaState>());
    b->SetObsolete(true);
    // With the fixture's pointer dropped, the task's purge destroys b, as "~b" shows.
    b = nullptr;
    purge.OnUpdate(16);
    EXPECT_EQ("ac", Children(root.get()));
    EXPECT_EQ("~b", log.back());
}

}  // namespace
}  // namespace KX2

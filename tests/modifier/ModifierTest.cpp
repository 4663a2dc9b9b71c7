/*
 * Checks the core Modifier rules inside an anim tree. A child starts in the pass after its parent
 * ends, a modifier added during a pass first runs in the next one, and a paused modifier is
 * skipped, then purged with its children moving up in order. Also, RemoveChild, re-parenting,
 * IsLinked, SetAnimTree, FindModifier, OnRemoveObject, debug text and ChainModifier are covered
 * too. Step modifiers log "begin", each update's milliseconds and "end". Judging by these logs, a
 * given count ends the step after that many updates, 0 never ends it, and the default ends it
 * after one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/SmartPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/modifier/ModifierGroup.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::RunFrame;
using KX2Test::Step;
typedef std::vector<std::string> Log;

class ModifierTest : public ::testing::Test {
protected:
    boost::shared_ptr<AnimTree> m_Tree = AnimTree::Create(boost::shared_ptr<LuaState>());
    ModifierPtr m_Scene = m_Tree->AddGroup("Scene");
    Log m_Log;
};

TEST_F(ModifierTest, ChildStartsInThePassAfterItsParentEnds) {
    // A ends after its second update, so B begins only in the third frame.
    ModifierPtr a = m_Scene->AddChild(Step(m_Log, "A", 2));
    a->AddChild(Step(m_Log, "B"));
    RunFrame(m_Tree, 10);
    RunFrame(m_Tree, 20);
    EXPECT_EQ(m_Log, (Log{"A begin", "A 10", "A 20", "A end"}));
    RunFrame(m_Tree, 30);
    EXPECT_EQ(m_Log, (Log{"A begin", "A 10", "A 20", "A end", "B begin", "B 30", "B end"}));
    // Finished modifiers are purged, leaving Scene with no children or members.
    EXPECT_TRUE(m_Scene->GetChildren().empty());
    EXPECT_TRUE(static_cast<ModifierGroup*>(m_Scene.get())->GetMembers().empty());
}

TEST_F(ModifierTest, ModifierInsertedDuringAPassFirstRunsInTheNext) {
    ModifierPtr late;
    boost::shared_ptr<KX2Test::StepModifier> first = Step(m_Log, "first", 0);
    ModifierPtr other = m_Tree->AddGroup("Other");
    // Adds "late" to the Other group from inside first's update, only once.
    first->m_OnUpdate = [&] {
        if (!late) late = other->AddChild(Step(m_Log, "late", 0));
    };
    m_Scene->AddChild(first);
    RunFrame(m_Tree, 16);
    EXPECT_EQ(m_Log, (Log{"first begin", "first 16"}));
    RunFrame(m_Tree, 17);
    // "late" did not run in the pass that added it. It begins in the next pass, after first.
    EXPECT_EQ(m_Log, (Log{"first begin", "first 16", "first 17", "late begin", "late 17"}));
}

TEST_F(ModifierTest, PausedChildIsSkippedPurgedAndItsChildrenMoveUpInOrder) {
    ModifierPtr running = m_Scene->AddChild(Step(m_Log, "run", 0));
    ModifierPtr paused = m_Scene->AddChild(Step(m_Log, "paused", 0));
    ModifierPtr after = m_Scene->AddChild(Step(m_Log, "after", 0));
    paused->AddChild(Step(m_Log, "c1", 0));
    paused->AddChild(Step(m_Log, "c2", 0));
    // The paused modifier keeps its two children, which move up when it is purged.
    paused->SetPaused(true);
    RunFrame(m_Tree, 16);
    EXPECT_EQ(m_Log, (Log{"run begin", "run 16", "after begin", "after 16"}));
    const ModifierList& members = static_cast<ModifierGroup*>(m_Scene.get())->GetMembers();
    // run, c1, c2, after: the paused modifier's children fill its slot in order, with Scene as
    // their parent.
    ASSERT_EQ(members.size(), 4);
    EXPECT_EQ(members[0], running);
    EXPECT_EQ(members[3], after);
    EXPECT_EQ(members[1]->GetParent(), m_Scene);
    m_Log.clear();
    RunFrame(m_Tree, 5);
    // c1 and c2 begin only in the frame after they moved up.
    EXPECT_EQ(m_Log, (Log{"run 5", "c1 begin", "c1 5", "c2 begin", "c2 5", "after 5"}));
}

TEST_F(ModifierTest, AlsoPlacesTheNewcomerRightAfterAndRunsItAlongside) {
    ModifierPtr a = m_Scene->AddChild(Step(m_Log, "A", 0));
    m_Scene->AddChild(Step(m_Log, "C", 0));
    a->Also(Step(m_Log, "B", 0));
    RunFrame(m_Tree, 16);
    // B was placed right after A among the members, so it runs before C in the same pass.
    EXPECT_EQ(m_Log, (Log{"A begin", "A 16", "B begin", "B 16", "C begin", "C 16"}));

    // Under a plain parent the newcomer joins the parent's children.
    ModifierPtr head = m_Scene->AddChild(Step(m_Log, "head"));
    ModifierPtr x = head->AddChild(Step(m_Log, "x"));
    ModifierPtr y = x->Also(Step(m_Log, "y"));
    ASSERT_EQ(head->GetChildren().size(), 2);
    // x is a plain child of head, so y goes into head's child list right after x.
    EXPECT_EQ(head->GetChildren()[1], y);
    EXPECT_EQ(y->GetParent(), head);
}

TEST_F(ModifierTest, AlsoWithoutAParentIsReported) {
    KX2Test::ExpectReports reports;
    ModifierPtr lone = Step(m_Log, "lone");
    ModifierPtr newcomer = lone->Also(Step(m_Log, "new"));
    // With no parent to join, Also reports and leaves the newcomer unlinked.
    EXPECT_EQ(reports.CountOf("myParent"), 1u);
    EXPECT_FALSE(newcomer->GetParent());
}

TEST_F(ModifierTest, RemoveChildPutsGrandchildrenInItsPlace) {
    ModifierPtr head = Step(m_Log, "head");
    ModifierPtr first = head->AddChild(Step(m_Log, "first"));
    ModifierPtr middle = head->AddChild(Step(m_Log, "middle"));
    ModifierPtr last = head->AddChild(Step(m_Log, "last"));
    ModifierPtr g1 = middle->AddChild(Step(m_Log, "g1"));
    ModifierPtr g2 = middle->AddChild(Step(m_Log, "g2"));
    // Removing middle puts g1 and g2 at its index, keeping their order and making head their
    // parent.
    EXPECT_TRUE(head->RemoveChild(middle.get()));
    ASSERT_EQ(head->GetChildren().size(), 4);
    EXPECT_EQ(head->GetChildren()[0], first);
    EXPECT_EQ(head->GetChildren()[1], g1);
    EXPECT_EQ(head->GetChildren()[2], g2);
    EXPECT_EQ(head->GetChildren()[3], last);
    EXPECT_EQ(g1->GetParent(), head);
    EXPECT_EQ(g2->GetParent(), head);
    // A second removal fails because middle is no longer a child.
    EXPECT_FALSE(head->RemoveChild(middle.get()));
}

TEST_F(ModifierTest, MovingAModifierTakesItsSequenceAlong) {
    ModifierPtr oldParent = Step(m_Log, "old");
    ModifierPtr moved = oldParent->AddChild(Step(m_Log, "moved"));
    ModifierPtr tail = moved->AddChild(Step(m_Log, "tail"));
    ModifierPtr newParent = Step(m_Log, "new");
    // Adding to a new parent takes moved off the old one, and tail comes along as its child.
    newParent->AddChild(moved);
    EXPECT_TRUE(oldParent->GetChildren().empty());
    ASSERT_EQ(moved->GetChildren().size(), 1);
    EXPECT_EQ(tail->GetParent(), moved);
    EXPECT_TRUE(moved->IsLinked());
}

TEST_F(ModifierTest, IsLinkedFailsWhenAModifierOccursTwice) {
    ModifierPtr root = Step(m_Log, "root");
    ModifierPtr child = root->AddChild(Step(m_Log, "child"));
    EXPECT_TRUE(child->IsLinked());
    ModifierPtr other = root->AddChild(Step(m_Log, "other"));
    // A second entry of the same modifier, as a faulty caller could make.
    ModifierList& list = const_cast<ModifierList&>(other->GetChildren());
    // A duplicate entry of child in a second list is enough to make IsLinked fail.
    list.push_back(child);
    EXPECT_FALSE(child->IsLinked());
}

TEST_F(ModifierTest, SetAnimTreeWithASecondTreeIsReported) {
    ModifierPtr step = m_Scene->AddChild(Step(m_Log, "step"));
    EXPECT_EQ(step->GetAnimTree(), m_Tree);
    boost::shared_ptr<AnimTree> other = AnimTree::Create(boost::shared_ptr<LuaState>());
    KX2Test::ExpectReports reports;
    step->SetAnimTree(other);
    // Setting a different tree while the first one is still alive is reported once.
    EXPECT_EQ(reports.CountOf("m_AnimTree.expired() || m_AnimTree.lock() == animTree"), 1u);
}

TEST_F(ModifierTest, FindModifierFindsGroupsOnly) {
    ModifierPtr plain = m_Scene->AddChild(Step(m_Log, "plain"));
    plain->SetName("plain");
    // A name on a plain modifier is not found; only groups are searched.
    EXPECT_FALSE(m_Tree->FindModifier("plain"));
    EXPECT_EQ(m_Tree->FindModifier("Scene"), m_Scene);
}

TEST_F(ModifierTest, OnRemoveObjectDropsTheClientAndPausesOnlyItsModifiers) {
    SmartPtr<GameNode> doomed(new GameNode("doomed"));
    SmartPtr<GameNode> kept(new GameNode("kept"));
    ModifierPtr onDoomed = m_Scene->AddChild(Step(m_Log, "d", 0));
    onDoomed->SetClient(doomed);
    ModifierPtr child = onDoomed->AddChild(Step(m_Log, "dc", 0));
    child->SetClient(doomed);
    ModifierPtr onKept = m_Scene->AddChild(Step(m_Log, "k", 0));
    onKept->SetClient(kept);
    // Both modifiers on the doomed node lose their client and are paused, including the child that
    // has not run yet. The modifier on the kept node is left alone.
    m_Tree->OnRemoveObject(doomed.get());
    EXPECT_TRUE(onDoomed->IsPaused());
    EXPECT_FALSE(onDoomed->GetClient());
    EXPECT_TRUE(child->IsPaused());
    EXPECT_FALSE(onKept->IsPaused());
    EXPECT_EQ(onKept->GetClient(), kept);
}

// A node with a second BaseObject base, removed through that base: the match
// is by complete object, not by the address of one base.
TEST_F(ModifierTest, OnRemoveObjectMatchesTheClientThroughAnyOfItsBases) {
    struct Extra : BaseObject {
        // The field makes Extra non-empty, so its BaseObject sits at a different address from the
        // GameNode's, as the assertion below checks.
        int m_Padding = 0;
    };
    struct Combined : Extra, GameNode {};
    Combined* combined = new Combined;
    SmartPtr<GameNode> node(combined);
    Extra* throughExtra = combined;
    ASSERT_NE(static_cast<const void*>(static_cast<BaseObject*>(throughExtra)),
              static_cast<const void*>(static_cast<BaseObject*>(node.get())));
    ModifierPtr onNode = m_Scene->AddChild(Step(m_Log, "n", 0));
    onNode->SetClient(node);
    m_Tree->OnRemoveObject(throughExtra);
    EXPECT_TRUE(onNode->IsPaused());
    EXPECT_FALSE(onNode->GetClient());
}

TEST_F(ModifierTest, OnRemoveObjectWithNullIsReported) {
    KX2Test::ExpectReports reports;
    m_Scene->AddChild(Step(m_Log, "s"));
    m_Tree->OnRemoveObject(nullptr);
    // A null object is reported at least once.
    EXPECT_GE(reports.CountOf("object"), 1u);
}

TEST_F(ModifierTest, DebugTextHasNameAndClient) {
    ModifierPtr plain = Step(m_Log, "plain");
    const std::string base = plain->ToString();
    // With no name and no client, the text equals the ToStringable base text.
    EXPECT_EQ(base, static_cast<const ToStringable*>(plain.get())->ToStringable::ToString());
    plain->SetName("wave");
    SmartPtr<GameNode> node(new GameNode("flag"));
    plain->SetClient(node);
    // A name adds the quoted name, and a client adds "Client: <...>" with the node's Lua text.
    EXPECT_EQ(plain->ToString(), base + "\"wave\"; Client: <" + node->ToLuaString() + "> ");
}

TEST_F(ModifierTest, ChainModifierBuildsASequence) {
    ModifierPtr current = m_Scene->AddChild(Step(m_Log, "1"));
    ModifierPtr head = current;
    // ChainModifier adds the new step under current and moves current to it, so each call extends
    // one chain.
    ChainModifier(current, Step(m_Log, "2"));
    ChainModifier(current, Step(m_Log, "3"));
    ASSERT_EQ(head->GetChildren().size(), 1);
    // head holds only step 2, and step 2 holds step 3, which current now points at.
    EXPECT_EQ(head->GetChildren()[0]->GetChildren()[0], current);
    for (int frame = 0; frame < 3; ++frame) RunFrame(m_Tree, 1);
    // One frame per step: each starts in the frame after the one before it ends.
    EXPECT_EQ(m_Log, (Log{"1 begin", "1 1", "1 end", "2 begin", "2 1", "2 end", "3 begin", "3 1",
                          "3 end"}));
}

}  // namespace
}  // namespace KX2

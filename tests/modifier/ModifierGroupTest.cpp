/*
 * Checks group modifiers. A group updates all its members in the same pass. An animation group
 * added with AddAnimationGroup goes away once it is empty, and only then do its followers start. A
 * finished member's children take its place among the members. FindModifier searches groups by
 * name and skips paused ones, and OnRemoveObject still reaches members of paused groups.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/SmartPtr.h"
#include "engine/framework/GameNode.h"
#include "engine/modifier/ModifierDelay.h"
#include "engine/modifier/ModifierGroup.h"
#include "tests/modifier/ModifierTestSupport.h"

namespace KX2 {
namespace {

using KX2Test::RunFrame;
using KX2Test::Step;
typedef std::vector<std::string> Log;

// An unchecked cast, used only on modifiers the test created as groups.
ModifierGroup* AsGroup(const ModifierPtr& modifier) { return static_cast<ModifierGroup*>(modifier.get()); }

class ModifierGroupTest : public ::testing::Test {
protected:
    boost::shared_ptr<AnimTree> m_Tree = AnimTree::Create(boost::shared_ptr<LuaState>());
    ModifierPtr m_Scene = m_Tree->AddGroup("Scene");
    Log m_Log;
};

TEST_F(ModifierGroupTest, MembersRunTogetherAndFollowersStartAfterTheLastIsPurged) {
    ModifierPtr group = AddAnimationGroup(m_Scene.get(), "anim");
    ModifierPtr a = group->AddChild(MakeModifierDelay(300));
    ModifierPtr b = group->AddChild(MakeModifierDelay(500));
    // Modifier::AddChild skips the group's own AddChild, so C becomes a follower of the group
    // instead of a member.
    group->Modifier::AddChild(Step(m_Log, "C"));
    RunFrame(m_Tree, 50);
    // After one 50 ms frame both delays have counted down, showing that members run side by side.
    EXPECT_EQ(static_cast<ModifierDelay*>(a.get())->GetRemaining(), 250);
    EXPECT_EQ(static_cast<ModifierDelay*>(b.get())->GetRemaining(), 450);
    int frames = 1;
    // The 40-frame cap keeps the loop from running forever if C never starts.
    while (m_Log.empty() && frames < 40) {
        RunFrame(m_Tree, 50);
        ++frames;
    }
    // B ends in frame 10 (500 ms) and is purged with it; C runs in frame 11.
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(m_Log, (Log{"C begin", "C 50", "C end"}));
}

TEST_F(ModifierGroupTest, AFinishedMembersChildBecomesAMemberInItsPlace) {
    ModifierPtr group = AddAnimationGroup(m_Scene.get(), "anim");
    ModifierPtr first = group->AddChild(Step(m_Log, "A"));
    // A runs for one update. A2 follows A and, given 0, never ends, like B.
    ModifierPtr next = first->AddChild(Step(m_Log, "A2", 0));
    ModifierPtr other = group->AddChild(Step(m_Log, "B", 0));
    RunFrame(m_Tree, 10);
    const ModifierList& members = AsGroup(group)->GetMembers();
    // After A ends, A2 takes A's slot at index 0, ahead of B, and gets the group as its parent.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0], next);
    EXPECT_EQ(members[1], other);
    EXPECT_EQ(next->GetParent(), group);
    m_Log.clear();
    RunFrame(m_Tree, 20);
    // A2 begins in the next frame and still runs before B, because it holds A's place.
    EXPECT_EQ(m_Log, (Log{"A2 begin", "A2 20", "B 20"}));
}

TEST_F(ModifierGroupTest, EmptyAnimationGroupGoesAndAKeptGroupStaysWithItsChildrenRunning) {
    ModifierPtr animation = AddAnimationGroup(m_Scene.get(), "anim");
    ModifierPtr afterAnimation = animation->Modifier::AddChild(Step(m_Log, "afterAnim", 0));
    // A group made with MakeModifierGroup is not an animation group, so being empty does not
    // remove it.
    ModifierPtr kept = m_Scene.get()->AddChild(MakeModifierGroup("kept"));
    kept->Modifier::AddChild(Step(m_Log, "keptChild", 0));
    RunFrame(m_Tree, 16);
    const ModifierList& members = AsGroup(m_Scene)->GetMembers();
    // The empty animation group is gone, and its follower now holds its place. The kept group
    // stays alongside it.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0], afterAnimation);
    EXPECT_EQ(members[1], kept);
    // An empty group hands the pass to its children at once.
    EXPECT_EQ(m_Log, (Log{"afterAnim begin", "afterAnim 16", "keptChild begin", "keptChild 16"}));
}

TEST_F(ModifierGroupTest, FindModifierSkipsPausedGroupsAndTakesTheFirstInMemberOrder) {
    ModifierPtr other = m_Tree->AddGroup("Other Scene");
    ModifierPtr first = AddAnimationGroup(m_Scene.get(), "FadeInBumper");
    ModifierPtr second = AddAnimationGroup(other.get(), "FadeInBumper");
    // Both groups share the name. The one reached first in member order wins.
    EXPECT_EQ(m_Tree->FindModifier("FadeInBumper"), first);
    first->SetPaused(true);
    EXPECT_EQ(m_Tree->FindModifier("FadeInBumper"), second);
    // A paused group is not found by its own name; its children still are.
    ModifierPtr inner = first->Modifier::AddChild(MakeModifierGroup("inner"));
    ModifierPtr member = AddAnimationGroup(first.get(), "member");
    EXPECT_EQ(m_Tree->FindModifier("inner"), inner);
    // The paused group's members are not searched, but its followers are.
    EXPECT_FALSE(m_Tree->FindModifier("member"));
}

TEST_F(ModifierGroupTest, OnRemoveObjectReachesMembersOfPausedGroups) {
    SmartPtr<GameNode> node(new GameNode("node"));
    ModifierPtr group = AddAnimationGroup(m_Scene.get(), "anim");
    ModifierPtr member = group->AddChild(Step(m_Log, "m", 0));
    member->SetClient(node);
    group->SetPaused(true);
    // The member's group is paused, yet the member still loses its client and is paused itself.
    m_Tree->OnRemoveObject(node.get());
    EXPECT_FALSE(member->GetClient());
    EXPECT_TRUE(member->IsPaused());
}

TEST_F(ModifierGroupTest, DestroyedNodeLeavesNoModifierPointingAtIt) {
    SmartPtr<GameNode> node(new GameNode("node"));
    ModifierPtr member = m_Scene->AddChild(Step(m_Log, "m", 0));
    member->SetClient(node);
    // Without an application the node cannot reach this tree: tell it directly
    // from inside the destruction, as the node's destructor does.
    struct Reporter : GameNode {
        Reporter(AnimTree* tree) : m_Tree(tree) {}
        ~Reporter() override { m_Tree->OnRemoveObject(this); }
        AnimTree* m_Tree;
    };
    SmartPtr<GameNode> reporter(new Reporter(m_Tree.get()));
    ModifierPtr onReporter = m_Scene->AddChild(Step(m_Log, "r", 0));
    onReporter->SetClient(reporter);
    // Dropping the last reference runs ~Reporter. Only the modifier whose client was the reporter
    // is paused.
    reporter = SmartPtr<GameNode>();
    EXPECT_TRUE(onReporter->IsPaused());
    EXPECT_FALSE(member->IsPaused());
    RunFrame(m_Tree, 16);
    // The next frame purges the paused modifier, leaving only the one on the other node.
    EXPECT_EQ(AsGroup(m_Scene)->GetMembers().size(), 1);
}

TEST_F(ModifierGroupTest, DebugTextOfAnAnimationGroupEndsInRemoveWhenEmpty) {
    ModifierPtr animation = AddAnimationGroup(m_Scene.get(), "anim");
    const std::string text = animation->ToString();
    EXPECT_NE(text.find("\"anim\"; "), std::string::npos);
    // An animation group's text holds its quoted name and ends with the 17 characters "Remove when
    // empty". The plain Scene group has no such ending.
    EXPECT_EQ(text.substr(text.size() - 17), "Remove when empty");
    EXPECT_EQ(m_Scene->ToString().find("Remove when empty"), std::string::npos);
}

}  // namespace
}  // namespace KX2

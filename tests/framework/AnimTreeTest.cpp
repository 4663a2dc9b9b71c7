/*
 * Tests AnimTree, the modifier tree that runs animations. Each test installs a TreeApplication
 * whose tree shares the fixture's Lua state, adds a "Scene" group and advances frames with
 * RunFrame or with a TaskManagerTimed on a fake clock. Step modifiers write "begin", per-update
 * and "end" lines to m_Log, so the order in which modifiers run is checked through the log. The
 * tests cover purging of ended modifiers and their option flags, the kxr complete, pause and
 * cancel functions called from Lua by name, the Lua-side builder (BeginLuaAnimation, simultaneous
 * blocks, AddLuaModifier), the Dump layout, and modifiers that stop when their client node is
 * destroyed or cancelled.
 */
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/core/Platform.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/AnimTreeCalls.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskPurge.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/modifier/ModifierDelay.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::RunFrame;
using KX2Test::Step;
typedef std::vector<std::string> Log;

// An Application that runs no manifest: it only takes the given Lua state and creates its tree
// from it.
class TreeApplication : public Application {
public:
    explicit TreeApplication(const boost::shared_ptr<LuaState>& lua) : Application("test.xml") {
        m_LuaState = lua;
        m_AnimTree = AnimTree::Create(lua);
    }
};

class AnimTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tree is read back through Application::Instance(), so the fixture uses the same tree
        // the application holds.
        Application::SetInstance(boost::make_shared<TreeApplication>(m_Lua));
        m_Tree = Application::Instance()->GetAnimTree();
        m_Scene = m_Tree->AddGroup("Scene");
    }
    void TearDown() override {
        // The fixture drops its handles to the group and the tree before clearing the instance
        // that also holds the tree.
        m_Scene.reset();
        m_Tree.reset();
        Application::SetInstance(boost::shared_ptr<Application>());
    }
    void Lua(const std::string& code) { m_Lua->RunString(code); }

    boost::shared_ptr<LuaState> m_Lua = boost::make_shared<LuaState>();
    boost::shared_ptr<AnimTree> m_Tree;
    ModifierPtr m_Scene;
    Log m_Log;
};

// The frame loop with a fake clock: the tick and purge tasks drive the tree.
TEST_F(AnimTreeTest, TaskManagerWithAFakeClockDrivesTheTree) {
    int64_t now = 1000;
    FrameClock clock;
    // Time moves only when the test adds to now or a positive sleep is asked for, so the manager's
    // frame pacing never waits on the real clock.
    clock.m_Now = [&now] { return now; };
    clock.m_Sleep = [&now](int64_t ms) {
        if (ms > 0) now += ms;
    };
    TaskManagerTimed manager(clock);
    manager.AddTask(boost::make_shared<TaskTickUpdate>(nullptr, m_Tree));
    manager.AddTask(boost::make_shared<TaskPurge>(nullptr, m_Tree, m_Lua));
    m_Scene->AddChild(MakeModifierDelay(40))->AddChild(Step(m_Log, "next"));
    // Sets the base time before the loop, so each of the four frames sees 16 ms pass.
    manager.UpdateTime();
    for (int frame = 0; frame < 4; ++frame) {
        now += 16;
        manager.UpdateTime();
        manager.UpdateTasks();
    }
    EXPECT_EQ(m_Log, (Log{"next begin", "next 16", "next end"}));
    // One increment per UpdateTasks call, four in all.
    EXPECT_EQ(m_Tree->GetUpdateCounter(), 4);

    // While the script holds the tree, nothing advances, not even the counter.
    m_Tree->SetPausedByLua(true);
    // Added while the tree is held, so it never begins and the log keeps its three lines.
    m_Scene->AddChild(Step(m_Log, "held"));
    now += 16;
    manager.UpdateTime();
    manager.UpdateTasks();
    EXPECT_EQ(m_Tree->GetUpdateCounter(), 4);
    EXPECT_EQ(m_Log.size(), 3u);
}

TEST_F(AnimTreeTest, PurgeObeysOptionFlagsOfModifiersThatEnded) {
    SmartPtr<GameNode> node(new GameNode("node"));
    ModifierPtr outer = AddAnimationGroup(m_Scene.get(), "outer");
    ModifierPtr inner = AddAnimationGroup(outer.get(), "inner");
    ModifierPtr keepRunning = inner->AddChild(Step(m_Log, "keep", 0));
    ModifierPtr done = inner->AddChild(Step(m_Log, "done"));
    // When done ends, kPauseGroupWhenDone stops its nearest group (inner, not outer), and
    // kObsoleteClientWhenDone marks its client node obsolete.
    done->SetOptions(Modifier::kPauseGroupWhenDone | Modifier::kObsoleteClientWhenDone);
    done->SetClient(node);
    RunFrame(m_Tree, 16);
    EXPECT_TRUE(node->IsObsolete());
    // The nearest group was stopped and so purged with its running member.
    EXPECT_TRUE(inner->IsPaused());
    EXPECT_FALSE(outer->IsPaused());
    // After the frame's purge, inner and its still-running member keepRunning are gone from the
    // tree.
    EXPECT_FALSE(m_Tree->FindModifier("inner"));

    // A stopped modifier is removed without obeying its flags.
    SmartPtr<GameNode> other(new GameNode("other"));
    ModifierPtr stopped = m_Scene->AddChild(Step(m_Log, "stopped", 0));
    stopped->SetOptions(Modifier::kObsoleteClientWhenDone);
    stopped->SetClient(other);
    // Stopped before it ever ended.
    stopped->SetPaused(true);
    RunFrame(m_Tree, 16);
    EXPECT_FALSE(other->IsObsolete());
    // No parent left: the purge detached it from the scene.
    EXPECT_FALSE(stopped->GetParent());
}

TEST_F(AnimTreeTest, PurgeOfNothingIsReported) {
    KX2Test::ExpectReports reports;
    // A null modifier is rejected with the "aModifier" assertion.
    AnimTree::Purge(ModifierPtr());
    EXPECT_EQ(reports.CountOf("aModifier"), 1u);
}

TEST_F(AnimTreeTest, FinishingEndsEverythingButWhatTheFinishCreates) {
    boost::shared_ptr<KX2Test::StepModifier> starter = Step(m_Log, "starter", 0);
    ModifierPtr spawned;
    m_Scene->AddChild(starter)->AddChild(Step(m_Log, "then", 0));
    ModifierPtr paused = m_Scene->AddChild(Step(m_Log, "paused", 0));
    paused->SetPaused(true);
    // An end effect that starts a new animation, as a method modifier can.
    struct Spawner : KX2Test::StepModifier {
        Spawner(Log& log, ModifierPtr scene, ModifierPtr& spawned)
            : StepModifier(log, "spawner", 0), m_LogRef(log), m_SceneGroup(scene), m_Spawned(spawned) {}
        void EndModifier() override {
            StepModifier::EndModifier();
            m_Spawned = m_SceneGroup->AddChild(Step(m_LogRef, "spawned", 0));
        }
        Log& m_LogRef;
        ModifierPtr m_SceneGroup;
        ModifierPtr& m_Spawned;
    };
    m_Scene->AddChild(ModifierPtr(new Spawner(m_Log, m_Scene, spawned)));
    // One frame first, so every step has begun before the log is cleared.
    RunFrame(m_Tree, 16);
    m_Log.clear();
    Lua("kxr.completeAnimations()");
    // The running steps end, together with then, which waits behind starter; the paused step and
    // the newly spawned one are left unended.
    EXPECT_EQ(m_Log, (Log{"starter end", "then end", "spawner end"}));
    ASSERT_TRUE(spawned);
    EXPECT_FALSE(spawned->IsEnded());
    EXPECT_FALSE(paused->IsEnded());
    m_Log.clear();
    RunFrame(m_Tree, 16);
    // The spawned step begins only on the next frame.
    EXPECT_EQ(m_Log, (Log{"spawned begin", "spawned 16"}));
}

TEST_F(AnimTreeTest, CompleteAnimationEndsWhatIsBelowTheGroupButNotTheGroup) {
    ModifierPtr group = AddAnimationGroup(m_Scene.get(), "intro");
    group->AddChild(Step(m_Log, "a", 0))->AddChild(Step(m_Log, "a2", 0));
    group->AddChild(Step(m_Log, "b", 0));
    m_Scene->AddChild(Step(m_Log, "elsewhere", 0));
    Lua("kxr.completeAnimation('intro')");
    EXPECT_EQ(m_Log, (Log{"a end", "a2 end", "b end"}));
    // Completing the group's contents leaves the group attached until the next frame's purge.
    EXPECT_TRUE(group->GetParent());
    RunFrame(m_Tree, 16);
    EXPECT_FALSE(group->GetParent());
    // An unknown name does nothing.
    Lua("kxr.completeAnimation('no such animation')");
}

TEST_F(AnimTreeTest, PauseAndCancelByNameFromLua) {
    ModifierPtr group = AddAnimationGroup(m_Scene.get(), "loop");
    group->AddChild(Step(m_Log, "s", 0));
    struct Case {
        const char* code;
        bool held;
    };
    // A missing second argument and 1 hold the group, false and nil release it; an unknown name
    // changes nothing, so the group stays released from the case before.
    const Case cases[] = {
        {"kxr.pauseAnimation('loop')", true},        {"kxr.pauseAnimation('loop', false)", false},
        {"kxr.pauseAnimation('loop', 1)", true},     {"kxr.pauseAnimation('loop', nil)", false},
        {"kxr.pauseAnimation('unknown', true)", false},
    };
    for (const Case& c : cases) {
        Lua(c.code);
        EXPECT_EQ(group->IsPausedByLua(), c.held) << c.code;
    }
    Lua("kxr.pauseAnimation('loop')");
    RunFrame(m_Tree, 16);
    // Held by Lua, the group's step does not even begin.
    EXPECT_TRUE(m_Log.empty());
    Lua("kxr.pauseAnimation('loop', false)");
    RunFrame(m_Tree, 16);
    EXPECT_EQ(m_Log, (Log{"s begin", "s 16"}));

    // The tree's own name is no animation's: the root is never found.
    for (const char* code : {"kxr.cancelAnimation('Animation Tree')", "kxr.pauseAnimation('Animation Tree')",
                             "kxr.completeAnimation('Animation Tree')"}) {
        Lua(code);
        EXPECT_FALSE(m_Tree->IsPaused() || m_Tree->IsPausedByLua()) << code;
    }
    // Purging the tree itself leaves its members and their names in place.
    AnimTree::Purge(m_Tree);
    EXPECT_FALSE(m_Tree->GetMembers().empty());
    EXPECT_EQ(group, m_Tree->FindModifier("loop"));

    // Cancelling a named step of a sequence: the steps after it move up and run.
    ModifierPtr sequence = AddAnimationGroup(m_Scene.get(), "sequence");
    ModifierPtr named = sequence->AddChild(MakeModifierGroup("middle"));
    named->Modifier::AddChild(Step(m_Log, "inside", 0));
    named->Modifier::AddChild(Step(m_Log, "afterwards", 0));
    Lua("kxr.cancelAnimation('middle')");
    // Cancelling shows as the group being stopped.
    EXPECT_TRUE(named->IsPaused());
    m_Log.clear();
    RunFrame(m_Tree, 16);
    // The frame that purges the cancelled group runs only s; its two steps start together on the
    // frame after.
    EXPECT_EQ(m_Log, (Log{"s 16"}));
    m_Log.clear();
    RunFrame(m_Tree, 16);
    EXPECT_EQ(m_Log, (Log{"s 16", "inside begin", "inside 16", "afterwards begin", "afterwards 16"}));
}

TEST_F(AnimTreeTest, ANameThatIsNotAStringIsALuaError) {
    KX2Test::ExpectReports reports;
    // A table is passed where a name is expected, which is reported as a Lua error.
    Lua("kxr.cancelAnimation({})");
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
}

TEST_F(AnimTreeTest, SimultaneousBlockWaitsForItsLongestStep) {
    SmartPtr<GameNode> node(new GameNode("node"));
    m_Tree->BeginLuaAnimation(m_Scene, "block");
    m_Tree->BeginSimultaneousLuaAnimation();
    // Three delays of 200, 500 and 300 ms are added side by side to the block.
    for (int duration : {200, 500, 300}) m_Tree->AddLuaModifier(MakeModifierDelay(duration), node, duration);
    m_Tree->EndSimultaneousLuaAnimation(node);
    // Closing the block leaves as Lua parent a modifier named endSimultaneousAnimation, bound to
    // the node.
    ModifierPtr closing = m_Tree->GetLuaParent();
    EXPECT_EQ(closing->GetName(), "endSimultaneousAnimation");
    EXPECT_EQ(closing->GetClient(), node);
    EXPECT_FALSE(m_Tree->IsLuaSimultaneous());
    // Added after the block, it follows the closing modifier and so waits for every delay.
    m_Tree->AddLuaModifier(Step(m_Log, "further"), node, 0);
    int elapsed = 0;
    // Runs 100 ms frames until further logs, with 2000 ms as a bound in case it never does.
    while (m_Log.empty() && elapsed < 2000) {
        RunFrame(m_Tree, 100);
        elapsed += 100;
    }
    // The longest delay, 500 ms, ends in the fifth frame, and further first logs in the frame that
    // brings elapsed to 600.
    EXPECT_EQ(elapsed, 600);
    EXPECT_EQ(m_Log.front(), "further begin");
}

TEST_F(AnimTreeTest, SequentialLuaStepsJoinTheParent) {
    SmartPtr<GameNode> node(new GameNode("node"));
    m_Tree->BeginLuaAnimation(m_Scene, "seq");
    ModifierPtr group = m_Tree->GetLuaParent();
    ModifierPtr first = m_Tree->AddLuaModifier(Step(m_Log, "1"), node, 10);
    // Making first the Lua parent turns the next step into its child, so 2 follows 1 while first
    // stays a member of the group.
    m_Tree->SetLuaParent(first);
    m_Tree->AddLuaModifier(Step(m_Log, "2"), node, 10);
    EXPECT_EQ(first->GetParent(), group);
    EXPECT_EQ(first->GetClient(), node);
    ASSERT_EQ(first->GetChildren().size(), 1);
}

TEST_F(AnimTreeTest, LuaBlockMisuseIsReported) {
    SmartPtr<GameNode> node(new GameNode("node"));
    KX2Test::ExpectReports reports;
    // No BeginLuaAnimation yet: the step is reported and left unattached.
    ModifierPtr orphan = m_Tree->AddLuaModifier(Step(m_Log, "orphan"), node, 10);
    EXPECT_EQ(reports.CountOf("m_Lua_Parent != 0"), 1u);
    EXPECT_FALSE(orphan->GetParent());

    m_Tree->BeginLuaAnimation(m_Scene, "anim");
    const ModifierPtr parent = m_Tree->GetLuaParent();
    m_Tree->BeginSimultaneousLuaAnimation();
    // A block closed with nothing in it is reported through m_Lua_Sibling.
    m_Tree->EndSimultaneousLuaAnimation(node);
    EXPECT_EQ(reports.CountOf("m_Lua_Sibling"), 1u);
    // The empty block is closed: later steps are a sequence again.
    EXPECT_FALSE(m_Tree->IsLuaSimultaneous());
    EXPECT_EQ(m_Tree->GetLuaParent(), parent);
    m_Tree->AddLuaModifier(Step(m_Log, "a"), node, 10);
    m_Tree->AddLuaModifier(Step(m_Log, "b"), node, 10);
    // Outside a block no sibling is kept, so a and b form a sequence.
    EXPECT_FALSE(m_Tree->GetLuaSibling());

    m_Tree->BeginSimultaneousLuaAnimation();
    m_Tree->AddLuaModifier(Step(m_Log, "c"), node, 10);
    // Opening a block inside an open one is reported.
    m_Tree->BeginSimultaneousLuaAnimation();
    EXPECT_EQ(reports.CountOf("!m_Lua_Sibling"), 1u);
}

TEST_F(AnimTreeTest, FinishingAnEmptyListIsReported) {
    KX2Test::ExpectReports reports;
    // An empty list is rejected with the "!vec.empty()" assertion.
    m_Tree->InternalFinishAllChildAnimations(ModifierList());
    EXPECT_EQ(reports.CountOf("!vec.empty()"), 1u);
}

// The debug-text hooks below capture nothing, so they gather Dump's output in this global.
std::vector<std::string> g_DumpLines;

TEST_F(AnimTreeTest, DumpPrintsOneLinePerModifierWithMarks) {
    // A tree of its own, without a Lua state, so the scene group does not appear in the dump.
    boost::shared_ptr<AnimTree> tree = AnimTree::Create(boost::shared_ptr<LuaState>());
    ModifierPtr group = tree->AddChild(MakeModifierGroup("g"));
    ModifierPtr first = group->Modifier::AddChild(Step(m_Log, "1"));
    ModifierPtr second = first->AddChild(Step(m_Log, "2"));
    first->SetPausedByLua(true);
    second->SetPaused(true);
    g_DumpLines.clear();
    Platform::SetDebugTextHook([](const std::string& text) { g_DumpLines.push_back(text); });
    tree->Dump();
    Platform::SetDebugTextHook(nullptr);
    // "P" marks a modifier held by Lua and "*" a stopped one; each child level indents by two,
    // with "]" before a child and "|" before a tree member.
    EXPECT_EQ(g_DumpLines, (std::vector<std::string>{
                               "|> " + group->ToString() + "\n",
                               "  ]> " + first->ToString() + " P\n",
                               "    ]> " + second->ToString() + " *\n",
                           }));

    // In the second dump, ">" marks a first entry and "+" a later one, and a "|" or "]" stays in
    // the column while a later entry at that level is still to come.
    ModifierPtr groupTwo = tree->AddChild(MakeModifierGroup("h"));
    first->Also(Step(m_Log, "3"));
    g_DumpLines.clear();
    Platform::SetDebugTextHook([](const std::string& text) { g_DumpLines.push_back(text); });
    tree->Dump();
    Platform::SetDebugTextHook(nullptr);
    ASSERT_EQ(g_DumpLines.size(), 5u);
    EXPECT_EQ(g_DumpLines[1].substr(0, 5), "| ]> ");
    EXPECT_EQ(g_DumpLines[2].substr(0, 7), "| ] ]> ");
    EXPECT_EQ(g_DumpLines[3].substr(0, 5), "| ]+ ");
    EXPECT_EQ(g_DumpLines[4], "|+ " + groupTwo->ToString() + "\n");
}

TEST_F(AnimTreeTest, DestroyedNodesAndCancelAnimationsStopTheirModifiers) {
    SmartPtr<GameNode> doomed(new GameNode("doomed"));
    SmartPtr<GameNode> cancelled(new GameNode("cancelled"));
    ModifierPtr onDoomed = m_Scene->AddChild(Step(m_Log, "d", 0));
    onDoomed->SetClient(doomed);
    ModifierPtr onCancelled = m_Scene->AddChild(Step(m_Log, "c", 0));
    onCancelled->SetClient(cancelled);
    // Dropping the last owner of doomed stops its modifier at once; the modifier on cancelled runs
    // on until CancelNodeAnimations, which also clears its client.
    doomed = SmartPtr<GameNode>();
    EXPECT_TRUE(onDoomed->IsPaused());
    EXPECT_FALSE(onCancelled->IsPaused());
    CancelNodeAnimations(cancelled.get());
    EXPECT_TRUE(onCancelled->IsPaused());
    EXPECT_FALSE(onCancelled->GetClient());
}

}  // namespace
}  // namespace KX2

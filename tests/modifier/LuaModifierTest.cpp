/*
 * Checks the modifiers that call into Lua or build and command nodes: a one-shot function call, a
 * repeating call that runs while the function answers truthy, the report for a value that cannot
 * be called, a new-child modifier that builds a node from a Lua table through the application's
 * object factory, and a command sent to a node. The fixture gives each test its own Lua state and
 * an anim tree with a "Scene" group. TearDown clears the global application, so a factory
 * application set by one test does not reach the next.
 */
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/GameTree.h"
#include "engine/modifier/ModifierDelay.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/ModifierLuaFunction.h"
#include "engine/sprite/Sprite.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::RunFrame;

// Records each command it receives as "name=value", so a test can check both what arrived and how
// many times.
class CommandNode : public GameNode {
public:
    void HandleCommand(const std::string& command, int value) override {
        m_Commands.push_back(command + "=" + std::to_string(value));
    }
    std::vector<std::string> m_Commands;
};

// Creation hook that ignores the description and always makes a plain GameNode named "made". It
// lets a test feed the new-child modifier something that is not a Sprite.
GameNode* MakePlainNode(const std::string&, const LuaVar&, ObjectFactory*) { return new GameNode("made"); }

// Application whose object factory builds every node from Lua through MakePlainNode. Tests install
// it as the instance so the new-child modifier finds this factory.
class FactoryApplication : public Application {
public:
    FactoryApplication() : Application("test.xml") {
        m_ObjectFactory = boost::make_shared<ObjectFactory>();
        ObjectFactory::CreationHooks hooks;
        hooks.nodeFromLua = &MakePlainNode;
        m_ObjectFactory->SetCreationHooks(hooks);
    }
};

class LuaModifierTest : public ::testing::Test {
protected:
    void TearDown() override { Application::SetInstance(boost::shared_ptr<Application>()); }
    LuaVar Global(const std::string& name) { return m_Lua->GetGlobal(name); }
    // Reads a Lua global as a number, for comparing call counts.
    double Number(const std::string& name) { return static_cast<double>(Global(name)); }

    boost::shared_ptr<LuaState> m_Lua = boost::make_shared<LuaState>();
    // The tree gets an empty LuaState pointer, because the modifiers take their functions straight
    // from m_Lua.
    boost::shared_ptr<AnimTree> m_Tree = AnimTree::Create(boost::shared_ptr<LuaState>());
    ModifierPtr m_Scene = m_Tree->AddGroup("Scene");
};

TEST_F(LuaModifierTest, CallRunsOnceAfterItsPredecessorWithTheNodesTable) {
    // f counts its calls and stores the Lua type name of its argument, so a test can tell a table
    // from nil.
    m_Lua->RunString("calls = 0; function f(t) calls = calls + 1; argument = type(t) end");
    SmartPtr<GameNode> node(new GameNode("node"));
    ModifierPtr call = MakeModifierLuaFunction(Global("f"));
    call->SetClient(node);
    // The call is a child of a 500 ms delay. Five 100 ms frames use up the delay, and a child
    // starts in the pass after its parent ends, so f first runs in the sixth frame.
    m_Scene->AddChild(MakeModifierDelay(500))->AddChild(call);
    for (int frame = 0; frame < 5; ++frame) RunFrame(m_Tree, 100);
    EXPECT_EQ(Number("calls"), 0);
    RunFrame(m_Tree, 100);
    EXPECT_EQ(Number("calls"), 1);
    // A node made without an interpreter has no table to pass.
    ASSERT_FALSE(node->GetLuaObject().IsTable());
    EXPECT_EQ(static_cast<std::string>(Global("argument")), "nil");
    // Ending the modifier after it has already called f does not call it again.
    call->EndModifier();
    EXPECT_EQ(Number("calls"), 1);

    // A boxed node passes its table (the class metatable stands ready, so no
    // class script is needed).
    luaL_newmetatable(m_Lua->GetState(), "kxr.GameNode");
    // Pops the new metatable so the Lua stack is left as it was.
    lua_pop(m_Lua->GetState(), 1);
    SmartPtr<GameNode> boxed(new GameNode("boxed"));
    // Gives the node its Lua table, so f should now receive a table instead of nil.
    GameNode::InitializeLua(boxed.get(), m_Lua);
    ASSERT_TRUE(boxed->GetLuaObject().IsTable());
    ModifierPtr boxedCall = MakeModifierLuaFunction(Global("f"));
    boxedCall->SetClient(boxed);
    // A direct Update with no tree still makes the call.
    boxedCall->Update(16);
    EXPECT_EQ(static_cast<std::string>(Global("argument")), "table");

    // Without a node the function gets no argument.
    ModifierPtr lone = MakeModifierLuaFunction(Global("f"));
    // With no client set, f is called with no argument, so type(t) is "nil".
    lone->Update(16);
    EXPECT_EQ(static_cast<std::string>(Global("argument")), "nil");
}

TEST_F(LuaModifierTest, RepeatingFunctionRunsUntilItAnswersFalsy) {
    struct Case {
        const char* answers;
        int updates;
        int calls;
        bool ended;
    };
    // Only nil and false count as falsy in Lua, so 0, '' and {} keep the function repeating. Case
    // one: answers true, true, nil, so the third call returns nil and ends it with 3 calls in 5
    // updates. Case three: five truthy zeros give 5 calls and no end.
    const Case cases[] = {
        {"{true, true, nil}", 5, 3, true},
        {"{true, false}", 5, 2, true},
        {"{0, 0, 0, 0, 0}", 5, 5, false},
        {"{'', 1, {}}", 3, 3, false},
    };
    for (const Case& c : cases) {
        m_Lua->RunString(std::string("n = 0; answers = ") + c.answers +
                         "; function g() n = n + 1; return answers[n] end");
        // Each update of this modifier calls g once until g answers falsy.
        ModifierPtr waiting = MakeModifierLuaFunctionDelay(Global("g"));
        for (int update = 0; update < c.updates; ++update) waiting->Update(16);
        EXPECT_EQ(Number("n"), c.calls) << c.answers;
        EXPECT_EQ(waiting->IsEnded(), c.ended) << c.answers;
    }
    // Ended from outside while still waiting, it runs once more.
    m_Lua->RunString("n = 0; function h() n = n + 1; return true end");
    ModifierPtr waiting = MakeModifierLuaFunctionDelay(Global("h"));
    waiting->Update(16);
    waiting->EndModifier();
    waiting->Update(16);
    // Two calls: one from the first update and one from the update after EndModifier.
    EXPECT_EQ(Number("n"), 2);
}

TEST_F(LuaModifierTest, NotCallableIsReported) {
    KX2Test::ExpectReports reports;
    // The capture is set up first, so it sees both reports. Construction reports the non-callable
    // value once, and the first update reports it again and ends the modifier.
    ModifierPtr call = MakeModifierLuaFunction(m_Lua->RunString("return 5"));
    EXPECT_EQ(reports.CountOf("aVar.IsCallable()"), 1u);
    call->Update(16);
    EXPECT_EQ(reports.CountOf("m_LuaVar.IsCallable()"), 1u);
    EXPECT_TRUE(call->IsEnded());
}

TEST_F(LuaModifierTest, NewChildThatIsNotASpriteIsReportedAndLinksNothing) {
    // With this application the factory returns a plain GameNode. The new-child modifier's cast to
    // Sprite fails, giving two reports in this order, and nothing is linked.
    Application::SetInstance(boost::make_shared<FactoryApplication>());
    SmartPtr<GameNode> node(new GameNode("parent"));
    const LuaVar description = m_Lua->RunString("return {class = 'GameNode'}");
    {
        KX2Test::ExpectReports reports;
        ModifierPtr newChild = MakeModifierLuaNewChild(node, description);
        newChild->Update(16);
        const std::vector<AssertionReport> seen = reports.Reports();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].message, "SmartPtr safe_dynamic_cast failed!");
        EXPECT_EQ(seen[1].expression, "sprite");
        EXPECT_TRUE(newChild->IsEnded());
    }
    // The failed creation left the parent without children.
    EXPECT_EQ(node->GetFirstChild(), nullptr);

    // Without its node it makes nothing at all.
    ModifierPtr orphan = MakeModifierLuaNewChild(SmartPtr<GameNode>(), description);
    orphan->Update(16);
    EXPECT_TRUE(orphan->IsEnded());
}

TEST_F(LuaModifierTest, NewChildSpriteIsLinkedLastUnderTheNode) {
    auto application = boost::make_shared<FactoryApplication>();
    // Clears the hooks so creation uses the registered "Sprite" factory, and the description,
    // which has no class, yields a Sprite.
    application->GetObjectFactory()->SetCreationHooks(ObjectFactory::CreationHooks());
    application->GetObjectFactory()->SetFactory("Sprite", boost::shared_ptr<Factory>(new Sprite::_Factory));
    Application::SetInstance(application);
    SmartPtr<GameNode> node(new GameNode("parent"));
    // "first" is linked in advance, so the new child must appear as its sibling, after the
    // existing children.
    GameTree::LinkNodeUnder(node.get(), SmartPtr<GameNode>(new GameNode("first")).get());
    ModifierPtr newChild = MakeModifierLuaNewChild(node, m_Lua->RunString("return {name = 'made', x = 4}"));
    newChild->Update(16);
    // The second child, which the modifier linked last.
    GameNode* made = node->GetFirstChild()->GetSibling();
    ASSERT_NE(dynamic_cast<Sprite*>(made), nullptr);
    EXPECT_EQ(made->GetName(), "made");
    // The description's name and x are applied to the new sprite.
    EXPECT_EQ(made->GetX(), 4.0f);
}

TEST_F(LuaModifierTest, SendCommandHandsTheCommandOverOnceAndLetsGo) {
    SmartPtr<CommandNode> node(new CommandNode);
    ModifierPtr command = MakeModifierLuaSendCommand(node, "open", 3);
    m_Scene->AddChild(command);
    // One frame delivers the command. EndModifier afterwards must not send it a second time.
    RunFrame(m_Tree, 16);
    command->EndModifier();
    EXPECT_EQ(node->m_Commands, (std::vector<std::string>{"open=3"}));
    // Once the command is handed over, the modifier drops its client.
    EXPECT_FALSE(command->GetClient());
    const std::string text = command->ToString();
    // The last 10 characters of the debug text are "cmd=open; ".
    EXPECT_EQ(text.substr(text.size() - 10), "cmd=open; ");
}

}  // namespace
}  // namespace KX2

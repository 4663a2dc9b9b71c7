/*
 * Tests the Lua binding of GameNode: methods called on node boxes from Lua, their return values,
 * argument checks, tree moves, per-tick callbacks, set, reset, Save, cancelling animations, and
 * what a box does once its node is gone. NodeGlueTest builds a root GameTree on the fixture's Lua
 * state, with children a (which holds aa) and b, and makes a, aa and b Lua globals. TearDown drops
 * its node references before the base fixture's teardown runs. Case tables run in order inside one
 * test, so later cases see the state earlier ones left behind.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/framework/AnimTree.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/modifier/ModifierDelay.h"
#include "tests/framework/LuaNodeFixture.h"

namespace KX2 {
namespace {

using KX2Test::LuaNodeTest;

// A root "root" with the children a (at 10, 20, holding aa) and b.
class NodeGlueTest : public LuaNodeTest {
protected:
    void SetUp() override {
        LuaNodeTest::SetUp();
        root = new GameTree(m_Lua);
        root->SetName("root");
        a = new GameNode("a");
        aa = new GameNode("aa");
        b = new GameNode("b");
        GameTree::LinkNodeUnder(root.get(), a.get());
        GameTree::LinkNodeUnder(a.get(), aa.get());
        GameTree::LinkNodeUnder(root.get(), b.get());
        a->SetPosition(10.0f, 20.0f);
        SetGlobal("a", a.get());
        SetGlobal("aa", aa.get());
        SetGlobal("b", b.get());
    }
    void TearDown() override {
        // The nodes are released before LuaNodeTest::TearDown runs.
        a = aa = b = nullptr;
        root = nullptr;
        LuaNodeTest::TearDown();
    }
    // Runs the code and converts its single result to a string.
    std::string Text(const std::string& code) { return static_cast<std::string>(Run(code)); }

    SmartPtr<GameTree> root;
    SmartPtr<GameNode> a;
    SmartPtr<GameNode> aa;
    SmartPtr<GameNode> b;
};

TEST_F(NodeGlueTest, ReadersAndSettersReturnWhatTheyShould) {
    // setX(5) runs before the parentX case, which is why aa's parent then reads 5,20. child
    // searches the whole subtree by default, and false or nil limits the search to direct
    // children. tostring gives the class, an address and the quoted name. A number passed to
    // setName is stored as text.
    const std::pair<const char*, const char*> cases[] = {
        {"return gameTree:name()", "root"},
        {"return tostring(a:x()) .. ',' .. tostring(a:y())", "10,20"},
        {"return tostring(a:setX(5))", "5"},
        {"return tostring(aa:bringToFront() == aa)", "true"},
        {"return tostring(select('#', a:doOften(nil)))", "0"},
        {"return aa:parent():name()", "a"},
        {"return tostring(gameTree:parent())", "nil"},
        {"return tostring(aa:parentX()) .. ',' .. tostring(aa:parentY())", "5,20"},
        {"return tostring(gameTree:parentX())", "0"},
        {"return gameTree:child('aa'):name()", "aa"},
        {"return tostring(gameTree:child('aa', false))", "nil"},
        {"return tostring(gameTree:child('aa', nil))", "nil"},
        {"return a:child('aa', true):name()", "aa"},
        {"return tostring(a:sibling() == b) .. tostring(b:sibling())", "truenil"},
        {"return string.sub(tostring(a), 1, 12)", "GameNode: 0x"},
        {"return string.sub(tostring(a), -4)", " \"a\""},
        {"local mt = getmetatable(a) return mt.__tostring(mt)", "GameNode metatable?"},
        {"a:setName(12) return a:name()", "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, Text(c.first)) << c.first;
}

TEST_F(NodeGlueTest, FlagsFlipAndIgnoreOtherValues) {
    struct Case {
        const char* code;
        bool visible;
        bool suspended;
    };
    // "flip" toggles the flag; other non-boolean values such as 'yes', 1 and 0 leave it as it was.
    // Visibility stays false through the suspend cases because an earlier case cleared it.
    const Case cases[] = {
        {"a:setVisible('flip')", false, false},
        {"a:setVisible('flip')", true, false},
        {"a:setVisible('yes') a:setVisible(1)", true, false},
        {"a:setVisible(false)", false, false},
        {"a:setSuspended(true)", false, true},
        {"a:setSuspended('flip')", false, false},
        {"a:setSuspended(0)", false, false},
    };
    for (const Case& c : cases) {
        Run(c.code);
        EXPECT_EQ(c.visible, a->IsVisible()) << c.code;
        EXPECT_EQ(c.suspended, a->IsSuspended()) << c.code;
    }
    EXPECT_EQ("false", Text("return tostring(a:visible())"));
}

TEST_F(NodeGlueTest, ArgumentErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"a:setX()", "(too many arguments)"},
        {"a:setX(1, 2)", "(too many arguments)"},
        {"a:setX('x')", "number expected, got string"},
        {"a.x(5)", "table expected, got number"},
        {"a.x({})", "not a C++ object"},
        {"a.x({__cpp = 5})", "not a C++ object"},
        {"a:child()", "string expected, got no value"},
        {"a:child('x', true, 1)", "(too many arguments)"},
        {"a:setName()", "value expected"},
        {"a:setName({})", "string expected, got table"},
        {"a:setName(nil)", "string expected, got nil"},
        {"a:setVisible({})", "boolean or \"flip\" expected"},
        {"a:setSuspended(nil)", "boolean or \"flip\" expected"},
        {"a:becomeChildOf(3)", "table expected, got number"},
        {"a.reset(nil)", "object expected"},
        {"a.set()", "object expected"},
        {"a.sibling(5)", "object expected"},
    };
    KX2Test::ExpectReports reports;  // the missing parameters are reported as well
    for (const auto& c : cases) {
        // The check passes when the error contains the expected text, wherever it appears.
        const std::string error = ErrorOf(c.first);
        EXPECT_NE(std::string::npos, error.find(c.second)) << c.first << " gave " << error;
    }
    // None of the failed setName calls changed the name.
    EXPECT_EQ("a", a->GetName());
}

TEST_F(NodeGlueTest, MovesKeepTheRootPosition) {
    Run("aa:becomeChildOf(b)");
    EXPECT_EQ(b.get(), aa->GetParent());
    // aa was at global 10 (a's 10 plus its own 0). Under b at 0 it keeps global 10, so its local x
    // becomes 10.
    EXPECT_FLOAT_EQ(10.0f, aa->GetGlobalX());
    Run("b:moveBehind(a)");
    Run("aa:moveInFrontOf(b)");  // aa under root, between b and a
    EXPECT_EQ(root.get(), aa->GetParent());
    EXPECT_EQ("b", root->GetFirstChild()->GetName());
    EXPECT_EQ("aa", root->GetFirstChild()->GetSibling()->GetName());
    Run("b:removeFromParent()");
    // removeFromParent marks the node obsolete.
    EXPECT_TRUE(b->IsObsolete());
    KX2Test::ExpectReports reports;
    // Refused moves: self as parent, nil as parent, and nil as sibling.
    Run("a:becomeChildOf(a) a:becomeChildOf(nil) a:moveBehind(nil)");
    // The root has no parent for bringToFront (the second nil-parent report), and it cannot move
    // under a, which is inside its own subtree.
    Run("gameTree:bringToFront() gameTree:becomeChildOf(a)");
    EXPECT_EQ(1u, reports.CountOf("parent != self"));
    EXPECT_EQ(2u, reports.CountOf("parent != NULL"));
    EXPECT_EQ(1u, reports.CountOf("sibling != NULL"));
    EXPECT_EQ(1u, reports.CountOf("!GameTree::IsInSubtree(node, parent)"));
    EXPECT_EQ(nullptr, root->GetParent());
}

TEST_F(NodeGlueTest, DoOftenRunsWithTheTickAndResetAndSetUseTheBinding) {
    // The callback gets the node and the elapsed ms, and writes both into state the test can read
    // back.
    Run("ticks = 0 a:doOften(function(self, ms) ticks = ticks + ms; self:setX(ms) end)");
    EXPECT_TRUE(a->HasDoOften());
    TaskTickUpdate tick(root.get(), boost::shared_ptr<AnimTree>());
    // One tick of 16 ms runs every registered doOften callback in the tree.
    tick.OnUpdate(16);
    EXPECT_EQ("16", Text("return tostring(ticks)"));
    EXPECT_FLOAT_EQ(16.0f, a->GetX());
    Run("a:doOften(nil)");
    EXPECT_FALSE(a->HasDoOften());
    // The nested setup table is applied as well, giving x = 3.
    Run("a:set({name = 'n', tag = 7, visible = false, setup = {x = 3, y = 4}})");
    EXPECT_EQ("n", a->GetName());
    EXPECT_EQ(7, a->GetTag());
    EXPECT_FLOAT_EQ(3.0f, a->GetX());
    EXPECT_FALSE(a->IsVisible());
    Run("a.set({b, {name = 'single'}})");  // one table stands for the whole list
    EXPECT_EQ("single", b->GetName());
    // reset restores the defaults: empty name, visible.
    Run("a:reset()");
    EXPECT_EQ("", a->GetName());
    EXPECT_TRUE(a->IsVisible());
    KX2Test::ExpectReports reports;
    // A non-function is refused with a report naming the failed check.
    Run("a:doOften(5)");
    EXPECT_EQ(1u, reports.CountOf("theFunction.IsFunction()"));
}

TEST_F(NodeGlueTest, SaveWritesOnlyWhatDiffersFromTheDefaults) {
    LuaVar saved(m_Lua);
    aa->Save(saved);
    // Only the name differs from the defaults for aa, so x, visible and tag are left out.
    EXPECT_EQ("aa", static_cast<std::string>(saved["name"]));
    EXPECT_TRUE(saved.QueryVar("x").IsNil());
    EXPECT_TRUE(saved.QueryVar("visible").IsNil());
    EXPECT_TRUE(saved.QueryVar("tag").IsNil());
    a->SetTag(3);
    a->SetVisible(false);
    a->SetSuspended(true);
    LuaVar full(m_Lua);
    a->Save(full);
    int tag = 0;
    EXPECT_TRUE(full.QueryKey("tag", tag));
    EXPECT_EQ(3, tag);
    EXPECT_FALSE(full.QueryVar("visible").ConvertToBool());
    EXPECT_TRUE(full.QueryVar("suspended").ConvertToBool());
    // a's y of 20 differs from the default and is saved.
    EXPECT_FLOAT_EQ(20.0f, static_cast<float>(full.QueryVar("y").ConvertToNumber()));
}

TEST_F(NodeGlueTest, CancelAnimationsStopsOnlyTheNodesModifiers) {
    static_cast<KX2Test::LuaApplication*>(Application::Instance())->MakeAnimTree();
    const boost::shared_ptr<AnimTree> tree = Application::Instance()->GetAnimTree();
    const ModifierPtr scene = tree->AddGroup("Scene");
    const ModifierPtr onA = scene->AddChild(MakeModifierDelay(1000));
    onA->SetClient(a);
    const ModifierPtr onB = scene->AddChild(MakeModifierDelay(1000));
    onB->SetClient(b);
    // cancelAnimations returns the node. It pauses and unhooks only modifiers whose client is a,
    // leaving b's running.
    EXPECT_EQ("true", Text("return tostring(a:cancelAnimations() == a)"));
    EXPECT_TRUE(onA->IsPaused());
    EXPECT_FALSE(onA->GetClient());
    EXPECT_FALSE(onB->IsPaused());
    EXPECT_EQ(b, onB->GetClient());
}

TEST_F(NodeGlueTest, ADestroyedNodesBoxNoLongerReachesIt) {
    Run("kept = b");
    // Releasing the tree destroys b while the Lua global still holds its box.
    GameTree::ReleaseChildren(root.get());
    b = nullptr;
    EXPECT_NE(std::string::npos, ErrorOf("kept:x()").find("not a C++ object"));
    EXPECT_NE(std::string::npos, ErrorOf("kept:reset()").find("object expected"));
    // The box's __cpp field is cleared, so later calls fail with argument errors instead of
    // reaching the destroyed node.
    EXPECT_EQ("nil", Text("return tostring(rawget(kept, '__cpp'))"));
}

TEST_F(LuaNodeTest, ANodeMadeBeforeTheStateHasNoBox) {
    KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>());
    // Made while no application, and so no Lua state, is installed, so this node gets no box.
    SmartPtr<GameNode> early(new GameNode("early"));
    KX2::Application::SetInstance(boost::make_shared<KX2Test::LuaApplication>(m_Lua));
    SmartPtr<GameNode> parent(new GameNode("parent"));
    GameTree::LinkNodeUnder(parent.get(), early.get());
    SetGlobal("parent", parent.get());
    KX2Test::ExpectReports reports;
    EXPECT_EQ("nil", static_cast<std::string>(Run("return tostring(parent:child('early'))")));
    // Looking the node up from Lua yields nil, with one report of the failed "owner" check.
    EXPECT_EQ(1u, reports.CountOf("owner"));
    GameTree::ReleaseChildren(parent.get());
}

}  // namespace
}  // namespace KX2

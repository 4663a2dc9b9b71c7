/*
 * Tests iGuiMethod, which binds a BaseObject target to a free function taking (target, parameter)
 * and calls it through a C++ path (ExecuteMethod, ExecuteIfBound) or a Lua path (Execute,
 * TryExecuteLuaFunc). Record is the bound function and stores its arguments in the shared g_Call,
 * which SetUp resets before each test. Recorder builds a Lua function that stores the same
 * arguments in Lua globals. The cases are a live target, a null target, a target destroyed after
 * binding, a GameNode target held weakly, an unbound method and a target that no shared pointer
 * owns, with ExpectReports counting the assertion reports each case raises.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/iGuiMethod.h"
#include "engine/framework/GameNode.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "tests/support/ReportCapture.h"

namespace KX2Test {
namespace {

using KX2::BaseObject;
using KX2::iGuiMethod;
using KX2::LuaVar;

// Arguments of the most recent Record call, plus how many calls there were.
struct Call {
    int count = 0;
    BaseObject* target = nullptr;
    BaseObject* parameter = nullptr;
};
Call g_Call;

// Returns 7 so a test can tell that the bound function ran apart from the 0 that ExecuteMethod
// returns when it skips the call.
int Record(BaseObject* target, BaseObject* parameter) {
    ++g_Call.count;
    g_Call.target = target;
    g_Call.parameter = parameter;
    return 7;
}

// A parameter that is also a LuaObject, so the Lua path passes its table to the Lua function
// instead of the object pointer, as the check on the "parameter" global shows.
class Scripted : public BaseObject, public KX2::LuaObject {
public:
    explicit Scripted(const LuaVar& table) : m_Table(table) {}
    LuaVar& GetLuaObject() override { return m_Table; }

private:
    LuaVar m_Table;
};

class BoundMethodTest : public ::testing::Test {
protected:
    // g_Call is global, so it is reset here to keep one test's calls out of the next.
    void SetUp() override { g_Call = Call(); }

    // A Lua function that records its two arguments in globals.
    LuaVar Recorder() {
        return m_Lua->RunString("return function(t, p) calls = (calls or 0) + 1 target, parameter = t, p end");
    }
    LuaVar Global(const char* name) { return LuaVar(m_Lua->GetGlobal(name)); }

    boost::shared_ptr<KX2::LuaState> m_Lua = boost::make_shared<KX2::LuaState>();
};

TEST_F(BoundMethodTest, LiveTargetIsCalledWithTheParameter) {
    auto target = boost::make_shared<BaseObject>();
    BaseObject parameter;
    iGuiMethod method(target.get(), Record);
    EXPECT_EQ(method.GetTargetObject(), target.get());
    EXPECT_EQ(method.ExecuteMethod(&parameter), 7);
    // A nil global and a table are not functions, so both Execute calls fall back to Record, which
    // brings the count to three.
    method.Execute(Global("missing"), &parameter);
    method.Execute(m_Lua->CreateTable(), &parameter);
    EXPECT_EQ(g_Call.count, 3);
    EXPECT_EQ(g_Call.target, target.get());
    EXPECT_EQ(g_Call.parameter, &parameter);
}

TEST_F(BoundMethodTest, NullTargetIsCalledWithoutReport) {
    // A target that was null from the start is not a dead target, so no report is raised and
    // Record receives null.
    iGuiMethod method(nullptr, Record);
    EXPECT_EQ(method.ExecuteMethod(nullptr), 7);
    EXPECT_EQ(g_Call.count, 1);
    EXPECT_EQ(g_Call.target, nullptr);
}

// The dead target is reported; the member is not run on null, while the
// Lua path still runs with a nil target.
TEST_F(BoundMethodTest, DeadTargetIsReportedAndNotCalled) {
    auto target = boost::make_shared<BaseObject>();
    iGuiMethod method(target.get(), Record);
    // Dropping the only owner destroys the target after it was bound.
    target.reset();
    ExpectReports reports;
    EXPECT_EQ(method.ExecuteMethod(nullptr), 0);
    method.ExecuteIfBound(nullptr);
    EXPECT_EQ(g_Call.count, 0);
    // ExecuteMethod and ExecuteIfBound each raise this assertion once, hence two.
    EXPECT_EQ(reports.CountOf("GetTargetObject() || !m_TargetShouldBeValid"), 2u);
    EXPECT_EQ(reports.Reports()[0].message, "'Target' should still be valid by now");

    BaseObject parameter;
    method.Execute(Recorder(), &parameter);
    EXPECT_EQ(reports.CountOf("target || !m_TargetShouldBeValid"), 1u);
    EXPECT_EQ(static_cast<double>(Global("calls")), 1);
    EXPECT_TRUE(Global("target").IsNil());
    EXPECT_EQ(static_cast<BaseObject*>(Global("parameter")), &parameter);
}

TEST_F(BoundMethodTest, LuaFunctionWinsOverTheBoundFunction) {
    auto target = boost::make_shared<BaseObject>();
    LuaVar table = m_Lua->CreateTable();
    Scripted parameter(table);
    iGuiMethod method(target.get(), Record);
    method.Execute(Recorder(), &parameter);
    EXPECT_EQ(g_Call.count, 0);
    EXPECT_EQ(static_cast<BaseObject*>(Global("target")), target.get());
    EXPECT_TRUE(Global("parameter") == table);

    // A table is not a function, so nothing runs here and calls stays at 1.
    method.TryExecuteLuaFunc(m_Lua->CreateTable(), nullptr);
    EXPECT_EQ(static_cast<double>(Global("calls")), 1);
}

TEST_F(BoundMethodTest, GameNodeTargetsAreHeldWeakly) {
    KX2::SmartPtr<KX2::GameNode> node(new KX2::GameNode("button"));
    iGuiMethod method(node.get(), Record);
    EXPECT_EQ(method.ExecuteMethod(nullptr), 7);
    EXPECT_EQ(g_Call.target, node.get());
    // Dropping the last SmartPtr destroys the node; the method holds it only weakly, so its target
    // reads as null.
    node = nullptr;
    ExpectReports reports;
    EXPECT_EQ(method.GetTargetObject(), nullptr);
    EXPECT_EQ(method.ExecuteMethod(nullptr), 0);
    EXPECT_EQ(g_Call.count, 1);
    // Only ExecuteMethod reports; GetTargetObject returning null raises nothing.
    EXPECT_EQ(reports.Count(), 1u);

    // A GameNode on the stack that no SmartPtr owns; binding it is reported.
    KX2::GameNode unowned("loose");
    iGuiMethod loose(&unowned, Record);
    EXPECT_EQ(reports.CountOf("GetTargetObject()"), 1u);
}

TEST_F(BoundMethodTest, MissingFunctionAndUnownedTarget) {
    iGuiMethod unbound;
    // Runs before any report capture exists, with no function bound.
    unbound.ExecuteIfBound(nullptr);
    {
        ExpectReports reports;
        EXPECT_EQ(unbound.ExecuteMethod(nullptr), 0);
        EXPECT_EQ(reports.CountOf("m_Method"), 1u);
        EXPECT_EQ(reports.Reports()[0].message, "Attempting to call a NULL function pointer");
    }
    BaseObject unowned;
    ExpectReports reports;
    iGuiMethod method(&unowned, Record);
    EXPECT_EQ(reports.CountOf("GetTargetObject()"), 1u);
    EXPECT_EQ(method.GetTargetObject(), nullptr);
}

}  // namespace
}  // namespace KX2Test

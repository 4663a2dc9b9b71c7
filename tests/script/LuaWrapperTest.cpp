/*
 * Registers C++ functions of several signatures in the Lua table kxr through LuaTableRef
 * assignment, then runs scripts to check how each signature reads its Lua arguments and pushes its
 * result. The fixture helper Kxr names a field of kxr, Text runs a chunk and turns its return
 * value into a string, and m_Calls collects what the registered functions saw, in call order.
 * Further tests cover missing arguments, the replacement and collection of a registered closure,
 * type checks on object parameters, and C++ exceptions turned into Lua errors.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/core/UTF8String.h"
#include "engine/script/LuaTableRef.h"
#include "tests/framework/LuaNodeFixture.h"

namespace KX2 {
namespace {

// A plain C++ type that a registered function returns by pointer, to see how a non-null pointer
// and nullptr reach Lua.
struct Thing {
    int m_Value = 0;
};

class LuaWrapperTest : public KX2Test::LuaNodeTest {
protected:
    // Returns a reference to field name of the global kxr table, so assigning a boost::function to
    // it registers that function for scripts.
    LuaTableRef Kxr(const std::string& name) { return m_Lua->GetGlobal("kxr")[name]; }
    std::string Text(const std::string& code) { return static_cast<std::string>(Run(code)); }
    // Filled by the registered lambdas; the first test compares it whole, so its order follows the
    // order of the script cases.
    std::vector<std::string> m_Calls;
};

TEST_F(LuaWrapperTest, EachSignatureTakesItsParametersAndPushesItsResult) {
    Thing thing;
    // Arguments beyond what a signature takes are ignored, as the clear(1, 2) and dir(1, 2) cases
    // show.
    Kxr("clear") = boost::function<void()>([this] { m_Calls.push_back("clear"); });
    Kxr("dir") = boost::function<std::string()>([] { return std::string("/saved"); });
    // A number passed for a string parameter arrives converted, so say(12) records "12".
    Kxr("say") = boost::function<void(const std::string&)>([this](const std::string& s) { m_Calls.push_back(s); });
    // The expected "two" shows that Length counts the characters of the four-byte text in the case
    // below, not its bytes.
    Kxr("sayUtf8") = boost::function<void(const UTF8String&)>(
        [this](const UTF8String& s) { m_Calls.push_back(s.Length() == 2 ? "two" : "other"); });
    Kxr("keep") = boost::function<void(const LuaVar&)>(
        [this](const LuaVar& v) { m_Calls.push_back(v.GetTypeString()); });
    Kxr("has") = boost::function<bool(const std::string&)>([](const std::string& s) { return s == "yes"; });
    // A non-null pointer reaches Lua as userdata and nullptr as nil.
    Kxr("thing") = boost::function<Thing*(const std::string&)>(
        [&thing](const std::string& s) { return s.empty() ? nullptr : &thing; });
    // Each case pairs a chunk with the string Text must return; chunks that return '' only check
    // that the call ran and what it recorded. The last case calls from inside a coroutine, so the
    // wrapper must also work on a thread other than the main one.
    const std::pair<const char*, const char*> cases[] = {
        {"kxr.clear(1, 2) return ''", ""},
        {"return kxr.dir(1, 2)", "/saved"},
        {"kxr.say(12) return ''", ""},
        {"kxr.sayUtf8('\xC3\xA4\xC3\xB6') return ''", ""},
        {"kxr.keep({}) return ''", ""},
        {"return tostring(kxr.has('yes')) .. tostring(kxr.has('no'))", "truefalse"},
        {"return type(kxr.thing('x')) .. tostring(kxr.thing(''))", "userdatanil"},
        {"local co = coroutine.create(function() kxr.say('in coroutine') end) "
         "coroutine.resume(co) return ''", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, Text(c.first)) << c.first;
    // dir, has and thing record nothing, so five entries remain: clear, say twice (the second from
    // the coroutine), sayUtf8 and keep, in that order.
    EXPECT_EQ((std::vector<std::string>{"clear", "12", "two", "table", "in coroutine"}), m_Calls);
}

TEST_F(LuaWrapperTest, MissingParametersAreReportedAndComeAsNil) {
    std::string received = "untouched";
    // Records the argument it was given, so the test can see what a missing parameter turns into.
    Kxr("waitingFor") = boost::function<bool(const std::string&)>([&](const std::string& s) {
        received = s;
        return false;
    });
    KX2Test::ExpectReports reports;
    // Called with no argument, the function still runs, receives an empty string, and its false
    // reaches the script.
    EXPECT_EQ("false", Text("return tostring(kxr.waitingFor())"));
    EXPECT_EQ("", received);
    // At least two reports, in this order: the missing argument first, then the nil that is not a
    // string.
    ASSERT_GE(reports.Count(), 2u);
    EXPECT_EQ(0u, reports.Reports()[0].message.find("Not enough parameters!"));
    EXPECT_EQ(0u, reports.Reports()[1].message.find("This is not a string"));
}

TEST_F(LuaWrapperTest, ARegistrationReplacesTheOldClosureWhichIsCollected) {
    auto token = boost::make_shared<int>(0);
    Kxr("f") = boost::function<std::string()>([token] { return std::string("old"); });
    // The registered closure holds its own copy of token, so there are two owners while it stays
    // in kxr.
    EXPECT_EQ(2, token.use_count());
    Kxr("f") = boost::function<std::string()>([] { return std::string("new"); });
    EXPECT_EQ("new", Text("return kxr.f()"));
    // Overwriting the field alone does not release the old closure; a full Lua collection does,
    // which drops the count back to the test's own reference.
    Run("collectgarbage('collect')");
    EXPECT_EQ(1, token.use_count());
}

// A GameNode subclass, so that a Widget* parameter can be told apart from a plain GameNode*.
class Widget : public GameNode {
public:
    Widget() : GameNode("widget") {}
};

// Read in place from the stack or through a LuaVar (a box whose "__cpp" only
// its metatable gives), the same objects pass and the same are refused, and a
// node of another class in between does not pass for the one before.
TEST_F(LuaWrapperTest, ObjectParametersAreCheckedBeforeTheCall) {
    int calls = 0;
    // Each accepted call tags the node with the running count, so the final tag shows which object
    // the touch calls reached.
    Kxr("touch") = boost::function<void(GameNode*)>([&](GameNode* node) { node->SetTag(++calls); });
    Kxr("widget") = boost::function<bool(Widget*)>([&](Widget*) { return ++calls > 0; });
    SmartPtr<GameNode> node(new GameNode("n"));
    SmartPtr<GameNode> widget(new Widget());
    SmartPtr<GameNode> gone(new GameNode("gone"));
    SetGlobal("n", node.get());
    SetGlobal("w", widget.get());
    SetGlobal("gone", gone.get());
    // Keeps the raw __cpp value of gone before the test drops its reference, so a later case can
    // pass that value in a fresh table.
    Run("stale = gone.__cpp");
    gone = nullptr;
    // behind has no __cpp of its own; lookups reach n's through __index.
    Run("behind = setmetatable({}, {__index = n})");
    const std::pair<const char*, const char*> cases[] = {
        {"kxr.touch(n)", ""},
        {"kxr.touch(behind)", ""},
        {"kxr.touch(w)", ""},
        {"kxr.widget(w)", ""},
        {"kxr.widget(n)", "Widget expected"},
        {"kxr.widget(w)", ""},
        {"kxr.widget(behind)", "Widget expected"},
        {"kxr.touch(gone)", "object expected"},
        {"kxr.touch({__cpp = stale})", "object expected"},
        {"kxr.touch(nil)", "object expected"},
        {"kxr.touch(5)", "object expected"},
        {"kxr.touch({})", "object expected"},
        {"kxr.touch({__cpp = 5})", "object expected"},
        {"kxr.widget({__cpp = n.__cpp})", "Widget expected"},
    };
    int passed = 0;
    for (const auto& c : cases) {
        // ErrorOf returns the error a chunk raises, and an empty string when it runs through.
        const std::string error = ErrorOf(c.first);
        if (*c.second == '\0') {
            EXPECT_EQ("", error) << c.first;
            ++passed;
        } else {
            EXPECT_NE(std::string::npos, error.find(c.second)) << c.first << ": " << error;
        }
    }
    // Only accepted calls reach the lambdas, so the number of cases expected to pass must equal
    // calls: five here.
    EXPECT_EQ(passed, calls);
    // touch(n) sets n's tag to 1, and touch(behind) reaches the same node and sets 2; touch(w)
    // tags the widget with 3.
    EXPECT_EQ(2, node->GetTag());
}

// The exception's text reaches both a script's pcall and the report of an
// unprotected call, with the script's traceback.
TEST_F(LuaWrapperTest, EngineExceptionsBecomeLuaErrorsWithTheirText) {
    Kxr("widget") = boost::function<void()>([] { throw std::runtime_error("out of widgets"); });
    // A different std::exception subclass, thrown from a function with a parameter and a result,
    // takes the same path.
    Kxr("count") = boost::function<bool(const std::string&)>(
        [](const std::string&) -> bool { throw std::length_error("too many widgets"); });
    // The error carries the chunk position of the call, ':1:', then the engine error prefix and
    // the exception's text.
    EXPECT_NE(std::string::npos, ErrorOf("kxr.widget()").find(":1: engine error: out of widgets"));
    EXPECT_NE(std::string::npos, ErrorOf("kxr.count('x')").find(":1: engine error: too many widgets"));

    KX2Test::ExpectReports reports;
    // Run without pcall, so the error goes to the report capture instead of a script handler.
    Run("local function caller() kxr.widget() end caller()");
    ASSERT_EQ(1u, reports.Count());
    const std::string text = reports.Reports()[0].message;
    EXPECT_NE(std::string::npos, text.find("out of widgets")) << text;
    EXPECT_NE(std::string::npos, text.find("stack traceback:")) << text;
    // The traceback names the Lua function that made the call.
    EXPECT_NE(std::string::npos, text.find("in function 'caller'")) << text;
}

}  // namespace
}  // namespace KX2

/*
 * Tests LuaVar, the engine's handle to a Lua value held by reference in an interpreter. It covers
 * default values, strict and loose conversions, copies, typed field queries, calls and their
 * failures, objects passed as light userdata, unboxing, ToString and RunFromString. Strict
 * conversions report a value of another type, while loose ones convert silently. Failed calls
 * report and return nil, and a failure that repeats is reported once and then counted against a
 * clock the test supplies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "engine/core/UTF8String.h"
#include "engine/script/LuaTableRef.h"
#include "tests/script/LuaTestFixture.h"
#include "tests/support/ScreenLog.h"

namespace KX2Test {
namespace {

using KX2::LuaVar;

TEST_F(LuaTest, DefaultValueHasNoState) {
    LuaVar none;
    EXPECT_TRUE(none.IsNil());
    EXPECT_FALSE(none.IsTable() || none.IsNumber() || none.IsString() || none.IsFunction() ||
                 none.IsCallable() || none.IsBoolean() || none.IsLightUserData());
    ExpectReports reports;
    // A value with no state still answers IsNil without a report, but a strict conversion reports
    // "Must have LuaState".
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_EQ(reports.CountOf("GetState()"), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Must have LuaState");
}

// Strict conversions report a value of another type; loose ones never do.
TEST_F(LuaTest, StrictAndLooseConversions) {
    // Each row gives the strict results with the report expression each raises, where empty text
    // means no report is expected, followed by the loose results. For "return 0", strict bool is
    // true but reports because a number is not a boolean; loose bool is false for 0; loose text
    // renders the number with six decimals, giving "0.000000".
    struct Case {
        const char* code;
        bool strictBool;
        const char* boolReport;
        double strictNumber;
        const char* numberReport;
        const char* strictText;
        const char* textReport;
        bool looseBool;
        double looseNumber;
        const char* looseText;
    } cases[] = {
        {"return true", true, "", 0, "lua_isnumber(GetState(), -1)", "", "lua_isstring(GetState(), -1)",
         true, 1, "true"},
        {"return nil", false, "", 0, "lua_isnumber(GetState(), -1)", "", "lua_isstring(GetState(), -1)",
         false, 0, ""},
        {"return 0", true, "lua_isboolean(GetState(), -1)", 0, "", "0", "", false, 0, "0.000000"},
        {"return 3", true, "lua_isboolean(GetState(), -1)", 3, "", "3", "", true, 3, "3.000000"},
        {"return '12.5'", true, "lua_isboolean(GetState(), -1)", 12.5, "", "12.5", "", false, 12.5, "12.5"},
        {"return 'true'", true, "lua_isboolean(GetState(), -1)", 0, "lua_isnumber(GetState(), -1)", "true", "",
         true, 0, "true"},
        {"return {}", true, "lua_isboolean(GetState(), -1)", 0, "lua_isnumber(GetState(), -1)", "",
         "lua_isstring(GetState(), -1)", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LuaVar value = Run(c.code);
        {
            ExpectReports reports;
            EXPECT_EQ(static_cast<bool>(value), c.strictBool);
            // The first character of the report text is nonzero only when a report is expected.
            EXPECT_EQ(reports.Count(), *c.boolReport ? 1u : 0u);
            if (*c.boolReport) {
                EXPECT_EQ(reports.CountOf(c.boolReport), 1u);
            }
        }
        {
            ExpectReports reports;
            EXPECT_EQ(static_cast<double>(value), c.strictNumber);
            EXPECT_EQ(reports.Count(), *c.numberReport ? 1u : 0u);
        }
        {
            ExpectReports reports;
            EXPECT_EQ(static_cast<std::string>(value), c.strictText);
            EXPECT_EQ(static_cast<KX2::UTF8String>(value).GetString(), c.strictText);
            // Refused text gives two reports, one from the std::string conversion and one from the
            // UTF8String conversion.
            EXPECT_EQ(reports.Count(), *c.textReport ? 2u : 0u);
        }
        EXPECT_EQ(value.ConvertToBool(), c.looseBool);
        EXPECT_EQ(value.ConvertToNumber(), c.looseNumber);
        EXPECT_EQ(value.ConvertToUTF8String().GetString(), c.looseText);
    }
}

TEST_F(LuaTest, StrictConversionReportsNameTheType) {
    ExpectReports reports;
    static_cast<void>(static_cast<double>(Run("return {}")));
    ASSERT_EQ(reports.Count(), 1u);
    // The report names both the wanted and the actual type, and carries a traceback.
    EXPECT_EQ(reports.Reports()[0].message.rfind("This is not a number, it's a table", 0), 0u);
    EXPECT_NE(reports.Reports()[0].message.find("stack traceback:"), std::string::npos);
}

TEST_F(LuaTest, CopiesShareTheValueWithTheirOwnReference) {
    LuaVar first = Run("return {}");
    LuaVar second = first;
    // Each copy holds its own reference number yet names the same table; == compares the values,
    // so a write through one copy is seen by the other.
    EXPECT_NE(first.GetRef(), second.GetRef());
    EXPECT_TRUE(first == second);
    second["x"] = 4.0f;
    EXPECT_EQ(static_cast<double>(first.QueryVar("x")), 4);
    {
        // Destroying this copy releases only its own reference; first stays usable.
        LuaVar third = first;
    }
    LuaVar moved = std::move(second);
    EXPECT_EQ(static_cast<double>(moved.QueryVar("x")), 4);
    EXPECT_TRUE(Run("return {}") != first);
    // Assigning a default LuaVar drops the table, and the value then reads as nil.
    moved = LuaVar();
    EXPECT_TRUE(moved.IsNil());
}

TEST_F(LuaTest, QueryKeyReadsTypedFieldsAndAlternatives) {
    // The whole key is tried first, so a field named "a|b" wins over "a". Otherwise "|" separates
    // alternatives, tried in order with empty ones skipped, and the first present field wins, so
    // framecount 2 beats frameCount 4. Numbers truncate toward zero and 1e300 clamps to INT_MAX.
    // Strings and booleans are refused, leaving -1.
    struct Case {
        const char* table;
        const char* key;
        bool found;
        int value;
    } cases[] = {
        {"{frameCount = 4}", "framecount|frameCount", true, 4},
        {"{framecount = 2, frameCount = 4}", "framecount|frameCount", true, 2},
        {"{frameCount = '4'}", "framecount|frameCount", false, -1},
        {"{b = 3}", "|a||b|", true, 3},
        {"{}", "a|b", false, -1},
        {"{['a|b'] = 9, a = 1}", "a|b", true, 9},
        {"{x = 2.9}", "x", true, 2},
        {"{x = -2.9}", "x", true, -2},
        {"{x = 1e300}", "x", true, INT_MAX},
        {"{x = true}", "x", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.key);
        LuaVar table = Run(std::string("return ") + c.table);
        int value = -1;
        EXPECT_EQ(table.QueryKey(c.key, value), c.found);
        EXPECT_EQ(value, c.value);
    }

    // Fields of each kind, plus two array entries at keys 1 and 2 for the integer-key queries
    // below.
    LuaVar table = Run("return {u = 4294967295, f = 0.5, b = false, s = 'text', n = 7, t = {1}, 10, 20.5}");
    unsigned int u = 0;
    float f = 0;
    bool b = true;
    std::string s, number = "unchanged";
    KX2::UTF8String utf;
    LuaVar t;
    EXPECT_TRUE(table.QueryKey("u", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(table.QueryKey("f", f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_TRUE(table.QueryKey("b", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(table.QueryKey("s", s));
    EXPECT_EQ(s, "text");
    EXPECT_TRUE(table.QueryKey("s", utf));
    EXPECT_EQ(utf.GetString(), "text");
    // A number is not accepted as text, so the query fails and the target keeps "unchanged".
    EXPECT_FALSE(table.QueryKey("n", number));
    EXPECT_EQ(number, "unchanged");
    // Reading into a LuaVar needs a table; a string field gives false.
    EXPECT_FALSE(table.QueryKey("s", t));
    EXPECT_TRUE(table.QueryKey("t", t));
    EXPECT_TRUE(t.IsTable());
    int first = 0;
    float second = 0;
    EXPECT_TRUE(table.QueryKey(1, first));
    EXPECT_TRUE(table.QueryKey(2, second));
    EXPECT_EQ(first, 10);
    EXPECT_FLOAT_EQ(second, 20.5f);

    // The name list ends with nullptr. QueryKeyIndex gives the position of an exact,
    // case-sensitive match, or -1 when no name matches or the field is not a string.
    const char* const names[] = {"left", "right", nullptr};
    EXPECT_EQ(Run("return {a = 'right'}").QueryKeyIndex("a", names), 1);
    EXPECT_EQ(Run("return {a = 'Right'}").QueryKeyIndex("a", names), -1);
    EXPECT_EQ(Run("return {a = 1}").QueryKeyIndex("a", names), -1);
}

struct Settings {
    void SetSpeed(float speed) { m_Speed = speed; }
    void SetName(const std::string& name) { m_Name = name; }
    float m_Speed = 0;
    std::string m_Name;
};

TEST_F(LuaTest, QueryKeyHandsPresentFieldsToSetters) {
    LuaVar table = Run("return {speed = 2, name = 'fast'}");
    Settings settings;
    // The setter is called with the field's value only when the field is present.
    EXPECT_TRUE(table.QueryKey("speed", &settings, &Settings::SetSpeed));
    EXPECT_TRUE(table.QueryKey("name", &settings, &Settings::SetName));
    EXPECT_FALSE(table.QueryKey("missing", &settings, &Settings::SetSpeed));
    EXPECT_EQ(settings.m_Speed, 2);
    EXPECT_EQ(settings.m_Name, "fast");
    ExpectReports reports;
    // A null object is reported and the query returns false.
    EXPECT_FALSE(table.QueryKey("speed", static_cast<Settings*>(nullptr), &Settings::SetSpeed));
    EXPECT_EQ(reports.CountOf("object"), 1u);
}

// An error repeated on every call (every frame) is reported once with its
// traceback; the repeats are logged as a count every ten seconds and when
// the interpreter closes. Another error is reported on its own.
TEST_F(LuaTest, RepeatedCallFailuresAreReportedOnceAndCounted) {
    uint64_t now = 0;
    // The repeat counter reads this clock, which the loop below advances by 16 per call.
    m_Lua->SetErrorRepeatClock([&now] { return now; });
    LuaVar step = Run("return function(n) if n > 0 then error('bad step', 0) end error('other') end");
    ScreenLog log(false);
    ExpectReports reports;
    // Call 0 at time 0 is reported with its traceback. Calls 1 to 625 bring the clock to 10000,
    // giving the "625 more times in 10 seconds" line. Calls 626 to 699 add 74 more, logged when
    // the state is destroyed.
    for (int frame = 0; frame < 700; ++frame, now += 16) step(step.MakeValue(1.0));
    // An argument of 0 takes the other branch, a different error, which gets its own full report.
    step(step.MakeValue(0.0));
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].message.rfind("Lua call failed: bad step\r\n", 0), 0u);
    EXPECT_NE(reports.Reports()[1].message.find("other"), std::string::npos);
    EXPECT_TRUE(ScreenLog::Contains("The script error below came 625 more times in 10 seconds:\nLua call failed: bad step"));
    m_Lua->DestroyState();
    EXPECT_TRUE(ScreenLog::Contains("The script error below came 74 more times until the end:\nLua call failed: bad step"));
    // Creates a new state so TearDown has one to check.
    m_Lua = boost::make_shared<KX2::LuaState>();
}

TEST_F(LuaTest, CallResultsAndFailures) {
    lua_pushinteger(L(), 1);  // values of the caller below the call
    // Several results come back packed into a table keyed 1 to n, while a call with no results
    // gives nil.
    LuaVar several = Run("return function() return 1, 2, 3 end")();
    EXPECT_EQ(several.ToString(), "{\n\t1 = 1\n\t2 = 2\n\t3 = 3\n}");
    EXPECT_TRUE(Run("return function() end")().IsNil());
    LuaVar echo = Run("return function(a) return a end");
    EXPECT_EQ(static_cast<std::string>(echo(echo.MakeValue("x"))), "x");
    // The caller's integer is still the only value on the stack.
    EXPECT_EQ(lua_gettop(L()), 1);
    {
        ExpectReports reports;
        // error with level 0 adds no place, so the message starts with "broken" followed by "\r\n"
        // and the traceback.
        EXPECT_TRUE(Run("return function() error('broken', 0) end")().IsNil());
        ASSERT_EQ(reports.Count(), 1u);
        const std::string message = reports.Reports()[0].message;
        EXPECT_EQ(message.rfind("Lua call failed: broken\r\n", 0), 0u) << message;
        EXPECT_NE(message.find("stack traceback:"), std::string::npos) << message;
    }
    {
        ExpectReports reports;
        LuaVar nil = Run("return nil");
        // Calling nil first reports that it is neither a function nor a table; the failed call
        // then reports Lua's own message.
        EXPECT_TRUE(nil(nil).IsNil());
        ASSERT_EQ(reports.Count(), 2u);
        EXPECT_EQ(reports.Reports()[0].message.rfind("Attempted to call nil, not function or table.", 0), 0u);
        EXPECT_EQ(reports.Reports()[1].message.rfind("Lua call failed: attempt to call a nil value", 0), 0u);
    }
    {
        ExpectReports reports;
        EXPECT_TRUE(Run("return 5")().IsNil());
        EXPECT_EQ(reports.CountOf("lua_isfunction(GetState(), -1)"), 1u);
    }
    EXPECT_EQ(lua_gettop(L()), 1);
    lua_pop(L(), 1);
}

TEST_F(LuaTest, CallsPassObjectsAsLightUserData) {
    KX2::BaseObject object;
    LuaVar same = Run("return function(a, b) return a == b, type(a), b end");
    // The object pointer reaches Lua as light userdata, which type reports as "userdata", and the
    // null pointer arrives as nil. So a ~= b, and the nil third result leaves only slots 1 and 2.
    LuaVar result = same(&object, static_cast<KX2::BaseObject*>(nullptr));
    EXPECT_EQ(result.ToString(), "{\n\t1 = false\n\t2 = \"userdata\"\n}");
}

TEST_F(LuaTest, CallableFollowsCallMetamethods) {
    EXPECT_TRUE(Run("return print").IsCallable());
    EXPECT_TRUE(Run("return setmetatable({}, {__call = function() end})").IsCallable());
    // __call must itself be callable, and 1 is not. A table whose __call is itself would never end
    // in a function, yet the check returns false.
    EXPECT_FALSE(Run("return setmetatable({}, {__call = 1})").IsCallable());
    EXPECT_FALSE(Run("return {}").IsCallable());
    EXPECT_FALSE(Run("local t = {} setmetatable(t, {__call = t}) return t").IsCallable());
    // A long chain keeps one link on the stack at a time.
    EXPECT_TRUE(Run("local f = function() end for i = 1, 3000 do f = setmetatable({}, {__call = f}) end "
                    "return f").IsCallable());
}

TEST_F(LuaTest, UnboxingReadsTheCppField) {
    KX2::BaseObject object;
    LuaVar box = Run("return {}");
    // Creates the __cpp slot with a placeholder. AssignFromStack then replaces it with the pushed
    // pointer and takes that value off the stack, which the fixture's empty-stack check needs.
    box["__cpp"] = box.MakeValue(0);
    lua_pushlightuserdata(L(), &object);
    box["__cpp"].AssignFromStack();
    EXPECT_EQ(static_cast<KX2::BaseObject*>(box), &object);
    void* pointer = nullptr;
    EXPECT_TRUE(box.GetCppPointer(pointer));
    EXPECT_EQ(pointer, &object);

    EXPECT_EQ(static_cast<KX2::BaseObject*>(Run("return nil")), nullptr);
    EXPECT_FALSE(Run("return {}").GetCppPointer(pointer));
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"return {}", "This table doesn't contain a '__cpp' field and cannot be un-boxed"},
        {"return {__cpp = 5}", "This table doesn't contain a light user data in its '__cpp' field but a number"},
        {"return 'box'", "This is not light user data, it's a string"},
    };
    for (const Case& c : cases) {
        ExpectReports reports;
        EXPECT_EQ(static_cast<KX2::BaseObject*>(Run(c.code)), nullptr);
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].message.rfind(c.message, 0), 0u) << reports.Reports()[0].message;
    }
}

// Data tables nest as deep as a file likes; the text stops at a fixed depth
// and never writes past the interpreter's stack.
TEST_F(LuaTest, ToStringOfDeepTablesStopsAtAFixedDepth) {
    // 22 and 2000 levels are both cut at the same depth, giving 16 opening braces and a "<too
    // deep>" marker, and the stack dump uses the same limit.
    for (int depth : {22, 2000}) {
        LuaVar deep = Run("local root = {} local t = root for i = 1, " + std::to_string(depth) +
                          " do t.x = {} t = t.x end return root");
        const std::string text = deep.ToString();
        EXPECT_NE(std::string::npos, text.find("\"x\" = <too deep>")) << depth;
        EXPECT_EQ(16u, std::count(text.begin(), text.end(), '{')) << depth;
        deep.PushOntoStack();
        EXPECT_NE(std::string::npos, m_Lua->GetStackDump().find("<too deep>")) << depth;
        lua_pop(L(), 1);
    }
}

TEST_F(LuaTest, ToStringDescribesValues) {
    EXPECT_EQ(Run("return {1, 'a'}").ToString(), "{\n\t1 = 1\n\t2 = \"a\"\n}");
    // The prefix given to ToString starts every line after the first.
    EXPECT_EQ(Run("return {{true}}").ToString(">"), "{\n>\t1 = {\n>\t\t1 = true\n>\t}\n>}");
    EXPECT_EQ(Run("return 0.5").ToString(), "0.5");
    EXPECT_EQ(Run("return nil").ToString(), "<nil>");
    EXPECT_EQ(Run("return print").ToString(), "<C function>");
    EXPECT_EQ(Run("return function() end").ToString(), "<Lua function> return function() end:1");
    LuaVar self = Run("local t = {} t.me = t return t");
    // A table that contains itself prints a marker instead of recursing.
    EXPECT_EQ(self.ToString(), "{\n\t\"me\" = <recursive table>\n}");
    LuaVar shown = Run("return 1");
    // The second argument appends the value's reference number to the text.
    EXPECT_EQ(shown.ToString("", true), "1 (#" + std::to_string(shown.GetRef()) + ")");
}

TEST_F(LuaTest, RunFromStringRunsCodeAsAMethod) {
    LuaVar table = Run("return {n = 2}");
    // The code runs with self bound to the table and returns its first result; afterwards no
    // "_this" global is left behind.
    LuaVar same = table.RunFromString("return self");
    EXPECT_TRUE(same == table);
    EXPECT_EQ(static_cast<double>(table.RunFromString("return self.n * 10")), 20);
    EXPECT_TRUE(LuaVar(m_Lua->GetGlobal("_this")).IsNil());
}

}  // namespace
}  // namespace KX2Test

/*
 * Tests LuaTableRef, the slot returned by indexing a LuaVar, together with LuaIterator and
 * LuaStackGuard. Slots read and write through Lua's metamethods, create missing tables when
 * chained through a non-const value, and call slot functions as methods. They report misuse such
 * as a non-table owner or a value from another interpreter, and fail with nil instead. The
 * iterator walks entries in Lua's next order, and the stack guard restores the stack height when
 * its scope ends, except while a Lua error unwinds through it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/script/LuaIterator.h"
#include "engine/script/LuaStackGuard.h"
#include "engine/script/LuaTableRef.h"
#include "tests/script/LuaTestFixture.h"

namespace KX2Test {
namespace {

using KX2::LuaIterator;
using KX2::LuaStackGuard;
using KX2::LuaTableRef;
using KX2::LuaVar;

TEST_F(LuaTest, TableRefReadsAndWritesSlots) {
    LuaVar table = Run("return {n = 2.5, s = 'x', f = print}");
    // A missing slot converts to false.
    EXPECT_FALSE(static_cast<bool>(table["missing"]));
    EXPECT_FLOAT_EQ(static_cast<float>(table["n"]), 2.5f);
    EXPECT_EQ(static_cast<std::string>(table["s"]), "x");
    EXPECT_TRUE(table["n"].IsNumber());
    EXPECT_TRUE(table["s"].IsString());
    EXPECT_TRUE(table["f"].IsFunction() && table["f"].IsCallable());
    EXPECT_EQ(table["s"].GetTypeString(), "string");

    table["b"] = true;
    table["s"] = "y";
    table["n"] = 4;
    table["copy"] = table["s"];
    // AssignNewTable stores a fresh empty table in the slot, and AssignNil removes "f".
    table["t"].AssignNewTable();
    table["f"].AssignNil();
    // Only the length is compared because the order of a Lua table walk is not fixed; the contents
    // are checked field by field by the Lua function below.
    EXPECT_EQ(table.ToString().size(), std::string("{\n\t\"b\" = true\n\t\"s\" = \"y\"\n\t\"n\" = 4\n\t\"copy\" = \"y\"\n\t\"t\" = {\n\t}\n}").size());
    EXPECT_TRUE(Run("return function(t) return t.b == true and t.s == 'y' and t.n == 4 and t.copy == 'y'"
                    " and type(t.t) == 'table' and t.f == nil end")(table).LuaToBoolean());
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaTest, ChainedSlotsCreateTablesOnTheWay) {
    LuaVar table = m_Lua->CreateTable();
    // Writing through the non-const index creates "a" as a table on the way, and "c" one level
    // further down.
    table["a"]["b"] = 1;
    table["a"]["c"]["d"] = "deep";
    EXPECT_TRUE(table["a"].IsTable());
    EXPECT_FLOAT_EQ(static_cast<float>(table["a"]["b"]), 1.0f);
    EXPECT_EQ(static_cast<std::string>(table["a"]["c"]["d"]), "deep");

    LuaVar nil = Run("return nil");
    nil["x"] = 3.0f;  // a nil value becomes a table through the non-const index
    EXPECT_TRUE(nil.IsTable());
}

TEST_F(LuaTest, SlotsHonourMetamethods) {
    LuaVar proxy = Run("log = {} return setmetatable({}, {__newindex = function(t, k, v) log[k] = v end,"
                       " __index = function(t, k) return k .. '!' end})");
    // __newindex takes the write, so the value lands in the global log and not in proxy.
    proxy["x"] = 5.0f;
    EXPECT_FLOAT_EQ(static_cast<float>(m_Lua->GetGlobal("log")["x"]), 5.0f);
    // x was never stored directly in proxy, so the read goes through __index, which appends "!"
    // and returns a string.
    EXPECT_TRUE(proxy.QueryVar("x").IsString());
    EXPECT_EQ(static_cast<std::string>(proxy["y"]), "y!");
}

TEST_F(LuaTest, InvokeCallsSlotsAsMethods) {
    LuaVar object = Run("return {n = 1, add = function(self, k) self.n = self.n + (k or 1) return self.n end,"
                        " describe = function(self, s, t) return s .. tostring(t) end,"
                        " callable = setmetatable({}, {__call = function(c, self) return c, self end})}");
    // Invoke calls the slot's function with the table as self: n goes from 1 to 2, then adds 10 to
    // reach 12.
    EXPECT_EQ(static_cast<double>(object["add"].Invoke()), 2);
    EXPECT_EQ(static_cast<double>(object["add"].Invoke(10)), 12);
    // nullptr arrives in Lua as nil, so tostring gives "nil".
    EXPECT_EQ(static_cast<std::string>(object["describe"].Invoke("x", nullptr)), "xnil");
    // A table with __call is called with itself first and the object as self. Its two results come
    // back as one value whose slots 1 and 2 hold them.
    LuaVar both = object["callable"].Invoke();
    EXPECT_TRUE(both.QueryVar(1) == LuaVar(object["callable"]));
    EXPECT_TRUE(both.QueryVar(2) == object);

    ExpectReports reports;
    // A number cannot be invoked. One report names its type, and the attempted call then fails and
    // reports a second time.
    EXPECT_TRUE(object["n"].Invoke().IsNil());
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].message.rfind("This is not a function or a table, it's a number", 0), 0u);
    EXPECT_EQ(reports.Reports()[1].message.rfind("Lua call failed: ", 0), 0u);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaTest, SlotOfANonTableIsReportedAndFailsSafely) {
    ExpectReports reports;
    LuaVar number = Run("return 3");
    const LuaVar& constNumber = number;
    // Indexing a const number reports that it is not a table; the slot then reads as nil, and
    // writing to it reports as well.
    LuaTableRef slot = constNumber["x"];
    EXPECT_EQ(reports.CountOf("table.IsTable()"), 1u);
    EXPECT_TRUE(LuaVar(slot).IsNil());
    slot = 1.0f;
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 2u);
}

TEST_F(LuaTest, SlotsOfAnotherInterpreterAreReported) {
    auto other = boost::make_shared<KX2::LuaState>();
    LuaVar foreign = other->RunString("return 'far'");
    LuaVar table = m_Lua->CreateTable();
    ExpectReports reports;
    // A value from a different interpreter is refused with a report, and the slot stays nil.
    table["x"] = foreign;
    EXPECT_EQ(reports.CountOf("GetState() == var.GetState()"), 1u);
    EXPECT_TRUE(LuaVar(table["x"]).IsNil());
}

// Collects every entry as text, keyed by the key's text, so string keys appear quoted.
std::map<std::string, std::string> Walk(const LuaVar& table) {
    std::map<std::string, std::string> seen;
    for (LuaIterator<LuaVar> it = table.Begin(); it != table.End(); ++it) {
        seen[it.GetKey().ToString()] = it.GetValue().ToString();
    }
    return seen;
}

TEST_F(LuaTest, IteratorWalksEveryEntry) {
    std::map<std::string, std::string> expected = {{"1", "10"}, {"2", "20"}, {"\"x\"", "30"}};
    EXPECT_EQ(Walk(Run("return {10, 20, x = 30}")), expected);
    LuaVar empty = Run("return {}");
    EXPECT_TRUE(empty.Begin() == empty.End());
    LuaVar nil = Run("return nil");
    // A nil value walks as empty without a report, while a number walks empty and reports.
    EXPECT_TRUE(nil.Begin() == nil.End());

    ExpectReports reports;
    LuaVar number = Run("return 4");
    EXPECT_TRUE(number.Begin() == number.End());
    EXPECT_EQ(reports.CountOf("table.IsNil() || table.IsTable()"), 1u);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaTest, IteratorAllowsChangingFieldsDuringTheWalk) {
    LuaVar table = Run("return {a = 1, b = 2, c = 3}");
    int visited = 0;
    for (LuaIterator<LuaVar> it = table.Begin(); it != table.End(); ++it) {
        LuaVar key = it.GetKey();
        // Lua allows clearing a field during a next traversal, so the walk still visits all three
        // entries.
        table[key].AssignNil();
        ++visited;
    }
    EXPECT_EQ(visited, 3);
    EXPECT_TRUE(table.Begin() == table.End());
}

// Adding keys during a walk can make `next` fail; the walk then ends
// with a report instead of taking the process down.
TEST_F(LuaTest, IteratorSurvivesAnInvalidKey) {
    LuaVar table = Run("return {a = 1}");
    LuaIterator<LuaVar> it = table.Begin();
    // The iterator holds key "a". Clearing it and then adding 64 keys forces a rehash, so the
    // saved key is gone when next is called.
    table["a"].AssignNil();
    for (int i = 0; i < 64; ++i) table["k" + std::to_string(i)] = 1.0f;  // rehashes the table
    ExpectReports reports;
    ++it;
    EXPECT_TRUE(it == table.End());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Reports()[0].message.find("invalid key to 'next'"), std::string::npos);
}

TEST_F(LuaTest, StackGuardRestoresTheHeight) {
    lua_pushinteger(L(), 1);
    {
        LuaStackGuard guard(m_Lua);
        // The delta is measured from the height when the guard was made, so the 1 pushed earlier
        // does not count.
        EXPECT_EQ(guard.GetStackDelta(), 0);
        lua_pushinteger(L(), 2);
        lua_pushinteger(L(), 3);
        EXPECT_EQ(guard.GetStackDelta(), 2);
    }
    EXPECT_EQ(lua_gettop(L()), 1);
    lua_pop(L(), 1);

    ExpectReports reports;
    // The extra parentheses make this a variable rather than a function declaration. A guard with
    // no state reports once and gives a delta of 0.
    LuaStackGuard none((boost::shared_ptr<KX2::LuaState>()));
    EXPECT_EQ(none.GetStackDelta(), 0);
    EXPECT_EQ(reports.CountOf("m_Lua->GetState()"), 1u);
}

// A Lua error unwinding through engine code runs destructors; the guard then
// leaves the stack to the protected call that catches the error.
TEST_F(LuaTest, StackGuardStepsAsideForUnwindingErrors) {
    // Static so the captureless lambda below can reach it.
    static boost::shared_ptr<KX2::LuaState> lua;
    lua = m_Lua;
    lua_pushcfunction(L(), [](lua_State* state) {
        LuaStackGuard guard(lua);
        lua_pushinteger(state, 1);
        // The guard's destructor runs during the unwind but leaves the pushed 1 for lua_pcall,
        // which leaves only the error message.
        return luaL_error(state, "raised with a guard open");
    });
    ASSERT_NE(lua_pcall(L(), 0, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L(), -1)).find("raised with a guard open"), std::string::npos);
    lua_pop(L(), 1);
    // Drops the static copy so it does not keep the state alive beyond this test.
    lua.reset();
}

}  // namespace
}  // namespace KX2Test

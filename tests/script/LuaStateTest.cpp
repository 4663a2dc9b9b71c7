/*
 * Exercises the LuaState interpreter wrapper through gtest. It covers running code from strings,
 * files and the file archive, the text of the error and alert reports it raises, the globals it
 * installs, and its lifecycle. It also covers stopping runaway scripts, logging long calls, and
 * the helpers for stack dumps, option tables and engine calls. Every test gets a fresh state from
 * the LuaTest fixture, whose TearDown reads that state's stack, so tests that destroy it build a
 * new one before ending. ExpectReports collects the assertion reports raised while it lives, and
 * ScreenLog collects logged text; expectations are checked against those captures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/FileArchive.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaTableRef.h"
#include "tests/script/LuaTestFixture.h"
#include "tests/support/ScreenLog.h"
#include "tests/support/Wait.h"

namespace KX2Test {
namespace {

using KX2::LuaState;
using KX2::LuaVar;

// Writes the text under gtest's temporary directory and returns the full path. Binary mode keeps
// the bytes exactly as given, which the dumped bytecode in PrecompiledChunksAreRefused relies on.
std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST_F(LuaTest, RunStringGivesTheFirstResultAndKeepsTheStack) {
    // Each case gives the code, the Lua type of its first result and, for numbers, the value.
    // "return nil, 3" shows that only the first result counts, even when it is nil.
    struct Case {
        const char* code;
        int type;
        double number;
    } cases[] = {
        {"return 1, 2", LUA_TNUMBER, 1},
        {"return 7", LUA_TNUMBER, 7},
        {"return", LUA_TNIL, 0},
        {"local a = 1", LUA_TNIL, 0},
        {"return nil, 3", LUA_TNIL, 0},
    };
    lua_pushinteger(L(), 42);  // the caller's own values stay untouched
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LuaVar result = Run(c.code);
        EXPECT_EQ(result.GetLuaType(), c.type);
        if (c.type == LUA_TNUMBER) {
            EXPECT_EQ(static_cast<double>(result), c.number);
        }
        // The height stays at 1 after every run: the run removes its own chunk and results,
        // leaving only the 42 pushed above.
        EXPECT_EQ(lua_gettop(L()), 1);
    }
    EXPECT_EQ(lua_tointeger(L(), 1), 42);
    lua_pop(L(), 1);
}

TEST_F(LuaTest, ScriptErrorsAreReportedWithPlaceAndTraceback) {
    ExpectReports reports;
    // The error is raised on the chunk's second line, so the formatted place in the report reads
    // "(2) : boom".
    LuaVar result = Run("local x = 1\nerror('boom')");
    EXPECT_TRUE(result.IsNil());
    ASSERT_EQ(reports.Count(), 1u);
    const KX2::AssertionReport report = reports.Reports()[0];
    EXPECT_EQ(report.expression, "ERROR_DETECTED");
    EXPECT_EQ(report.message.rfind("LuaState error:\r\n", 0), 0u);
    EXPECT_NE(report.message.find("(2) : boom"), std::string::npos) << report.message;
    EXPECT_NE(report.message.find("stack traceback:"), std::string::npos);
    // A failed run leaves nothing behind: the error message and traceback are taken off the stack.
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaTest, SyntaxErrorsAreReportedWithoutTraceback) {
    ExpectReports reports;
    // "return +" fails while compiling, before anything runs. There is no call stack to trace, so
    // the report carries only the place and the parser's message.
    EXPECT_TRUE(Run("return +").IsNil());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Reports()[0].message.find("(1) : unexpected symbol"), std::string::npos)
        << reports.Reports()[0].message;
    EXPECT_EQ(reports.Reports()[0].message.find("traceback"), std::string::npos);
}

TEST_F(LuaTest, RunFileNamesTheFileAndRetriesLuaAsLuac) {
    std::string failing = WriteFile("lua_failing.lua", "\n\nerror('bad')\n");
    // Only a .luac copy is written. Asking RunFile for the matching .lua name below falls back to
    // it, and the 5 is the first of its two results.
    WriteFile("lua_compiled_only.luac", "return 5, 6");
    {
        ExpectReports reports;
        EXPECT_TRUE(m_Lua->RunFile(failing).IsNil());
        ASSERT_EQ(reports.Count(), 1u);
        // The error is on the file's third line, after two blank lines, and the report puts the
        // file path before the bracketed line number.
        EXPECT_NE(reports.Reports()[0].message.find("lua_failing.lua(3) : bad"), std::string::npos)
            << reports.Reports()[0].message;
    }
    EXPECT_EQ(static_cast<double>(m_Lua->RunFile(::testing::TempDir() + "lua_compiled_only.lua")), 5);

    // The report names the file looked for first, and why it failed.
    std::filesystem::create_directories(::testing::TempDir() + "lua_folder.lua");
    const std::string dir = ::testing::TempDir();
    // Only a .lua name is retried as .luac, so its report names both paths. A .txt name gets no
    // retry, and the directory gives a "cannot read" report with the system's reason.
    struct Missing {
        const char* name;
        std::string reported;
    } missing[] = {
        {"lua_nowhere.lua",
         "cannot open " + dir + "lua_nowhere.lua: No such file or directory (nor " + dir + "lua_nowhere.luac)"},
        {"lua_nowhere.txt", "cannot open " + dir + "lua_nowhere.txt: No such file or directory"},
        {"lua_folder.lua", "cannot read " + dir + "lua_folder.lua: Is a directory"},
    };
    // Each failed lookup must also leave the stack empty.
    for (const Missing& m : missing) {
        ExpectReports reports;
        EXPECT_TRUE(m_Lua->RunFile(dir + m.name).IsNil());
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].message, m.reported);
        EXPECT_EQ(lua_gettop(L()), 0);
    }
}

TEST_F(LuaTest, PrecompiledChunksAreRefused) {
    lua_State* L2 = L();
    std::string binary;
    ASSERT_EQ(luaL_loadstring(L2, "return 1"), 0);
    // lua_dump hands the compiled chunk to the writer in pieces; the lambda appends each piece to
    // the string and returns 0 so the dump continues.
    lua_dump(
        L2,
        [](lua_State*, const void* data, size_t size, void* out) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
            return 0;
        },
        &binary);
    // Pops the function loaded by luaL_loadstring, which the dump leaves on the stack.
    lua_pop(L2, 1);
    std::string path = WriteFile("lua_binary.luac", binary);
    // The same bytes go through both RunFile and RunString, and both paths must refuse them.
    for (const std::string& run : {std::string("file"), std::string("string")}) {
        ExpectReports reports;
        LuaVar result = run == "file" ? m_Lua->RunFile(path) : Run(binary);
        EXPECT_TRUE(result.IsNil()) << run;
        ASSERT_EQ(reports.Count(), 1u) << run;
        EXPECT_NE(reports.Reports()[0].message.find("precompiled chunks are not loaded"), std::string::npos);
    }
}

TEST_F(LuaTest, FormatErrorMessageBracketsThePlace) {
    struct Case {
        const char* error;
        const char* formatted;
    } cases[] = {
        {"f:12: m", "f(12) : m"},
        {"C:\\dir\\x.lua:3: m", "C(\\dir\\x.lua) :3: m"},
        {"no colon at all", "no colon at all"},
        {"one: colon", "one: colon"},
    };
    for (const Case& c : cases) {
        lua_pushstring(L(), c.error);
        EXPECT_EQ(LuaState::FormatErrorMessage(L()), c.formatted);
        lua_pop(L(), 1);
    }
    // A number is converted to its text. A boolean, which lua_tostring does not convert, yields an
    // empty string. Both values are still on the stack, hence the pop of 2.
    lua_pushnumber(L(), 12);
    EXPECT_EQ(LuaState::FormatErrorMessage(L()), "12");
    lua_pushboolean(L(), 1);
    EXPECT_EQ(LuaState::FormatErrorMessage(L()), "");
    lua_pop(L(), 2);
}

TEST_F(LuaTest, TypeNames) {
    const char* names[] = {"no variable", "nil", "boolean", "light user data", "number", "string",
                           "table", "function", "user data", "thread"};
    // Codes from -1 (LUA_TNONE) to 8 map to the names in order, at index type + 1. Code 9 is past
    // the range, so it reports and gives "unknown".
    for (int type = -1; type <= 8; ++type) EXPECT_EQ(LuaState::GetTypeString(type), names[type + 1]);
    ExpectReports reports;
    EXPECT_EQ(LuaState::GetTypeString(9), "unknown");
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(LuaTest, EngineGlobalsAreInstalled) {
    EXPECT_TRUE(LuaVar(m_Lua->GetGlobal("print")).IsCFunction());
    // null is a light userdata, so a script comparing it with nil gets false.
    EXPECT_TRUE(LuaVar(m_Lua->GetGlobal("null")).IsLightUserData());
    EXPECT_TRUE(Run("return null == nil").IsBoolean());
    EXPECT_FALSE(static_cast<bool>(Run("return null == nil")));
    EXPECT_TRUE(Run("return string.format('%d', 3)").IsString());

    ExpectReports reports;
    // _ALERT is routed into a report whose message starts with the alert header followed by the
    // text.
    Run("_ALERT('careful')");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].message.rfind("LuaState alert:\r\ncareful", 0), 0u);
}

TEST_F(LuaTest, LifecycleReports) {
    {
        ExpectReports reports;
        // The fixture's state is already set up, so a second Initialize refuses and reports that
        // the state was not null.
        EXPECT_FALSE(m_Lua->Initialize());
        EXPECT_EQ(reports.CountOf("GetState() == NULL"), 1u);
    }
    // Left on purpose: destroying a state with a value on its stack reports the non-empty stack,
    // yet the state is still closed.
    lua_pushnil(L());
    {
        ExpectReports reports;
        m_Lua->DestroyState();
        EXPECT_EQ(reports.CountOf("lua_gettop(GetState()) == 0"), 1u);
    }
    EXPECT_EQ(m_Lua->GetState(), nullptr);
    {
        ExpectReports reports;
        // With no state left, RunString reports and returns nil.
        EXPECT_TRUE(m_Lua->RunString("return 1").IsNil());
        EXPECT_EQ(reports.CountOf("m_Lua->GetState()"), 1u);
    }
    // TearDown calls lua_gettop on the fixture's state, so a fresh one is needed after the
    // destroy.
    m_Lua = boost::make_shared<LuaState>();
}

// Values made inside a Lua C function hold a wrapper; once the owner closes
// the interpreter they must release nothing into it.
TEST_F(LuaTest, WrapperValuesOutliveTheInterpreterSafely) {
    // WrapState over the owner's lua_State gives a second LuaState that does not own it. The table
    // made through it stays usable while the owner lives, as the next run shows.
    boost::shared_ptr<LuaState> wrapper = LuaState::WrapState(L());
    EXPECT_FALSE(wrapper->IsOwner());
    LuaVar table = wrapper->CreateTable();
    table["x"] = 1.0f;
    EXPECT_EQ(static_cast<double>(Run("return 2")), 2);
    wrapper.reset();
    // Once the wrapper is dropped and the owner closed, the table value is detached: its state
    // reads null and it reads as nil.
    m_Lua->DestroyState();
    EXPECT_EQ(table.GetState(), nullptr);
    EXPECT_TRUE(table.IsNil());
    m_Lua = boost::make_shared<LuaState>();
}

TEST_F(LuaTest, ScriptMistakesInEngineAccessAreReportedNotFatal) {
    ExpectReports reports;
    // Three reports are expected in all: QueryVar on a number, the read through the failing
    // __index, and the write through the failing __newindex. The second report is the read.
    LuaVar number = Run("return 5");
    EXPECT_TRUE(number.QueryVar("x").IsNil());
    LuaVar guarded = Run("return setmetatable({}, {__index = function() error('no reads') end,"
                         " __newindex = function() error('no writes') end})");
    EXPECT_TRUE(guarded.QueryVar("x").IsNil());
    guarded["y"] = 1.0f;
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 3u);
    EXPECT_NE(reports.Reports()[1].message.find("no reads"), std::string::npos);

    // A traceback function that fails gives no traceback, not a panic.
    Run("debug.traceback = function() error('nope') end");
    EXPECT_EQ(m_Lua->GetTraceback(), "");
}

TEST_F(LuaTest, EngineExceptionsBecomeLuaErrors) {
    lua_pushcfunction(L(), [](lua_State* state) {
        // CallEngine runs the callable and turns the thrown runtime_error into a Lua error whose
        // message is "engine error: " followed by the exception's text, which lua_pcall then
        // catches like any other error.
        return KX2::CallEngine(state, [] { throw std::runtime_error("out of widgets"); });
    });
    EXPECT_NE(lua_pcall(L(), 0, 0, 0), 0);
    EXPECT_STREQ(lua_tostring(L(), -1), "engine error: out of widgets");
    lua_pop(L(), 1);
}

// A script that never ends by itself, run while another thread asks it to
// stop: the run ends with nil and no report, however the script hides from
// errors, and scripts run again once the request is cleared. Each script
// says when it has started.
TEST_F(LuaTest, StopRequestEndsEndlessScripts) {
    // The four scripts cover a plain loop, a loop whose inner loop is wrapped in pcall each time,
    // an endless tail call, and an endless chunk run by luaL_dostring inside a C function.
    const char* const endless[] = {
        "started() while true do end",
        "started() while true do pcall(function() while true do end end) end",
        "started() local function f() return f() end return f()",
        "return kxstop()",  // inside the engine's own call back into Lua
    };
    // Static because the C functions below are captureless lambdas converted to lua_CFunction,
    // which cannot capture. Atomic because the stopper thread reads it.
    static std::atomic<bool> started{false};
    lua_pushcfunction(L(), [](lua_State*) {
        started = true;
        return 0;
    });
    lua_setglobal(L(), "started");
    lua_pushcfunction(L(), [](lua_State* state) {
        started = true;
        luaL_dostring(state, "while true do end");
        return 0;
    });
    lua_setglobal(L(), "kxstop");
    for (const char* code : endless) {
        SCOPED_TRACE(code);
        ScreenLog log;
        started = false;
        // The stopper waits for the script's signal before asking to stop, so the request is never
        // made before the run is under way.
        std::thread stopper([this] {
            WaitUntil([] { return started.load(); });
            LuaState::RequestStop(L());
        });
        EXPECT_TRUE(Run(code).IsNil());
        stopper.join();
        // The request stays set after the run ends; until it is cleared, even "return 1" yields
        // nil.
        EXPECT_TRUE(LuaState::IsStopRequested(L()));
        EXPECT_TRUE(Run("return 1").IsNil());
        LuaState::ClearStopRequest(L());
        EXPECT_EQ(static_cast<double>(Run("return 2")), 2.0);
        ASSERT_FALSE(ScreenLog::Texts().empty());
        // The first logged text must announce the stop.
        EXPECT_NE(ScreenLog::Texts()[0].find("Stopping the running script at"), std::string::npos);
    }
}

// One call into the scripts that runs on for 5 s is logged once, with the
// script's file and line, and goes on until stopped; calls that each take a
// while never add up to it.
TEST_F(LuaTest, AScriptCallRunningFiveSecondsIsLoggedOnceWithItsPlace) {
    KX2Test::TempHome home;
    ScreenLog log(false);
    const std::string path = home.Path() + "/loop.lua";
    std::ofstream(path) << "local n = 0\nwhile true do\n  n = n + 1\nend\n";
    uint64_t now = 0;
    // Each reading advances the fake clock by 500. The reading that reaches 12000 asks for a stop,
    // which ends the endless file after it has passed the five-second mark within that one call.
    LuaState::SetScriptCallClock([&] {
        now += 500;
        if (now >= 12000) LuaState::RequestStop(L());
        return now;
    });
    // The expected place "loop.lua:3" is the loop body "n = n + 1", where the script is running
    // when the limit is crossed.
    EXPECT_TRUE(m_Lua->RunFile(path).IsNil());
    LuaState::ClearStopRequest(L());
    // The clock still advances on every reading during these short runs. Each call's time counts
    // from its own start, so together they pass five seconds without a second message.
    for (int i = 0; i < 20; ++i) Run("for i = 1, 300000 do end");
    // Restores the default clock so later tests are not driven by this lambda, which captures a
    // local.
    LuaState::SetScriptCallClock(nullptr);
    std::vector<std::string> said;
    for (const std::string& text : ScreenLog::Texts())
        if (text.find("A script has run for") != std::string::npos) said.push_back(text);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("for 5 s in one call"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("loop.lua:3"), std::string::npos) << said[0];
}

TEST_F(LuaTest, StackDumpListsEverySlot) {
    lua_pushinteger(L(), 3);
    lua_pushstring(L(), "a");
    // Each slot is written as a tab, its index, a colon and the value, with strings in quotes.
    // Slots are joined by "\r\n", with nothing after the last one.
    EXPECT_EQ(m_Lua->GetStackDump(), "\t1: 3\r\n\t2: \"a\"");
    lua_pop(L(), 2);
}

TEST_F(LuaTest, ReadNumberFieldReadsTheOptionsTable) {
    // The nil sits below the options table. The height of 2 checked after the reads shows that
    // both values stay where they were.
    lua_pushnil(L());
    lua_newtable(L());
    lua_pushstring(L(), "2.5");
    lua_setfield(L(), -2, "speed");
    lua_pushstring(L(), "fast");
    lua_setfield(L(), -2, "mode");
    double speed = 0, mode = 7, missing = 9;
    // "2.5" is a numeric string and is converted. "fast" is not numeric and "missing" is absent,
    // so those outputs keep their 7 and 9.
    KX2::ReadNumberField("speed", L(), speed);
    KX2::ReadNumberField("mode", L(), mode);
    KX2::ReadNumberField("missing", L(), missing);
    EXPECT_EQ(speed, 2.5);
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(missing, 9);
    EXPECT_EQ(lua_gettop(L()), 2);
    lua_pop(L(), 2);
}

}  // namespace
}  // namespace KX2Test

namespace KX2Test {
namespace {

// Argument checks raise Lua errors from inside engine code: with the C++
// build of Lua they unwind as exceptions, so what the function already holds
// is released (LeakSanitizer watches this test).
int HoldThenCheck(lua_State* state) {
    // Both the heap string and the table reference are alive when luaL_checknumber raises, so
    // their destructors must run as the error unwinds.
    auto held = std::make_unique<std::string>(std::string(256, 'x'));
    KX2::LuaVar table = KX2::LuaState::WrapState(state)->CreateTable();
    table["payload"] = held->c_str();
    // The test always passes a string as argument 1, so this check always raises.
    luaL_checknumber(state, 1);
    return 0;
}

TEST_F(LuaTest, FailingArgumentChecksReleaseWhatTheyHold) {
    for (int i = 0; i < 3; ++i) {
        lua_pushcfunction(L(), HoldThenCheck);
        lua_pushstring(L(), "not a number");
        // Each failed call leaves only its error message, which is checked and popped before the
        // next round.
        ASSERT_NE(lua_pcall(L(), 1, 0, 0), 0);
        EXPECT_NE(std::string(lua_tostring(L(), -1)).find("number expected"), std::string::npos);
        lua_pop(L(), 1);
    }
    // A full collection afterwards frees the tables whose references were released.
    lua_gc(L(), LUA_GCCOLLECT, 0);
}

}  // namespace
}  // namespace KX2Test

namespace KX2Test {
namespace {

TEST_F(LuaTest, ArchiveScriptsRunAndUnreadableOnesAreReported) {
    KX2::ArchiveType previous = KX2::FileArchive::GetArchiveType();
    // Switches the archive to plain files, so names resolve against the working directory where
    // the scripts are written; the previous type is restored at the end.
    KX2::FileArchive::SetArchiveType(KX2::ArchiveType(KX2::ARCHIVE_FILE));
    std::ofstream("lua_archive_script.lua") << "return 'from the archive'";
    EXPECT_EQ(static_cast<std::string>(m_Lua->InternalRun("lua_archive_script.lua", LuaState::kArchive)),
              "from the archive");
    std::ofstream("lua_archive_broken.lua") << "error('at fault')";
    {
        ExpectReports reports;
        EXPECT_TRUE(m_Lua->InternalRun("lua_archive_broken.lua", LuaState::kArchive).IsNil());
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_NE(reports.Reports()[0].message.find("lua_archive_broken.lua(1) : at fault"), std::string::npos);
    }
    {
        ExpectReports reports;
        EXPECT_TRUE(m_Lua->InternalRun("lua_archive_missing.lua", LuaState::kArchive).IsNil());
        ASSERT_EQ(reports.Count(), 1u);
        // A name the archive cannot supply gives only "cannot read" and the name, with no system
        // reason attached.
        EXPECT_EQ(reports.Reports()[0].message, "cannot read lua_archive_missing.lua");
    }
    std::remove("lua_archive_script.lua");
    std::remove("lua_archive_broken.lua");
    KX2::FileArchive::SetArchiveType(previous);
}

}  // namespace
}  // namespace KX2Test

namespace KX2Test {
namespace {

TEST_F(LuaTest, PrintWritesEachPieceToTheLogVerbatim) {
    ScreenLog log;
    Run("print(1, nil, true)");
    Run("print('100% %s %d %n')");
    Run("print()");
    // print sends each argument, each tab between arguments and the final newline as separate
    // pieces, so print() writes just "\n". The format specifiers arrive unchanged, so the text is
    // never used as a format string.
    std::vector<std::string> expected = {"1", "\t", "nil", "\t", "true", "\n", "100% %s %d %n", "\n", "\n"};
    EXPECT_EQ(ScreenLog::Texts(), expected);

    ExpectReports reports;
    // A __tostring that returns a table makes print fail, and the failure is reported with Lua's
    // own message.
    Run("print(setmetatable({}, {__tostring = function() return {} end}))");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Reports()[0].message.find("'tostring' must return a string to 'print'"), std::string::npos);
}

TEST_F(LuaTest, CallLoggingShowsTheCallAndTheStack) {
    ScreenLog log;
    LuaVar function = Run("return function(a) end");
    function(function.MakeValue(5));
    // Call logging is off by default, so the first call writes nothing.
    EXPECT_TRUE(ScreenLog::Texts().empty());
    m_Lua->SetLogCalls(true);
    function(function.MakeValue(5));
    m_Lua->SetLogCalls(false);
    ASSERT_EQ(ScreenLog::Texts().size(), 1u);
    // The logged text names the function by its source and line, then dumps the stack during the
    // call: the function in slot 1 and its argument 5 in slot 2.
    EXPECT_EQ(ScreenLog::Texts()[0],
              "Calling <Lua function> return function(a) end:1\nCurrent Lua stack:\n"
              "\t1: <Lua function> return function(a) end:1\r\n\t2: 5\n");
}

}  // namespace
}  // namespace KX2Test

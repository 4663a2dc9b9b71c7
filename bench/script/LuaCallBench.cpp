// A C++ method of a boxed engine object called from Lua, through each of the
// engine's bindings, against an empty C function pushed with
// lua_pushcfunction, in the same Lua 5.1 and the same iterations: "vs_empty"
// is a call's time over the empty function's.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/script/LuaWrapper.h"

namespace {

class Counter : public KX2::GameNode {
public:
    Counter() : GameNode("counter") {}
    bool Tick() { return ++m_Total > 0; }

private:
    int m_Total = 0;
};

int Empty(lua_State*) { return 0; }

// The bare shape of a glue function: box as argument 1, its "__cpp" field.
int BareGlue(lua_State* state) {
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_getfield(state, 1, "__cpp");
    auto* counter = static_cast<Counter*>(lua_touserdata(state, -1));
    if (counter == nullptr) return luaL_error(state, "not a Counter");
    lua_pushboolean(state, counter->Tick());
    return 1;
}

// A glue function as the engine's class tables have them, run through EngineFunction.
int EngineGlue(lua_State* state) {
    lua_pushboolean(state, KX2::CheckCppObjectOf<Counter>(state, 1)->Tick());
    return 1;
}

bool TickCounter(Counter* counter) { return counter->Tick(); }

// An application with only an interpreter and an object factory, in a folder
// holding the node class script, so that nodes get their boxes.
class LuaApplication : public KX2::Application {
public:
    explicit LuaApplication(const boost::shared_ptr<KX2::LuaState>& lua) : Application("bench") {
        m_LuaState = lua;
        m_ObjectFactory = boost::make_shared<KX2::ObjectFactory>();
    }
};

class World {
public:
    World() {
        char pattern[] = "/tmp/kx2-luabench-XXXXXX";
        m_Folder = mkdtemp(pattern);
        std::filesystem::create_directories(m_Folder / "engine");
        std::ofstream(m_Folder / "engine/GameNode.lua") << "kxr.GameNode = {}\n";
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder);
        m_Lua->RunString("kxr = {}");
        KX2::Application::SetInstance(boost::make_shared<LuaApplication>(m_Lua));
        m_Counter = new Counter();
        KX2::LuaVar box = m_Counter->GetLuaObject();
        lua_State* state = m_Lua->GetState();
        for (auto [name, function] : {std::pair{"empty", &Empty}, {"bare", &BareGlue},
                                      {"glue", &KX2::EngineFunction<&EngineGlue>}}) {
            lua_pushcfunction(state, function);
            box[name].AssignFromStack();
        }
        box["tick"] = boost::function<bool(Counter*)>(&TickCounter);
        m_Lua->GetGlobal("counter") = box;
    }

    ~World() {
        delete m_Counter;
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>());
        std::filesystem::current_path(m_Previous);
        std::filesystem::remove_all(m_Folder);
    }

    // A Lua function calling counter:<method>() `count` times.
    KX2::LuaVar Loop(const std::string& method) {
        return m_Lua->RunString("return function(n) local c = counter for i = 1, n do c:" + method +
                                "() end end");
    }
    KX2::LuaVar Count(int count) { return m_Lua->GetGlobals().MakeValue(count); }

private:
    boost::shared_ptr<KX2::LuaState> m_Lua = boost::make_shared<KX2::LuaState>();
    std::filesystem::path m_Folder, m_Previous;
    Counter* m_Counter = nullptr;
};

constexpr int kCallsPerRun = 10000;

using Clock = std::chrono::steady_clock;

// Each iteration runs the empty function's loop and then the method's.
void RunCalls(benchmark::State& state, const char* method) {
    World world;
    KX2::LuaVar empty = world.Loop("empty"), measured = world.Loop(method);
    KX2::LuaVar count = world.Count(kCallsPerRun);
    double emptyTotal = 0, measuredTotal = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        empty(count);
        const Clock::time_point t1 = Clock::now();
        measured(count);
        const Clock::time_point t2 = Clock::now();
        emptyTotal += std::chrono::duration<double>(t1 - t0).count();
        const double seconds = std::chrono::duration<double>(t2 - t1).count();
        measuredTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["vs_empty"] = measuredTotal / emptyTotal;
    state.counters["ns_per_call"] = measuredTotal / double(state.iterations()) / kCallsPerRun * 1e9;
}

// The time column is that of 10000 calls.
BENCHMARK_CAPTURE(RunCalls, empty_c_function, "empty")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunCalls, bare_glue, "bare")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunCalls, engine_function, "glue")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunCalls, engine_binding, "tick")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include "engine/core/BaseObject.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace {

class Counter : public KX2::BaseObject {
public:
    int Add(int amount) { return m_Total += amount; }

private:
    int m_Total = 0;
};

// The bare shape of a glue function: box as argument 1, its "__cpp" field.
int glue_addRaw(lua_State* state) {
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_getfield(state, 1, "__cpp");
    auto* counter = static_cast<Counter*>(lua_touserdata(state, -1));
    if (counter == nullptr) return luaL_error(state, "not a Counter");
    int amount = static_cast<int>(luaL_checkinteger(state, 2));
    lua_pushinteger(state, counter->Add(amount));
    return 1;
}

// As the engine's binding does it: the interpreter wrapped in a LuaState and
// the box taken over as a LuaVar.
int glue_addEngine(lua_State* state) {
    boost::shared_ptr<KX2::LuaState> lua = KX2::LuaState::WrapState(state);
    KX2::LuaVar box = KX2::LuaVar::CreateFromStack(KX2::LuaStackIndex(lua, 1));
    void* pointer = nullptr;
    if (!box.GetCppPointer(pointer)) return luaL_error(state, "not a Counter");
    // Taking the box over removed its slot: the amount is argument 1 now.
    int amount = static_cast<int>(luaL_checkinteger(state, 1));
    lua_pushinteger(state, static_cast<Counter*>(pointer)->Add(amount));
    return 1;
}

constexpr int kCallsPerRun = 10000;

void RunCalls(benchmark::State& state, lua_CFunction glue) {
    auto lua = boost::make_shared<KX2::LuaState>();
    Counter counter;
    KX2::LuaVar box = lua->CreateTable();
    lua_pushlightuserdata(lua->GetState(), &counter);
    box["__cpp"].AssignFromStack();
    lua_pushcfunction(lua->GetState(), glue);
    box["add"].AssignFromStack();
    lua->GetGlobal("counter") = box;
    KX2::LuaVar loop = lua->RunString(
        "return function(n) local c = counter for i = 1, n do c:add(1) end end");
    KX2::LuaVar count = lua->GetGlobals().MakeValue(kCallsPerRun);
    for (auto _ : state) loop(count);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_MethodCallRawGlue(benchmark::State& state) { RunCalls(state, glue_addRaw); }
void BM_MethodCallEngineGlue(benchmark::State& state) { RunCalls(state, glue_addEngine); }

BENCHMARK(BM_MethodCallRawGlue);
BENCHMARK(BM_MethodCallEngineGlue);

}  // namespace

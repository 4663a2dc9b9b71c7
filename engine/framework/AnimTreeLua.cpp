/*
 * Gives scripts four functions that look up an animation by name in the application's AnimTree and
 * pause it, stop it or finish it, or finish every animation. Each call finds the tree at call time
 * through Application::Instance, so with no application or no tree it does nothing and returns no
 * values. RegisterLuaFunctions puts them into the engine table of the tree's own state.
 */
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

boost::shared_ptr<AnimTree> ApplicationTree() {
    Application* application = Application::Instance();
    if (application == nullptr) return boost::shared_ptr<AnimTree>();
    return application->GetAnimTree();
}

// The animation of that name in the application's tree, if any.
ModifierPtr FindAnimation(const char* name, boost::shared_ptr<AnimTree>& tree) {
    // The tree goes back through the out parameter, so the caller acts on the same tree that found
    // the modifier.
    tree = ApplicationTree();
    if (!tree) return ModifierPtr();
    return tree->FindModifier(name);
}

int PauseAnimation(lua_State* lua) {
    const char* name = luaL_checkstring(lua, 1);
    // With no second argument the animation is held; false or nil as the second argument releases
    // it.
    const bool hold = lua_gettop(lua) < 2 || lua_toboolean(lua, 2) != 0;
    boost::shared_ptr<AnimTree> tree;
    if (ModifierPtr found = FindAnimation(name, tree)) found->SetPausedByLua(hold);
    return 0;
}

int CancelAnimation(lua_State* lua) {
    const char* name = luaL_checkstring(lua, 1);
    boost::shared_ptr<AnimTree> tree;
    if (ModifierPtr found = FindAnimation(name, tree)) found->SetPaused(true);
    return 0;
}

int CompleteAnimation(lua_State* lua) {
    const char* name = luaL_checkstring(lua, 1);
    boost::shared_ptr<AnimTree> tree;
    // This finishes everything below the found animation, not the animation itself.
    if (ModifierPtr found = FindAnimation(name, tree)) tree->FinishAnimation(found);
    return 0;
}

int CompleteAnimations(lua_State* lua) {
    static_cast<void>(lua);
    if (boost::shared_ptr<AnimTree> tree = ApplicationTree()) tree->FinishAllAnimations();
    return 0;
}

const luaL_Reg kAnimTreeFunctions[] = {
    {"pauseAnimation", &EngineFunction<&PauseAnimation>},
    {"cancelAnimation", &EngineFunction<&CancelAnimation>},
    {"completeAnimation", &EngineFunction<&CompleteAnimation>},
    {"completeAnimations", &EngineFunction<&CompleteAnimations>},
    {nullptr, nullptr},
};

}  // namespace

void AnimTree::RegisterLuaFunctions() {
    lua_State* lua = m_LuaState->GetState();
    LuaVar kxr = m_LuaState->GetEngineTable();
    // With no interpreter or no engine table, none of the functions is registered.
    if (lua == nullptr || !kxr.IsTable()) return;
    // The null entry at the end of the array stops the loop; each function is pushed and then
    // stored under its name in the engine table.
    for (const luaL_Reg* entry = kAnimTreeFunctions; entry->name != nullptr; ++entry) {
        lua_pushcfunction(lua, entry->func);
        kxr[entry->name].AssignFromStack();
    }
}

}  // namespace KX2

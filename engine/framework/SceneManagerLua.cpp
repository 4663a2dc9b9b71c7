/*
 * Binds the scene manager to scripts. It sets the "scenes" global to the scenes node and fills the
 * engine table with four closures that forward to FindScene, CreateScene, SetTransitionByName and
 * GotoSceneByName. Each closure holds only a weak pointer to the manager.
 */
#include <string>

#include <boost/function.hpp>

#include "engine/framework/SceneManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/script/LuaWrapper.h"

namespace KX2 {

// Scripts may keep a function past the manager's end: it then does nothing.
void SceneManager::RegisterLuaFunctions(const boost::shared_ptr<SceneManager>& self) {
    // With the Lua state gone nothing is registered, not even the "scenes" global.
    const boost::shared_ptr<LuaState> lua = m_LuaState.lock();
    if (!lua) return;
    // Set before the engine table is checked, so "scenes" exists even when that table is missing.
    lua->GetGlobal("scenes") = m_ScenesNode->GetLuaObject();
    LuaVar kxr = lua->GetEngineTable();
    if (!kxr.IsTable()) return;
    // A weak pointer, so the stored functions do not keep the manager alive.
    const boost::weak_ptr<SceneManager> weak(self);
    // Looks the scene up but gives scripts nothing back.
    kxr["getScene"] = boost::function<void(const std::string&)>([weak](const std::string& name) {
        if (const boost::shared_ptr<SceneManager> manager = weak.lock()) manager->FindScene(name);
    });
    kxr["createScene"] = boost::function<void(const LuaVar&)>([weak](const LuaVar& desc) {
        if (const boost::shared_ptr<SceneManager> manager = weak.lock()) manager->CreateScene(desc);
    });
    kxr["setTransition"] = boost::function<void(const std::string&)>([weak](const std::string& name) {
        if (const boost::shared_ptr<SceneManager> manager = weak.lock()) manager->SetTransitionByName(name);
    });
    kxr["gotoScene"] = boost::function<void(const std::string&)>([weak](const std::string& name) {
        if (const boost::shared_ptr<SceneManager> manager = weak.lock()) manager->GotoSceneByName(name);
    });
}

}  // namespace KX2

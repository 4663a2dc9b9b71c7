#include "engine/io/ResourceManager.h"

#include <string>

#include <boost/function.hpp>

#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

// Scripts may keep a function past the manager's end: it then finds nothing.
void ResourceManager::RegisterLuaFunctions(const boost::shared_ptr<LuaState>& lua) {
    LuaVar kxr = lua ? lua->GetEngineTable() : LuaVar();
    if (!kxr.IsTable()) return;
    const boost::weak_ptr<ResourceManager> weak(shared_from_this());
    kxr["clearLoadProgress"] = boost::function<void()>([weak] {
        if (const boost::shared_ptr<ResourceManager> manager = weak.lock()) manager->ClearLoadProgress();
    });
    // startLoading and waitingFor are one operation under two names.
    const boost::function<bool(const std::string&)> waitingFor = [weak](const std::string& sectionName) {
        const boost::shared_ptr<ResourceManager> manager = weak.lock();
        return manager && manager->WaitingFor(sectionName, true);
    };
    kxr["startLoading"] = waitingFor;
    kxr["waitingFor"] = waitingFor;
}

}  // namespace KX2

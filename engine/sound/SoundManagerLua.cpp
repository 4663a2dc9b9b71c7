/*
 * Exposes the sound manager's loop controls to Lua as three functions on the engine table. Each
 * function holds only a weak reference to the manager, so a script call made after the manager is
 * gone does nothing.
 */
#include "engine/sound/SoundManager.h"

#include <boost/function.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/script/LuaWrapper.h"

namespace KX2 {

namespace {

// A script that keeps a function past the manager's end: the call does nothing.
boost::function<void(const UTF8String&)> Bind(const boost::weak_ptr<SoundManager*>& self,
                                              void (SoundManager::*method)(const UTF8String&)) {
    return [self, method](const UTF8String& text) {
        if (const boost::shared_ptr<SoundManager*> manager = self.lock()) ((*manager)->*method)(text);
    };
}

}  // namespace

void SoundManager::BindLuaFunctions(const boost::shared_ptr<LuaState>& lua) {
    // A null state gives an empty LuaVar, which is not a table, so nothing gets bound.
    LuaVar kxr = lua ? lua->GetEngineTable() : LuaVar();
    if (!kxr.IsTable()) return;
    const boost::weak_ptr<SoundManager*> self(m_Self);
    kxr["loopSound"] = Bind(self, &SoundManager::LoopSound);
    kxr["stopLoop"] = Bind(self, &SoundManager::StopLoop);
    // This function takes no text argument, so it cannot go through Bind and locks the same weak
    // reference itself.
    kxr["stopAllLoops"] = boost::function<void()>([self] {
        if (const boost::shared_ptr<SoundManager*> manager = self.lock()) (*manager)->StopAllLoops();
    });
}

}  // namespace KX2

/*
 * Adds a Lua sub-menu to the debug menu and carries out its four entries on the LuaState that
 * SetDebugMenu registered as their target. SetDebugMenu must run before any entry can reach
 * OnDebugMenuCommand, which picks the action by the chosen item's name.
 */
#include "engine/core/Platform.h"
#include "engine/framework/DebugMenu.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

void LuaState::SetDebugMenu(const SmartPtr<DebugMenu>& menu) {
    if (!menu) return;
    // The sub-menu opens with the 'l' key, and the four entries below open with their own keys
    // inside it.
    DebugMenuItem* lua = menu->AddNewItem(menu.get(), "LUA", "[L] Lua >", nullptr, nullptr, 0, KeyStroke('l'));
    const DebugMenuEntry entries[] = {
        {"RUNDEBUGLUA", "[D] Run Debug.lua", 'd'},
        {"RELOADSCRIPTS", "[R] Reload Scripts", 'r'},
        {"GC", "[G] Garbage Collect", 'g'},
        {"LOGFUNCTIONCALLS", "[L] Log Functions", 'l'},
    };
    menu->AddNewItems(lua, this, &LuaState::OnDebugMenuCommand, entries);
}

int LuaState::OnDebugMenuCommand(BaseObject* target, BaseObject* item) {
    LuaState* state = safe_cast<LuaState*>(target);
    DebugMenuItem* chosen = safe_cast<DebugMenuItem*>(item);
    // Every path returns 0. Only the item's m_Handled flag tells a known command apart, and an
    // unknown name leaves that flag unset.
    if (state == nullptr || chosen == nullptr) return 0;
    const std::string& command = chosen->GetName();
    if (command == "RUNDEBUGLUA") {
        state->RunFile("script/Debug.lua");
    } else if (command == "RELOADSCRIPTS") {
        state->ReloadScripts();
    } else if (command == "GC") {
        lua_State* lua = state->GetState();
        if (lua != nullptr) {
            // LUA_GCCOUNT gives the heap size in kilobytes, so the two readings show how much a
            // full collection freed.
            const int before = lua_gc(lua, LUA_GCCOUNT, 0);
            lua_gc(lua, LUA_GCCOLLECT, 0);
            Platform::OutputDebugStringFormat("Lua GC: before=%dK, after=%dK\n", before, lua_gc(lua, LUA_GCCOUNT, 0));
        }
    } else if (command == "LOGFUNCTIONCALLS") {
        // Flips the flag that IsLoggingCalls reads, so every later call through LuaVar on this
        // interpreter logs itself, or stops logging.
        state->m_LogCalls = !state->m_LogCalls;
    } else {
        return 0;
    }
    chosen->m_Handled = true;
    return 0;
}

}  // namespace KX2

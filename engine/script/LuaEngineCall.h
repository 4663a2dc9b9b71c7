#pragma once

#include <exception>
#include <string>
#include <type_traits>

#include "engine/script/LuaHeaders.h"

namespace KX2 {

// Runs engine code from inside a Lua C function. An engine exception must
// not cross into Lua (the interpreter would take it for one of its own
// errors and lose its text): it becomes a Lua error raised after the handler
// has ended, so the error handler reports it with the script's traceback.
// Lua's own errors are not std::exceptions and pass through untouched.
// Returns what the function returns (a result count), or 0 for void.
template <class Function>
int CallEngine(lua_State* state, Function&& function) {
    std::string failure;
    try {
        if constexpr (std::is_void<decltype(function())>::value) {
            function();
            return 0;
        } else {
            return function();
        }
    } catch (const std::exception& exception) {
        failure = exception.what();
    }
    return luaL_error(state, "engine error: %s", failure.c_str());
}

// A Lua C function whose body is engine code.
template <lua_CFunction Function>
int EngineFunction(lua_State* state) {
    return CallEngine(state, [state] { return Function(state); });
}

}  // namespace KX2

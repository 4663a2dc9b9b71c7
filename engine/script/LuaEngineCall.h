#pragma once

#include <exception>
#include <string>

#include "engine/script/LuaHeaders.h"

namespace KX2 {

// Runs engine code from inside a Lua C function. An engine exception must
// not cross into Lua (the interpreter would take it for one of its own
// errors): it becomes a Lua error raised after the handler has ended. Lua's
// own errors are not std::exceptions and pass through untouched.
template <class Function>
int CallEngine(lua_State* state, Function&& function) {
    std::string failure;
    try {
        function();
        return 0;
    } catch (const std::exception& exception) {
        failure = exception.what();
    }
    return luaL_error(state, "engine error: %s", failure.c_str());
}

}  // namespace KX2

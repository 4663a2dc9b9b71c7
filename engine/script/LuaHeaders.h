#pragma once

// Debian's C++ build of Lua 5.1 keeps C names but raises errors as C++
// exceptions, so destructors run when a script error unwinds engine code.
#include <lua.hpp>

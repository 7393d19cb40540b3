#pragma once
// The Lua C API, the same for LuaJIT and PUC Lua 5.1 (both speak the 5.1 API).
#include <lua.hpp>

#pragma once
#include <exception>

#include "engine/script/LuaApi.h"

namespace vantor::engine {

// Lua C functions with C++ bodies. The body may throw; the exception is caught, its message
// pushed, and the Lua error raised from a frame that owns nothing (no C++ object is skipped by
// the longjmp of PUC Lua, and AddressSanitizer sees no unwound locals under LuaJIT).
namespace luaguard {
// Runs f; returns its result count, or -1 with the error message pushed.
int Run(lua_CFunction f, lua_State* L) noexcept;
[[noreturn]] void Raise(lua_State* L);
// The thread whose C function is running (innermost), or null outside any. Inline: every call
// into or out of Lua asks for it.
inline thread_local lua_State* active = nullptr;
inline lua_State* ActiveThread() noexcept { return active; }
// Pushes "where: message" for a caught exception (inside a catch block).
void PushCurrentException(lua_State* L) noexcept;
}  // namespace luaguard

template <lua_CFunction F>
int LuaGuard(lua_State* L) {
    int n = luaguard::Run(F, L);
    if (n < 0) luaguard::Raise(L);
    return n;
}

}  // namespace vantor::engine

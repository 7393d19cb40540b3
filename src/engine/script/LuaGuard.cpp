#include "engine/script/LuaGuard.h"

#include <string>

#include "engine/script/LuaException.h"

namespace vantor::engine::luaguard {

void PushCurrentException(lua_State* L) noexcept {
    try {
        throw;
    } catch (const LuaException& e) {
        // Already positioned by Lua; the outer handler adds its own traceback.
        const std::string& m = e.luaMessage();
        lua_pushlstring(L, m.data(), m.size());
        return;
    } catch (const std::exception& e) {
        luaL_where(L, 1);
        lua_pushstring(L, e.what());
    } catch (...) {
        luaL_where(L, 1);
        lua_pushstring(L, "unknown C++ exception");
    }
    lua_concat(L, 2);
}

int Run(lua_CFunction f, lua_State* L) noexcept {
    lua_State* outer = active;
    active = L;
    try {
        int n = f(L);
        active = outer;
        return n;
    } catch (...) {
        active = outer;
        PushCurrentException(L);
        return -1;
    }
}

void Raise(lua_State* L) {
    lua_error(L);
    __builtin_unreachable();
}

}  // namespace vantor::engine::luaguard

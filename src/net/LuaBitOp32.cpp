#include "net/LuaBitOp32.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/log/Log.h"

namespace vantor::net {

namespace {

// These functions own no C++ objects, so raising a Lua error from them is safe.
int Fail(lua_State* L, const char* message) {
    lua_pushstring(L, message);
    return lua_error(L);
}

int64_t ToInt64(lua_State* L, int idx) {
    double d = lua_tonumber(L, idx);
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);  // truncates toward zero
}

int32_t ToInt32(lua_State* L, int idx) { return static_cast<int32_t>(static_cast<uint32_t>(ToInt64(L, idx))); }

bool Numbers(lua_State* L, int count) {
    if (lua_gettop(L) != count) return false;
    for (int i = 1; i <= count; ++i)
        if (!lua_isnumber(L, i)) return false;
    return true;
}

int Push(lua_State* L, int64_t v) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}

int BitAnd(lua_State* L) {
    if (!Numbers(L, 2)) return Fail(L, "lua_BitAnd:参数错误");
    return Push(L, ToInt64(L, 1) & ToInt64(L, 2));
}

int BitOr(lua_State* L) {
    if (!Numbers(L, 2)) return Fail(L, "lua_BitOr:参数错误");
    return Push(L, ToInt64(L, 1) | ToInt64(L, 2));
}

int BitNot(lua_State* L) {
    if (!Numbers(L, 1)) return Fail(L, "lua_BitNot:参数错误");
    return Push(L, ~ToInt64(L, 1));
}

int BitLShift(lua_State* L) {
    if (!Numbers(L, 2)) return Fail(L, "lua_BitLShift:参数错误");
    uint64_t a = static_cast<uint64_t>(ToInt64(L, 1));
    return Push(L, static_cast<int64_t>(a << (ToInt32(L, 2) & 63)));
}

int BitRShift(lua_State* L) {
    if (!Numbers(L, 2)) return Fail(L, "lua_BitRShift:参数错误");
    return Push(L, ToInt64(L, 1) >> (ToInt32(L, 2) & 63));
}

int BitGet(lua_State* L) {
    if (!Numbers(L, 2)) return Fail(L, "lua_BitGet:参数错误");
    int32_t bit = ToInt32(L, 2);
    if (bit < 0 || bit > 52) return Fail(L, "lua_BitGet:参数错误, 操作数取值范围应为(0-52)");
    lua_pushboolean(L, (ToInt64(L, 1) >> bit) & 1);
    return 1;
}

int BitSet(lua_State* L) {
    if (lua_gettop(L) != 3 || !lua_isnumber(L, 1) || !lua_isnumber(L, 2) || !lua_isboolean(L, 3))
        return Fail(L, "lua_BitSet:参数错误");
    int32_t bit = ToInt32(L, 2);
    if (bit < 0 || bit > 52) return Fail(L, "lua_BitSet:参数错误, 操作数取值范围应为(0-52)");
    int64_t a = ToInt64(L, 1);
    int64_t mask = int64_t(1) << bit;
    return Push(L, lua_toboolean(L, 3) ? (a | mask) : (a & ~mask));
}

}  // namespace

void LuaBitOp32::Init(engine::LuaState& state) {
    if (&state != engine::LuaState::Main()) CoreFoundation::Log::Exception(Error("lua state not correct!"));
    if (!engine::LuaState::Main()) return;
    luaopen_LuaBitOp32(engine::LuaState::Main()->L());
}

int LuaBitOp32::luaopen_LuaBitOp32(lua_State* L) {
    int top = lua_gettop(L);
    lua_getglobal(L, rpcModuleName);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, rpcModuleName);
    }
    static const luaL_Reg fns[] = {{"And", BitAnd},       {"Or", BitOr},   {"Not", BitNot}, {"LShift", BitLShift},
                                   {"RShift", BitRShift}, {"Set", BitSet}, {"Get", BitGet}};
    for (const luaL_Reg& f : fns) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
    lua_settop(L, top);
    return 0;
}

}  // namespace vantor::net

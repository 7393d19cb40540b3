#pragma once
#include "engine/script/LuaState.h"

namespace vantor::net {

// The script table BitOp32: bit operations on integers held in Lua numbers. Operands are cut
// toward zero to signed 64-bit integers (saturating) and the work is done on 64 bits; nothing is
// cut to 32 bits despite the name.
class LuaBitOp32 {
public:
    static constexpr const char* rpcModuleName = "BitOp32";
    // Registers the table on the main Lua state (logs an exception when given another state).
    static void Init(engine::LuaState& state);
    static int luaopen_LuaBitOp32(lua_State* L);
};

}  // namespace vantor::net

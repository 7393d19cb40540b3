#pragma once
#include "engine/script/LuaState.h"

namespace vantor::net {

// The script table ProtocolHelper: the Thrift Begin operations with plain arguments and results,
// for the protocol objects scripts hold (LuaBinaryProtocol, LuaCompactProtocol).
class LuaProtocolHelper {
public:
    static constexpr const char* rpcModuleName = "ProtocolHelper";
    // Registers the table on the main Lua state (logs an exception when given another state).
    static void Init(engine::LuaState& state);
    static int luaopen_LuaProtocolHelper(lua_State* L);
};

}  // namespace vantor::net

#pragma once
#include <memory>

#include <thrift/protocol/TProtocol.h>

#include "engine/script/LuaState.h"
#include "framework/data/MemoryBuffer.h"

namespace vantor::net {

// The script functions table.toblob, table.loadblob and table.create, and the protocol blobs are
// written with (made by NetParser on first use in a runtime, kept by it). Main thread only.
class LuaSerialize {
public:
    // Registers the functions on the main Lua state (logs an exception when given another state).
    static void Init(engine::LuaState& state);
    static int luaopen_TblSerialize(lua_State* L);

    static apache::thrift::protocol::TProtocol& Protocol();
    static CoreFoundation::MemoryBuffer& Buffer();

    static int lua_TblSaveToBlob(lua_State* L);
    static int lua_TblFromBlob(lua_State* L);
    static int lua_Createtable(lua_State* L);
};

}  // namespace vantor::net

#include "net/LuaSerialize.h"

#include <algorithm>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/script/LuaGuard.h"
#include "framework/log/Log.h"
#include "net/LuaByteArray.h"
#include "net/LuaSerializeHelper.h"
#include "net/MemoryBufferTransport.h"
#include "net/NetParser.h"

namespace vantor::net {

using CoreFoundation::ByteArray;
using CoreFoundation::MemoryBuffer;

namespace {

struct LuaSerializeState {
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
    std::shared_ptr<MemoryBuffer> buffer;
};

engine::StateSlot<LuaSerializeState> luaSerializeState;

LuaSerializeState& state() { return luaSerializeState.Get("LuaSerialize"); }

}  // namespace

VANTOR_STATE(kLuaSerializeState, "LuaSerialize", luaSerializeState);

apache::thrift::protocol::TProtocol& LuaSerialize::Protocol() {
    LuaSerializeState& s = state();
    if (!s.protocol) {
        auto p = NetParser::CreateProtocol();
        auto b = net::MemoryBufferTransport::BufferOf(*p);
        if (!b) throw InvalidOperationError("LuaSerialize: the blob protocol must use a MemoryBuffer transport");
        s.protocol = std::move(p);
        s.buffer = std::move(b);
    }
    return *s.protocol;
}

MemoryBuffer& LuaSerialize::Buffer() {
    Protocol();
    return *state().buffer;
}

int LuaSerialize::lua_TblSaveToBlob(lua_State* L) {
    const int n = lua_gettop(L);
    if (n < 1 || n > 3) throw Error("lua_TblSaveToBlob: 参数个数错误.");
    if (!lua_istable(L, 1)) throw Error("lua_TblSaveToBlob: 参数不正确.");
    std::string filter;
    const bool hasFilter = n >= 2 && lua_type(L, 3) == LUA_TSTRING;
    if (hasFilter) {
        size_t len = 0;
        const char* f = lua_tolstring(L, 3, &len);
        filter.assign(f, len);
    }
    lua_settop(L, 1);
    auto& protocol = Protocol();
    MemoryBuffer& buf = Buffer();
    buf.Reset();
    LuaSerializeHelper::SetEncoding(&LuaSerializeHelper::DefaultEncoding());
    LuaSerializeHelper::SaveTable(L, protocol, hasFilter ? filter.c_str() : nullptr);
    lua_settop(L, 0);
    LuaByteArray::Push(L, std::make_shared<ByteArray>(buf.ToByteArray()));
    return 1;
}

int LuaSerialize::lua_TblFromBlob(lua_State* L) {
    const int n = lua_gettop(L);
    if (n < 1) throw Error("lua_TblFromBlob: 参数个数错误.");
    int encoding = 0;
    if (n >= 2 && !lua_isnil(L, 2)) {
        if (!lua_isnumber(L, 2)) throw Error("lua_TblFromBlob: 用于指定文本编码的参数2错误.");
        const lua_Number e = lua_tonumber(L, 2);
        if (!(e >= 0 && e <= 3)) throw Error("lua_TblFromBlob: 用于指定文本编码的参数2错误.");
        encoding = int(e);
    }
    auto& protocol = Protocol();
    MemoryBuffer& buf = Buffer();
    // The blob is copied into the protocol's buffer, so later blob work never touches the caller's bytes.
    buf.Reset();
    if (lua_type(L, 1) == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, 1, &len);
        buf.Write(reinterpret_cast<const uint8_t*>(s), 0, int(len));
    } else if (auto bytes = LuaByteArray::To(L, 1)) {
        buf.Write(*bytes);
    } else if (auto span = LuaByteArray::Buffer(L, 1, false)) {
        buf.Write(span->data(), 0, int(span->size()));
    } else {
        throw Error("lua_TblFromBlob: 参数错误.");
    }
    lua_settop(L, 0);
    LuaSerializeHelper::SetEncoding(CoreFoundation::EncodeHelper::GetEncoder(encoding));
    const int start = buf.ReadPos();
    if (!LuaSerializeHelper::LoadTable(L, protocol, buf)) lua_pushnil(L);
    lua_pushnumber(L, lua_Number(buf.ReadPos() - start));
    return 2;
}

int LuaSerialize::lua_Createtable(lua_State* L) {
    if (lua_gettop(L) < 2) throw Error("lua_Createtable: 参数个数错误.");
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2)) throw ArgumentError("lua_Createtable: 参数错误.");
    const lua_Number narr = lua_tonumber(L, 1), nrec = lua_tonumber(L, 2);
    lua_createtable(L, narr > 0 ? int(std::min<lua_Number>(narr, 1 << 26)) : 0,
                    nrec > 0 ? int(std::min<lua_Number>(nrec, 1 << 26)) : 0);
    return 1;
}

int LuaSerialize::luaopen_TblSerialize(lua_State* L) {
    const int top = lua_gettop(L);
    lua_getglobal(L, "table");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, engine::LuaGuard<lua_TblSaveToBlob>);
        lua_setfield(L, -2, "toblob");
        lua_pushcfunction(L, engine::LuaGuard<lua_TblFromBlob>);
        lua_setfield(L, -2, "loadblob");
        lua_pushcfunction(L, engine::LuaGuard<lua_Createtable>);
        lua_setfield(L, -2, "create");
    }
    lua_settop(L, top);
    return 0;
}

void LuaSerialize::Init(engine::LuaState& st) {
    if (&st != engine::LuaState::Main()) CoreFoundation::Log::Exception(Error("lua state not correct!"));
    if (!engine::LuaState::Main()) return;
    luaopen_TblSerialize(engine::LuaState::Main()->L());
}

}  // namespace vantor::net

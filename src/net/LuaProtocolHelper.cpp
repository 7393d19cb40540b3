#include "net/LuaProtocolHelper.h"

#include <cmath>
#include <string>

#include "engine/core/Error.h"
#include "engine/script/LuaGuard.h"
#include "engine/script/LuaUserData.h"
#include "framework/log/Log.h"
#include "net/LuaBinaryProtocol.h"
#include "net/LuaCompactProtocol.h"

namespace vantor::net {

namespace tp = apache::thrift::protocol;

namespace {

// Bodies run under LuaGuard: they report misuse by throwing, never by raising a Lua error.
struct Call {
    lua_State* L;
    const char* fn;

    tp::TProtocol& Protocol(int nargs) {
        if (lua_gettop(L) != nargs)
            throw ArgumentError(std::string("ProtocolHelper.") + fn + ": expected " + std::to_string(nargs) +
                                " arguments, got " + std::to_string(lua_gettop(L)));
        if (auto* u = engine::LuaUserData::Get(L, 1); u && u->kind == engine::LuaUserData::Kind::System) {
            const auto& obj = static_cast<engine::LuaSystemUd*>(u)->obj;
            if (obj.type && obj.type->IsSubclassOf(LuaBinaryProtocol::StaticType()))
                return *static_cast<LuaBinaryProtocol*>(obj.ptr.get());
            if (obj.type && obj.type->IsSubclassOf(LuaCompactProtocol::StaticType()))
                return *static_cast<LuaCompactProtocol*>(obj.ptr.get());
        }
        throw ArgumentError(std::string("ProtocolHelper.") + fn + ": argument #1 is not a Thrift protocol");
    }
    int32_t Int(int idx) {
        if (!lua_isnumber(L, idx))
            throw ArgumentError(std::string("bad argument #") + std::to_string(idx) + " to '" + fn +
                                "' (number expected, got " + luaL_typename(L, idx) + ")");
        const double d = lua_tonumber(L, idx);
        if (std::isnan(d)) return 0;
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return int32_t(d);  // cut toward zero
    }
    std::string Str(int idx) {
        if (!lua_isstring(L, idx))
            throw ArgumentError(std::string("bad argument #") + std::to_string(idx) + " to '" + fn +
                                "' (string expected, got " + luaL_typename(L, idx) + ")");
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string(s, n);
    }
    int Push(std::initializer_list<double> values) {
        for (double v : values) lua_pushnumber(L, v);
        return int(values.size());
    }
};

int WriteMessageBegin(lua_State* L) {
    Call c{L, "WriteMessageBegin"};
    auto& p = c.Protocol(4);
    p.writeMessageBegin(c.Str(2), tp::TMessageType(c.Int(3)), c.Int(4));
    return 0;
}
int ReadMessageBegin(lua_State* L) {
    Call c{L, "ReadMessageBegin"};
    auto& p = c.Protocol(1);
    std::string name;
    tp::TMessageType type;
    int32_t seq = 0;
    p.readMessageBegin(name, type, seq);
    lua_pushlstring(L, name.data(), name.size());
    return 1 + c.Push({double(type), double(seq)});
}
int WriteStructBegin(lua_State* L) {
    Call c{L, "WriteStructBegin"};
    auto& p = c.Protocol(2);
    const std::string name = c.Str(2);
    p.writeStructBegin(name.c_str());
    return 0;
}
int ReadStructBegin(lua_State* L) {
    Call c{L, "ReadStructBegin"};
    std::string name;
    c.Protocol(1).readStructBegin(name);
    return 0;
}
int WriteFieldBegin(lua_State* L) {
    Call c{L, "WriteFieldBegin"};
    auto& p = c.Protocol(4);
    const std::string name = c.Str(2);
    p.writeFieldBegin(name.c_str(), tp::TType(c.Int(3)), int16_t(c.Int(4)));
    return 0;
}
int ReadFieldBegin(lua_State* L) {
    Call c{L, "ReadFieldBegin"};
    std::string name;
    tp::TType type;
    int16_t id = 0;
    c.Protocol(1).readFieldBegin(name, type, id);
    lua_pushnil(L);
    return 1 + c.Push({double(uint8_t(type)), double(id)});
}
int WriteMapBegin(lua_State* L) {
    Call c{L, "WriteMapBegin"};
    auto& p = c.Protocol(4);
    p.writeMapBegin(tp::TType(c.Int(2)), tp::TType(c.Int(3)), uint32_t(c.Int(4)));
    return 0;
}
int ReadMapBegin(lua_State* L) {
    Call c{L, "ReadMapBegin"};
    tp::TType k, v;
    uint32_t n = 0;
    c.Protocol(1).readMapBegin(k, v, n);
    return c.Push({double(uint8_t(k)), double(uint8_t(v)), double(n)});
}
int WriteListBegin(lua_State* L) {
    Call c{L, "WriteListBegin"};
    auto& p = c.Protocol(3);
    p.writeListBegin(tp::TType(c.Int(2)), uint32_t(c.Int(3)));
    return 0;
}
int ReadListBegin(lua_State* L) {
    Call c{L, "ReadListBegin"};
    tp::TType t;
    uint32_t n = 0;
    c.Protocol(1).readListBegin(t, n);
    return c.Push({double(uint8_t(t)), double(n)});
}
int WriteSetBegin(lua_State* L) {
    Call c{L, "WriteSetBegin"};
    auto& p = c.Protocol(3);
    p.writeSetBegin(tp::TType(c.Int(2)), uint32_t(c.Int(3)));
    return 0;
}
int ReadSetBegin(lua_State* L) {
    Call c{L, "ReadSetBegin"};
    tp::TType t;
    uint32_t n = 0;
    c.Protocol(1).readSetBegin(t, n);
    return c.Push({double(uint8_t(t)), double(n)});
}

}  // namespace

int LuaProtocolHelper::luaopen_LuaProtocolHelper(lua_State* L) {
    const int top = lua_gettop(L);
    lua_getglobal(L, rpcModuleName);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, rpcModuleName);
    }
    static const luaL_Reg fns[] = {
        {"WriteMessageBegin", engine::LuaGuard<WriteMessageBegin>},
        {"ReadMessageBegin", engine::LuaGuard<ReadMessageBegin>},
        {"WriteStructBegin", engine::LuaGuard<WriteStructBegin>},
        {"ReadStructBegin", engine::LuaGuard<ReadStructBegin>},
        {"WriteFieldBegin", engine::LuaGuard<WriteFieldBegin>},
        {"ReadFieldBegin", engine::LuaGuard<ReadFieldBegin>},
        {"WriteMapBegin", engine::LuaGuard<WriteMapBegin>},
        {"ReadMapBegin", engine::LuaGuard<ReadMapBegin>},
        {"WriteListBegin", engine::LuaGuard<WriteListBegin>},
        {"ReadListBegin", engine::LuaGuard<ReadListBegin>},
        {"WriteSetBegin", engine::LuaGuard<WriteSetBegin>},
        {"ReadSetBegin", engine::LuaGuard<ReadSetBegin>},
    };
    for (const luaL_Reg& f : fns) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
    lua_settop(L, top);
    return 0;
}

void LuaProtocolHelper::Init(engine::LuaState& state) {
    if (&state != engine::LuaState::Main()) CoreFoundation::Log::Exception(Error("lua state not correct!"));
    if (!engine::LuaState::Main()) return;
    luaopen_LuaProtocolHelper(engine::LuaState::Main()->L());
}

}  // namespace vantor::net

#include "net/LuaSerializeHelper.h"

#include <cmath>

#include <thrift/TApplicationException.h>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/script/LuaGuard.h"
#include "framework/log/Log.h"
#include "net/LuaByteArray.h"

namespace vantor::net {

using apache::thrift::protocol::TProtocol;
using CoreFoundation::Log;
using CoreFoundation::MemoryBuffer;

namespace {
const char kUnsupported[] = "Lua序列化, 未支持的类型";

struct LuaSerializeHelperState {
    const CoreFoundation::Encoding* encoding = nullptr;
};
engine::StateSlot<LuaSerializeHelperState> luaSerializeHelperState;
}  // namespace

VANTOR_STATE(kLuaSerializeHelperState, "LuaSerializeHelper", luaSerializeHelperState);

const CoreFoundation::Encoding& LuaSerializeHelper::DefaultEncoding() {
    return *CoreFoundation::EncodeHelper::GetEncoder(0);
}

void LuaSerializeHelper::SetEncoding(const CoreFoundation::Encoding* encoding) {
    luaSerializeHelperState.Get("LuaSerializeHelper").encoding = encoding;
}

const CoreFoundation::Encoding& LuaSerializeHelper::Current() {
    const CoreFoundation::Encoding* e = luaSerializeHelperState.Get("LuaSerializeHelper").encoding;
    return e ? *e : DefaultEncoding();
}

void LuaSerializeHelper::GetNumberInfo(double d, ValInfo& info) {
    // Whole numbers in 32-bit range travel as integers; everything else as doubles.
    if (d >= -2147483648.0 && d <= 2147483647.0 && d == double(int32_t(d))) {
        info.type = uint8_t(LuakvType::Integer);
        info.lVal = int32_t(d);
    } else {
        info.type = uint8_t(LuakvType::Number);
        info.dbVal = d;
    }
}

void LuaSerializeHelper::GetStringInfo(lua_State* L, int idx, ValInfo& info) {
    size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    info.type = uint8_t(LuakvType::String);
    if (Current().kind() == CoreFoundation::Encoding::Kind::Utf8) info.strBytes.assign(s, len);
    else info.strBytes = Current().GetBytes(std::string_view(s, len));
}

bool LuaSerializeHelper::GetKeyInfo(lua_State* L, int idx, const char* filter, ValInfo& info) {
    switch (lua_type(L, idx)) {
        case LUA_TNUMBER: GetNumberInfo(lua_tonumber(L, idx), info); return true;
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, idx, &len);
            if (filter && std::string_view(s, len) == filter) return false;
            GetStringInfo(L, idx, info);
            return true;
        }
        default: return false;
    }
}

bool LuaSerializeHelper::GetValInfo(lua_State* L, int idx, const char* filter, ValInfo& info) {
    switch (lua_type(L, idx)) {
        case LUA_TNUMBER: GetNumberInfo(lua_tonumber(L, idx), info); return true;
        case LUA_TSTRING: GetStringInfo(L, idx, info); return true;
        case LUA_TBOOLEAN:
            info.type = uint8_t(LuakvType::Boolean);
            info.headVal = lua_toboolean(L, idx) ? 1 : 0;
            return true;
        case LUA_TTABLE:
            info.type = uint8_t(LuakvType::Table);
            info.tblFilter = filter;
            return true;
        case LUA_TUSERDATA: {
            if (auto bytes = LuaByteArray::To(L, idx)) {
                info.type = uint8_t(LuakvType::Binary);
                info.binKeep = bytes;
                info.binBytes = bytes->data();
                info.binLen = int(bytes->size());
                return true;
            }
            if (auto span = LuaByteArray::Buffer(L, idx, true)) {
                info.type = uint8_t(LuakvType::Binary);
                info.binBytes = span->data();
                info.binLen = int(span->size());
                return true;
            }
            throw Error("lua_TblSaveToBlob: the object is neither a byte array nor a BinaryData.");
        }
        default:  // light userdata, function, coroutine, nil
            return false;
    }
}

void LuaSerializeHelper::Write(TProtocol& p, const ValInfo& info) {
    switch (LuakvType(info.type)) {
        case LuakvType::Null:
        case LuakvType::Boolean:
        case LuakvType::Table:  // the caller writes the nested pairs
            break;
        case LuakvType::String:
            p.writeI32(int32_t(info.strBytes.size()));
            p.getTransport()->write(reinterpret_cast<const uint8_t*>(info.strBytes.data()),
                                    uint32_t(info.strBytes.size()));
            break;
        case LuakvType::Integer: p.writeI64(info.lVal); break;
        case LuakvType::Number: p.writeDouble(info.dbVal); break;
        case LuakvType::Binary:
            p.writeI32(info.binLen);
            if (info.binLen > 0) p.getTransport()->write(info.binBytes, uint32_t(info.binLen));
            break;
        default: throw Error(kUnsupported);
    }
}

void LuaSerializeHelper::Write(TProtocol& p, const ValInfo& key, const ValInfo& val) {
    p.writeByte(int8_t(uint8_t(key.type << 5 | val.type << 2 | key.headVal << 1 | val.headVal)));
    Write(p, key);
    Write(p, val);
}

// ---- writing ----

struct LuaSerializeHelper::Saver {
    lua_State* L;
    TProtocol& p;
    std::vector<const void*> path;  // tables being written, outermost first

    void Save(const char* filter) {
        const int t = lua_gettop(L);
        const void* self = lua_topointer(L, t);
        for (const void* q : path)
            if (q == self) throw Error("lua_TblSaveToBlob: the table contains itself.");
        if (int(path.size()) >= MaxDepth) throw Error("lua_TblSaveToBlob: tables nested too deep.");
        if (!lua_checkstack(L, 4)) throw Error("lua_TblSaveToBlob: out of stack space.");
        path.push_back(self);
        lua_pushnil(L);
        while (lua_next(L, t) != 0) {
            ValInfo key, val;
            if (GetKeyInfo(L, t + 1, filter, key) && GetValInfo(L, t + 2, filter, val)) {
                Write(p, key, val);
                if (val.type == uint8_t(LuakvType::Table)) {
                    lua_pushvalue(L, t + 2);
                    Save(val.tblFilter);
                    lua_pop(L, 1);
                }
            }
            lua_pop(L, 1);
        }
        p.writeByte(0);
        path.pop_back();
    }
};

void LuaSerializeHelper::SaveTable(lua_State* L, TProtocol& protocol, const char* filter) {
    if (!lua_istable(L, -1)) throw ArgumentError("SaveTable: no table on top of the stack");
    Saver s{L, protocol, {}};
    s.Save(filter);
}

// ---- reading ----

struct LuaSerializeHelper::Loader {
    lua_State* L;
    TProtocol& p;
    MemoryBuffer& buf;

    int32_t Length() {
        int32_t n = 0;
        p.readI32(n);
        if (n < 0 || n > buf.Size()) throw FormatError("length " + std::to_string(n) + " beyond the data");
        return n;
    }

    // Pushes the value of type t; false when it is Null (nothing pushed).
    bool Value(int t, int head, int depth) {
        switch (LuakvType(t)) {
            case LuakvType::Null: return false;
            case LuakvType::String: {
                const int n = Length();
                const uint8_t* bytes = buf.Data() + buf.ReadPos();
                if (Current().kind() == CoreFoundation::Encoding::Kind::Utf8) {
                    lua_pushlstring(L, reinterpret_cast<const char*>(bytes), size_t(n));
                } else {
                    const std::string text = Current().GetString(bytes, n);
                    lua_pushlstring(L, text.data(), text.size());
                }
                buf.SetReadPos(buf.ReadPos() + n);
                return true;
            }
            case LuakvType::Integer: {
                int64_t v = 0;
                p.readI64(v);
                lua_pushnumber(L, lua_Number(v));
                return true;
            }
            case LuakvType::Number: {
                double v = 0;
                p.readDouble(v);
                lua_pushnumber(L, v);
                return true;
            }
            case LuakvType::Boolean: lua_pushboolean(L, head); return true;
            case LuakvType::Binary: {
                const int n = Length();
                auto bytes = std::make_shared<CoreFoundation::ByteArray>(buf.Data() + buf.ReadPos(),
                                                                         buf.Data() + buf.ReadPos() + n);
                buf.SetReadPos(buf.ReadPos() + n);
                LuaByteArray::Push(L, std::move(bytes));
                return true;
            }
            case LuakvType::Table: Table(depth + 1); return true;
            default: throw Error(kUnsupported);
        }
    }

    void Table(int depth) {
        if (depth > MaxDepth) throw FormatError("tables nested too deep");
        if (!lua_checkstack(L, 4)) throw FormatError("out of stack space");
        lua_newtable(L);
        const int t = lua_gettop(L);
        while (buf.Size() > 0) {
            int8_t tag8 = 0;
            p.readByte(tag8);
            const int tag = uint8_t(tag8);
            if (tag == 0) break;
            const int kt = tag >> 5, vt = (tag >> 2) & 7;
            if (kt > 6 || vt > 6) throw Error(kUnsupported);
            if (!Value(kt, (tag >> 1) & 1, depth)) throw FormatError("a key is nil");
            if (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1))) throw FormatError("a key is NaN");
            if (lua_type(L, -1) == LUA_TTABLE) throw FormatError("a key is a table");
            if (Value(vt, tag & 1, depth)) lua_rawset(L, t);
            else lua_pop(L, 1);
        }
    }

    static int Body(lua_State* L) {
        auto* self = static_cast<Loader*>(lua_touserdata(L, 1));
        lua_pop(L, 1);
        try {
            self->Table(0);
        } catch (const apache::thrift::TException& e) {
            throw FormatError(e.what());
        }
        return 1;
    }
};

bool LuaSerializeHelper::LoadTable(lua_State* L, TProtocol& protocol, MemoryBuffer& buffer) {
    Loader loader{L, protocol, buffer};
    const int top = lua_gettop(L);
    // Protected: a malformed blob ends here as a logged error, never as a Lua error or a crash.
    lua_pushcfunction(L, engine::LuaGuard<Loader::Body>);
    lua_pushlightuserdata(L, &loader);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        const char* msg = lua_tostring(L, -1);
        Log::Error(std::string("LoadTable错误.") + (msg ? msg : ""));
        lua_settop(L, top);
        return false;
    }
    return true;
}

}  // namespace vantor::net

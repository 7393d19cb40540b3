#pragma once
#include <cstdint>
#include <new>

#include "engine/core/Variant.h"
#include "engine/script/LuaApi.h"

namespace vantor::engine {

// Every userdata the binding layer makes starts with this header; its metatable carries the
// marker key (LuaUserData::kMarker as a light userdata), which tells it from foreign userdata.
struct LuaUserData {
    enum class Kind : uint8_t { Object, System, Value, Callback };
    Kind kind;
    VariantKind valueKind = VariantKind::Nil;  // Value: which value type
    const TypeInfo* type = nullptr;  // Object/System: the registered type it was pushed as

    static inline char kMarker = 0;

    // The binding layer's userdata at idx, or null.
    static LuaUserData* Get(lua_State* L, int idx) {
        void* p = lua_touserdata(L, idx);
        if (!p || lua_islightuserdata(L, idx) || !lua_getmetatable(L, idx)) return nullptr;
        lua_pushlightuserdata(L, &kMarker);
        lua_rawget(L, -2);
        bool ours = lua_toboolean(L, -1);
        lua_pop(L, 2);
        return ours ? static_cast<LuaUserData*>(p) : nullptr;
    }
};

struct LuaObjectUd : LuaUserData {
    ObjectRef ref;
};

struct LuaSystemUd : LuaUserData {
    SystemObject obj;  // destroyed by __gc
};

struct LuaValueUd : LuaUserData {
    // Lua aligns userdata to 8 bytes; every value type is float-aligned and at most 16 bytes.
    unsigned char data[16];
};

struct LuaCallbackUd : LuaUserData {
    CallablePtr fn;  // destroyed by __gc
};

}  // namespace vantor::engine

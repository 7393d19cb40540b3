#include "net/LuaByteArray.h"

#include <new>

#include "engine/core/TypeInfo.h"
#include "engine/script/LuaUserData.h"
#include "framework/data/BinaryData.h"

namespace vantor::net {

using CoreFoundation::ByteArrayPtr;

namespace {

struct Box {
    ByteArrayPtr bytes;
};

Box* ToBox(lua_State* L, int idx) {
    void* p = lua_touserdata(L, idx);
    if (!p || lua_islightuserdata(L, idx) || !lua_getmetatable(L, idx)) return nullptr;
    luaL_getmetatable(L, LuaByteArray::kMetaName);
    const bool ours = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return ours ? static_cast<Box*>(p) : nullptr;
}

// The registered type at or above t that is named name.
bool IsNamed(const engine::TypeInfo* t, const char* name) {
    for (; t; t = t->base)
        if (t->name == name) return true;
    return false;
}

int Gc(lua_State* L) {
    if (Box* b = ToBox(L, 1)) b->~Box();
    return 0;
}

int Len(lua_State* L) {
    Box* b = ToBox(L, 1);
    lua_pushnumber(L, b && b->bytes ? lua_Number(b->bytes->size()) : 0);
    return 1;
}

int ToString(lua_State* L) {
    Box* b = ToBox(L, 1);
    if (b && b->bytes) lua_pushlstring(L, reinterpret_cast<const char*>(b->bytes->data()), b->bytes->size());
    else lua_pushliteral(L, "");
    return 1;
}

}  // namespace

void LuaByteArray::Push(lua_State* L, ByteArrayPtr bytes) {
    void* mem = lua_newuserdata(L, sizeof(Box));
    new (mem) Box{std::move(bytes)};
    if (luaL_newmetatable(L, kMetaName)) {
        lua_pushcfunction(L, Gc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, Len);
        lua_setfield(L, -2, "__len");
        lua_newtable(L);
        lua_pushcfunction(L, ToString);
        lua_setfield(L, -2, "ToString");
        lua_setfield(L, -2, "__index");
    }
    lua_setmetatable(L, -2);
}

ByteArrayPtr LuaByteArray::To(lua_State* L, int idx) {
    Box* b = ToBox(L, idx);
    return b ? b->bytes : nullptr;
}

std::optional<std::span<const uint8_t>> LuaByteArray::Buffer(lua_State* L, int idx, bool binaryDataOnly) {
    // Buffers the binding layer pushed as system objects of the framework's buffer types.
    engine::LuaUserData* u = engine::LuaUserData::Get(L, idx);
    if (!u || u->kind != engine::LuaUserData::Kind::System) return std::nullopt;
    auto* s = static_cast<engine::LuaSystemUd*>(u);
    const CoreFoundation::MemoryBuffer* buf = nullptr;
    if (IsNamed(s->obj.type, "BinaryData")) buf = static_cast<const CoreFoundation::BinaryData*>(s->obj.ptr.get());
    else if (!binaryDataOnly && IsNamed(s->obj.type, "MemoryBuffer"))
        buf = static_cast<const CoreFoundation::MemoryBuffer*>(s->obj.ptr.get());
    if (!buf) return std::nullopt;
    return std::span<const uint8_t>(buf->Data() + buf->ReadPos(), size_t(buf->Size()));
}

}  // namespace vantor::net

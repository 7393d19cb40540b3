/*
 * Adds raw C functions to the global Lua table Util and offers helpers with which other raw
 * modules open tables and check engine objects. Init fills the table first, then runs the
 * registered custom libraries in list order. The script functions run their bodies inside Guard,
 * so argument checks can throw C++ exceptions while scripts see ordinary Lua errors.
 */
#include "app/scripts/LuaUtility.h"

#include <string>

#include "app/host/Lua.h"
#include "engine/core/Object.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "framework/log/Log.h"
#include "framework/data/MemoryBuffer.h"

namespace vantor::app {

using CoreFoundation::MemoryBuffer;

namespace {
struct LuaUtilityState {
    std::vector<std::function<void(engine::LuaState&)>> customLibRegisterList;
};
engine::StateSlot<LuaUtilityState> luaUtilityState;
}  // namespace

VANTOR_STATE(kLuaUtilityState, "LuaUtility", luaUtilityState);

std::vector<std::function<void(engine::LuaState&)>>& LuaUtility::customLibRegisterList() {
    return luaUtilityState.Get("LuaUtility").customLibRegisterList;
}

void OpenRawTable(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, lua_CFunction>> fns) {
    int top = lua_gettop(L);
    lua_getglobal(L, name);
    // A global of this name that is not a table, nil included, is replaced; an existing table is
    // extended, so its functions under other names survive.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, name);
        lua_pushvalue(L, -2);
        // Uses up the name and the copy, leaving the new table on top. The loop relies on that:
        // once a name and a function are pushed, the table sits at -3.
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    for (auto& [n, f] : fns) {
        lua_pushstring(L, n);
        lua_pushcfunction(L, f);
        lua_rawset(L, -3);
    }
    // Drops the table again, so the caller's stack height is unchanged.
    lua_settop(L, top);
}

namespace {

// Runs body; a C++ exception becomes a Lua error once every C++ object of the call is gone.
template <class F>
int Guard(lua_State* L, F&& body) {
    bool failed = false;
    {
        try {
            return body();
        } catch (const std::exception& e) {
            lua_pushstring(L, e.what());
            failed = true;
        }
    }
    // lua_error may leave by a long jump that skips destructors, so it waits until the exception
    // object is gone; by then Lua holds its own copy of the message.
    return failed ? lua_error(L) : 0;
}

void WantArgs(lua_State* L, int n, const char* fn) {
    if (lua_gettop(L) != n)
        throw ArgumentError(std::string(fn) + ": wants " + std::to_string(n) + " argument(s), got " +
                            std::to_string(lua_gettop(L)));
}

MemoryBuffer& CheckBuffer(lua_State* L, int idx, const char* fn) {
    engine::Variant v = Lua::lua()->ToAny(L, idx);
    if (v.kind() == engine::VariantKind::System) {
        const engine::SystemObject& s = v.AsSystem();
        // The cast itself checks nothing at run time, so the registered type has to be proved
        // first.
        if (s.ptr && s.type && s.type->IsSubclassOf(MemoryBuffer::StaticType()))
            return *static_cast<MemoryBuffer*>(s.ptr.get());
    }
    throw ArgumentError(std::string(fn) + ": argument " + std::to_string(idx) + " must be a MemoryBuffer");
}

int IsValideObject(lua_State* L) {
    return Guard(L, [&] {
        WantArgs(L, 1, "Util.IsValideObject");
        lua_pushboolean(L, LuaUtility::CheckVantorObject(L, 1, engine::Object::StaticType()) != nullptr);
        return 1;
    });
}

int BuffAppendString(lua_State* L) {
    return Guard(L, [&] {
        WantArgs(L, 2, "Util.BuffAppendString");
        MemoryBuffer& buf = CheckBuffer(L, 1, "Util.BuffAppendString");
        size_t len = 0;
        // A number is converted to text in place, so 42 appends "42" and returns 2. A value that
        // is neither string nor number appends nothing and returns 0.
        const char* s =
            (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) ? lua_tolstring(L, 2, &len) : nullptr;
        // The length is passed on as an int, so this limit keeps the cast below from overflowing.
        if (len > size_t(INT32_MAX - 1)) throw ArgumentError("Util.BuffAppendString: string too long");
        if (s && len > 0) buf.Write(reinterpret_cast<const uint8_t*>(s), 0, int(len));
        lua_pushnumber(L, lua_Number(s ? len : 0));
        return 1;
    });
}

int BuffToString(lua_State* L) {
    return Guard(L, [&] {
        WantArgs(L, 1, "Util.BuffToString");
        MemoryBuffer& buf = CheckBuffer(L, 1, "Util.BuffToString");
        // The unread bytes: from the read position, Size of them.
        lua_pushlstring(L, reinterpret_cast<const char*>(buf.Data() + buf.ReadPos()), size_t(buf.Size()));
        return 1;
    });
}

}  // namespace

engine::Object* LuaUtility::CheckVantorObject(lua_State* L, int stackPos, const engine::TypeInfo& type) {
    if (lua_type(L, stackPos) != LUA_TUSERDATA) return nullptr;
    engine::Variant v = Lua::lua()->ToAny(L, stackPos);
    // A system object throws instead of giving null, so callers must expect both: IsValideObject
    // leaves the exception to Guard, while WorldObject in the trace functions turns it into null.
    if (v.kind() == engine::VariantKind::System) throw InvalidCastError("the value is not an engine object");
    if (v.kind() != engine::VariantKind::Object) return nullptr;
    engine::Object* o = v.AsObject();
    if (!o) return nullptr;
    return o->GetType().IsSubclassOf(type) ? o : nullptr;
}

int LuaUtility::luaopen_Lua(lua_State* L) {
    OpenRawTable(
        L, "Util",
        {{"IsValideObject", IsValideObject}, {"BuffAppendString", BuffAppendString}, {"BuffToString", BuffToString}});
    return 1;
}

void LuaUtility::Init(engine::LuaState& state) {
    if (&state != Lua::lua()) CoreFoundation::Log::Exception(Error("lua state not correct!"));
    if (!Lua::lua()) return;
    luaopen_Lua(Lua::lua()->L());
    for (auto& reg : customLibRegisterList()) reg(state);
}

}  // namespace vantor::app

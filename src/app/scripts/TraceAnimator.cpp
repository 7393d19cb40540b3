/*
 * Gives scripts two raw functions that start a trace line from one world object to another or to a
 * position. Each checks its argument count and types, wraps the optional Lua function as a
 * completion callback and hands everything to the effects service. Wrong counts, objects or
 * numbers come back as nil plus a message, whereas a bad position or callback raises a Lua error.
 */
#include "app/scripts/TraceAnimator.h"

#include <string>

#include "app/loop/GameAppServices.h"
#include "app/host/Lua.h"
#include "app/scripts/LuaUtility.h"
#include "engine/core/TypeRegistry.h"
#include "framework/log/Log.h"

namespace vantor::app {

namespace {

int ErrorPair(lua_State* L, const char* message) {
    lua_pushnil(L);
    lua_pushstring(L, message);
    return 2;
}

// A world object (BaseObject, registered by the world layer), or null.
engine::Object* WorldObject(lua_State* L, int idx) {
    // Looked up by name at run time; until such a type is registered, no argument counts as a
    // world object.
    const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find("BaseObject");
    if (!t) return nullptr;
    try {
        return LuaUtility::CheckVantorObject(L, idx, *t);
    } catch (const std::exception&) {
        // A value of the wrong kind is treated like a missing object, so the caller answers with
        // an error pair.
        return nullptr;
    }
}

// The completion callback for an optional function argument at idx (a protected call with source).
TraceAnimator::Done MakeDone(lua_State* L, int idx, engine::Object* source) {
    if (lua_isnoneornil(L, idx)) return {};
    luaL_checktype(L, idx, LUA_TFUNCTION);
    engine::LuaFunctionPtr fn = Lua::lua()->RefFunction(idx);
    engine::ObjectRef src(source);
    // The callback holds its own references because it may run after the script's call has
    // returned. It does nothing once the function is no longer alive, and it logs a failure rather
    // than throwing into the code that invoked it.
    return [fn, src] {
        if (!fn->IsAlive()) return;
        try {
            fn->BeginPCall();
            fn->Push(engine::Variant(src));
            fn->PCall();
            fn->EndPCall();
        } catch (const std::exception& e) {
            CoreFoundation::Log::Error(std::string("TraceAnimator: ") + e.what());
        }
    };
}

int CreateTraceLine(lua_State* L) {
    int n = lua_gettop(L);
    if (n != 4 && n != 5) return ErrorPair(L, "lua_CreateTraceLine:参数数量错误");
    engine::Object* target = WorldObject(L, 2);
    engine::Object* source = target ? WorldObject(L, 1) : nullptr;
    if (!target || !source || !lua_isnumber(L, 3) || !lua_isnumber(L, 4))
        return ErrorPair(L, "lua_CreateTraceLine:参数类型错误");
    // lua_isnumber also accepts numeric strings, and the cast drops the fraction, so "2.7" becomes
    // 2.
    int bodyPoint = int(lua_tonumber(L, 3));
    float time = float(lua_tonumber(L, 4));
    // Checked before the std::function exists, because a Lua error that leaves by a long jump
    // would skip its destructor.
    if (n == 5 && !lua_isnoneornil(L, 5)) luaL_checktype(L, 5, LUA_TFUNCTION);
    {
        TraceAnimator::Done done = n == 5 ? MakeDone(L, 5, source) : TraceAnimator::Done();
        GameAppServices::Current().effects->CreateTraceLine(source, target, bodyPoint, time, std::move(done));
    }
    return 0;
}

int CreateTraceLinePos(lua_State* L) {
    int n = lua_gettop(L);
    if (n != 3 && n != 4) return ErrorPair(L, "lua_CreateTraceLinePos:参数数量错误");
    engine::Object* source = WorldObject(L, 1);
    if (!source || !lua_isnumber(L, 3)) return ErrorPair(L, "lua_CreateTraceLinePos:参数类型错误");
    engine::Vector3 pos;
    bool badPos = false;
    try {
        pos = engine::LuaState::CheckVector3(L, 2);
    } catch (const std::exception&) {
        badPos = true;
    }
    // Raised only after the catch block has ended, so that the exception object is already
    // destroyed.
    if (badPos) return luaL_typerror(L, 2, "Vector3");
    float time = float(lua_tonumber(L, 3));
    if (n == 4 && !lua_isnoneornil(L, 4)) luaL_checktype(L, 4, LUA_TFUNCTION);
    {
        TraceAnimator::Done done = n == 4 ? MakeDone(L, 4, source) : TraceAnimator::Done();
        GameAppServices::Current().effects->CreateTraceLinePos(source, pos, time, std::move(done));
    }
    return 0;
}

}  // namespace

int TraceAnimator::luaopen_TraceAnimator(lua_State* L) {
    OpenRawTable(L, rpcModuleName, {{"CreateTraceLine", CreateTraceLine}, {"CreateTraceLinePos", CreateTraceLinePos}});
    return 1;
}

void TraceAnimator::Init(engine::LuaState& state) {
    if (&state != Lua::lua()) CoreFoundation::Log::Exception(Error("lua state not correct!"));
    if (!Lua::lua()) return;
    luaopen_TraceAnimator(Lua::lua()->L());
}

}  // namespace vantor::app

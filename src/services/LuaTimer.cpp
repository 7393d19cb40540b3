/*
 * Gives scripts timers they address by number. AddTimer makes a framework timer, enters it in a
 * slot table and writes the resulting id into the timer's parameters; when the timer fires,
 * OnScriptTimer passes that id to the callback set through SetLuaFuncOnTimer. Later calls turn an
 * id back into a timer through Find, which trusts a slot only if the timer's tag still equals the
 * id. The callback, the slots and the last id used share one runtime state, and a timer that fires
 * before a callback is set does nothing.
 */
#include "services/LuaTimer.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/host/Lua.h"
#include "app/scripts/LuaUtility.h"
#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"
#include "framework/timing/TimerManager.h"

namespace vantor::services {

using CoreFoundation::eTimerManager;
using CoreFoundation::Log;
using CoreFoundation::Timer;
using CoreFoundation::TimerManager;

namespace {

struct LuaTimerState {
    engine::LuaFunctionPtr luaFuncOnTimer;
    std::array<Timer*, LuaTimer::kSlots> luaTimersArray{};
    // The last id handed out, not the next one: AddToSlots steps before it tries, so the first
    // timer gets id 2 in slot 2.
    uint32_t luaTimerIDBase = 1;

    // The callback goes while the interpreter is there.
    void Clear() { LuaTimer::Shutdown(); }
};

engine::StateSlot<LuaTimerState> luaTimerState;

LuaTimerState& TimersS() { return luaTimerState.Get("LuaTimer"); }

int ErrorPair(lua_State* L, const char* message) {
    lua_pushnil(L);
    lua_pushstring(L, message);
    return 2;
}

// Truncated toward zero; false for a kind the framework has no manager for.
bool Kind(lua_State* L, int idx, eTimerManager& out) {
    // The range is tested before the cast, and NaN fails both comparisons, so the cast only sees
    // values that fit. 2.9 gives kind 2, -0.5 gives kind 0, and 3 is refused.
    double d = lua_tonumber(L, idx);
    if (!(d > -1.0 && d < 3.0)) return false;
    out = eTimerManager(int(d));
    return true;
}

void OnScriptTimer(CoreFoundation::TimerParams* params) {
    const engine::LuaFunctionPtr& fn = TimersS().luaFuncOnTimer;
    // Without a live callback, or with fewer than the two parameters AddTimer asks the pool for,
    // the tick is dropped without a log entry.
    if (!fn || !fn->IsAlive() || !params || params->size() < 2) return;
    try {
        fn->BeginPCall();
        fn->Push((*params)[0]);
        fn->Push((*params)[1]);
        fn->PCall();
        fn->EndPCall();
    } catch (const std::exception& e) {
        // A failing script is logged here, so its exception does not travel up into the timer
        // manager that called the handler.
        Log::Error(std::string("TimerProxy: timer callback: ") + e.what());
    }
}

int AddTimer(lua_State* L) {
    int n = lua_gettop(L);
    if (n != 2 && n != 3) return ErrorPair(L, "lua_AddTimer:参数数量错误");
    if (!lua_isnumber(L, 1) || !lua_isboolean(L, 2) || (n == 3 && !lua_isnumber(L, 3)))
        return ErrorPair(L, "lua_AddTimer:参数类型错误");
    eTimerManager kind = CoreFoundation::eTM_Default;
    if (n == 3 && !Kind(L, 3, kind)) return ErrorPair(L, "lua_AddTimer:参数类型错误");
    double delay = lua_tonumber(L, 1);
    // Truncates and clamps before the cast, because converting an out-of-range double to int32_t
    // is undefined. 16.9 becomes 16, 1e12 becomes 2147483647, and NaN or an infinity becomes 0.
    int32_t ms =
        std::isfinite(delay) ? int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(delay)))) : 0;
    bool loop = lua_toboolean(L, 2) != 0;
    uint32_t id = 0;
    {
        TimerManager& mgr = TimerManager::Get(kind);
        Timer* timer = mgr.CreateTimer(ms, OnScriptTimer, loop, CoreFoundation::TimerParamPool::Instance().Get(2));
        // Two numbers are in play: timerID belongs to the manager and is what DeleteTimer takes,
        // while id is the script's and only means something to the slot table.
        uint64_t timerID = mgr.AddTimer(timer);
        id = LuaTimer::AddToSlots(timer);
        if (id == 0) {
            // A timer no script can reach would run for ever: take it back.
            mgr.DeleteTimer(timerID);
            Log::Error("lua timer add failed!");
        } else {
            (*timer->parameters)[0] = engine::Variant(int64_t(id));
            (*timer->parameters)[1] = engine::Variant(int64_t(id));
        }
    }
    // A full table gives the script 0 and 0, whereas bad arguments give nil and a message; on
    // success both numbers are the same id.
    lua_pushnumber(L, id);
    lua_pushnumber(L, id);
    return 2;
}

int RemoveTimer(lua_State* L) {
    int n = lua_gettop(L);
    if (n < 1) {
        lua_pushstring(L, "lua_RemoveTimer:参数数量错误");
        return 1;
    }
    if (!lua_isnumber(L, 1) || (n >= 2 && !lua_isnumber(L, 2))) {
        lua_pushstring(L, "lua_RemoveTimer:参数类型错误");
        return 1;
    }
    uint32_t id = uint32_t(int64_t(lua_tonumber(L, 1)));
    eTimerManager kind = CoreFoundation::eTM_Default;
    bool ok = (n < 2 || Kind(L, 2, kind));
    if (ok) {
        // The script id is first translated to the manager's timerID, and the deletion is asked of
        // the kind passed in, or of the default kind when there is none. An unknown id skips the
        // manager and ends in the error text.
        Timer* t = LuaTimer::Find(id);
        ok = t && TimerManager::Get(kind).DeleteTimer(t->timerID);
    }
    // Success returns no value at all, so a script that sees a string knows the removal failed.
    if (ok) return 0;
    char text[64];
    // r.size is the untruncated length, so the buffer must hold the longest text: 28 fixed
    // characters and up to 8 hex digits make 36 of the 63 allowed. No terminator is needed because
    // the length is passed on.
    auto r = fmt::format_to_n(text, sizeof text - 1, "DeleteTimer Error : timer:0x{:x}", id);
    lua_pushlstring(L, text, r.size);
    return 1;
}

int SetTimerGameObject(lua_State* L) {
    if (lua_gettop(L) != 3)
        return luaL_error(L, "TimerProxy.SetTimerGameObject: wants 3 arguments, got %d", lua_gettop(L));
    if (!lua_isnumber(L, 1)) {
        lua_pushstring(L, "lua_SetTimerGameObject:参数类型错误");
        return 1;
    }
    uint32_t id = uint32_t(int64_t(lua_tonumber(L, 1)));
    bool found = false;
    // Kept apart from found so that an unknown timer and a third argument that is not an object
    // get different messages. The second argument is required by the count but not read.
    bool badNode = false;
    {
        Timer* t = LuaTimer::Find(id);
        if (t) {
            found = true;
            try {
                engine::Variant v = app::Lua::lua()->ToAny(L, 3);
                engine::Object* node = v.kind() == engine::VariantKind::Object ? v.AsObject() : nullptr;
                if (node) t->SetHoldGameObject(node);
                else badNode = true;
            } catch (const std::exception&) {
                badNode = true;
            }
        }
    }
    if (!found) {
        char text[80];
        auto r = fmt::format_to_n(text, sizeof text - 1, "SetTimerGameObject Error : timer:0x{:x}", id);
        lua_pushlstring(L, text, r.size);
        return 1;
    }
    if (badNode) {
        lua_pushstring(L, "lua_SetTimerGameObject:参数类型错误");
        return 1;
    }
    return 0;
}

int ClearUnusedTimers(lua_State* L) {
    (void)L;
    LuaTimer::ClearUnusedSlots();
    TimerManager::ClearUnusedTimers();
    return 0;
}

int SetLuaFuncOnTimer(lua_State* L) {
    // Raises a Lua error for anything but a function, so the callback already in force stays when
    // the argument is wrong.
    luaL_checktype(L, 1, LUA_TFUNCTION);
    TimersS().luaFuncOnTimer = app::Lua::lua()->RefFunction(1);
    return 0;
}

int SetTimeScale(lua_State* L) {
    if (lua_gettop(L) != 2) return ErrorPair(L, "lua_SetTimeScale:参数数量错误");
    eTimerManager kind;
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2) || !Kind(L, 1, kind))
        return ErrorPair(L, "lua_SetTimeScale:参数类型错误");
    TimerManager::Get(kind).SetTimeScale(float(lua_tonumber(L, 2)));
    return 0;
}

int GetTimeScale(lua_State* L) {
    if (lua_gettop(L) != 1) return ErrorPair(L, "lua_GetTimeScale:参数数量错误");
    eTimerManager kind;
    if (!lua_isnumber(L, 1) || !Kind(L, 1, kind)) return ErrorPair(L, "lua_GetTimeScale:参数类型错误");
    lua_pushnumber(L, TimerManager::Get(kind).GetTimeScale());
    return 1;
}

int GetTick(lua_State* L) {
    if (lua_gettop(L) != 1) return ErrorPair(L, "lua_GetTick:参数数量错误");
    eTimerManager kind;
    if (!lua_isnumber(L, 1) || !Kind(L, 1, kind)) return ErrorPair(L, "lua_GetTick:参数类型错误");
    // Scales the manager's tick by 0.001, so 1500 reaches the script as 1.5.
    float seconds = float(TimerManager::Get(kind).GetTick()) * 0.001f;
    lua_pushnumber(L, seconds);
    return 1;
}

}  // namespace

VANTOR_STATE(kLuaTimerState, "LuaTimer", luaTimerState);

// A slot counts as taken only while its timer's tag still maps back to it. A timer object now
// tagged 5000 belongs to slot 904, so a stale pointer to it in slot 2 reads as free.
bool LuaTimer::Live(uint32_t slot) {
    Timer* t = TimersS().luaTimersArray[slot];
    return t && t->tag != 0 && t->tag % kSlots == slot;
}

uint32_t LuaTimer::AddToSlots(Timer* timer) {
    uint32_t id = TimersS().luaTimerIDBase;
    for (uint32_t i = 0; i < kSlots; ++i) {
        // Wraps from the largest 32-bit value to 1, because 0 is the answer for failure and Find
        // rejects it.
        id = id == 4294967295u ? 1 : id + 1;
        uint32_t slot = id % kSlots;
        if (!Live(slot)) {
            TimersS().luaTimersArray[slot] = timer;
            timer->tag = id;
            // Stored only on success, so a search that finds no free slot leaves the id sequence
            // where it was.
            TimersS().luaTimerIDBase = id;
            return id;
        }
    }
    return 0;
}

Timer* LuaTimer::Find(uint32_t id) {
    if (id == 0) return nullptr;
    Timer* t = TimersS().luaTimersArray[id % kSlots];
    // Ids 2 and 2050 share slot 2; comparing the whole tag keeps an old id from reaching the newer
    // timer.
    return t && t->tag == id ? t : nullptr;
}

void LuaTimer::ClearUnusedSlots() {
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (!Live(slot)) TimersS().luaTimersArray[slot] = nullptr;
}

void LuaTimer::Shutdown() {
    TimersS().luaFuncOnTimer.reset();
    // Only the pointers are forgotten; the timers are not deleted here and luaTimerIDBase keeps
    // its value.
    TimersS().luaTimersArray.fill(nullptr);
}

int LuaTimer::luaopen_TimerProxy(lua_State* L) {
    app::OpenRawTable(L, rpcModuleName,
                      {{"AddTimer", AddTimer},
                       {"RemoveTimer", RemoveTimer},
                       {"SetTimerGameObject", SetTimerGameObject},
                       {"ClearUnusedTimers", ClearUnusedTimers},
                       {"SetLuaFuncOnTimer", SetLuaFuncOnTimer},
                       {"SetTimeScale", SetTimeScale},
                       {"GetTimeScale", GetTimeScale},
                       {"GetTick", GetTick}});
    return 1;
}

void LuaTimer::Init(engine::LuaState& state) {
    if (&state != app::Lua::lua()) Log::Exception(Error("lua state not correct!"));
    // The table is opened on the application's own interpreter, not on the argument, and nothing
    // is opened when there is none.
    if (!app::Lua::lua()) return;
    luaopen_TimerProxy(app::Lua::lua()->L());
}

}  // namespace vantor::services

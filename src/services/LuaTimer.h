#pragma once
#include <array>
#include <cstdint>

#include "engine/script/LuaRef.h"
#include "engine/script/LuaState.h"
#include "framework/timing/Timer.h"

namespace vantor::services {

// The scripts' timers, as the raw table `TimerProxy`: framework timers whose handler calls the one
// script callback with the timer's script id. A fixed table of 2048 slots maps script ids to
// timers (slot = id mod 2048). Main thread only.
class LuaTimer {
public:
    static constexpr const char* rpcModuleName = "TimerProxy";
    static constexpr uint32_t kSlots = 2048;

    static void Init(engine::LuaState& state);
    static int luaopen_TimerProxy(lua_State* L);
    // Forgets the slots and the callback: the timers they name are about to be dropped with the
    // timer managers' pools, and the callback with the interpreter.
    static void Shutdown();

    // The slot entry of a new timer: its script id, or 0 when every slot is live.
    static uint32_t AddToSlots(CoreFoundation::Timer* timer);
    static CoreFoundation::Timer* Find(uint32_t id);
    static void ClearUnusedSlots();

private:
    static bool Live(uint32_t slot);
};

}  // namespace vantor::services

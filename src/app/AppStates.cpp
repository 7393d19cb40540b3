#include "app/AppStates.h"

namespace vantor::app {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kGameAppState, kDebugOverlayGateState, kDebugConsoleState, kLuaUtilityState,
    kLuaHostState, kLuaHelperState, kGlobalMessageState, kInputHandlerState, kMouseClickEffectState, kGameLoopState;

// Made top to bottom, cleared and dropped bottom to top. Everything after the Lua host holds
// script functions or tables and lets go of them while the interpreter is still open; the host
// then closes it, still before the lower layers clear and long before the engine's scene objects
// (which may hold references too) go.
engine::StateList AppStates() {
    static const engine::StateType* const list[] = {
        &kGameAppState,   &kDebugOverlayGateState, &kDebugConsoleState, &kLuaUtilityState,       &kLuaHostState,
        &kLuaHelperState, &kGlobalMessageState,    &kInputHandlerState, &kMouseClickEffectState, &kGameLoopState,
    };
    return list;
}

}  // namespace vantor::app

#include "framework/FrameworkStates.h"

namespace vantor::CoreFoundation {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kLogState, kProfilerState, kLogManagerState, kSingletonState, kCoreUtilityState,
    kIOHelperState, kJsonMapperState, kUSerializerState, kUObjectHelperState, kTickerState, kTimerState, kAtomState,
    kCommandState, kStatixState, kVantorControllerState, kAppState, kLauncherState;
namespace Inputs {
extern const engine::StateType kInputManagerState;
}

// Made top to bottom, cleared and dropped bottom to top. Logging and profiling come first so that
// every later state can still log while it clears. The singleton registry clears after everything
// above it: the objects it made (an upper layer's managers) go while timers, input and
// controllers still exist, already emptied. The tickers come before the timers that read them,
// and the application's and launcher's events last: their handlers are the first to go.
engine::StateList FrameworkStates() {
    static const engine::StateType* const list[] = {
        &kLogState,
        &kProfilerState,
        &kLogManagerState,
        &kSingletonState,
        &kCoreUtilityState,
        &kIOHelperState,
        &kJsonMapperState,
        &kUSerializerState,
        &kUObjectHelperState,
        &kTickerState,
        &kTimerState,
        &kAtomState,
        &kCommandState,
        &kStatixState,
        &Inputs::kInputManagerState,
        &kVantorControllerState,
        &kAppState,
        &kLauncherState,
    };
    return list;
}

}  // namespace vantor::CoreFoundation

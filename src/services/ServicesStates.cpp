#include "services/ServicesStates.h"

namespace vantor::services {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kLuaTimerState;
extern const engine::StateType kScriptModulesState;
extern const engine::StateType kLocalPlayerFinderState;
extern const engine::StateType kWebProxyState;
extern const engine::StateType kSDKManagerState;
extern const engine::StateType kBuildinSDKState;
extern const engine::StateType kDevSDKState;
extern const engine::StateType kPlatformSDKState;
extern const engine::StateType kPlatformStoresState;
extern const engine::StateType kLoginManagerState;
extern const engine::StateType kAppNotificationState;
extern const engine::StateType kWordFiltersState;
extern const engine::StateType kGlidoControllerState;
extern const engine::StateType kAudioModulesState;
extern const engine::StateType kUtilProxyState;
extern const engine::StateType kStoryCameraCtrlState;
extern const engine::StateType kUIProxyState;
extern const engine::StateType kAssetProxyState;
extern const engine::StateType kEffectModulesState;
extern const engine::StateType kQualitySettingState;

// The scripts' timer slots (cleared last: the callback goes while the interpreter is there), the
// script modules' scratch, the local player's finder, the web module's settings, then the SDK bus
// and its adapters' records (the bus's pending callbacks go first, while the adapters are there),
// then the script modules over the bus, the platform's store, attribution and social login
// (the login modules, which use them, go first), the notification implementations and the
// scripts' word filters, the tween controller's report function and the audio modules' state
// (the scene voice's callback); then the `Util` module's camera, tweens and materials, the story
// camera (it hands nothing back), the UI module's camera, bone list and sprite batcher, the effect
// module's script handlers, the asset module's zip worker (stopped and joined), and the quality
// presets (cleared first: they take their blit off the UI camera and their handlers off the scene
// and camera events while those are there).
engine::StateList ServicesStates() {
    static const engine::StateType* const list[] = {
        &kLuaTimerState,        &kScriptModulesState, &kLocalPlayerFinderState, &kWebProxyState,
        &kDevSDKState,          &kBuildinSDKState,    &kSDKManagerState,        &kPlatformSDKState,
        &kPlatformStoresState,  &kLoginManagerState,  &kAppNotificationState,   &kWordFiltersState,
        &kGlidoControllerState, &kAudioModulesState,  &kUtilProxyState,         &kStoryCameraCtrlState,
        &kUIProxyState,         &kEffectModulesState, &kAssetProxyState,        &kQualitySettingState,
    };
    return list;
}

}  // namespace vantor::services

#include "avatar/AvatarStates.h"

namespace vantor::avatar {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kSkinComponentState;
extern const engine::StateType kPendantControllerState;
extern const engine::StateType kPendantComponentState;
extern const engine::StateType kSceneEffectState;
extern const engine::StateType kSimpleAnimationState;
extern const engine::StateType kEffectControllerState;
extern const engine::StateType kEffectComponentState;
extern const engine::StateType kTraceAnimationState;
extern const engine::StateType kAutoTrackAnimatorState;
extern const engine::StateType kDropAnimationState;
extern const engine::StateType kPickItemsState;
extern const engine::StateType kAttachPointState;
extern const engine::StateType kSimpleObjectState;

engine::StateList AvatarStates() {
    static const engine::StateType* const list[] = {
        &kSkinComponentState,    &kPendantControllerState, &kPendantComponentState,  &kSceneEffectState,
        &kSimpleAnimationState,  &kAttachPointState,       &kSimpleObjectState,      &kEffectControllerState,
        &kEffectComponentState,  &kTraceAnimationState,    &kAutoTrackAnimatorState, &kDropAnimationState,
        &kPickItemsState};
    return list;
}

}  // namespace vantor::avatar

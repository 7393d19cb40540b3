/*
 * Gathers the state descriptors defined in the avatar modules into one ordered list.
 */
#include "avatar/AvatarStates.h"

namespace vantor::avatar {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kSkinComponentState;
extern const engine::StateType kPendantControllerState;
extern const engine::StateType kPendantComponentState;
extern const engine::StateType kSceneEffectState;
extern const engine::StateType kSimpleAnimationState;

engine::StateList AvatarStates() {
    // Static, so the array outlives the call even if the returned list only refers to it. Position
    // matters: it sets creation order.
    static const engine::StateType* const list[] = {&kSkinComponentState, &kPendantControllerState,
                                                    &kPendantComponentState, &kSceneEffectState,
                                                    &kSimpleAnimationState};
    return list;
}

}  // namespace vantor::avatar

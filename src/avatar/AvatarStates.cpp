#include "avatar/AvatarStates.h"

namespace vantor::avatar {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kSkinComponentState, kSceneEffectState;

engine::StateList AvatarStates() {
    static const engine::StateType* const list[] = {&kSkinComponentState, &kSceneEffectState};
    return list;
}

}  // namespace vantor::avatar

/*
 * Gathers the state descriptors, each defined elsewhere and declared extern because a
 * namespace-scope const is otherwise private to its source file, into one list.
 */
#include "director/DirectorStates.h"

namespace vantor::director {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kDirectorPlayerState;
extern const engine::StateType kDirectorTraceState;
extern const engine::StateType kPathManagerState;
extern const engine::StateType kHideGameObjectState;
extern const engine::StateType kCameraShakeState;
extern const engine::StateType kPlayAudioState;
extern const engine::StateType kStatixState;

engine::StateList DirectorStates() {
    // Order matters: the player's state is made first and dropped last, so place an entry after
    // those it relies on.
    static const engine::StateType* const list[] = {&kDirectorPlayerState, &kDirectorTraceState, &kPathManagerState,
                                                    &kHideGameObjectState, &kCameraShakeState,   &kPlayAudioState,
                                                    &kStatixState};
    return list;
}

}  // namespace vantor::director

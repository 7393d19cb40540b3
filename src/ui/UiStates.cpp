#include "ui/UiStates.h"

namespace vantor::ui {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kGaussBlurState, kUIAudioState;

engine::StateList UiStates() {
    static const engine::StateType* const list[] = {&kGaussBlurState, &kUIAudioState};
    return list;
}

}  // namespace vantor::ui

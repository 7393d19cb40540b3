#include "ui/UiStates.h"

namespace vantor::ui {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kGaussBlurState;
extern const engine::StateType kEmojiPoolsState;
extern const engine::StateType kRichTextState;
extern const engine::StateType kUIAudioState;
extern const engine::StateType kUIManagerState;
extern const engine::StateType kButtonPluginState;
extern const engine::StateType kListViewState;
extern const engine::StateType kGuideState;
extern const engine::StateType kHeadPanelState;
extern const engine::StateType kHintTextState;

engine::StateList UiStates() {
    static const engine::StateType* const list[] = {
        &kGaussBlurState,    &kEmojiPoolsState, &kRichTextState, &kUIAudioState,   &kUIManagerState,
        &kButtonPluginState, &kListViewState,   &kGuideState,    &kHeadPanelState, &kHintTextState};
    return list;
}

}  // namespace vantor::ui

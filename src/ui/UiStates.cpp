/*
 * Gathers pointers to the UI modules' state descriptors into one static table and returns it as a
 * list. The table owns nothing; a descriptor joins it through an extern declaration and an entry,
 * and the entry's position sets its turn.
 */
#include "ui/UiStates.h"

namespace vantor::ui {

// Each entry is defined beside its module's state (VANTOR_STATE).
extern const engine::StateType kGaussBlurState;
extern const engine::StateType kEmojiPoolsState;
extern const engine::StateType kRichTextState;
extern const engine::StateType kUIAudioState;
extern const engine::StateType kUIManagerState;
extern const engine::StateType kListViewState;
extern const engine::StateType kGuideState;
extern const engine::StateType kObjectImageState;
extern const engine::StateType kPerformanceStatisticsState;
extern const engine::StateType kScrollRectExState;
extern const engine::StateType kVideoImageState;
extern const engine::StateType kHeadPanelState;
extern const engine::StateType kHintTextState;

// The array is static, so its address stays valid after the return even if the list merely refers
// to it.
engine::StateList UiStates() {
    // clang-format off
    static const engine::StateType* const list[] = {
        &kGaussBlurState,
        &kEmojiPoolsState,
        &kRichTextState,
        &kUIAudioState,
        &kUIManagerState,
        &kListViewState,
        &kGuideState,
        &kObjectImageState,
        &kPerformanceStatisticsState,
        &kScrollRectExState,
        &kVideoImageState,
        &kHeadPanelState,
        &kHintTextState,
    };
    // clang-format on
    return list;
}

}  // namespace vantor::ui

#include "engine/player/Player.h"

#include "engine/animation/Animation.h"
#include "engine/audio/AudioSource.h"
#include "engine/gui/Gui.h"
#include "engine/runtime/Console.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/TrailRenderer.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/MainThread.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/FramePoints.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasUpdate.h"

namespace vantor::engine {

Player::Player(RoutineScheduler& routines) : routines_(routines) {}
Player::Player() : Player(RoutineScheduler::Main()) {}

void Player::RunFrame() {
    Time::BeginFrame();
    // 1. input
    Input::ApplyFrame();
    if (onInput) onInput();
    // 2. fixed steps
    for (int i = 0, n = Time::FixedStepsDue(); i < n; ++i) {
        Time::BeginFixedStep();
        Lifecycle::RunFixedUpdate();
        Time::EndFixedStep();
    }
    // 3. Start, Update
    Lifecycle::RunStartAndUpdate();
    // 3b. the tween pass, after the behaviours' update
    Tween::RunFrame();
    // 4. scene loads and unloads, and work handed over from other threads, finish here, so routines
    // awaiting them resume in the same frame
    SceneManager::UpdateOperations();
    MainThread::Drain();
    Console::Pump();  // lines logged by other threads reach the listeners here, before the GUI pass
    routines_.ResumeFrame();
    // 5. the callbacks before animation (rest poses back), then animation
    FramePoints::BeforeAnimation().Run();
    Animation::StepAll(Time::deltaTime());
    if (onAnimation) onAnimation();
    // particles (scaled time), trails, then the audio clock (unscaled time)
    ParticleSystem::AdvanceAll(Time::deltaTime());
    TrailRenderer::AdvanceAll(Time::time());
    AudioSource::AdvanceAll(Time::unscaledDeltaTime());
    // 6. LateUpdate
    Lifecycle::RunLateUpdate();
    // 7. render: the canvases lay out, rebuild what changed and list their draws; the installed
    // pipeline draws the enabled cameras; then the immediate-mode GUI
    CanvasUpdate::RunPass();
    RenderPipelineManager::RenderFrame();
    if (onRender) onRender();
    Gui::RunPass();
    // 8. end of frame
    routines_.ResumeEndOfFrame();
    Lifecycle::ProcessDestroys();
    Time::EndFrame();
    ++frames_;
}

void Player::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    Lifecycle::ApplicationPause(paused);
}

void Player::SetFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    Lifecycle::ApplicationFocus(focused);
}

void Player::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    Lifecycle::ApplicationQuit();
    SceneManager::UnloadAll();
    Lifecycle::ProcessDestroys();
}

}  // namespace vantor::engine

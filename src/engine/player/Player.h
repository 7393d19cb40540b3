#pragma once
#include <functional>

namespace vantor::engine {

class RoutineScheduler;

// Runs frames in the engine's fixed order:
//   1. input for this frame   2. fixed steps   3. Start, then Update
//   4. scene operations, then routines (next frame, elapsed waits, finished operations)
//   5. FramePoints::BeforeAnimation, then animation, then particles, trails and the audio clock
//   6. LateUpdate   7. render
//   8. end of frame: end-of-frame waits, then deferred destroys
// Time::BeginFrame opens the frame and Time::EndFrame closes it. Main thread only.
class Player {
public:
    explicit Player(RoutineScheduler& routines);
    Player();

    void RunFrame();

    // Frame hooks the later engine parts fill (animation, the render pipeline, input sources).
    std::function<void()> onInput;  // after the injected input of step 1
    std::function<void()> onAnimation;  // step 5
    std::function<void()> onRender;  // step 7

    // OnApplicationPause to every enabled behaviour (once per change).
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    // OnApplicationFocus to every enabled behaviour (once per change; the player starts focused).
    void SetFocused(bool focused);
    bool focused() const { return focused_; }
    // OnApplicationQuit, then every scene is unloaded (OnDisable, OnDestroy).
    void Shutdown();

    int framesRun() const { return frames_; }

private:
    RoutineScheduler& routines_;
    int frames_ = 0;
    bool paused_ = false;
    bool focused_ = true;
    bool shutDown_ = false;
};

}  // namespace vantor::engine

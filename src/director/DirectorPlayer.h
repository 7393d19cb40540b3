#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "director/DirectorGraph.h"
#include "director/DirectorGroup.h"
#include "framework/tools/IPlayable.h"
#include "variables/NFloat.h"
#include "variables/NamedDataSourceStore.h"

namespace vantor::director {

enum class DirectorState : int32_t { Inactive = 0, Playing = 1, Paused = 2 };
enum class DirectorUpdateMethod : int32_t { PerFrame = 0, AfterFrame = 1 };
enum class DirectorStopMethod : int32_t { Nothing = 0, Disable = 1, Destroy = 2 };
enum class DirectorDeactiveMethod : int32_t { Nothing = 0, Restart = 1, Stop = 2 };

// The component on a timeline's root node: owns the timeline's clock, ticks once per engine frame
// (in Update or LateUpdate), handles the ends by loop mode, lets the tree queue the events the new
// time causes and dispatches them in time and priority order. Also the timeline's named-variable
// store, "Director".
class DirectorPlayer : public engine::Behaviour,
                       public CoreFoundation::IPlayable,
                       public CoreFoundation::NamedDataSourceStore {
    VANTOR_OBJECT(DirectorPlayer, engine::Behaviour)
public:
    static constexpr float kFirstDelta = 1.0f / 60.0f;

    DirectorPlayer();
    ~DirectorPlayer() override;

    // Authored.
    bool autoPlay = true;
    CoreFoundation::LoopMode loopMode = CoreFoundation::LoopMode::Once;
    DirectorUpdateMethod updateMethod = DirectorUpdateMethod::PerFrame;
    DirectorStopMethod stopMethod = DirectorStopMethod::Destroy;
    DirectorDeactiveMethod deactiveMethod = DirectorDeactiveMethod::Nothing;
    bool scaleTime = true;
    bool restore = true;
    float duration = 3;
    std::shared_ptr<CoreFoundation::NFloat> playbackSpeed = std::make_shared<CoreFoundation::NFloat>(1.0f);
    bool showDirector = false;

    // IPlayable.
    void SetCustomData(const engine::Variant& data) override { customData_ = data; }
    engine::Variant CustomData() const override { return customData_; }
    void SetPlayMask(uint32_t mask) override { playMask_ = mask; }
    uint32_t PlayMask() const override { return playMask_; }
    float Duration() const override { return duration; }
    void SetDuration(float seconds) override { duration = seconds < 0.01f ? 0.01f : seconds; }
    float PlaybackTime() const override { return playbackTime_; }
    float PlaybackSpeed() const override;
    void SetPlaybackSpeed(float speed) override;
    CoreFoundation::LoopMode GetLoopMode() const override { return loopMode; }
    void SetLoopMode(CoreFoundation::LoopMode mode) override { loopMode = mode; }
    bool IsPlaying() const override { return state_ == DirectorState::Playing; }
    bool IsPaused() const override { return state_ == DirectorState::Paused; }
    CoreFoundation::Event<CoreFoundation::IPlayable*>& Finished() override { return finished_; }

    // The player's operations (the IPlayable ones among them).
    virtual bool Initialize();
    virtual bool Shutdown();
    void Play() override;
    void Stop() override;
    virtual void Refresh();
    void Tick(float deltaTime) override;
    void Pause() override;
    void Resume() override;
    // Goes to the end at once: the end's events are dispatched and the player stops fully
    // (items restored, Finished raised, the stop method or the pool's recycler applied).
    void Skip() override;
    void Goto(float playbackTime) override;
    virtual void Optimize();
    virtual void Bake();
    virtual void OnFinished();
    void Preload();

    // The named-variable store.
    std::string DatabaseName() const override { return "Director"; }

    bool IsInitialized() const { return isInitialized_; }
    void SetIsInitialized(bool on) { isInitialized_ = on; }
    std::string Name() const;
    void SetName(const std::string& name);
    int32_t Id() const { return GetInstanceID(); }
    bool IsRestore() const { return restore; }
    bool IsScaleTime() const { return scaleTime; }
    bool PreviewMode() const { return previewMode_; }
    void SetPreviewMode(bool on);
    float LastPlaybackTime() const { return lastPlaybackTime_; }
    DirectorState State() const { return state_; }
    static float GlobalTimeScale();
    static void SetGlobalTimeScale(float scale);
    std::vector<engine::Ref<DirectorGroup>> Groups();
    std::vector<engine::Ref<DirectorGroup>> GetGroups() { return ScanChildren<DirectorGroup>(gameObject()); }
    // This frame's delta: scaled or not by `scaleTime`, times the global scale.
    float GetDeltaTime() const;
    float GetDeltaTime(float newTime) const;
    void DispatchEvents(bool forward);
    bool HasOptimized() const { return hasOptimized_; }
    const std::vector<engine::Ref<DirectorGraph>>& PositiveGraphs() const { return positiveGraphList_; }

    // The event queue of the current tick.
    void PushGraphEvent(DirectorGraph& owner, int32_t instanceId, float firetime, int32_t eventId, float eventTime,
                        const std::function<void()>& callback, bool forward, uint32_t priority);
    void PushGraphEvent(DirectorGraph& owner, int32_t instanceId, float firetime, int32_t eventId, float eventTime,
                        const std::function<void(float)>& callback, bool forward, uint32_t priority);
    bool ContainsGraphEvent(int32_t instanceId, float eventTime, int32_t eventId) const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    static CoreFoundation::Delegate<void(CoreFoundation::IPlayable*)> FinishedHandler(const engine::CallablePtr& f);
    // Moves to `to` and dispatches what the items queue for it.
    void Advance(float to);
    void FrameTick();
    void CollectGraphList();
    template <class F>
    void ForEachGroup(F&& f);

    engine::Variant customData_;
    uint32_t playMask_ = 0xFFFFFFFFu;
    CoreFoundation::Event<CoreFoundation::IPlayable*> finished_;
    float playbackDirection_ = 1;
    float playbackTime_ = 0;
    float nextFrameTime_ = 0;
    float lastPlaybackTime_ = 0;
    int32_t frameCount_ = -1;
    DirectorState state_ = DirectorState::Inactive;
    DirectorState lastState_ = DirectorState::Inactive;
    bool isInitialized_ = false;
    bool previewMode_ = false;
    bool hasOptimized_ = false;
    bool hasBeenPlayed_ = false;
    std::vector<engine::Ref<DirectorGroup>> groupsCache_;
    // Every graph directly under a track, firetime ascending and descending (destroyed ones skipped).
    std::vector<engine::Ref<DirectorGraph>> positiveGraphList_;
    std::vector<engine::Ref<DirectorGraph>> negativeGraphList_;
    std::vector<GraphEventData> graphEventList_;
    // One buffer per dispatch depth: a dispatch walks its own, so that a callback's nested tick
    // (or Goto, Stop) cannot move what the outer walk reads.
    std::vector<std::vector<GraphEventData>> dispatchBuffers_;
    int dispatchDepth_ = 0;
    int tickDepth_ = 0;
    bool destroying_ = false;
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::DirectorState, "DirectorState",
                 {{"Inactive", vantor::director::DirectorState::Inactive},
                  {"Playing", vantor::director::DirectorState::Playing},
                  {"Paused", vantor::director::DirectorState::Paused}})
VANTOR_ENUM_TYPE(vantor::director::DirectorUpdateMethod, "DirectorUpdateMethod",
                 {{"PerFrame", vantor::director::DirectorUpdateMethod::PerFrame},
                  {"AfterFrame", vantor::director::DirectorUpdateMethod::AfterFrame}})
VANTOR_ENUM_TYPE(vantor::director::DirectorStopMethod, "DirectorStopMethod",
                 {{"Nothing", vantor::director::DirectorStopMethod::Nothing},
                  {"Disable", vantor::director::DirectorStopMethod::Disable},
                  {"Destroy", vantor::director::DirectorStopMethod::Destroy}})
VANTOR_ENUM_TYPE(vantor::director::DirectorDeactiveMethod, "DirectorDeactiveMethod",
                 {{"Nothing", vantor::director::DirectorDeactiveMethod::Nothing},
                  {"Restart", vantor::director::DirectorDeactiveMethod::Restart},
                  {"Stop", vantor::director::DirectorDeactiveMethod::Stop}})

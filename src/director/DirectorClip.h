#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "director/DirectorGraph.h"
#include "variables/NEnum.h"
#include "variables/NFloat.h"

namespace vantor::director {

// An item with a firetime and a duration. Each tick compares the time with its span and its
// position state (the last handled event) and queues Enter, Stay, Exit or their reverse forms;
// the handlers run the hooks below. A duration of 0 makes an instantaneous clip.
class DirectorClip : public DirectorGraph {
    VANTOR_OBJECT(DirectorClip, DirectorGraph)
public:
    enum class DisablePoint : int32_t { None = -1, Enter = 0, ReverseEnter = 1, Stay = 2, Exit = 3, ReverseExit = 4 };

    // Authored.
    float duration = 1;
    DisablePoint deactive = DisablePoint::None;
    bool restore = false;
    // Run time.
    bool hasTouched = false;
    bool disabled = false;
    EventType lastEventType = EventType::ReverseExit;
    std::function<void()> onEnterCallback, onExitCallback, onReverseEnterCallback, onReverseExitCallback;
    std::function<void(float)> onStayCallback;
    std::function<void()> onReverseExitByConditionCallback;

    float Duration() const { return duration; }
    void SetDuration(float d) { duration = d < 0 ? 0 : d; }
    float EndTime() const { return firetime + duration; }
    bool Inside() const {
        return lastEventType == EventType::Enter || lastEventType == EventType::ReverseEnter ||
               lastEventType == EventType::Stay;
    }
    bool IsInitialized() const override;

    // Hooks for library items; empty here.
    virtual void OnEnter() {}
    virtual void OnExit() {}
    virtual void OnReverseEnter() {}
    virtual void OnReverseExit() {}
    virtual void OnStay(float selfTime) {}
    virtual void OnCaching() {}
    virtual void OnRestoring() {}
    // The handlers the dispatch runs.
    virtual void DoEnter();
    virtual void DoExit();
    virtual void DoReverseEnter();
    virtual void DoReverseExit();
    virtual void DoStay(float selfTime);
    void DoReverseExitByCondition();

    void OnInitialize() override;
    void OnStop() override;
    void OnTick(float playbackTime) override;
    void OnConditionChanged(bool activated) override;
    void PushEvent(float eventTime) override;
    using DirectorGraph::PushEvent;

protected:
    // The player's time before the current tick (0 without a player).
    float LastPlaybackTime() const;
    void ProcessClip(float t);
    void ProcessAction(float t);
    void Disable() { DisableCheck(int32_t(lastEventType), int32_t(deactive), disabled); }
};

// A clip with blend-in and blend-out fractions of its duration.
class DirectorBlendClip : public DirectorClip {
    VANTOR_OBJECT(DirectorBlendClip, DirectorClip)
public:
    float blendInTime = 0;
    float blendOutTime = 1;

    float BlendInTime() const { return blendInTime; }
    void SetBlendInTime(float v) { blendInTime = v; }
    float BlendOutTime() const { return blendOutTime; }
    void SetBlendOutTime(float v) { blendOutTime = v; }
    // The weight at `time` from the clip's start: rising over the blend-in, falling after the
    // blend-out, 1 between, 0 outside the span.
    virtual float GetWeight(float time);
};

enum class DirectorLoopType : int32_t { Once = 0, PingPong = 1, Loop = 2 };

// A clip whose content repeats within its span (subclasses do the looping).
class DirectorScaleableClip : public DirectorClip {
    VANTOR_OBJECT(DirectorScaleableClip, DirectorClip)
public:
    std::shared_ptr<CoreFoundation::NFloat> loopDuration = std::make_shared<CoreFoundation::NFloat>(0.5f);
    std::shared_ptr<CoreFoundation::NEnum> loopType = std::make_shared<CoreFoundation::NEnum>();

    DirectorLoopType LoopType() const;
    void SetLoopType(DirectorLoopType type);
    float LoopDuration() const;
    int LoopCount() const;
};

// One keyframe of a keyframe clip: a time from the clip's start.
class DirectorKeyframe {
    VANTOR_SYSTEM_TYPE(DirectorKeyframe)
public:
    virtual ~DirectorKeyframe() = default;
    float fireTime = 0;
    float FireTime() const { return fireTime; }
};

// A scaleable clip that steps through keyframes (T derives from DirectorKeyframe) while inside,
// forwards or backwards with the player's time.
template <class T>
class DirectorKeyframeClip : public DirectorScaleableClip {
public:
    int32_t excuteIndex = -1;
    std::shared_ptr<T> excuteKeyframe;

    virtual std::vector<std::shared_ptr<T>>& Keyframes() = 0;
    virtual void EnterKeyframe(T* keyframe) {}
    virtual void ExitKeyframe(T* keyframe) {}
    virtual void KeyframeExcuting(T* keyframe, int index) {}

    void OnInitialize() override {
        DirectorScaleableClip::OnInitialize();
        auto& k = Keyframes();
        std::stable_sort(k.begin(), k.end(), [](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
            return (a ? a->fireTime : 0) < (b ? b->fireTime : 0);
        });
        excuteKeyframe.reset();
        excuteIndex = -1;
    }
    void OnEnter() override {
        excuteKeyframe.reset();
        excuteIndex = -1;
    }
    void OnReverseEnter() override {
        excuteKeyframe.reset();
        excuteIndex = int32_t(Keyframes().size());
    }
    void OnStay(float selfTime) override {
        auto& k = Keyframes();
        const int count = int(k.size());
        const float now = firetime + selfTime, last = LastPlaybackTime();
        auto at = [&](int i) { return k[size_t(i)] ? k[size_t(i)]->fireTime : 0.0f; };
        auto step = [&](int i) {
            if (excuteKeyframe) ExitKeyframe(excuteKeyframe.get());
            excuteKeyframe = k[size_t(i)];
            excuteIndex = i;
            EnterKeyframe(excuteKeyframe.get());
        };
        if (last < now) {
            for (int i = std::max(excuteIndex + 1, 0); i < count && selfTime >= at(i); ++i) step(i);
        } else if (now < last) {
            for (int i = std::min(excuteIndex - 1, count - 1); i >= 0 && selfTime <= at(i); --i) step(i);
        }
        if (excuteKeyframe) KeyframeExcuting(excuteKeyframe.get(), excuteIndex);
    }
    void OnExit() override { LeaveKeyframes(); }
    void OnReverseExit() override { LeaveKeyframes(); }

private:
    void LeaveKeyframes() {
        excuteIndex = -1;
        ExitKeyframe(excuteKeyframe.get());
    }
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::DirectorClip::DisablePoint, "DirectorClip.DisablePoint",
                 {{"None", vantor::director::DirectorClip::DisablePoint::None},
                  {"Enter", vantor::director::DirectorClip::DisablePoint::Enter},
                  {"ReverseEnter", vantor::director::DirectorClip::DisablePoint::ReverseEnter},
                  {"Stay", vantor::director::DirectorClip::DisablePoint::Stay},
                  {"Exit", vantor::director::DirectorClip::DisablePoint::Exit},
                  {"ReverseExit", vantor::director::DirectorClip::DisablePoint::ReverseExit}})
VANTOR_ENUM_TYPE(vantor::director::DirectorLoopType, "DirectorLoopType",
                 {{"Once", vantor::director::DirectorLoopType::Once},
                  {"PingPong", vantor::director::DirectorLoopType::PingPong},
                  {"Loop", vantor::director::DirectorLoopType::Loop}})

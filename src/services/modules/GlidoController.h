#pragma once
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/tween/Tween.h"

namespace vantor::engine {
class GameObject;
class TypeRegistration;
}  // namespace vantor::engine

namespace vantor::services {

// Treats every tween of its node as one animation: reports its start, play, rewind and completion
// to the scripts (GlidoManager.OnEvents(eventName, instanceId)) and plays it backwards as the
// forward run mirrored in time, each tween reversing at the moment that mirrors its end.
class GlidoController final : public engine::Behaviour {
    VANTOR_OBJECT(GlidoController, engine::Behaviour)
public:
    struct TweenInfo {
        engine::Tween tween;
        float startDelay = 0;
        float endDelay = 0;  // delay plus the full duration with loops
        bool playingBackwards = false;
    };

    // Binds the tweens obj has now (true), or none (false, and stays initialised); true again later.
    bool InitCallbacks(engine::GameObject* obj);
    void Play();  // stops a backwards walk, plays every tween of the node
    void Restart();  // stops a backwards walk, restarts every tween of the node with its delay
    void PlayBackwards();  // the walk runs in the following frames

    const std::vector<TweenInfo>& listTween() const { return listTween_; }
    float maxEndDelay() const { return maxEndDelay_; }
    bool walking() const { return needUpdatePlayBackwards_; }

    static void Register(engine::TypeRegistration& r);  // with the GlidoPlayer module

protected:
    void Awake() override;
    void Update() override;

private:
    void Report(const char* eventName);
    void RewindStep();

    std::vector<TweenInfo> listTween_;
    float maxEndDelay_ = 0;
    float backwardsDelayed_ = 0;
    bool needUpdatePlayBackwards_ = false;
    bool callbackInited_ = false;
};

}  // namespace vantor::services

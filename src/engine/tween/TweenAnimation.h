#pragma once
#include <memory>
#include <vector>

#include "engine/core/Callable.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Vector4.h"
#include "engine/scene/Behaviour.h"
#include "engine/tween/Tween.h"

namespace vantor::engine {

// A list of script or native listeners raised together (a component's completion event).
class TweenEvent {
    VANTOR_SYSTEM_TYPE(TweenEvent)
public:
    void AddListener(CallablePtr fn);
    void RemoveListener(const CallablePtr& fn);  // by equality: the same script function
    void RemoveAllListeners() { listeners_.clear(); }
    void Invoke();  // on a copy: listeners may change the list
    size_t size() const { return listeners_.size(); }

private:
    std::vector<CallablePtr> listeners_;
};

// One configured tween of its node, authored on prefabs: made when the component wakes, played
// when it starts if autoPlay; `onComplete` is raised each time it completes.
class TweenAnimation final : public Behaviour {
    VANTOR_OBJECT(TweenAnimation, Behaviour)
public:
    enum class Kind { LocalMove, Scale, LocalRotate, Fade, Colour };

    Kind kind = Kind::LocalMove;
    Vector4 endValue;  // position, scale or angles (x, y, z); alpha (x); colour (r, g, b, a)
    float duration = 1;
    float delay = 0;
    Ease ease = Ease::OutQuad;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool autoKill = false;
    bool autoPlay = true;
    std::shared_ptr<TweenEvent> onComplete = std::make_shared<TweenEvent>();

    Tween tween() const { return tween_; }
    void CreateTween();  // (again) from the node's present values; kills the one it had
    void Play();
    void Pause();
    void TogglePause();
    void PlayBackwards();
    void PlayForward();
    void Restart(bool fromHere);
    void Rewind();
    void Kill();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Tween tween_;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::TweenAnimation::Kind, "TweenAnimation.Kind",
                 {{"LocalMove", vantor::engine::TweenAnimation::Kind::LocalMove},
                  {"Scale", vantor::engine::TweenAnimation::Kind::Scale},
                  {"LocalRotate", vantor::engine::TweenAnimation::Kind::LocalRotate},
                  {"Fade", vantor::engine::TweenAnimation::Kind::Fade},
                  {"Colour", vantor::engine::TweenAnimation::Kind::Colour}})

/*
 * Builds one live tween for a node from a component's authored settings and tells listeners when
 * it completes. Awake makes the tween paused, Start sets it going if autoPlay is on, and OnDestroy
 * kills it. The controls between only forward to the handle in tween_, which goes dead once its
 * tween is killed. CreateTween alone puts a new tween in that handle, and Restart calls it when a
 * new one is needed.
 */
#include "engine/tween/TweenAnimation.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Graphic.h"

namespace vantor::engine {

// Null callables are dropped here, which lets RemoveListener and Invoke dereference each entry
// unchecked. Duplicates are kept: a function added twice is called twice per raise.
void TweenEvent::AddListener(CallablePtr fn) {
    if (fn) listeners_.push_back(std::move(fn));
}

void TweenEvent::RemoveListener(const CallablePtr& fn) {
    if (!fn) return;
    // Equals catches a separate callable object that stands for the same function. Every match is
    // erased, so one call undoes repeated adds.
    std::erase_if(listeners_, [&](const CallablePtr& l) { return l == fn || l->Equals(*fn); });
}

void TweenEvent::Invoke() {
    // A listener removed during the raise is still called this time, and one added during it waits
    // for the next.
    const std::vector<CallablePtr> copy = listeners_;
    std::vector<Variant> results;
    for (const CallablePtr& fn : copy) {
        results.clear();
        fn->Invoke({}, results);
    }
}

void TweenAnimation::CreateTween() {
    // The old tween must go first, or it would keep driving the node beside the new one.
    tween_.Kill();
    Transform* t = transform();
    const Vector3 v(endValue);
    switch (kind) {
        case Kind::LocalMove: tween_ = Tween::LocalMove(t, v, duration); break;
        case Kind::Scale: tween_ = Tween::Scale(t, v, duration); break;
        case Kind::LocalRotate: tween_ = Tween::LocalRotate(t, v, duration); break;
        case Kind::Fade:
        case Kind::Colour: {
            // Without a Graphic the handle stays dead after the Kill above, so later controls do
            // nothing.
            Graphic* g = gameObject()->GetComponent<Graphic>();
            if (!g) return;  // nothing to fade: no tween
            tween_ = kind == Kind::Fade
                         ? Tween::Fade(g, endValue.x, duration)
                         : Tween::Colour(g, Color(endValue.x, endValue.y, endValue.z, endValue.w), duration);
            break;
        }
    }
    Ref<TweenAnimation> self(this);
    // The callback looks up onComplete when the tween completes, so listeners added after this
    // point are heard too.
    tween_.SetDelay(delay).SetEase(ease).SetLoops(loops, loopType).SetAutoKill(autoKill).OnComplete([self] {
        if (self && self->onComplete) self->onComplete->Invoke();
    });
    // Held here so that Start or a later control decides when it runs, even with autoPlay off.
    tween_.Pause();
}

void TweenAnimation::Awake() { CreateTween(); }
void TweenAnimation::Start() {
    if (autoPlay) tween_.Play();
}
void TweenAnimation::OnDestroy() { tween_.Kill(); }

void TweenAnimation::Play() { tween_.Play(); }
void TweenAnimation::Pause() { tween_.Pause(); }
void TweenAnimation::TogglePause() { tween_.TogglePause(); }
void TweenAnimation::PlayBackwards() { tween_.PlayBackwards(); }
void TweenAnimation::PlayForward() { tween_.PlayForward(); }
void TweenAnimation::Rewind() { tween_.Rewind(); }
void TweenAnimation::Kill() { tween_.Kill(); }

// From here: a fresh tween whose start is where the node is now.
void TweenAnimation::Restart(bool fromHere) {
    // A killed tween cannot be restarted, so a dead handle gets a new tween even when fromHere is
    // false. With the node at x = 4 and endValue.x = 10, a LocalMove made here runs from 4 to 10.
    if (fromHere || !tween_.IsValid()) CreateTween();
    tween_.Restart();
}

VANTOR_DEFINE_TYPE(TweenAnimation, "TweenAnimation")
void TweenAnimation::Bind(ClassBuilder<TweenAnimation>& b) {
    // The settings from kind to autoKill are read only in CreateTween. A script that changes one
    // on a live tween sees no effect until Restart(true) builds a new tween.
    b.Field("kind", &TweenAnimation::kind)
        .Field("endValue", &TweenAnimation::endValue)
        .Field("duration", &TweenAnimation::duration)
        .Field("delay", &TweenAnimation::delay)
        .Field("ease", &TweenAnimation::ease)
        .Field("loops", &TweenAnimation::loops)
        .Field("loopType", &TweenAnimation::loopType)
        .Field("autoKill", &TweenAnimation::autoKill)
        .Field("autoPlay", &TweenAnimation::autoPlay)
        .Property("onComplete", [](TweenAnimation& a) { return a.onComplete; })
        .Property("tween", [](TweenAnimation& a) { return std::make_shared<Tween>(a.tween()); })
        .Method("Play", &TweenAnimation::Play)
        .Method("Pause", &TweenAnimation::Pause)
        .Method("TogglePause", &TweenAnimation::TogglePause)
        .Method("PlayBackwards", &TweenAnimation::PlayBackwards)
        .Method("PlayForward", &TweenAnimation::PlayForward)
        .Method("Restart", &TweenAnimation::Restart)
        .Method("Rewind", &TweenAnimation::Rewind)
        .Method("Kill", &TweenAnimation::Kill);
}

VANTOR_DEFINE_SYSTEM_TYPE(TweenEvent, "TweenEvent", void)
void TweenEvent::Bind(ClassBuilder<TweenEvent>& b) {
    b.Method("AddListener", [](TweenEvent& e, CallablePtr fn) { e.AddListener(std::move(fn)); })
        .Method("RemoveListener", [](TweenEvent& e, CallablePtr fn) { e.RemoveListener(fn); })
        .Method("RemoveAllListeners", [](TweenEvent& e) { e.RemoveAllListeners(); })
        .Method("Invoke", [](TweenEvent& e) { e.Invoke(); });
}

}  // namespace vantor::engine

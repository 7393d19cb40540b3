/*
 * Exposes tweens to scripts: the methods of a tween handle, and a "Tweens" library that makes
 * tweens and controls them by target object. Handles cross the boundary in shared pointers, boxed
 * on the way out and unboxed when a script passes one back in. Script functions are wrapped by
 * TweenCallback before a tween stores them, except in the library's Value, which calls its
 * function directly with a number. AddTweenTypes is the entry point that registers all of it.
 */
#include "engine/tween/TweenTypes.h"

#include <memory>

#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenAnimation.h"
#include "engine/ui/Graphic.h"

namespace vantor::engine {

namespace {

using TweenPtr = std::shared_ptr<Tween>;

// Scripts hold tweens as boxed weak handles.
TweenPtr Box(Tween t) { return std::make_shared<Tween>(t); }
// A null from a script becomes a default handle, whose generation 0 means never bound, so the
// sequence methods receive an invalid tween instead of a null dereference.
Tween Unbox(const TweenPtr& p) { return p ? *p : Tween(); }

}  // namespace

VANTOR_DEFINE_SYSTEM_TYPE(Tween, "Tween", void)
void Tween::Bind(ClassBuilder<Tween>& b) {
    // Default arguments are lost when a call goes through a lambda, so a method with an optional
    // argument is bound once per argument count, the shorter form passing the default itself.
    // Setters answer a new box on each call. The box differs from the one the script called on,
    // but it holds the handle the setter returned, so chained settings reach the same tween.
    b.Method("IsValid", [](Tween& t) { return t.IsValid(); })
        .Method("IsActive", [](Tween& t) { return t.IsActive(); })
        .Method("IsPlaying", [](Tween& t) { return t.IsPlaying(); })
        .Method("IsBackwards", [](Tween& t) { return t.IsBackwards(); })
        .Method("IsComplete", [](Tween& t) { return t.IsComplete(); })
        .Method("Elapsed", [](Tween& t) { return t.Elapsed(true); })
        .Method("Elapsed", [](Tween& t, bool includeLoops) { return t.Elapsed(includeLoops); })
        .Method("Delay", [](Tween& t) { return t.Delay(); })
        .Method("Duration", [](Tween& t) { return t.Duration(true); })
        .Method("Duration", [](Tween& t, bool includeLoops) { return t.Duration(includeLoops); })
        .Method("CompletedLoops", [](Tween& t) { return t.CompletedLoops(); })
        .Method("Play", [](Tween& t) { t.Play(); })
        .Method("Pause", [](Tween& t) { t.Pause(); })
        .Method("TogglePause", [](Tween& t) { t.TogglePause(); })
        .Method("Restart", [](Tween& t) { t.Restart(true); })
        .Method("Restart", [](Tween& t, bool includeDelay) { t.Restart(includeDelay); })
        .Method("Rewind", [](Tween& t) { t.Rewind(true); })
        .Method("Complete", [](Tween& t) { t.Complete(); })
        .Method("Kill", [](Tween& t) { t.Kill(false); })
        .Method("Kill", [](Tween& t, bool complete) { t.Kill(complete); })
        .Method("Goto", [](Tween& t, float at) { t.Goto(at, false); })
        .Method("Goto", [](Tween& t, float at, bool andPlay) { t.Goto(at, andPlay); })
        .Method("PlayBackwards", [](Tween& t) { t.PlayBackwards(); })
        .Method("PlayForward", [](Tween& t) { t.PlayForward(); })
        .Method("SetDelay", [](Tween& t, float s) { return Box(t.SetDelay(s)); })
        .Method("SetEase", [](Tween& t, Ease e) { return Box(t.SetEase(e)); })
        .Method("SetLoops", [](Tween& t, int loops) { return Box(t.SetLoops(loops)); })
        .Method("SetLoops", [](Tween& t, int loops, LoopType type) { return Box(t.SetLoops(loops, type)); })
        .Method("SetAutoKill", [](Tween& t, bool on) { return Box(t.SetAutoKill(on)); })
        .Method("SetUnscaledTime", [](Tween& t, bool on) { return Box(t.SetUnscaledTime(on)); })
        .Method("SetTarget", [](Tween& t, Object* o) { return Box(t.SetTarget(o)); })
        .Method("OnStart", [](Tween& t, CallablePtr f) { return Box(t.OnStart(TweenCallback(std::move(f)))); })
        .Method("OnPlay", [](Tween& t, CallablePtr f) { return Box(t.OnPlay(TweenCallback(std::move(f)))); })
        .Method("OnRewind", [](Tween& t, CallablePtr f) { return Box(t.OnRewind(TweenCallback(std::move(f)))); })
        .Method("OnUpdate", [](Tween& t, CallablePtr f) { return Box(t.OnUpdate(TweenCallback(std::move(f)))); })
        .Method("OnComplete", [](Tween& t, CallablePtr f) { return Box(t.OnComplete(TweenCallback(std::move(f)))); })
        .Method("OnKill", [](Tween& t, CallablePtr f) { return Box(t.OnKill(TweenCallback(std::move(f)))); })
        .Method("Append", [](Tween& t, TweenPtr o) { return Box(t.Append(Unbox(o))); })
        .Method("Join", [](Tween& t, TweenPtr o) { return Box(t.Join(Unbox(o))); })
        .Method("Insert", [](Tween& t, float at, TweenPtr o) { return Box(t.Insert(at, Unbox(o))); })
        .Method("AppendInterval", [](Tween& t, float s) { return Box(t.AppendInterval(s)); })
        .Method("AppendCallback",
                [](Tween& t, CallablePtr f) { return Box(t.AppendCallback(TweenCallback(std::move(f)))); })
        .Method("InsertCallback", [](Tween& t, float at, CallablePtr f) {
            // The time is a position on the sequence's own timeline, in seconds, not a delay from
            // now.
            return Box(t.InsertCallback(at, TweenCallback(std::move(f))));
        });
}

// Registers the enums along with the classes, because bound fields and methods take them as
// arguments: Ease in SetEase, LoopType in SetLoops, Kind in the component's kind field.
void AddTweenTypes(TypeRegistration& r) {
    r.AddAll<Ease, LoopType, TweenAnimation::Kind, Tween, TweenEvent, TweenAnimation>();
    r.Library("Tweens", [](ClassBuilder<void>& b) {
        // Tweens made from a Transform or Graphic carry that object as their target, which is how
        // Kill, Play, Restart and Pause below find them. Value and Sequence set no target here, so
        // a script must call SetTarget before those lookups can reach them. The four lookups
        // answer how many tweens they touched, and Kill stops them where they are without
        // completing them.
        b.StaticMethod("LocalMove", [](Transform* t, Vector3 to, float d) { return Box(Tween::LocalMove(t, to, d)); })
            .StaticMethod("LocalMoveX",
                          [](Transform* t, float to, float d) { return Box(Tween::LocalMoveAxis(t, 0, to, d)); })
            .StaticMethod("LocalMoveY",
                          [](Transform* t, float to, float d) { return Box(Tween::LocalMoveAxis(t, 1, to, d)); })
            .StaticMethod("LocalMoveZ",
                          [](Transform* t, float to, float d) { return Box(Tween::LocalMoveAxis(t, 2, to, d)); })
            .StaticMethod("Scale", [](Transform* t, Vector3 to, float d) { return Box(Tween::Scale(t, to, d)); })
            .StaticMethod("Rotate",
                          [](Transform* t, Vector3 euler, float d) { return Box(Tween::LocalRotate(t, euler, d)); })
            .StaticMethod("Fade", [](Graphic* g, float a, float d) { return Box(Tween::Fade(g, a, d)); })
            .StaticMethod("Colour", [](Graphic* g, Color c, float d) { return Box(Tween::Colour(g, c, d)); })
            // A number from `from` to `to`, handed to onValue every step.
            .StaticMethod("Value",
                          [](float from, float to, float d, CallablePtr onValue) {
                              // The number lives in shared storage because the getter and setter
                              // are separate closures that outlast this call. Both hold it, so it
                              // lasts as long as the tween keeps either one.
                              auto value = std::make_shared<float>(from);
                              // The getter supplies the start value when the tween starts, after
                              // any delay, and at the first start that is still `from`. With from
                              // = 2, to = 10 and an eased progress of 0.5, the setter gets 2 + (10
                              // - 2) * 0.5 = 6.
                              return Box(Tween::ToFloat([value] { return *value; },
                                                        [value, onValue](float v) {
                                                            *value = v;
                                                            // The number is stored before this check, so without
                                                            // a function the tween still runs its full course,
                                                            // with its timing and other callbacks intact.
                                                            if (!onValue) return;
                                                            std::vector<Variant> results;
                                                            // The argument needs a name because the span below
                                                            // only points at it, and it must live until Invoke
                                                            // returns. Whatever the function returns lands in
                                                            // results and is dropped.
                                                            Variant arg(static_cast<double>(v));
                                                            onValue->Invoke(std::span(&arg, 1), results);
                                                        },
                                                        to, d));
                          })
            .StaticMethod("Sequence", [] { return Box(Tween::Sequence()); })
            .StaticMethod("Kill", [](Object* o) { return Tween::KillAll(o, false); })
            .StaticMethod("Play", [](Object* o) { return Tween::PlayAll(o); })
            .StaticMethod("Restart", [](Object* o) { return Tween::RestartAll(o, true); })
            .StaticMethod("Pause", [](Object* o) { return Tween::PauseAll(o); });
    });
}

}  // namespace vantor::engine

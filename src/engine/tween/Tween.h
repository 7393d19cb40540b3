#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Callable.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/tween/Ease.h"

namespace vantor::engine {

class AnimationCurve;
class Graphic;
class Material;
class Object;
class Transform;

// A weak handle to a pooled tween. A killed tween's slot is recycled, and every handle to it then
// reads as invalid: controls on it do nothing and queries answer zero/false. Copy freely. The
// setters answer the handle so that settings chain. Main thread only.
class Tween {
    VANTOR_SYSTEM_TYPE(Tween)
public:
    using Callback = std::function<void()>;
    using Getter = std::function<Vector4()>;
    using Setter = std::function<void(const Vector4&)>;

    Tween() = default;

    // A value tween: at its start (after the delay) it reads the start value through the getter,
    // then sets start + (end - start) * eased progress through the setter every frame.
    static Tween To(Getter getter, Setter setter, Vector4 end, float duration);
    static Tween ToFloat(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
    // An empty sequence: items placed on its own timeline.
    static Tween Sequence();

    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    bool operator==(const Tween& o) const { return slot_ == o.slot_ && gen_ == o.gen_; }

    // Settings.
    Tween SetTarget(Object* target) const;  // lookups and the destroyed-target rule use it
    Tween SetDelay(float seconds) const;
    Tween SetEase(Ease ease) const;
    Tween SetEase(std::function<float(float)> ease) const;  // normalised time -> progress
    Tween SetEase(const AnimationCurve& curve) const;  // evaluated over 0..1
    Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;  // -1: endless
    Tween SetAutoKill(bool autoKill) const;  // on by default: a completed tween is killed
    Tween SetUnscaledTime(bool unscaled) const;

    // Callbacks, each replacing the one of its kind.
    Tween OnStart(Callback cb) const;  // first start after the delay (again after a restart)
    Tween OnPlay(Callback cb) const;  // each time it goes into playing, after the delay
    Tween OnRewind(Callback cb) const;  // rewound, or back at the start while playing backwards
    Tween OnUpdate(Callback cb) const;  // after each step that moved it
    Tween OnComplete(Callback cb) const;  // reached the end playing forwards
    Tween OnKill(Callback cb) const;  // killed, by any means

    // Sequence items (on a sequence only; a tween placed in one is driven by it from then on).
    Tween Append(Tween t) const;
    Tween Join(Tween t) const;  // at the start of the item placed last
    Tween Insert(float at, Tween t) const;
    Tween AppendInterval(float seconds) const;
    Tween AppendCallback(Callback cb) const;
    Tween InsertCallback(float at, Callback cb) const;

    // Controls.
    void Play() const;
    void Pause() const;
    void TogglePause() const;
    void Restart(bool includeDelay = true) const;
    void Rewind(bool includeDelay = true) const;
    void Complete() const;
    void Kill(bool complete = false) const;
    void Goto(float seconds, bool andPlay = false) const;  // a time on the loops' timeline
    void PlayBackwards() const;
    void PlayForward() const;

    // Queries.
    bool IsPlaying() const;
    bool IsActive() const { return IsValid(); }
    bool IsBackwards() const;
    bool IsComplete() const;
    float Elapsed(bool includeLoops = true) const;
    float Delay() const;
    float Duration(bool includeLoops = true) const;  // endless loops: infinity
    int CompletedLoops() const;
    Object* Target() const;

    // Lookups: every live tween whose target is obj (or a component of the node obj), in creation order.
    static std::vector<Tween> TweensOf(const Object* obj, bool playingOnly = false);
    static int PlayAll(const Object* obj);  // answers how many it touched
    static int RestartAll(const Object* obj, bool includeDelay = true);
    static int PauseAll(const Object* obj);
    static int KillAll(const Object* obj, bool complete = false);
    static int ActiveCount();
    // Makes room for n tweens up front, so that making them later allocates no pool slots.
    static void Reserve(size_t n);

    // The frame pass: advances every playing tween by the frame's (scaled or unscaled) time.
    static void RunFrame();

    // Shortcuts, each a value tween with the object as its target.
    static Tween LocalMove(Transform* t, Vector3 to, float duration);
    static Tween LocalMoveAxis(Transform* t, int axis, float to, float duration);  // 0 x, 1 y, 2 z
    static Tween Scale(Transform* t, Vector3 to, float duration);
    static Tween LocalRotate(Transform* t, Vector3 euler, float duration);
    static Tween Colour(Graphic* g, Color to, float duration);  // images and texts alike
    static Tween Fade(Graphic* g, float alpha, float duration);
    static Tween MaterialColour(Material* m, const char* property, Color to, float duration);

    uint32_t slot() const { return slot_; }

private:
    Tween(uint32_t slot, uint32_t gen) : slot_(slot), gen_(gen) {}
    uint32_t slot_ = 0;
    uint32_t gen_ = 0;  // 0: never bound
    friend struct TweenAccess;
};

// A script callback for a tween (the script boundary hands CallablePtr).
Tween::Callback TweenCallback(CallablePtr fn);

}  // namespace vantor::engine

#pragma once
#include <memory>
#include <vector>

#include "engine/math/Vector3.h"
#include "framework/values/Delegate.h"

namespace vantor::CoreFoundation {

// A small object stepped once per frame by the AtomManager, first thing in the frame.
class Atom : public std::enable_shared_from_this<Atom> {
public:
    virtual ~Atom() = default;
    Event<Atom*> UpdateEvent;
    virtual void Update() { UpdateEvent(this); }
    virtual void ClearEvent() { UpdateEvent.Clear(); }
};

// Steps a copy of its list, so atoms that register or unregister during the step do not disturb
// it: an atom added now first runs next frame, one removed now still runs this frame.
class AtomManager {
public:
    static void Add(std::shared_ptr<Atom> atom);
    static void Remove(const Atom* atom);
    static void Clear();
    static void Update();
    static size_t Count();
};

// Play / stop / complete lifecycle. UpdateEvent is raised in every frame the animer was playing
// at the start of its step, including the frame it completes in.
class Animer : public Atom {
public:
    Event<Animer*> BeginEvent;
    Event<Animer*> CompletedEvent;
    bool Playing() const { return playing_; }
    bool Completed() const { return completed_; }

    void Update() override;
    void ClearEvent() override;
    void Play();
    void Stop();  // CompletedEvent while Completed is still false; DoCompleted is not called
    void Complete();

protected:
    virtual void DoUpdate() = 0;
    virtual void DoCompleted() = 0;

private:
    bool playing_ = false;
    bool completed_ = false;
};

// Moves a point towards a target at a constant speed (scaled frame time); the owner applies it.
class Mover : public Animer {
public:
    float Threshold = 0.001f;

    Mover() = default;
    Mover(engine::Vector3 init, engine::Vector3 target, float speed);  // leaves Threshold at 0

    virtual float Speed() const { return speed_; }
    virtual void SetSpeed(float v) { speed_ = v; }
    engine::Vector3 Position() const { return currentPos; }
    void SetPosition(engine::Vector3 p) { currentPos = initPos = p; }
    engine::Vector3 Target() const { return target; }
    // Restarts the leg from the current position.
    void SetTarget(engine::Vector3 t) {
        target = t;
        initPos = currentPos;
    }

protected:
    void DoUpdate() override;
    void DoCompleted() override { currentPos = initPos = target; }

    engine::Vector3 initPos, currentPos, target;

private:
    float speed_ = 0;
};

// A mover along a speed profile: from BeginSpeed to Speed (first segment), cruise, then to
// EndSpeed (final segment). Deceleration is negative.
class SmoothMover : public Mover {
public:
    SmoothMover();
    SmoothMover(engine::Vector3 init, engine::Vector3 target, float speed, float accelerate, float decelerate);

    float BeginSpeed() const { return beginSpeed; }
    void SetBeginSpeed(float v) { beginSpeed = v, Recaculate(); }
    float EndSpeed() const { return endSpeed; }
    void SetEndSpeed(float v) { endSpeed = v, Recaculate(); }
    float Acceleration() const { return acceleration; }
    void SetAcceleration(float v);
    float Deceleration() const { return deceleration; }
    void SetDeceleration(float v);
    void SetSpeed(float v) override {
        Mover::SetSpeed(v);
        Recaculate();
    }

    virtual void Recaculate();
    void ClearEvent() override;

    float firstSegmentTime = 0, secondSegmentTime = 0, thirdSegmentTime = 0;
    float firstSegmentLength = 0, secondSegmentLength = 0;

protected:
    virtual void OnBegin(Animer* animer);
    void DoUpdate() override;

private:
    Delegate<void(Animer*)> onBegin_;
    float FirstRate() const { return beginSpeed > Speed() ? deceleration : acceleration; }
    float ThirdRate() const { return endSpeed < Speed() ? deceleration : acceleration; }

    float acceleration = 1;
    // Negative: the final-segment formulas slow down only with a negative rate (the setter refuses
    // anything above 0).
    float deceleration = -1;
    float beginSpeed = 0;
    float endSpeed = 0;
    float elapseTime = 0;
    engine::Vector3 normalDirection;
};

}  // namespace vantor::CoreFoundation

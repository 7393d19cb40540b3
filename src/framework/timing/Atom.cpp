/*
 * Steps registered atoms once per AtomManager::Update and moves points along straight legs.
 * Animer::Update runs DoUpdate before it raises UpdateEvent, so listeners see the new position;
 * DoUpdate itself calls Complete when the leg ends. Mover adds a step per frame, while SmoothMover
 * computes its position from the elapsed time over three segments laid out by Recaculate. Those
 * segments are worked out only while playing, which is why a begin handler triggers the first
 * calculation.
 */
#include "framework/timing/Atom.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/RuntimeState.h"
#include "engine/math/Mathf.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

namespace {
struct AtomState {
    std::vector<std::shared_ptr<Atom>> atoms;
    std::vector<std::shared_ptr<Atom>> temp;  // the pass's copy, kept for its capacity

    // Atoms hold callbacks (script functions, objects).
    void Clear() {
        atoms.clear();
        temp.clear();
    }
};
engine::StateSlot<AtomState> atomState;
std::vector<std::shared_ptr<Atom>>& AtomList() { return atomState.Get("AtomManager").atoms; }
std::vector<std::shared_ptr<Atom>>& TempList() { return atomState.Get("AtomManager").temp; }
}  // namespace

VANTOR_STATE(kAtomState, "AtomManager", atomState);

void AtomManager::Add(std::shared_ptr<Atom> atom) {
    if (!atom) return;
    auto& l = AtomList();
    // A second entry for the same atom would step it twice per frame, so duplicates are dropped;
    // Remove relies on this and erases one match.
    if (std::find(l.begin(), l.end(), atom) == l.end()) l.push_back(std::move(atom));
}

void AtomManager::Remove(const Atom* atom) {
    auto& l = AtomList();
    auto it = std::find_if(l.begin(), l.end(), [&](const std::shared_ptr<Atom>& a) { return a.get() == atom; });
    if (it != l.end()) l.erase(it);
}

// Empties the live list only; a pass already under way finishes its own copy.
void AtomManager::Clear() { AtomList().clear(); }
size_t AtomManager::Count() { return AtomList().size(); }

void AtomManager::Update() {
    auto& temp = TempList();
    temp.clear();
    temp.insert(temp.end(), AtomList().begin(), AtomList().end());
    // A failing atom ends this frame's step; the copy is released either way.
    struct Release {
        std::vector<std::shared_ptr<Atom>>& t;
        ~Release() { t.clear(); }
    } release{temp};
    const size_t n = temp.size();
    // The copy shares ownership, so an atom that unregisters itself stays alive until the pass
    // ends.
    for (size_t i = 0; i < n; ++i) temp[i]->Update();
}

void Animer::Update() {
    if (!playing_) return;
    DoUpdate();
    Atom::Update();
}

void Animer::ClearEvent() {
    Atom::ClearEvent();
    BeginEvent.Clear();
    CompletedEvent.Clear();
}

void Animer::Play() {
    // Set before the event: SmoothMover's begin handler calls Recaculate, which does nothing
    // unless Playing is true.
    playing_ = true;
    completed_ = false;
    BeginEvent(this);
}

void Animer::Stop() {
    playing_ = false;
    // Raised before completed_ is set, which lets a handler tell a stop from a completion.
    CompletedEvent(this);
    completed_ = true;
}

void Animer::Complete() {
    playing_ = false;
    completed_ = true;
    // Runs before the event so that handlers find a Mover already at its target and can set the
    // next one from there.
    DoCompleted();
    CompletedEvent(this);
}

Mover::Mover(engine::Vector3 init, engine::Vector3 t, float speed) : Threshold(0) {
    initPos = currentPos = init;
    target = t;
    // During base construction this call reaches Mover's own version, so a SmoothMover's members
    // aren't used before they exist.
    SetSpeed(speed);
}

void Mover::DoUpdate() {
    const engine::Vector3 d = target - initPos;
    currentPos = currentPos + d.normalized() * (Speed() * engine::Time::deltaTime());
    // The dot product is positive short of the target and negative past it. From 0 to 10 at 4 per
    // step, the positions 4, 8 and 12 give 60, 20 and -20, so with a Threshold of 0 the third step
    // completes and Complete snaps the point back to 10.
    if (engine::Vector3::Dot(target - currentPos, d) < Threshold) Complete();
}

SmoothMover::SmoothMover() : onBegin_(Delegate<void(Animer*)>::Member(this, &SmoothMover::OnBegin)) {
    BeginEvent += onBegin_;
}

SmoothMover::SmoothMover(engine::Vector3 init, engine::Vector3 t, float speed, float accelerate, float decelerate)
    : Mover(init, t, speed), onBegin_(Delegate<void(Animer*)>::Member(this, &SmoothMover::OnBegin)) {
    acceleration = accelerate;
    deceleration = decelerate;
    BeginEvent += onBegin_;
}

void SmoothMover::SetAcceleration(float v) {
    if (v < 0) {
        Log::Warning("acceleration must be greater than 0");
        return;
    }
    acceleration = v;
    Recaculate();
}

void SmoothMover::SetDeceleration(float v) {
    if (v > 0) {
        Log::Warning("acceleration must be less than 0");
        return;
    }
    deceleration = v;
    Recaculate();
}

// Lays out the segments from t = |speed change / rate| and s = start speed * t + rate * t * t / 2,
// leaving the rest to cruising. With speed 4, both end speeds 0, rates 2 and -2 and length 20, the
// ramps take 2 s and cover 4 each, so 12 remain for a 3 s cruise.
void SmoothMover::Recaculate() {
    if (!Playing()) return;
    const float maxF = std::numeric_limits<float>::max();
    beginSpeed = std::clamp(beginSpeed, 0.0f, maxF);
    endSpeed = std::clamp(endSpeed, 0.0f, maxF);
    const float v = Speed(), b = beginSpeed, e = endSpeed;
    const float a1 = FirstRate(), a3 = ThirdRate();
    // A rate near zero gives a segment of no duration instead of a division by zero.
    float t1 = engine::Mathf::Approximately(a1, 0) ? 0 : std::fabs((v - b) / a1);
    float t3 = engine::Mathf::Approximately(a3, 0) ? 0 : std::fabs((v - e) / a3);
    const engine::Vector3 d = target - initPos;
    normalDirection = d.normalized();
    const float L = d.magnitude();
    float s1 = t1 * b + 0.5f * a1 * t1 * t1;
    float s2 = L - s1 - (0.5f * a3 * t3 * t3 + t3 * v);
    float t2 = 0;
    if (s2 > 0) {
        t2 = s2 / v;
    } else {
        s2 = 0;
        // The leg ends inside the first ramp, so its time is solved from the length: with the
        // numbers above and a length of 1, sqrt(2 * 2 * 1) / 2 gives 1 s.
        if (L < s1) {
            s1 = L;
            t1 = std::fabs((std::sqrt(2 * a1 * L + b * b) - b) / a1);
            t3 = 0;
        } else {
            t3 = std::fabs((std::sqrt(2 * a3 * L + v * v) - v) / a3);
        }
    }
    firstSegmentTime = t1;
    secondSegmentTime = t2;
    thirdSegmentTime = t3;
    firstSegmentLength = s1;
    secondSegmentLength = s2;
}

void SmoothMover::OnBegin(Animer*) {
    elapseTime = 0;
    Recaculate();
    // Unsubscribes after one run; ClearEvent subscribes it again.
    BeginEvent -= onBegin_;
}

void SmoothMover::ClearEvent() {
    Mover::ClearEvent();
    // The base call also removed the internal handler, without which the next Play would not reset
    // the time or the segments.
    BeginEvent += onBegin_;
}

// Position is a function of total elapsed time, so frame steps add no drift of their own. In the
// 20-long example, T = 3 gives 4 + 4 * 1 = 8 and T = 6 gives 4 + 12 + (4 - 1) = 19.
void SmoothMover::DoUpdate() {
    elapseTime += engine::Time::deltaTime();
    const float T = elapseTime, v = Speed(), b = beginSpeed;
    const float t1 = firstSegmentTime, t2 = secondSegmentTime, t3 = thirdSegmentTime;
    bool moved = true;
    float s = 0;
    if (T < t1) {
        s = T * b + 0.5f * FirstRate() * T * T;
    } else if (T < t1 + t2) {
        s = firstSegmentLength + v * (T - t1);
    } else if (T < t1 + t2 + t3) {
        const float u = T - (t1 + t2);
        s = firstSegmentLength + secondSegmentLength + (u * v + 0.5f * ThirdRate() * u * u);
    } else {
        moved = false;
    }
    if (moved) currentPos = initPos + normalDirection * s;
    // Threshold is compared with a squared distance here, so 0.001 means about 0.03 units; at 0
    // only the elapsed time ends the leg.
    if ((target - currentPos).sqrMagnitude() < Threshold || T >= t1 + t2 + t3) Complete();
}

}  // namespace vantor::CoreFoundation

/*
 * Tracks particle effects by arithmetic, without storing single particles. Births are numbered
 * from 0 at a steady rate, so the living particles are a range of indices, computed from the
 * elapsed time, the lifetime and two limits, firstAlive_ and lastBirth_. Restart, Stop and Clear
 * move those limits, and Step moves the time. Enabled systems are listed in per-runtime state,
 * where AdvanceAll steps them and rebuilds the trace.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

namespace {

struct ParticleState {
    std::vector<ParticleSystem*> active;  // enabled systems
    std::vector<ParticleTraceRecord> trace;
};

StateSlot<ParticleState> particleState;
ParticleState& ParticleS() { return particleState.Get("Particles"); }

// Birth indices are counted with a little slack, so that 0.3 s at 10 per second is 3 births.
int64_t Index(double seconds, double rate) { return int64_t(std::floor(seconds * rate + 1e-6)); }

// NaN and infinity count as no emission; clamp alone would let NaN through to the index
// arithmetic.
double Rate(float r) { return std::isfinite(r) ? std::clamp(double(r), 0.0, double(ParticleSystem::kMaxRate)) : 0.0; }

// Stands for no last birth. It is far below the type's maximum, so adding 1 to it, as Stop does,
// cannot overflow.
constexpr int64_t kForever = INT64_MAX / 4;

}  // namespace

VANTOR_STATE(kParticleState, "Particles", particleState);

ParticleSystem::~ParticleSystem() { Delist(); }

void ParticleSystem::Enlist() {
    // A negative slot_ means not listed, so enlisting twice adds one entry.
    if (slot_ >= 0) return;
    ParticleState& s = ParticleS();
    slot_ = int(s.active.size());
    s.active.push_back(this);
}

void ParticleSystem::Delist() {
    if (slot_ < 0) return;
    if (ParticleState* s = particleState.TryGet()) {
        // The last entry fills the gap, which takes constant time but not order: removing A from
        // {A, B, C} leaves {C, B}, with C's slot now 0.
        ParticleSystem* last = s->active.back();
        s->active[size_t(slot_)] = last;
        last->slot_ = slot_;
        s->active.pop_back();
    }
    // Reset last, because the entry moved above may be this system itself.
    slot_ = -1;
}

void ParticleSystem::OnEnable() {
    Enlist();
    if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    Delist();
    Stop(false, StopBehavior::StopEmittingAndClear);
}

template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
    // This system comes first. The walk starts at the child nodes, so other particle systems on
    // the same node are not visited.
    f(*this);
    if (!withChildren) return;
    // Every descendant node's systems, depth first.
    auto walk = [&](auto& self, Transform* t) -> void {
        for (Transform* c : t->children()) {
            for (Component* comp : c->gameObject()->components())
                if (auto* p = dynamic_cast<ParticleSystem*>(comp)) f(*p);
            self(self, c);
        }
    };
    walk(walk, transform());
}

void ParticleSystem::Restart() {
    elapsed_ = 0;
    firstAlive_ = 0;
    const double r = Rate(emissionRate);
    // A limit of -1 means no births at all, and !(duration > 0) also catches NaN. Otherwise 5 s at
    // 10 per second gives 50 births, so the last index is 49.
    if (loop) lastBirth_ = kForever;
    else if (r <= 0 || !(duration > 0)) lastBirth_ = -1;
    else lastBirth_ = int64_t(std::ceil(double(std::min(duration, 1e7f)) * r - 1e-6)) - 1;  // births in [0, duration)
}

bool ParticleSystem::Emitting() const { return lastBirth_ >= 0 && Index(elapsed_, Rate(emissionRate)) < lastBirth_; }

void ParticleSystem::Play(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& p) {
        ++p.playCount_;
        // Only a stopped system starts over; a paused one goes on from its time, and a playing one
        // just has its play counted.
        if (p.state_ == State::Stopped) p.Restart();
        p.state_ = State::Playing;
    });
}

void ParticleSystem::Pause(bool withChildren) {
    // A stopped system pauses at the start of a new play, which Play then continues.
    ForEach(withChildren, [](ParticleSystem& p) {
        if (p.state_ == State::Stopped) p.Restart();
        p.state_ = State::Paused;
    });
}

void ParticleSystem::Stop(bool withChildren, StopBehavior how) {
    ForEach(withChildren, [how](ParticleSystem& p) {
        // Freezes emission at the newest birth so far: 1 s into a play at 10 per second the limit
        // becomes 10. The minimum keeps an earlier end.
        if (p.state_ != State::Stopped) p.lastBirth_ = std::min(p.lastBirth_, Index(p.elapsed_, Rate(p.emissionRate)));
        p.state_ = State::Stopped;
        // Moving the start past the last birth empties the range at once. Without this the living
        // particles age out in AdvanceAll.
        if (how == StopBehavior::StopEmittingAndClear) p.firstAlive_ = p.lastBirth_ + 1;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& p) {
        // Hides only what is born so far; later births still appear. The maximum keeps particles
        // cleared earlier from coming back.
        p.firstAlive_ = std::max(p.firstAlive_, Index(p.elapsed_, Rate(p.emissionRate)) + 1);
    });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
    ForEach(withChildren, [t, restart](ParticleSystem& p) {
        if (restart || p.state_ == State::Stopped) p.Restart();
        // Pausing keeps AdvanceAll from moving the system on, and keeps Step from stopping it by
        // itself.
        p.state_ = State::Paused;
        p.Step(t);
    });
}

void ParticleSystem::Step(float seconds) {
    // Written as a negation so that NaN is refused along with zero and negative steps; time never
    // runs backwards.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    elapsed_ += seconds;
    // A system that does not loop stops by itself once its last particle is gone.
    if (state_ == State::Playing && !loop && !Emitting() && particleCount() == 0) state_ = State::Stopped;
}

float ParticleSystem::time() const {
    if (state_ == State::Stopped) return 0;
    if (!(duration > 0)) return 0;
    // A looping system wraps: 12 s with a duration of 5 reads as 2.
    if (loop) return float(std::fmod(elapsed_, double(duration)));
    return float(std::min(elapsed_, double(duration)));
}

int ParticleSystem::particleCount() const {
    const double r = Rate(emissionRate);
    if (r <= 0 || lastBirth_ < 0) return 0;
    // The newest and oldest living indices. At 2 s, 10 per second and a lifetime of 0.5 s, hi is
    // 20 and lo is 15 + 1 = 16, so 5 particles live.
    const int64_t hi = std::min(Index(elapsed_, r), lastBirth_);
    const double life = std::isfinite(startLifetime) ? std::clamp(double(startLifetime), 0.0, 1e7) : 0.0;
    const int64_t lo = std::max({firstAlive_, Index(elapsed_ - life, r) + 1, int64_t(0)});
    return hi < lo ? 0 : int(std::min<int64_t>(hi - lo + 1, INT_MAX));
}

void ParticleSystem::AdvanceAll(float dt) {
    ParticleState& s = ParticleS();
    s.trace.clear();
    for (ParticleSystem* p : s.active) {
        const float speed = std::isfinite(p->simulationSpeed) ? std::max(p->simulationSpeed, 0.0f) : 0.0f;
        // Stopped systems still run out the particles they have.
        if (p->state_ != State::Paused && (p->state_ == State::Playing || p->particleCount() > 0)) p->Step(dt * speed);
        const int count = p->particleCount();
        // Stopped systems without particles leave no record; paused ones do, even when empty.
        if (p->state_ == State::Stopped && count == 0) continue;
        s.trace.push_back({p->GetInstanceID(), p, p->time(), count, p->isPlaying(), p->isPaused()});
    }
}

const std::vector<ParticleTraceRecord>& ParticleSystem::trace() { return ParticleS().trace; }

VANTOR_DEFINE_TYPE(ParticleSystem, "ParticleSystem")
void ParticleSystem::Bind(ClassBuilder<ParticleSystem>& b) {
    using P = ParticleSystem;
    // These are plain fields: changing duration, loop or emissionRate during a play does not
    // recompute the last birth, which Restart works out.
    b.Field("duration", &P::duration)
        .Field("loop", &P::loop)
        .Field("emissionRate", &P::emissionRate)
        .Field("startLifetime", &P::startLifetime)
        .Field("simulationSpeed", &P::simulationSpeed)
        .Field("useAutoRandomSeed", &P::useAutoRandomSeed)
        .Field("playOnAwake", &P::playOnAwake)
        .Method("Play", &P::PlayAll)
        .Method("Pause", &P::PauseAll)
        .Method("Stop", &P::StopAll)
        .Method("Clear", &P::ClearAll)
        .Method("Simulate", &P::Simulate1)
        .Property("isPlaying", &P::isPlaying)
        .Property("isPaused", &P::isPaused)
        .Property("isStopped", &P::isStopped)
        .Property("isEmitting", &P::isEmitting)
        .Property("time", &P::time)
        .Property("particleCount", &P::particleCount)
        .Property("playbackSpeed", &P::playbackSpeed, &P::set_playbackSpeed)
        .Property("playCount", &P::playCount);
}

}  // namespace vantor::engine

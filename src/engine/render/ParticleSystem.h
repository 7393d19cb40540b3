#pragma once
#include <cstdint>
#include <vector>

#include "engine/scene/Behaviour.h"

namespace vantor::engine {

class ParticleSystem;

// What one system was doing at the end of a frame's particle step.
struct ParticleTraceRecord {
    int systemId = 0;
    const ParticleSystem* system = nullptr;  // for identity only: may be gone by the time it is read
    float time = 0;
    int particleCount = 0;
    bool playing = false;
    bool paused = false;
};

// Stands in for particle effects on a deterministic model, with no geometry: particles are born
// at `emissionRate` per second from the start of a play (one at time 0), while the system emits
// (for `duration`, or for ever when looping), and each lives `startLifetime` seconds. The clock
// runs with scaled time × `simulationSpeed`. Stopping stops emitting (the living particles run
// out, the system counts as stopped at once) or also clears them.
class ParticleSystem final : public Behaviour {
    VANTOR_OBJECT(ParticleSystem, Behaviour)
public:
    enum class StopBehavior : int32_t { StopEmittingAndClear = 0, StopEmitting = 1 };

    static constexpr float kMaxRate = 100000;

    float duration = 5;
    bool loop = true;
    float emissionRate = 10;
    float startLifetime = 5;
    float simulationSpeed = 1;
    bool useAutoRandomSeed = true;
    bool playOnAwake = false;

    ~ParticleSystem() override;

    // Each of these acts on the system's descendants with a system too when `withChildren`.
    void Play(bool withChildren = true);
    void Pause(bool withChildren = true);
    void Stop(bool withChildren = true, StopBehavior how = StopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    // Moves the clock on by `t` seconds (from the start when `restart`), then holds it paused.
    void Simulate(float t, bool withChildren = true, bool restart = true);

    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped; }
    bool isEmitting() const { return state_ == State::Playing && Emitting(); }
    // Seconds into the current cycle.
    float time() const;
    int particleCount() const;
    float playbackSpeed() const { return simulationSpeed; }
    void set_playbackSpeed(float s) { simulationSpeed = s; }
    // Play requests received (Play on this system or through a parent).
    int playCount() const { return playCount_; }

    // The frame's particle step (the player runs it after animation): every active system moves
    // on by `deltaTime`, then the trace is rebuilt. Allocates nothing once warm.
    static void AdvanceAll(float deltaTime);
    // The systems that were playing, paused or still showing particles after the last step.
    static const std::vector<ParticleTraceRecord>& trace();

    void OnEnable() override;
    void OnDisable() override;

    // Script forms with the default arguments.
    void PlayAll() { Play(true); }
    void StopAll() { Stop(true); }
    void PauseAll() { Pause(true); }
    void ClearAll() { Clear(true); }
    void Simulate1(float t) { Simulate(t, true, true); }

private:
    enum class State : uint8_t { Stopped, Playing, Paused };
    template <class F>
    void ForEach(bool withChildren, F&& f);
    void Step(float seconds);
    bool Emitting() const;
    void Restart();
    void Enlist();
    void Delist();

    State state_ = State::Stopped;
    double elapsed_ = 0;  // simulated seconds since the play started
    int64_t lastBirth_ = -1;  // index of the last particle that may be born (birth k at k / rate)
    int64_t firstAlive_ = 0;  // particles born before this index were cleared
    int playCount_ = 0;
    int slot_ = -1;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::ParticleSystem::StopBehavior, "ParticleSystemStopBehavior",
                 {{"StopEmittingAndClear", vantor::engine::ParticleSystem::StopBehavior::StopEmittingAndClear},
                  {"StopEmitting", vantor::engine::ParticleSystem::StopBehavior::StopEmitting}})

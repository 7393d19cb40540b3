#pragma once
#include "engine/scene/Behaviour.h"

namespace vantor::engine {

// Stands in for particle effects: it has no simulation yet, only the play requests it received.
class ParticleSystem final : public Behaviour {
    VANTOR_OBJECT(ParticleSystem, Behaviour)
public:
    void Play() { ++playCount_; }
    int playCount() const { return playCount_; }

private:
    int playCount_ = 0;
};

}  // namespace vantor::engine

#include "engine/render/ParticleSystem.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

VANTOR_DEFINE_TYPE(ParticleSystem, "ParticleSystem")
void ParticleSystem::Bind(ClassBuilder<ParticleSystem>& b) {
    b.Method("Play", &ParticleSystem::Play).Property("playCount", &ParticleSystem::playCount);
}

}  // namespace vantor::engine

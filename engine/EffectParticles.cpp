/*
 * Registers the particle timings and the play-on-awake switch under their field names; the playing
 * state is not registered.
 */
#include "engine/EffectParticles.h"

#include "engine/Fields.h"

namespace engine {

void ParticleSystem::DeclareFields(FieldList<ParticleSystem>& fields) {
    fields.Add("duration", &ParticleSystem::duration)
        .Add("startLifetimeMin", &ParticleSystem::startLifetimeMin)
        .Add("startLifetimeMax", &ParticleSystem::startLifetimeMax)
        .Add("playOnAwake", &ParticleSystem::playOnAwake);
}

} // namespace engine

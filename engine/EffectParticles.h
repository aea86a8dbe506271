// Particle systems of effect templates. Nothing is simulated or drawn: a system carries the
// timings that decide how long its effect lives, and whether it plays.
#pragma once

#include "engine/Component.h"

namespace engine {

class ParticleSystem : public Component {
    ENGINE_OBJECT(ParticleSystem, "Engine.ParticleSystem", Component)
public:
    static void DeclareFields(FieldList<ParticleSystem>& fields);

    // Length of one emission cycle in seconds.
    float duration = 5.0f;
    // Lifetime of a particle when it is emitted: between these two constants.
    float startLifetimeMin = 5.0f;
    float startLifetimeMax = 5.0f;
    bool playOnAwake = true;

    bool isPlaying() const { return playing_; }
    void Play() { playing_ = true; }
    void Stop() { playing_ = false; }

protected:
    void Awake() override {
        if (playOnAwake) playing_ = true;
    }

private:
    bool playing_ = false;
};

} // namespace engine

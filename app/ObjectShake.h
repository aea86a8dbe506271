// Shakes its object's local position randomly around where it was on its first frame: the
// amplitude ramps up for addDegreeTime seconds, then decays for about as long; idle, the object is
// held at its rest position. AddShake restarts the ramp from zero. Lua reads and writes the public
// fields.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

class ObjectShake : public engine::Component {
    ENGINE_OBJECT(ObjectShake, "ObjectShake", engine::Component)
public:
    static void DeclareFields(engine::FieldList<ObjectShake>& fields);

    // The shake is ramping up.
    bool isEnable = true;
    // Amplitude per axis per second of ramp.
    engine::Vector3 shakedegree{0.1f, 0.1f, 0.1f};
    // Ramp-up time in seconds.
    float addDegreeTime = 0.25f;

    void AddShake() {
        isEnable = true;
        timeCount = 0;
    }

    engine::Vector3 OriginPosition() const { return originPosition; }
    float TimeCount() const { return timeCount; }

protected:
    void Start() override;
    void Update() override;

private:
    engine::Vector3 originPosition;
    float timeCount = 0;
};

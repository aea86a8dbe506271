#include "app/ObjectShake.h"

#include "engine/EffectRandom.h"
#include "engine/Fields.h"
#include "engine/Time.h"
#include "engine/Transform.h"

void ObjectShake::DeclareFields(engine::FieldList<ObjectShake>& f) {
    f.Add("isEnable", &ObjectShake::isEnable)
        .Add("shakedegree", &ObjectShake::shakedegree)
        .Add("addDegreeTime", &ObjectShake::addDegreeTime);
}

void ObjectShake::Start() { originPosition = GetTransform().localPosition; }

void ObjectShake::Update() {
    float dt = engine::Time::deltaTime();
    engine::Transform& t = GetTransform();
    if (isEnable) {
        if (timeCount < addDegreeTime) {
            timeCount += dt;
        } else {
            timeCount = addDegreeTime;
            isEnable = false;
        }
    } else if (timeCount > 0) {
        timeCount -= dt;
    } else {
        t.localPosition = originPosition;
        return;
    }
    float tc = timeCount;
    float u = engine::EffectRandom::Range(-tc * shakedegree.x, tc * shakedegree.x);
    float v = engine::EffectRandom::Range(-tc * shakedegree.y, tc * shakedegree.y);
    float w = engine::EffectRandom::Range(-tc * shakedegree.z, tc * shakedegree.z);
    t.localPosition = originPosition + engine::Vector3{u, v, w};
}

#include "luabind/Class.h"

LUABIND_REGISTER(ObjectShake) {
    luabind::Class<ObjectShake>("ObjectShake")
        .Field("isEnable", &ObjectShake::isEnable)
        .Field("shakedegree", &ObjectShake::shakedegree)
        .Field("addDegreeTime", &ObjectShake::addDegreeTime)
        .Method("AddShake", &ObjectShake::AddShake);
}

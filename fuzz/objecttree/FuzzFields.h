// A component with a field of every kind the type registry can declare, so that the object-tree
// target reaches every field reader, whatever the engine's own components happen to declare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Transform.h"

namespace fuzz {

enum class Shade : uint8_t { Dark = 0, Grey = 7, Light = 255 };
enum class Lean : int64_t { Back = -200, None = 0, Forward = 200 };

class EveryField : public engine::Component {
    ENGINE_OBJECT(EveryField, "Fuzz.EveryField", engine::Component)
public:
    static void DeclareFields(engine::FieldList<EveryField>& f) {
        f.Add("flag", &EveryField::flag)
            .Add("count", &EveryField::count)
            .Add("small", &EveryField::small)
            .Add("big", &EveryField::big)
            .Add("huge", &EveryField::huge)
            .Add("ratio", &EveryField::ratio)
            .Add("precise", &EveryField::precise)
            .Add("label", &EveryField::label)
            .Add("shade", &EveryField::shade)
            .Add("lean", &EveryField::lean)
            .Add("v2", &EveryField::v2)
            .Add("v3", &EveryField::v3)
            .Add("v4", &EveryField::v4)
            .Add("turn", &EveryField::turn)
            .Add("tint", &EveryField::tint)
            .Add("area", &EveryField::area)
            .Add("counts", &EveryField::counts)
            .Add("labels", &EveryField::labels)
            .Add("shades", &EveryField::shades)
            .Add("object", &EveryField::object)
            .Add("transform", &EveryField::transform)
            .Add("peer", &EveryField::peer)
            .Add("objects", &EveryField::objects);
    }
    bool flag = false;
    int count = 0;
    uint8_t small = 0;
    int64_t big = 0;
    uint64_t huge = 0;
    float ratio = 0;
    double precise = 0;
    std::string label;
    Shade shade = Shade::Dark;
    Lean lean = Lean::None;
    engine::Vector2 v2;
    engine::Vector3 v3;
    engine::Vector4 v4;
    engine::Quaternion turn;
    engine::Color tint;
    engine::Rect area;
    std::vector<int> counts;
    std::vector<std::string> labels;
    std::vector<Shade> shades;
    engine::Ref<engine::GameObject> object;
    engine::Ref<engine::Transform> transform;
    engine::Ref<EveryField> peer;
    std::vector<engine::Ref<engine::GameObject>> objects;
};

}  // namespace fuzz

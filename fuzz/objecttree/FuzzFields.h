// A component with a field of every kind the type registry can declare, so that the object-tree
// target reaches every field reader, whatever the engine's own components happen to declare.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AnimationCurve.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/RecordFields.h"
#include "engine/Transform.h"

namespace fuzz {

// A record holding a record, a curve, a reference and a list, so that records reach every kind.
struct Leg {
    float length = 0;
    engine::AnimationCurve curve;
    static void DeclareFields(engine::RecordFields<Leg>& f) {
        f.Add("length", &Leg::length).Add("curve", &Leg::curve);
    }
};

struct Stride {
    bool on = false;
    std::string label;
    Leg leg;
    std::vector<int> steps;
    engine::Ref<engine::GameObject> target;
    static void DeclareFields(engine::RecordFields<Stride>& f) {
        f.Add("on", &Stride::on)
            .Add("label", &Stride::label)
            .Add("leg", &Stride::leg)
            .Add("steps", &Stride::steps)
            .Add("target", &Stride::target);
    }
};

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
            .Add("objects", &EveryField::objects)
            .Add("curve", &EveryField::curve)
            .Add("stride", &EveryField::stride)
            .Add("shared", &EveryField::shared)
            .Add("strides", &EveryField::strides);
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
    engine::AnimationCurve curve;
    Stride stride;
    std::shared_ptr<Stride> shared;
    std::vector<Stride> strides;
};

// The component types the object-tree target builds: the engine's own, this target's, and the UI's
// views, cells and tween. The Lua-bound components and the framework's services (linked in with
// the UI) need the Lua host, the content folders and services that live for the whole run; they
// are left to their own tests.
inline bool InTarget(std::string_view typeName) {
    static constexpr std::string_view kUi[] = {
        "Tolvik.UITween.EasyTween",
        "Tolvik.UI.TolvikTableView",
        "Tolvik.UI.TolvikTableCell",
        "Tolvik.UI.TolvikGridView",
        "Tolvik.UI.TolvikGridView.CellGroup",
        "Tolvik.UI.TolvikGridCell",
        "TolvikTableViewImplementation",
        "TolvikTabelViewCell",
        "UIKit.UITableView",
        "UIKit.UITableViewCell",
        "ScrollViewExt.DefaultCellGroup",
        "Assets.Scripts.Tests.GridLayoutWidthAdpter",
        "CameraUnit",
        "CanvasUnit",
    };
    return typeName.starts_with("Engine.") || typeName.starts_with("Fuzz.") ||
           std::find(std::begin(kUi), std::end(kUi), typeName) != std::end(kUi);
}

} // namespace fuzz

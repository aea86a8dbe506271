// The declared types the injection target reads values as, chosen by the first byte of an input,
// and the objects its engine-object values name. The seed writer makes the same objects in the same
// order in a new process, so the instance ids its seeds hold name them in the target too.
#pragma once

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "lua/LuaBehaviour.h"

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct InjectionType {
    const char* name;
    // Whether two values of the type (as IObjWrap::GetObj gives them) are the same.
    bool (*same)(const std::any& a, const std::any& b);
    // Whether every number of the JSON form is a whole number: the value read is then the number
    // written, with nothing cut off.
    bool wholeNumbers;
};

template <class T>
bool Same(const std::any& a, const std::any& b) {
    return std::any_cast<T>(a) == std::any_cast<T>(b);
}
template <>
inline bool Same<StringAndColor>(const std::any& a, const std::any& b) {
    const auto& x = std::any_cast<const StringAndColor&>(a);
    const auto& y = std::any_cast<const StringAndColor&>(b);
    return x.s == y.s && x.c == y.c;
}

inline const InjectionType kInjectionTypes[] = {
    {"int", Same<int>, true},
    {"long", Same<int64_t>, true},
    {"float", Same<float>, false},
    {"double", Same<double>, false},
    {"bool", Same<bool>, false},
    {"string", Same<std::string>, false},
    {"Engine.Vector2", Same<engine::Vector2>, false},
    {"Engine.Vector3", Same<engine::Vector3>, false},
    {"Engine.Vector4", Same<engine::Vector4>, false},
    {"Engine.Color", Same<engine::Color>, false},
    {"Engine.Rect", Same<engine::Rect>, false},
    {"Engine.Bounds", Same<engine::Bounds>, false},
    {"List<int>", Same<std::vector<int>>, true},
    {"List<string>", Same<std::vector<std::string>>, false},
    {"List<Engine.Vector3>", Same<std::vector<engine::Vector3>>, false},
    {"List<Engine.Color>", Same<std::vector<engine::Color>>, false},
    {"Season", Same<Season>, true},
    {"StringAndColor", Same<StringAndColor>, false},
    {"Engine.GameObject", Same<engine::Ref<engine::Object>>, false},
    {"Engine.Transform", Same<engine::Ref<engine::Object>>, false},
};
inline constexpr size_t kInjectionTypeCount = std::size(kInjectionTypes);

// The running engine and one scene object, made on first use and kept for the whole process.
inline engine::GameObject& Target() {
    static engine::Engine* running = new engine::Engine(); // a static keeps it reachable to the end
    static engine::GameObject* target = engine::GameObject::Create("Target");
    (void)running;
    return *target;
}

} // namespace fuzz

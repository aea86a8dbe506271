// The engine's JSON form of object trees, used for scenes and templates carried in bundles.
//
//   { "name": "Panel", "active": true, "tag": "Untagged", "id": 1,
//     "components": [ { "type": "Engine.Transform", "id": 2, "enabled": true,
//                       "fields": { "localPosition": [0, 1, 0] } },
//                     { "type": "Tolvik.TolvikButton", "fields": { "target": { "ref": 1 } } } ],
//     "children": [ ... ] }
//
// Every key but "name" is optional; an object without one is refused. "id" numbers objects and
// components inside one document so that reference fields can name them; components are created by
// their registered type name and their fields set through the type registry. An object lists at most
// one transform. A document with an unknown type, an unknown field or a value of the wrong form is
// refused with ObjectJsonError, and nothing of it is left in the scene; so is a number that its field
// cannot hold exactly (a fraction or an out-of-range number for an integer, id or reference, an
// unnamed value for an enumeration, a number beyond a float's range), the error naming the field
// and the value.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>

namespace engine {

class GameObject;
class Transform;

class ObjectJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `root` and its subtree.
nlohmann::json ToJson(const GameObject& root);
// Builds the tree under `parent` (or at the root of the active scene), then runs the creation and
// enable callbacks of the objects that are active. Throws ObjectJsonError for a bad document.
GameObject* FromJson(const nlohmann::json& document, Transform* parent = nullptr);

} // namespace engine

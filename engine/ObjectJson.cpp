#include "engine/ObjectJson.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/JsonExcerpt.h"
#include "engine/JsonNumber.h"
#include "engine/Transform.h"

namespace engine {

using nlohmann::json;

// Builds detached object trees (not in any scene, so no callbacks run) and attaches them at the end,
// when activation runs the creation and enable callbacks in tree order. Shared by the JSON form and
// by Instantiate.
class ObjectBuilder {
public:
    static constexpr int kMaxDepth = 256;

    static std::unique_ptr<GameObject> NewObject(const std::string& name) {
        return std::unique_ptr<GameObject>(new GameObject(name, true));
    }
    static GameObject* AddChild(GameObject& parent, std::unique_ptr<GameObject> child) {
        GameObject* c = child.get();
        c->AttachTo(&parent, nullptr, std::move(child));
        return c;
    }
    static Component* AddDetached(GameObject& g, const TypeInfo& type) {
        if (type.IsA(Transform::StaticType())) return g.AddComponent(type);
        return g.Attach(type.Create(), false);
    }
    static void SetActiveFlag(GameObject& g, bool active) { g.activeSelf_ = active; }
    static GameObject* Place(std::unique_ptr<GameObject> root, Transform* parent) {
        GameObject* g = root.get();
        if (parent) {
            g->AttachTo(&parent->GetGameObject(), nullptr, std::move(root));
        } else {
            g->AttachTo(nullptr, &Engine::Current().Scenes().GetActiveScene(), std::move(root));
        }
        g->UpdateActiveInHierarchy();
        return g;
    }
};

namespace {

// ---- writing ----

struct Writer {
    std::unordered_map<const Object*, int64_t> ids;
    int64_t next = 1;

    void Number(const GameObject& g) {
        ids[&g] = next++;
        for (Component* c : g.GetComponents())
            ids[c] = next++;
        for (GameObject* child : g.GetChildren())
            Number(*child);
    }

    json Write(const GameObject& g) {
        IdOfFn idOf = [this](const Object* o) {
            auto it = ids.find(o);
            return it == ids.end() ? int64_t{0} : it->second;
        };
        json out = {
            {"name", g.GetName()}, {"active", g.ActiveSelf()}, {"tag", g.GetTag()}, {"id", ids.at(&g)}};
        json components = json::array();
        for (Component* c : g.GetComponents()) {
            json fields = json::object();
            for (const FieldInfo* f : c->GetType().AllFields())
                fields[f->name] = f->save(*c, idOf);
            components.push_back({{"type", c->GetType().FullName()},
                                  {"id", ids.at(c)},
                                  {"enabled", c->IsEnabled()},
                                  {"fields", fields}});
        }
        out["components"] = std::move(components);
        json children = json::array();
        for (GameObject* child : g.GetChildren())
            children.push_back(Write(*child));
        out["children"] = std::move(children);
        return out;
    }
};

// ---- reading ----

struct Reader {
    std::unordered_map<int64_t, Object*> byId;
    std::unordered_set<const GameObject*> transformed; // objects whose transform is listed
    std::vector<std::pair<Component*, const json*>> pendingFields;

    [[noreturn]] static void Fail(const std::string& what) { throw ObjectJsonError(what); }

    std::unique_ptr<GameObject> Build(const json& doc, int depth) {
        if (depth > ObjectBuilder::kMaxDepth) Fail("object tree is nested too deeply");
        if (!doc.is_object()) Fail("an object must be a JSON object, got " + JsonExcerpt(doc));
        if (!doc.contains("name")) Fail("an object needs a \"name\"");
        std::string name = StringOr(doc, "name", GameObject::kDefaultName);
        auto g = ObjectBuilder::NewObject(name);
        if (doc.contains("tag")) g->SetTag(StringOr(doc, "tag", "Untagged"));
        if (doc.contains("active")) {
            if (!doc["active"].is_boolean()) Fail("'active' of object '" + name + "' must be true or false");
            ObjectBuilder::SetActiveFlag(*g, doc["active"].get<bool>());
        }
        Register(doc, g.get(), name);
        if (doc.contains("components")) {
            const json& list = doc["components"];
            if (!list.is_array()) Fail("'components' of object '" + name + "' must be an array");
            for (const json& cj : list)
                AddComponent(*g, cj, name);
        }
        if (doc.contains("children")) {
            const json& list = doc["children"];
            if (!list.is_array()) Fail("'children' of object '" + name + "' must be an array");
            for (const json& child : list)
                ObjectBuilder::AddChild(*g, Build(child, depth + 1));
        }
        return g;
    }

    void AddComponent(GameObject& g, const json& cj, const std::string& objectName) {
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
            Fail("a component of object '" + objectName + "' needs a \"type\" name");
        std::string typeName = cj["type"].get<std::string>();
        const TypeInfo* type = TypeRegistry::Get().Find(typeName);
        if (!type) Fail("unknown component type '" + typeName + "' on object '" + objectName + "'");
        if (!type->IsComponent() || !type->CanCreate())
            Fail("type '" + typeName + "' on object '" + objectName +
                 "' is not a component that can be created");
        // An object has one transform: a second entry would be the first one again, or replace
        // (and free) it while this reader still holds it.
        if (type->IsA(Transform::StaticType()) && !transformed.insert(&g).second)
            Fail("object '" + objectName + "' lists more than one transform");
        Component* c = ObjectBuilder::AddDetached(g, *type);
        if (cj.contains("enabled")) {
            if (!cj["enabled"].is_boolean()) Fail("'enabled' of '" + typeName + "' must be true or false");
            c->SetEnabled(cj["enabled"].get<bool>());
        }
        Register(cj, c, typeName);
        if (cj.contains("fields")) {
            if (!cj["fields"].is_object()) Fail("'fields' of '" + typeName + "' must be an object");
            pendingFields.emplace_back(c, &cj["fields"]);
        }
    }

    void Register(const json& j, Object* o, const std::string& what) {
        if (!j.contains("id")) return;
        const std::optional<int64_t> id = IntegerFromJson<int64_t>(j["id"]);
        if (!id) Fail("'id' of '" + what + "' must be a whole number, got " + JsonExcerpt(j["id"]));
        if (!byId.emplace(*id, o).second) Fail("id " + std::to_string(*id) + " is used twice");
    }

    void LoadFields() {
        ResolveFn resolve = [this](int64_t id) -> Object* {
            auto it = byId.find(id);
            if (it == byId.end())
                throw std::invalid_argument("reference to unknown id " + std::to_string(id));
            return it->second;
        };
        for (auto& [c, fields] : pendingFields) {
            const TypeInfo& type = c->GetType();
            for (auto& [key, value] : fields->items()) {
                const FieldInfo* f = type.FindField(key);
                if (!f) Fail("unknown field '" + key + "' of type '" + type.FullName() + "'");
                try {
                    f->load(*c, value, resolve);
                } catch (const std::exception& e) {
                    Fail("bad value for field '" + key + "' of type '" + type.FullName() + "': " + e.what());
                }
            }
        }
    }

    static std::string StringOr(const json& j, const char* key, const std::string& fallback) {
        if (!j.contains(key)) return fallback;
        if (!j[key].is_string()) Fail(std::string("'") + key + "' must be a string");
        return j[key].get<std::string>();
    }
};

// ---- cloning ----

struct Cloner {
    std::unordered_map<const Object*, Object*> map;
    std::vector<std::pair<Component*, const Component*>> pairs;

    std::unique_ptr<GameObject> Copy(const GameObject& src, int depth) {
        if (depth > ObjectBuilder::kMaxDepth) throw std::invalid_argument("object tree is nested too deeply");
        auto g = ObjectBuilder::NewObject(src.GetName());
        g->SetTag(src.GetTag());
        ObjectBuilder::SetActiveFlag(*g, src.ActiveSelf());
        map[&src] = g.get();
        for (Component* c : src.GetComponents()) {
            Component* copy = ObjectBuilder::AddDetached(*g, c->GetType());
            copy->SetEnabled(c->IsEnabled());
            map[c] = copy;
            pairs.emplace_back(copy, c);
        }
        for (GameObject* child : src.GetChildren())
            ObjectBuilder::AddChild(*g, Copy(*child, depth + 1));
        return g;
    }

    void CopyFields() {
        RemapFn remap = [this](Object* o) -> Object* {
            auto it = map.find(o);
            return it == map.end() ? o : it->second;
        };
        for (auto& [dst, src] : pairs)
            for (const FieldInfo* f : src->GetType().AllFields())
                f->copy(*dst, *src, remap);
    }
};

} // namespace

json ToJson(const GameObject& root) {
    Writer w;
    w.Number(root);
    return w.Write(root);
}

GameObject* FromJson(const json& document, Transform* parent) {
    Reader r;
    std::unique_ptr<GameObject> root = r.Build(document, 0);
    r.LoadFields();
    return ObjectBuilder::Place(std::move(root), parent);
}

namespace {
std::unique_ptr<GameObject> CloneDetached(const GameObject& original) {
    Cloner c;
    std::unique_ptr<GameObject> root = c.Copy(original, 0);
    c.CopyFields();
    root->SetName(original.GetName() + "(Clone)");
    return root;
}
} // namespace

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    return ObjectBuilder::Place(CloneDetached(original), parent);
}

GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    std::unique_ptr<GameObject> root = CloneDetached(original);
    // Position and rotation are world values: place the root inactive first so they can be
    // converted, then activate it.
    bool active = root->ActiveSelf();
    ObjectBuilder::SetActiveFlag(*root, false);
    GameObject* g = ObjectBuilder::Place(std::move(root), parent);
    g->GetTransform().SetPosition(position);
    g->GetTransform().SetRotation(rotation);
    g->SetActive(active);
    return g;
}

} // namespace engine

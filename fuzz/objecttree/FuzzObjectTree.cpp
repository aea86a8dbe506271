// Loads arbitrary bytes as a document of the engine's JSON form of object trees (bytes that are not
// JSON at all are skipped: the JSON library has its own fuzzing). Every document must either be
// refused with ObjectJsonError, leaving the scene and the object table exactly as they were, or
// load. A loaded tree must write back to a document that loads again and writes the same document,
// clone to a tree that writes it too (under the clone's name), run a frame with the clones, and be
// destroyed with them without leaving an object behind.
//
// The copy and the clone are made under an inactive holder, so that they write what was read and
// cloned: some components add others from their creation callback (a tween puts an opacity group
// on its panel's parent), which a copy made active would add once more. The holder is switched on
// for the frame, so the copies get their callbacks too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ObjectJson.h"
#include "engine/TypeInfo.h"
#include "fuzz/objecttree/FuzzFields.h"

namespace {

using nlohmann::json;

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_objecttree: %s\n", what);
    std::abort();
}

engine::Engine& Engine() {
    static engine::Engine* e = new engine::Engine(); // lives for the whole run
    return *e;
}

// False when the document names a registered component type that this target does not build
// (see fuzz::InTarget). Names no type has are left for the reader to refuse.
bool NamesOnlyTargetTypes(const json& doc) {
    std::vector<const json*> open{&doc};
    while (!open.empty()) {
        const json* at = open.back();
        open.pop_back();
        if (!at->is_object()) continue;
        if (auto list = at->find("components"); list != at->end() && list->is_array())
            for (const json& c : *list) {
                if (!c.is_object()) continue;
                auto type = c.find("type");
                if (type == c.end() || !type->is_string()) continue;
                const std::string& name = type->get_ref<const std::string&>();
                if (engine::TypeRegistry::Get().Find(name) && !fuzz::InTarget(name)) return false;
            }
        if (auto list = at->find("children"); list != at->end() && list->is_array())
            for (const json& child : *list)
                open.push_back(&child);
    }
    return true;
}

struct Census {
    size_t roots, live;
    static Census Take() {
        return {engine::Scenes().GetActiveScene().GetRootGameObjects().size(), engine::ObjectDB::LiveCount()};
    }
    bool operator==(const Census&) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Engine& eng = Engine();
    const json doc = json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded() || !NamesOnlyTargetTypes(doc)) return 0;

    const Census before = Census::Take();
    engine::GameObject* tree = nullptr;
    try {
        tree = engine::FromJson(doc);
    } catch (const engine::ObjectJsonError&) {
        Require(Census::Take() == before, "a refused document left objects behind");
        return 0;
    }

    const json written = engine::ToJson(*tree);
    engine::GameObject* holder = engine::GameObject::Create("Holder");
    holder->SetActive(false);
    engine::GameObject* again = engine::FromJson(written, &holder->GetTransform());
    Require(engine::ToJson(*again) == written,
            "a tree loaded from a written tree writes a different document");

    engine::GameObject* clone = engine::Instantiate(*tree, &holder->GetTransform());
    json cloneWritten = engine::ToJson(*clone);
    Require(cloneWritten["name"] == tree->GetName() + "(Clone)", "the clone is not named as a clone");
    cloneWritten["name"] = tree->GetName();
    Require(cloneWritten == written, "a clone writes a different document");

    holder->SetActive(true);
    eng.RunFrame(0.016f);
    engine::Object::Destroy(tree);
    engine::Object::Destroy(holder);
    eng.RunFrame(0.016f);
    Require(Census::Take() == before, "destroying the trees left objects behind");
    return 0;
}

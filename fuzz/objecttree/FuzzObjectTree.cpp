// Loads arbitrary bytes as a document of the engine's JSON form of object trees (bytes that are not
// JSON at all are skipped: the JSON library has its own fuzzing). Every document must either be
// refused with ObjectJsonError, leaving the scene and the object table exactly as they were, or
// load. A loaded tree must write back to a document that loads again and writes the same document,
// clone to a tree that writes it too (under the clone's name), run a frame with the clones, and be
// destroyed with them without leaving an object behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ObjectJson.h"
#include "fuzz/objecttree/FuzzFields.h"

namespace {

using nlohmann::json;

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_objecttree: %s\n", what);
    std::abort();
}

engine::Engine& Engine() {
    static engine::Engine* e = new engine::Engine();  // lives for the whole run
    return *e;
}

struct Census {
    size_t roots, live;
    static Census Take() {
        return {engine::Scenes().GetActiveScene().GetRootGameObjects().size(), engine::ObjectDB::LiveCount()};
    }
    bool operator==(const Census&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Engine& eng = Engine();
    const json doc = json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;

    const Census before = Census::Take();
    engine::GameObject* tree = nullptr;
    try {
        tree = engine::FromJson(doc);
    } catch (const engine::ObjectJsonError&) {
        Require(Census::Take() == before, "a refused document left objects behind");
        return 0;
    }

    const json written = engine::ToJson(*tree);
    engine::GameObject* again = engine::FromJson(written);
    Require(engine::ToJson(*again) == written,
            "a tree loaded from a written tree writes a different document");

    engine::GameObject* clone = engine::Instantiate(*tree);
    json cloneWritten = engine::ToJson(*clone);
    Require(cloneWritten["name"] == tree->GetName() + "(Clone)", "the clone is not named as a clone");
    cloneWritten["name"] = tree->GetName();
    Require(cloneWritten == written, "a clone writes a different document");

    eng.RunFrame(0.016f);
    engine::Object::Destroy(tree);
    engine::Object::Destroy(again);
    engine::Object::Destroy(clone);
    eng.RunFrame(0.016f);
    Require(Census::Take() == before, "destroying the trees left objects behind");
    return 0;
}

// Writes the seed corpus of fuzz_objecttree with the engine's own writer, so that the seeds always
// are documents of the current form:
//
//   build/fuzz/fuzz/objecttree/fuzz_objecttree_seeds fuzz/objecttree/corpus
//
// Seeds: a tree holding every component type the target builds (the engine's, and the UI's views,
// cells and tween), with references across the tree and the extreme values of every field kind,
// records and curves included; a deep, narrow tree with inactive objects and
// disabled components; the sample content's panel template; and small documents at the edges of
// the reader (numbers a field cannot hold, unlisted enumeration values, a missing name, a second
// transform), which must be refused.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/Engine.h"
#include "engine/File.h"
#include "engine/GameObject.h"
#include "engine/ObjectJson.h"
#include "engine/TypeInfo.h"
#include "fuzz/objecttree/FuzzFields.h"

namespace fs = std::filesystem;

namespace {

const std::pair<const char*, const char*> kEdges[] = {
    {"edge-enum-huge",
     R"({"name":"a","components":[{"type":"Engine.ContentSizeFitter","fields":{"horizontalFit":1e300}}]})"},
    {"edge-enum-unlisted",
     R"({"name":"a","components":[{"type":"Engine.ContentSizeFitter","fields":{"horizontalFit":77}}]})"},
    {"edge-ref-huge",
     R"({"name":"a","id":1,"components":[{"type":"Engine.ScrollRect","fields":{"content":{"ref":1e300}}}]})"},
    {"edge-int-fraction", R"({"name":"a","components":[{"type":"Fuzz.EveryField","fields":{"count":1.7}}]})"},
    {"edge-float-huge",
     R"({"name":"a","components":[{"type":"Fuzz.EveryField","fields":{"v3":[0,1e300,0]}}]})"},
    {"edge-no-name", R"({"components":[],"children":[{"name":"b"}]})"},
    {"edge-two-transforms",
     R"({"name":"a","components":[{"type":"Engine.Transform","id":2,"fields":{"localScale":[2,2,2]}},{"type":"Engine.RectTransform"}]})"},
};

void Write(const fs::path& corpus, const std::string& name, const nlohmann::json& doc) {
    engine::File::WriteAllText((corpus / name).string(), doc.dump());
}

// One child per component type the target builds, and a Fuzz.EveryField on the root whose
// references point across the tree.
nlohmann::json EveryType() {
    using Limits64 = std::numeric_limits<int64_t>;
    auto* root = engine::GameObject::Create("Every");
    root->SetTag("Player");
    auto* f = root->AddComponent<fuzz::EveryField>();
    for (const engine::TypeInfo* type : engine::TypeRegistry::Get().All()) {
        if (!type->IsComponent() || !type->CanCreate() || !fuzz::InTarget(type->FullName())) continue;
        auto* child = engine::GameObject::Create(type->FullName());
        child->SetParent(root);
        child->AddComponent(*type);
        f->objects.emplace_back(child);
    }
    f->flag = true;
    f->count = std::numeric_limits<int>::min();
    f->small = 255;
    f->big = Limits64::min();
    f->huge = std::numeric_limits<uint64_t>::max();
    f->ratio = std::numeric_limits<float>::max();
    f->precise = -std::numeric_limits<double>::max();
    f->label = "text \"quoted\" \xC3\xA9";
    f->shade = fuzz::Shade::Light;
    f->lean = fuzz::Lean::Back;
    f->v2 = {1, -1};
    f->v3 = {0.5f, 0, -0.25f};
    f->v4 = {1, 2, 3, 4};
    f->turn = {0, 0.7071068f, 0, 0.7071068f};
    f->tint = {1, 0.5f, 0, 1};
    f->area = {-10, 10, 100, 50};
    f->counts = {0, std::numeric_limits<int>::max(), -1};
    f->labels = {"", "b"};
    f->shades = {fuzz::Shade::Dark, fuzz::Shade::Grey};
    f->object = root;
    f->transform = &root->GetTransform();
    f->peer = f;
    f->curve = engine::AnimationCurve(
        {{0, 0, 0, 1}, {0.5f, 1, 1, -1}, {1, 0, std::numeric_limits<float>::max(), 0}});
    f->stride.on = true;
    f->stride.label = "stride";
    f->stride.leg.length = -1.5f;
    f->stride.leg.curve = engine::AnimationCurve({{0, 1, 0, 0}});
    f->stride.steps = {1, 2, 3};
    f->stride.target = root;
    f->shared = std::make_shared<fuzz::Stride>(f->stride);
    f->strides = {fuzz::Stride{}, f->stride};
    return engine::ToJson(*root);
}

// A chain of objects, every other one inactive, each with a disabled component.
nlohmann::json Deep() {
    auto* root = engine::GameObject::Create("Deep");
    engine::GameObject* at = root;
    for (int i = 0; i < 12; ++i) {
        auto* child = engine::GameObject::Create("Level" + std::to_string(i));
        child->SetParent(at);
        child->SetActive(i % 2 == 0);
        auto* f = child->AddComponent<fuzz::EveryField>();
        f->SetEnabled(false);
        f->count = i;
        f->object = at;
        at = child;
    }
    return engine::ToJson(*root);
}

nlohmann::json SamplePanel() {
    const std::string text =
        engine::File::ReadAllText(TOLVIK_SOURCE_DIR "/samples/content/ui/MainPanel.json");
    engine::GameObject* panel = engine::FromJson(nlohmann::json::parse(text));
    return engine::ToJson(*panel);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzz_objecttree_seeds CORPUS_FOLDER\n", stderr);
        return 2;
    }
    const fs::path corpus = argv[1];
    try {
        fs::create_directories(corpus);
        engine::Engine engine;
        Write(corpus, "every-type", EveryType());
        Write(corpus, "deep", Deep());
        Write(corpus, "sample-panel", SamplePanel());
        for (const auto& [name, text] : kEdges)
            engine::File::WriteAllText((corpus / name).string(), text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_objecttree_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Writes the seed corpus of fuzz_injection with the injection's own writer (ValueToJson), so that the
// seeds always are values of the current forms:
//
//   build/fuzz/fuzz/injection/fuzz_injection_seeds fuzz/injection/corpus
//
// Each seed is the selector byte of its declared type followed by the text. Seeds: values of every
// declared type, the extremes of each number type among them; engine objects by id, of the declared
// type and of another, and none; and small texts at the edges of the reader (fractions and numbers a
// type cannot hold, a number that is no Season, members of the wrong form), which must be refused.
#include "engine/File.h"
#include "engine/Transform.h"
#include "fuzz/injection/InjectionTypes.h"
#include "lua/detail/Injection.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Seeds {
public:
    explicit Seeds(fs::path corpus) : corpus_(std::move(corpus)) {}

    void Text(const std::string& name, const char* type, const std::string& text) {
        std::string bytes(1, static_cast<char>(Selector(type)));
        engine::File::WriteAllText((corpus_ / name).string(), bytes + text);
    }
    template <class T>
    void Value(const std::string& name, const char* type, const T& value) {
        Text(name, type, LuaBehaviour::ValueToJson(value));
    }

private:
    static size_t Selector(const char* type) {
        for (size_t i = 0; i < fuzz::kInjectionTypeCount; ++i)
            if (std::strcmp(fuzz::kInjectionTypes[i].name, type) == 0) return i;
        throw std::invalid_argument(std::string("not a declared type of the target: ") + type);
    }
    fs::path corpus_;
};

void WriteAll(Seeds& s) {
    using F = std::numeric_limits<float>;
    using D = std::numeric_limits<double>;
    s.Value("int-min", "int", std::numeric_limits<int>::min());
    s.Value("int-max", "int", std::numeric_limits<int>::max());
    s.Value("long-min", "long", std::numeric_limits<int64_t>::min());
    s.Value("long-max", "long", std::numeric_limits<int64_t>::max());
    s.Value("float-max", "float", -F::max());
    s.Value("float-tiny", "float", F::denorm_min());
    s.Value("float-zero", "float", -0.0f);
    s.Value("double-max", "double", D::max());
    s.Value("double-tiny", "double", -D::denorm_min());
    s.Value("bool", "bool", true);
    s.Value("string", "string", std::string("text \"quoted\" \xC3\xA9 \x01"));
    s.Value("vector2", "Engine.Vector2", engine::Vector2{1, -1});
    s.Value("vector3", "Engine.Vector3", engine::Vector3{0.1f, F::max(), -0.25f});
    s.Value("vector4", "Engine.Vector4", engine::Vector4{1, 2, 3, 4});
    s.Value("color", "Engine.Color", engine::Color{1, 0.5f, 0, 1});
    s.Value("rect", "Engine.Rect", engine::Rect{-10, 10, 100, 50});
    s.Value("bounds", "Engine.Bounds", engine::Bounds{{1, 2, 3}, {4, 5, 6}});
    s.Value("list-int", "List<int>", std::vector<int>{std::numeric_limits<int>::min(), 0, 7});
    s.Value("list-string", "List<string>", std::vector<std::string>{"", "b"});
    s.Value("list-vector3", "List<Engine.Vector3>", std::vector<engine::Vector3>{{1, 2, 3}, {}});
    s.Value("list-color", "List<Engine.Color>", std::vector<engine::Color>{{0, 0, 0, 1}});
    s.Value("season", "Season", Season::winter);
    s.Value("string-and-color", "StringAndColor", StringAndColor{"x", {1, 0, 0, 1}});
    engine::GameObject& target = fuzz::Target();
    s.Value("object", "Engine.GameObject", engine::Ref<engine::Object>(&target));
    s.Value("object-none", "Engine.GameObject", engine::Ref<engine::Object>());
    s.Value("transform", "Engine.Transform", engine::Ref<engine::Object>(&target.GetTransform()));
    s.Value("transform-not", "Engine.Transform", engine::Ref<engine::Object>(&target));
    s.Text("no-obj", "Engine.Bounds", "{}");

    s.Text("edge-int-fraction", "int", R"({"obj":3.7})");
    s.Text("edge-int-huge", "int", R"({"obj":2147483648})");
    s.Text("edge-long-huge", "long", R"({"obj":9223372036854775808})");
    s.Text("edge-list-fraction", "List<int>", R"({"obj":[1,2.5]})");
    s.Text("edge-season-unlisted", "Season", R"({"obj":77})");
    s.Text("edge-season-fraction", "Season", R"({"obj":1.5})");
    s.Text("edge-float-huge", "float", R"({"obj":1e39})");
    s.Text("edge-vector-form", "Engine.Vector2", R"({"obj":{"x":"1"}})");
    s.Text("edge-id-fraction", "Engine.GameObject", R"({"obj":{"instanceID":1.5}})");
    s.Text("edge-not-object", "string", R"(["obj"])");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzz_injection_seeds CORPUS_FOLDER\n", stderr);
        return 2;
    }
    try {
        fs::create_directories(argv[1]);
        Seeds seeds(argv[1]);
        WriteAll(seeds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_injection_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}

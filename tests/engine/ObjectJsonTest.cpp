/*
 * Checks which JSON numbers are accepted for each C++ type, first on the conversion functions
 * alone and then through whole object documents. The Numbers component declares a field for each
 * kind of value, so FromJson applies the same rules to integers, enums, lists, floats, vectors and
 * references. Document wraps a single field value in a small two-object tree, which lets the
 * refusal tests vary one thing at a time. Those tests also count objects before and after, since a
 * refused document must leave nothing in the scene. The excerpt tests cover the shortened value
 * text that keeps error messages small even for huge input.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/ContentSizeFitter.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/JsonExcerpt.h"
#include "engine/JsonNumber.h"
#include "engine/ObjectJson.h"
#include "engine/ScrollRect.h"

namespace {

using nlohmann::json;

// The wide gap separates "fits the underlying type" from "is an enumerator": 199 fits a uint8_t
// but has no name. 456 is 200 + 256, so narrowing it before the check would turn it into Light.
enum class Shade : uint8_t { Dark = 0, Light = 200 };
// A signed enum with gaps on both sides of zero, so -1 and 1 lie within its span and still must be
// refused.
enum class Tilt : int { Left = -3, None = 0, Right = 3 };

class Numbers : public engine::Component {
    ENGINE_OBJECT(Numbers, "Tests.Numbers", engine::Component)
public:
    // The strings are the keys used under "fields" in a document, and a refusal quotes them, so
    // renaming one changes both the format and the expected messages.
    static void DeclareFields(engine::FieldList<Numbers>& f) {
        f.Add("count", &Numbers::count)
            .Add("small", &Numbers::small)
            .Add("big", &Numbers::big)
            .Add("shade", &Numbers::shade)
            .Add("tilt", &Numbers::tilt)
            .Add("list", &Numbers::list)
            .Add("speed", &Numbers::speed)
            .Add("place", &Numbers::place)
            .Add("target", &Numbers::target);
    }
    int count = 0;
    uint8_t small = 0;
    int64_t big = 0;
    Shade shade = Shade::Dark;
    Tilt tilt = Tilt::None;
    std::vector<int> list;
    float speed = 0;
    engine::Vector3 place;
    engine::Ref<engine::GameObject> target;
};

TEST(JsonNumber, IntegerFromJsonTakesWholeNumbersInTheTypesRange) {
    struct Case {
        const char* text;
        // Expected result per target type; an empty optional means refused. All four columns hold
        // int64_t, so uint64_t values above INT64_MAX cannot be listed here and are checked after
        // the loop.
        std::optional<int64_t> asInt, asInt64, asUint8, asUint64;
    };
    const std::optional<int64_t> no;
    // The rows sit on both sides of each type's limits, in integer and in floating-point spelling.
    // A float form is taken when it is whole, as with 1.0 or -2147483648.0, and strings, booleans,
    // null and arrays are not converted.
    const Case cases[] = {
        {"5", 5, 5, 5, 5},
        {"-1", -1, -1, no, no},
        {"1.0", 1, 1, 1, 1},
        {"-0.0", 0, 0, 0, 0},
        {"1.7", no, no, no, no},
        {"1e300", no, no, no, no},
        {"-1e300", no, no, no, no},
        {"255", 255, 255, 255, 255},
        {"256", 256, 256, no, 256},
        {"2147483647", 2147483647, 2147483647, no, 2147483647},
        {"2147483648", no, 2147483648, no, 2147483648},
        {"-2147483648", INT32_MIN, INT32_MIN, no, no},
        {"-2147483649", no, -2147483649, no, no},
        {"-2147483648.0", INT32_MIN, INT32_MIN, no, no},
        {"2147483648.0", no, 2147483648, no, 2147483648},
        {"9223372036854775807", no, INT64_MAX, no, INT64_MAX},
        {"-9223372036854775808", no, INT64_MIN, no, no},

        {"-9.223372036854775808e18", no, INT64_MIN, no, no},
        {"\"5\"", no, no, no, no},
        {"true", no, no, no, no},
        {"null", no, no, no, no},
        {"[5]", no, no, no, no},
    };
    for (const Case& c : cases) {
        const json j = json::parse(c.text);
        EXPECT_EQ(engine::IntegerFromJson<int>(j), c.asInt) << c.text;
        EXPECT_EQ(engine::IntegerFromJson<int64_t>(j), c.asInt64) << c.text;
        std::optional<uint8_t> u8 = engine::IntegerFromJson<uint8_t>(j);
        // Widened to the type of the table's column, so that an accepted value and a refusal can
        // be compared in one expression.
        EXPECT_EQ(u8 ? std::optional<int64_t>(*u8) : no, c.asUint8) << c.text;
        std::optional<uint64_t> u64 = engine::IntegerFromJson<uint64_t>(j);
        EXPECT_EQ(u64 ? std::optional<int64_t>(static_cast<int64_t>(*u64)) : no, c.asUint64) << c.text;
    }
    // 2^63 is one above INT64_MAX, so it is representable only as an unsigned value.
    EXPECT_EQ(engine::IntegerFromJson<uint64_t>(json::parse("9223372036854775808")), uint64_t{1} << 63);
    EXPECT_EQ(engine::IntegerFromJson<uint64_t>(json::parse("18446744073709551615")), UINT64_MAX);
    // This is exactly 2^64. UINT64_MAX has no exact double and rounds up to the same number, so a
    // plain "not greater than the maximum" test on doubles would let it through.
    EXPECT_EQ(engine::IntegerFromJson<uint64_t>(json::parse("1.8446744073709551616e19")), std::nullopt);
    EXPECT_EQ(engine::IntegerFromJson<uint64_t>(json::parse("9.223372036854775808e18")), uint64_t{1} << 63);

    // Cutting a fraction off instead of refusing it; out of range stays refused.
    using engine::JsonFraction;
    // The cut goes toward zero and the range applies to what is left: -1.7 gives -1, 255.9 gives
    // 255, and -0.5 gives 0, which a uint8_t can hold.
    EXPECT_EQ(engine::IntegerFromJson<int>(json(1.7), JsonFraction::CutOff), 1);
    EXPECT_EQ(engine::IntegerFromJson<int>(json(-1.7), JsonFraction::CutOff), -1);
    EXPECT_EQ(engine::IntegerFromJson<uint8_t>(json(255.9), JsonFraction::CutOff), 255);
    EXPECT_EQ(engine::IntegerFromJson<uint8_t>(json(-0.5), JsonFraction::CutOff), 0);
    EXPECT_EQ(engine::IntegerFromJson<int>(json(2147483647.5), JsonFraction::CutOff), INT32_MAX);
    EXPECT_EQ(engine::IntegerFromJson<int>(json(1e300), JsonFraction::CutOff), std::nullopt);
    // NaN has no whole part to keep, so it is refused in both modes.
    EXPECT_EQ(engine::IntegerFromJson<int>(json(std::nan("")), JsonFraction::CutOff), std::nullopt);
    EXPECT_EQ(engine::IntegerFromJson<int>(json(std::nan(""))), std::nullopt);
}

TEST(JsonNumber, EnumeratorFromJsonTakesOnlyNamedValues) {
    EXPECT_EQ(engine::EnumeratorFromJson<Shade>(json(200)), Shade::Light);
    EXPECT_EQ(engine::EnumeratorFromJson<Shade>(json(0.0)), Shade::Dark);
    EXPECT_EQ(engine::EnumeratorFromJson<Tilt>(json(-3)), Tilt::Left);
    EXPECT_EQ(engine::EnumeratorFromJson<Tilt>(json(3)), Tilt::Right);
    // None of these names a value in either enum. "0.5" must not be cut down to 0, which both
    // enums do name, and the string "0" is not read as a number.
    for (const char* text : {"1", "199", "456", "-1", "1e300", "0.5", "\"0\"", "null"}) {
        EXPECT_EQ(engine::EnumeratorFromJson<Shade>(json::parse(text)), std::nullopt) << text;
        EXPECT_EQ(engine::EnumeratorFromJson<Tilt>(json::parse(text)), std::nullopt) << text;
    }
    EXPECT_EQ(engine::EnumeratorFromJson<engine::ContentSizeFitter::FitMode>(json(2)),
              engine::ContentSizeFitter::FitMode::PreferredSize);
    // Engine enums follow the same rule as the ones declared here: 77 is a valid number but not a
    // listed mode.
    EXPECT_EQ(engine::EnumeratorFromJson<engine::ContentSizeFitter::FitMode>(json(77)), std::nullopt);
}

TEST(JsonNumber, FloatFromJsonTakesNumbersInTheTypesFiniteRange) {
    const float max = std::numeric_limits<float>::max();
    // Just below the largest float, about 3.4028e38. The double is rounded to the nearest float,
    // so the comparison is with 3.4e38f.
    EXPECT_EQ(engine::FloatFromJson<float>(json(3.4e38)), 3.4e38f);
    EXPECT_EQ(engine::FloatFromJson<float>(json(max)), max);
    EXPECT_EQ(engine::FloatFromJson<float>(json(-static_cast<double>(max))), -max);
    EXPECT_EQ(engine::FloatFromJson<float>(json(5)), 5.0f);
    // Losing precision is no reason to refuse: 0.1 as a double is not exactly a float, and the
    // rounded value is returned.
    EXPECT_EQ(engine::FloatFromJson<float>(json(0.1)), 0.1f);
    // The values are beyond float's range or not finite at all; HUGE_VAL is infinity. None of them
    // may turn into an infinite or NaN float.
    for (double d : {1e39, -1e39, 1e300, std::nan(""), HUGE_VAL})
        EXPECT_EQ(engine::FloatFromJson<float>(json(d)), std::nullopt) << d;
    EXPECT_EQ(engine::FloatFromJson<float>(json("1")), std::nullopt);
    EXPECT_EQ(engine::FloatFromJson<double>(json(1e300)), 1e300);
    EXPECT_EQ(engine::FloatFromJson<double>(json(HUGE_VAL)), std::nullopt);
}

class ObjectJsonTest : public ::testing::Test {
protected:
    // Made anew for each test, before its body runs, so that there is an active scene for FromJson
    // to build into.
    engine::Engine eng;

    // Counts only top-level objects of the active scene; a tree left half built would raise it.
    size_t Roots() { return engine::Scenes().GetActiveScene().GetRootGameObjects().size(); }
};

// Builds root "a" with id 1, carrying the one component under test, and child "b" whose
// RectTransform has id 2, so both ids can be used as reference targets. The extra brace pair
// around a component or child is what makes it a one-element array.
json Document(const std::string& type, const std::string& field, const json& value) {
    return {{"name", "a"},
            {"id", 1},
            {"components", {{{"type", type}, {"fields", {{field, value}}}}}},
            {"children", {{{"name", "b"}, {"components", {{{"type", "Engine.RectTransform"}, {"id", 2}}}}}}}};
}

TEST_F(ObjectJsonTest, NumberFieldsRefuseValuesTheirTypeCannotHold) {
    struct Case {
        const char* type;
        const char* field;
        const char* value;
        const char* named = nullptr; // the part of the value the refusal names, when not all of it
    };
    // For the list and vector rows the message names only the offending element. It is spelled the
    // way the JSON library writes it, so 1e300 in the input is looked for as 1e+300.
    const Case cases[] = {
        {"Engine.ContentSizeFitter", "horizontalFit", "1e300"},
        {"Engine.ContentSizeFitter", "horizontalFit", "77"},
        {"Engine.ContentSizeFitter", "verticalFit", "1.7"},
        {"Engine.ContentSizeFitter", "verticalFit", "-1"},
        {"Engine.ScrollRect", "content", R"({"ref": 1e300})"},
        {"Engine.ScrollRect", "content", R"({"ref": 2.5})"},
        {"Engine.ScrollRect", "viewport", R"({"ref": "2"})"},
        {"Tests.Numbers", "count", "-1e300"},
        {"Tests.Numbers", "count", "1.7"},
        {"Tests.Numbers", "count", "2147483648"},
        {"Tests.Numbers", "small", "256"},
        {"Tests.Numbers", "small", "-1"},
        {"Tests.Numbers", "big", "9223372036854775808"},
        {"Tests.Numbers", "big", "1e19"},
        {"Tests.Numbers", "shade", "100"},
        {"Tests.Numbers", "tilt", "1"},
        {"Tests.Numbers", "list", "[1, 2.5]", "2.5"},
        {"Tests.Numbers", "list", "[1, 1e300]", "1e+300"},
        {"Tests.Numbers", "speed", "1e300"},
        {"Tests.Numbers", "place", "[0, -1e39, 0]", "-1e+39"},
        {"Tests.Numbers", "target", R"({"ref": 1e300})"},
    };
    const size_t roots = Roots();
    // Taken once before the loop and compared after it, so it also catches objects that were
    // created but not attached to the scene.
    const size_t live = engine::ObjectDB::LiveCount();
    for (const Case& c : cases) {
        const json value = json::parse(c.value);
        try {
            engine::FromJson(Document(c.type, c.field, value));
            // Reached only when FromJson did not throw. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << c.field << " = " << c.value << " was taken";
        } catch (const engine::ObjectJsonError& e) {
            const std::string what = e.what();
            // The field name has to appear in single quotes, so that a short name found inside
            // some other word does not count.
            EXPECT_NE(what.find(std::string("'") + c.field + "'"), std::string::npos) << what;
            EXPECT_NE(what.find(c.named ? c.named : value.dump()), std::string::npos) << what;
        }
    }
    EXPECT_EQ(Roots(), roots);
    EXPECT_EQ(engine::ObjectDB::LiveCount(), live);
}

// [[[...]]] nested `depth` levels deep.
std::string DeepArray(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonExcerpt, ShowsSmallValuesWholeAndTheStartOfLargeOnes) {
    for (const char* text :
         {"null", "true", "-1.5", R"("a\"b")", "[1,[2,{}]]", R"({"a":[1,2],"b":{"c":null}})"})
        EXPECT_EQ(engine::JsonExcerpt(json::parse(text)), text);
    // The nesting is 100000 levels, yet the excerpt is 80 brackets and three dots: the output
    // stops at the limit and open brackets are not closed.
    const std::string deep = engine::JsonExcerpt(json::parse(DeepArray(100000)));
    EXPECT_EQ(deep, std::string(80, '[') + "...");
    const std::string longString = engine::JsonExcerpt(json(std::string(1 << 20, 'x')));
    EXPECT_LT(longString.size(), 100u);
    EXPECT_EQ(longString.substr(0, 4), "\"xxx");
    const std::string wide = engine::JsonExcerpt(json(std::vector<int>(100000, 7)));
    EXPECT_EQ(wide.substr(0, 6), "[7,7,7");
    EXPECT_EQ(wide.substr(wide.size() - 3), "...");
    // 80 characters of the value plus the three dots.
    EXPECT_LE(wide.size(), 83u);
    // Each of the two bad bytes becomes U+FFFD, which is ef bf bd in UTF-8. The library's own dump
    // throws on such input by default, which would replace the real error while a message is being
    // built.
    EXPECT_EQ(engine::JsonExcerpt(json(std::string("\xff\xfe"))), "\"\xef\xbf\xbd\xef\xbf\xbd\"")
        << "invalid UTF-8 is replaced, not thrown";
}

TEST_F(ObjectJsonTest, DeeplyNestedValuesAreRefusedWithAShortMessage) {
    const std::string deep = DeepArray(100000);
    // Puts the same deep array in each place where a different kind of value is expected: a child,
    // an id, a vector, a list element and a reference.
    const std::string documents[] = {
        R"({"name": "a", "children": [)" + deep + "]}",
        R"({"name": "a", "id": )" + deep + "}",
        R"({"name": "a", "components": [{"type": "Tests.Numbers", "fields": {"place": )" + deep + "}}]}",
        R"({"name": "a", "components": [{"type": "Tests.Numbers", "fields": {"list": [)" + deep + "]}}]}",
        R"({"name": "a", "components": [{"type": "Tests.Numbers", "fields": {"target": )" + deep + "}}]}",
    };
    const size_t roots = Roots();
    for (const std::string& text : documents) {
        // The document runs to 200000 characters, so only its start is attached to a failure.
        SCOPED_TRACE(text.substr(0, 60));
        const json doc = json::parse(text);
        try {
            engine::FromJson(doc);
            ADD_FAILURE() << "taken";
        } catch (const engine::ObjectJsonError& e) {
            // The length limit shows that the message carries an excerpt and not the value itself.
            EXPECT_LT(std::strlen(e.what()), 300u) << std::string(e.what()).substr(0, 200);
        }
    }
    EXPECT_EQ(Roots(), roots);
}

TEST_F(ObjectJsonTest, NumberFieldsTakeWholeNumbersInRangeAndListedValues) {
    // The lowest int, written as a double: whole and in range, so it must be taken.
    json doc = Document("Tests.Numbers", "count", -2147483648.0);
    json& fields = doc["components"][0]["fields"];
    fields["small"] = 255;
    fields["big"] = INT64_MIN;
    fields["shade"] = 200.0;
    fields["tilt"] = -3;
    fields["list"] = {1, 2.0, 2147483647};
    fields["speed"] = 3.4e38;
    // A reference id follows the integer rule too, so 1.0 means id 1, the root object.
    fields["target"] = {{"ref", 1.0}};
    // Appended after the RectTransform that the child already has from Document.
    doc["children"][0]["components"].push_back(
        {{"type", "Engine.ContentSizeFitter"}, {"fields", {{"horizontalFit", 1}, {"verticalFit", 2.0}}}});
    doc["children"][0]["components"].push_back(
        {{"type", "Engine.ScrollRect"}, {"fields", {{"content", {{"ref", 2}}}}}});

    engine::GameObject* g = engine::FromJson(doc);
    auto* n = g->GetComponent<Numbers>();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->count, INT32_MIN);
    EXPECT_EQ(n->small, 255);
    EXPECT_EQ(n->big, INT64_MIN);
    EXPECT_EQ(n->shade, Shade::Light);
    EXPECT_EQ(n->tilt, Tilt::Left);
    EXPECT_EQ(n->list, (std::vector<int>{1, 2, 2147483647}));
    EXPECT_EQ(n->speed, 3.4e38f);
    EXPECT_EQ(n->target.Get(), g);
    engine::GameObject* b = g->GetChildren().at(0);
    auto* fitter = b->GetComponent<engine::ContentSizeFitter>();
    EXPECT_EQ(fitter->horizontalFit, engine::ContentSizeFitter::FitMode::MinSize);
    EXPECT_EQ(fitter->verticalFit, engine::ContentSizeFitter::FitMode::PreferredSize);
    // Id 2 belongs to the child's RectTransform, which is also the object's transform, so the
    // reference resolves to that same component.
    EXPECT_EQ(b->GetComponent<engine::ScrollRect>()->content.Get(), &b->GetTransform());

    const json written = engine::ToJson(*g);
    // Reads the written form into a second tree and writes that again; equal documents mean that
    // reading loses or alters nothing the writer put out.
    EXPECT_EQ(engine::ToJson(*engine::FromJson(written)), written);
}

} // namespace

/*
 * These tests drive a component whose settings sit in a nested record behind a shared pointer,
 * through three paths: reading from JSON, writing back, and cloning. Each struct names its members
 * in DeclareFields, and those names are the keys the JSON uses. Loading is expected to fill the
 * existing record in place, while cloning must build separate records and point inner references
 * at the copy. Malformed field values must end in an exception.
 */
#include "engine/RecordFields.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ObjectJson.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

struct Span {
    float from = 0, to = 1;
    engine::Ref<engine::GameObject> target;
    static void DeclareFields(engine::RecordFields<Span>& f) {
        f.Add("from", &Span::from).Add("to", &Span::to).Add("target", &Span::target);
    }
};

struct Motion {
    bool enabled = false;
    Span span;
    std::shared_ptr<engine::AnimationCurve> curve;
    static void DeclareFields(engine::RecordFields<Motion>& f) {
        f.Add("enabled", &Motion::enabled).Add("span", &Motion::span).Add("curve", &Motion::curve);
    }
};

// Holds its settings through a shared pointer that a second holder (made with the component)
// shares, as a running record shares its settings record.
class Mover : public engine::Component {
    ENGINE_OBJECT(Mover, "Tests.Mover", engine::Component)
public:
    static void DeclareFields(engine::FieldList<Mover>& f) { f.Add("motion", &Mover::motion); }
    std::shared_ptr<Motion> motion = std::make_shared<Motion>();
    // Must stay declared after motion: members are initialised in declaration order, so this
    // copies the pointer just made. If a load or clone swapped in a new record instead of filling
    // this one, the two pointers would differ.
    std::shared_ptr<Motion> sharedSince = motion;
};

class RecordFieldsTest : public ::testing::Test {
protected:
    engine::Engine eng;
};

TEST_F(RecordFieldsTest, DocumentFillsTheRecordTheComponentWasBuiltWith) {
    // The target's ref of 1 matches the object's own id, so it resolves to the root. The curve
    // keys are given out of order, time 1 before time 0, and "from" is left out on purpose.
    nlohmann::json doc = {{"name", "Root"},
                          {"id", 1},
                          {"components",
                           {{{"type", "Tests.Mover"},
                             {"fields",
                              {{"motion",
                                {{"enabled", true},
                                 {"span", {{"to", 4}, {"target", {{"ref", 1}}}}},
                                 {"curve", {{1, 2, 0, 0}, {0, 0, 0, 0}}}}}}}}}}};
    engine::GameObject* root = engine::FromJson(doc);
    auto* m = root->GetComponent<Mover>();
    EXPECT_EQ(m->motion, m->sharedSince);
    EXPECT_TRUE(m->motion->enabled);
    EXPECT_FLOAT_EQ(m->motion->span.from, 0) << "fields the document leaves out keep their values";
    EXPECT_FLOAT_EQ(m->motion->span.to, 4);
    EXPECT_EQ(m->motion->span.target.Get(), root);
    ASSERT_TRUE(m->motion->curve);
    ASSERT_EQ(m->motion->curve->Keys().size(), 2u);
    EXPECT_FLOAT_EQ(m->motion->curve->Keys()[0].time, 0) << "keys are kept in time order";
    EXPECT_FLOAT_EQ(m->motion->curve->Evaluate(1), 2);

    nlohmann::json written = engine::ToJson(*root);
    // Index 1, although the document listed a single component: the written object has another one
    // ahead of the Mover.
    const nlohmann::json& motion = written["components"][1]["fields"]["motion"];
    EXPECT_EQ(motion["curve"], nlohmann::json::parse("[[0, 0, 0, 0], [1, 2, 0, 0]]"));
    EXPECT_EQ(motion["span"]["target"], nlohmann::json::parse(R"({"ref": 1})"));
}

TEST_F(RecordFieldsTest, CloneOwnsItsCopiesAndRemapsReferencesInsideRecords) {
    auto* root = engine::GameObject::Create("Root");
    auto* m = root->AddComponent<Mover>();
    m->motion->span.target = root;
    // The one key tells a copied curve from an empty one, since the pointer check alone would
    // accept any new curve.
    m->motion->curve = std::make_shared<engine::AnimationCurve>(std::vector<engine::Keyframe>{{0, 0, 1, 1}});
    engine::GameObject* clone = engine::Instantiate(*root);
    auto* c = clone->GetComponent<Mover>();
    EXPECT_EQ(c->motion, c->sharedSince);
    EXPECT_NE(c->motion, m->motion);
    EXPECT_NE(c->motion->curve, m->motion->curve);
    EXPECT_EQ(c->motion->curve->Keys().size(), 1u);
    EXPECT_EQ(c->motion->span.target.Get(), clone);

    // A new Mover starts with a record of its own, so the clone has to overwrite that with null
    // rather than skip the field.
    m->motion = nullptr;
    engine::GameObject* empty = engine::Instantiate(*root);
    EXPECT_EQ(empty->GetComponent<Mover>()->motion, nullptr);
}

TEST_F(RecordFieldsTest, BadRecordsAreRefused) {
    // In turn: a number where a record belongs, an undeclared field name, text for a float, and a
    // curve key of two numbers where the written form has four.
    for (const char* fields :
         {R"({"motion": 5})", R"({"motion": {"speed": 1}})", R"({"motion": {"span": {"to": "far"}}})",
          R"({"motion": {"curve": [[0, 1]]}})"}) {
        nlohmann::json doc = {
            {"name", "Root"},
            {"components", {{{"type", "Tests.Mover"}, {"fields", nlohmann::json::parse(fields)}}}}};
        EXPECT_THROW(engine::FromJson(doc), engine::ObjectJsonError) << fields;
    }
}

} // namespace

// What the encode-side generator refuses: schema forms for which the codec's rules would write
// something other than what a receiver reads. Each schema is built in a pool of its own from a
// file description, the way protoc hands one over.

#include "net/protocol/EncodeScanGen.h"
#include "net/protocol/Protocol.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

namespace pb = google::protobuf;
using Tolvik::Network::codegen::GenerateEncodeScan;

// The generator's error for the schema, "" when it generates.
std::string Refusal(const pb::FileDescriptor* file) {
    // The generated text is thrown away; only whether generation succeeds matters. An exception
    // that is not a runtime_error passes through and fails the test.
    try {
        GenerateEncodeScan(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Returns nullptr when the text does not parse or the pool rejects the file. The pool owns the
// returned descriptor, so it must live as long as the descriptor is used.
const pb::FileDescriptor* Build(pb::DescriptorPool& pool, const std::string& text) {
    pb::FileDescriptorProto proto;
    if (!pb::TextFormat::ParseFromString(text, &proto)) return nullptr;
    return pool.BuildFile(proto);
}

// One message M in package T with the given fields, and an enumeration E listing 1 and 2, and
// an enumeration Z listing 0 and 1.
std::string Schema(const std::string& fields) {
    // The syntax has to be proto2: proto3 allows neither explicit defaults nor an enumeration
    // whose first value is not 0. The fields are spliced into M, whose closing brace is added at
    // the end.
    return R"(name: "t.proto" package: "T" syntax: "proto2"
        enum_type { name: "E" value { name: "E_ONE" number: 1 } value { name: "E_TWO" number: 2 } }
        enum_type { name: "Z" value { name: "Z_ZERO" number: 0 } value { name: "Z_ONE" number: 1 } }
        message_type { name: "M" )" +
           fields + " }";
}

// The number is always 5, so a schema can take just one field made here. `rest` is pasted in as
// further text-format entries, such as a default_value or the type_name an enumeration needs.
std::string Field(const std::string& name, const std::string& type, const std::string& rest = "") {
    return "field { name: \"" + name + "\" number: 5 label: LABEL_OPTIONAL type: " + type + " " + rest + " }";
}

TEST(EncodeScanGenerator, RefusesEveryDefaultThatIsNotTheZero) {
    struct Case {
        const char* name;
        std::string field;
        const char* refusal; // "" when it is accepted
    };
    // An enumeration field without a default_value takes the first listed value as its default.
    // That is why a field of type E is refused with 1 although its description names no default,
    // while one of type Z passes.
    const Case cases[] = {
        {"int32 default 7", Field("withDefault", "TYPE_INT32", "default_value: \"7\""),
         "EncodeScanGenerator: field T.M.withDefault has the default 7, not its type's zero"},
        {"int64 default -1", Field("f", "TYPE_INT64", "default_value: \"-1\""), "has the default -1"},
        {"bool default true", Field("f", "TYPE_BOOL", "default_value: \"true\""), "has the default true"},
        {"double default 1.5", Field("f", "TYPE_DOUBLE", "default_value: \"1.5\""), "has the default 1.5"},
        {"string default", Field("f", "TYPE_STRING", "default_value: \"x\""), "has the default \"x\""},
        {"bytes default", Field("f", "TYPE_BYTES", "default_value: \"x\""), "has the default \"x\""},
        {"enumeration starting at 1", Field("kind", "TYPE_ENUM", "type_name: \".T.E\""),
         "field T.M.kind has the default 1 (E_ONE), not its type's zero"},
        {"enumeration default 1", Field("kind", "TYPE_ENUM", "type_name: \".T.Z\" default_value: \"Z_ONE\""),
         "has the default 1 (Z_ONE)"},
        {"int32 default 0", Field("f", "TYPE_INT32", "default_value: \"0\""), ""},
        {"double default -0", Field("f", "TYPE_DOUBLE", "default_value: \"-0\""), ""},
        {"string default empty", Field("f", "TYPE_STRING", "default_value: \"\""), ""},
        {"enumeration starting at 0", Field("kind", "TYPE_ENUM", "type_name: \".T.Z\""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every schema is named t.proto, and a pool does not take two different files under one
        // name, so each case gets its own.
        pb::DescriptorPool pool;
        const pb::FileDescriptor* file = Build(pool, Schema(c.field));
        ASSERT_NE(file, nullptr);
        const std::string refusal = Refusal(file);
        // The accepted cases need an exact comparison: searching for an empty text succeeds in any
        // string and would hide a refusal.
        if (std::string(c.refusal).empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

TEST(EncodeScanGenerator, RefusesAFieldOfAnImportedMessageType) {
    pb::DescriptorPool pool;
    // The imported file has to be in the pool first, because BuildFile resolves the dependency of
    // t.proto from what the pool already holds.
    ASSERT_NE(
        Build(pool, R"(name: "other.proto" package: "O" syntax: "proto2" message_type { name: "Far" })"),
        nullptr);
    const pb::FileDescriptor* file = Build(pool, R"(name: "t.proto" package: "T" syntax: "proto2"
        dependency: "other.proto"
        message_type { name: "M" field { name: "far" number: 1 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                                         type_name: ".O.Far" } })");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Refusal(file), "EncodeScanGenerator: field T.M.far is of the message type O.Far, declared in "
                             "other.proto: the codec handles only the message types of t.proto");
}

TEST(EncodeScanGenerator, GeneratesForTheProtocol) {
    // Runs the checks above on the real schema, so a nonzero default or a field of an imported
    // message type added there makes this test fail and shows the generator's reason.
    EXPECT_EQ(Refusal(Velmora::Message::NetMessage::descriptor()->file()), "");
}

} // namespace

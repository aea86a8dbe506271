// Golden byte strings of the protocol's wire form, checked both ways: the message encodes to
// exactly these bytes, and these bytes decode to exactly this message.

#include "WireBytes.h"
#include "net/protocol/MessageCodec.h"

#include <functional>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace Velmora::Message;
using protocol_test::Bytes;
using protocol_test::Hex;
using protocol_test::ToHex;
using Tolvik::Network::MessageCodec;

struct Golden {
    const char* name;
    std::function<std::unique_ptr<google::protobuf::Message>()> make;
    const char* hex;
};

template <class T>
std::function<std::unique_ptr<google::protobuf::Message>()> Make(std::function<void(T&)> fill) {
    return [fill] {
        auto m = std::make_unique<T>();
        fill(*m);
        return m;
    };
}

const Golden kGoldens[] = {
    {"EnvelopeWithNeitherPart", Make<NetMessage>([](NetMessage&) {}), ""},
    {"EmptyRequestMember", Make<NetMessage>([](NetMessage& m) { m.mutable_request()->mutable_gameleave(); }),
     "0A 02 2A 00"},
    {"StatusNotifyTakesATwoByteKey",
     Make<NetMessage>([](NetMessage& m) { m.mutable_response()->mutable_statusnotify(); }), "12 03 A2 06 00"},
    {"BothParts", Make<NetMessage>([](NetMessage& m) {
         m.mutable_request()->mutable_gameleave();
         m.mutable_response()->mutable_statusnotify();
     }),
     "0A 02 2A 00 12 03 A2 06 00"},
    {"NegativeEnumTakesTenBytes", Make<ChatMessage>([](ChatMessage& m) { m.set_channel(CHAT_CHANNEL_ALL); }),
     "08 FF FF FF FF FF FF FF FF FF 01"},
    {"NegativeEnumInsideTheEnvelope", Make<NetMessage>([](NetMessage& m) {
         m.mutable_request()->mutable_chat()->mutable_message()->set_channel(CHAT_CHANNEL_ALL);
     }),
     "0A 10 F2 01 0D 0A 0B 08 FF FF FF FF FF FF FF FF FF 01"},
    {"SuccessfulAnswerCarriesNothing", Make<UserLoginResponse>([](UserLoginResponse&) {}), ""},
    {"FailedAnswer", Make<UserLoginResponse>([](UserLoginResponse& m) { m.set_result(RESULT_FAILED); }),
     "08 01"},
    {"FailedLoginInTheEnvelope", Make<NetMessage>([](NetMessage& m) {
         m.mutable_response()->mutable_userlogin()->set_result(RESULT_FAILED);
     }),
     "12 04 12 02 08 01"},
    {"PackedList", Make<NQuestInfo>([](NQuestInfo& m) {
         m.add_targets(1);
         m.add_targets(300);
     }),
     "22 03 01 AC 02"},
    {"NegativeCoordinate", Make<NVector3>([](NVector3& m) { m.set_x(-1); }),
     "08 FF FF FF FF FF FF FF FF FF 01"},
    {"SixtyFourBitGold", Make<NCharacterInfo>([](NCharacterInfo& m) { m.set_gold(4294967301LL); }),
     "50 85 80 80 80 10"},
    {"Double", Make<ChatMessage>([](ChatMessage& m) { m.set_time(1.5); }), "41 00 00 00 00 00 00 F8 3F"},
    {"BoolTrue", Make<ItemEquipRequest>([](ItemEquipRequest& m) { m.set_isequip(true); }), "18 01"},
    {"FieldsInNumberOrder", Make<NCharacterInfo>([](NCharacterInfo& m) {
         m.set_ride(2);
         m.set_name("Ann");
         m.set_id(7);
     }),
     "08 07 22 03 41 6E 6E 88 01 02"},
    {"EmptyRecordIsStillWritten", Make<BagSaveRequest>([](BagSaveRequest& m) { m.mutable_baginfo(); }),
     "0A 00"},
    {"EmptyByteStringIsNotNull", Make<NBagInfo>([](NBagInfo& m) { m.set_items(""); }), "12 00"},
    {"QuestListForAll", Make<NetMessage>([](NetMessage& m) { m.mutable_request()->mutable_questlist(); }),
     "0A 02 62 00"},
    {"EmptyChatAnswer", Make<NetMessage>([](NetMessage& m) { m.mutable_response()->mutable_chat(); }),
     "12 03 F2 01 00"},
    {"EmptyPassword", Make<UserLoginRequest>([](UserLoginRequest& m) { m.set_user("a"); }), "0A 01 61"},
    {"ChatLine", Make<ChatMessage>([](ChatMessage& m) {
         m.set_time(1.5);
         m.set_message("hi");
         m.set_to_name("b");
         m.set_to_id(2);
         m.set_from_name("a");
         m.set_from_id(1);
         m.set_id(5);
         m.set_channel(WORLD);
     }),
     "08 02 10 05 18 01 22 01 61 28 02 32 01 62 3A 02 68 69 41 00 00 00 00 00 00 F8 3F"},
    {"EntitySyncEvent", Make<NEntitySync>([](NEntitySync& m) {
         m.set_id(3);
         m.set_event(MOVE_FWD);
         NEntity* e = m.mutable_entity();
         e->set_id(3);
         e->mutable_position()->set_x(1);
         e->mutable_position()->set_y(2);
         e->mutable_position()->set_z(3);
         e->set_speed(100);
     }),
     "08 03 10 02 1A 0C 08 03 12 06 08 01 10 02 18 03 20 64"},
};

void PrintTo(const Golden& c, std::ostream* os) { *os << c.name; }

class GoldenBytes : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenBytes, EncodesToTheBytes) {
    const auto message = GetParam().make();
    EXPECT_EQ(ToHex(MessageCodec::Encode(*message)), ToHex(Hex(GetParam().hex)));
}

TEST_P(GoldenBytes, BytesDecodeToTheMessage) {
    const auto expected = GetParam().make();
    std::unique_ptr<google::protobuf::Message> decoded(expected->New());
    MessageCodec::Decode(Hex(GetParam().hex), *decoded);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*decoded, *expected))
        << "decoded:\n"
        << decoded->DebugString() << "expected:\n"
        << expected->DebugString();
    EXPECT_EQ(ToHex(MessageCodec::Encode(*decoded)), ToHex(Hex(GetParam().hex)));
}

INSTANTIATE_TEST_SUITE_P(Protocol, GoldenBytes, ::testing::ValuesIn(kGoldens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GoldenDecode, ZeroBytesGiveAnEnvelopeWithNeitherPart) {
    const NetMessage m = MessageCodec::Decode(Bytes{});
    EXPECT_FALSE(m.has_request());
    EXPECT_FALSE(m.has_response());
}

TEST(GoldenDecode, AbsentFieldsReadAsTheirDefaults) {
    UserLoginResponse m;
    MessageCodec::Decode(Bytes{}, m);
    EXPECT_EQ(m.result(), SUCCESS);
    EXPECT_EQ(m.errormsg(), "");
    EXPECT_FALSE(m.has_userinfo());

    NQuestInfo q;
    MessageCodec::Decode(Bytes{}, q);
    EXPECT_EQ(q.targets_size(), 0);
    EXPECT_EQ(MessageCodec::Encode(q).size(), 0u);

    ChatMessage c;
    MessageCodec::Decode(Hex("10 05"), c);
    EXPECT_EQ(c.channel(), CHAT_CHANNEL_UNSET);
    EXPECT_FALSE(c.has_channel());
}

TEST(GoldenDecode, FieldsAreAcceptedInAnyOrderAndWrittenBackInNumberOrder) {
    NCharacterInfo m;
    MessageCodec::Decode(Hex("88 01 02 22 03 41 6E 6E 08 07"), m);
    EXPECT_EQ(m.id(), 7);
    EXPECT_EQ(m.name(), "Ann");
    EXPECT_EQ(m.ride(), 2);
    EXPECT_EQ(ToHex(MessageCodec::Encode(m)), "08 07 22 03 41 6E 6E 88 01 02");
}

TEST(GoldenDecode, PackedListAlsoArrivesAsOneVarintPerValue) {
    for (const char* hex : {"20 01 20 AC 02", "22 01 01 20 AC 02", "20 01 22 02 AC 02"}) {
        NQuestInfo m;
        MessageCodec::Decode(Hex(hex), m);
        ASSERT_EQ(m.targets_size(), 2) << hex;
        EXPECT_EQ(m.targets(0), 1) << hex;
        EXPECT_EQ(m.targets(1), 300) << hex;
        EXPECT_EQ(ToHex(MessageCodec::Encode(m)), "22 03 01 AC 02") << hex;
    }
}

TEST(GoldenDecode, UndeclaredNumberIsKeptAndWrittenAfterTheDeclaredFields) {
    // Number 1 of MapEntitySyncResponse is declared by no field; its events come from 2 only.
    MapEntitySyncResponse m;
    MessageCodec::Decode(Hex("0A 01 78 12 00"), m);
    EXPECT_EQ(m.entitysyncs_size(), 1);
    EXPECT_EQ(m.GetReflection()->GetUnknownFields(m).field_count(), 1);
    EXPECT_EQ(ToHex(MessageCodec::Encode(m)), "12 00 0A 01 78");
}

TEST(GoldenDecode, UnknownFieldsOfEveryWireFormSurviveARoundTrip) {
    // Around the request member: field 3 varint, 4 fixed64, 5 length-delimited, 6 a group
    // holding a varint, 7 fixed32. They come back after the declared member, in arrival order.
    const char* unknownBefore = "18 96 01 21 01 02 03 04 05 06 07 08 2A 02 68 69";
    const char* unknownAfter = "33 08 01 34 3D 01 02 03 04";
    const Bytes body = Hex(std::string(unknownBefore) + " 0A 02 2A 00 " + unknownAfter);
    const NetMessage m = MessageCodec::Decode(body);
    EXPECT_TRUE(m.request().has_gameleave());
    EXPECT_EQ(m.GetReflection()->GetUnknownFields(m).field_count(), 5);
    EXPECT_EQ(ToHex(MessageCodec::Encode(m)),
              ToHex(Hex(std::string("0A 02 2A 00 ") + unknownBefore + " " + unknownAfter)));
}

TEST(GoldenDecode, UnknownFieldInsideANestedRecordIsKept) {
    // An NVector3 (inside NEntity inside NEntitySync) carrying an undeclared field 9.
    const Bytes body = Hex("1A 07 12 05 08 01 48 E7 07");
    NEntitySync m;
    MessageCodec::Decode(body, m);
    EXPECT_EQ(m.entity().position().x(), 1);
    EXPECT_EQ(ToHex(MessageCodec::Encode(m)), ToHex(body));
}

TEST(GoldenDecode, DecodingIntoAnObjectYieldsExactlyTheReceivedElementsInWireOrder) {
    MapEntitySyncResponse m;
    m.add_entitysyncs()->set_id(90);
    m.add_entitysyncs()->set_id(91);
    MessageCodec::Decode(Hex("12 02 08 01 12 02 08 02 12 02 08 03"), m);
    ASSERT_EQ(m.entitysyncs_size(), 3);
    EXPECT_EQ(m.entitysyncs(0).id(), 1);
    EXPECT_EQ(m.entitysyncs(1).id(), 2);
    EXPECT_EQ(m.entitysyncs(2).id(), 3);
}

TEST(GoldenDecode, SameClassArrivesInEitherEnvelope) {
    // friendAddReq (15) carries FriendAddRequest in both parts.
    const NetMessage m = MessageCodec::Decode(Hex("0A 04 7A 02 08 01 12 04 7A 02 08 02"));
    EXPECT_EQ(m.request().friendaddreq().from_id(), 1);
    EXPECT_EQ(m.response().friendaddreq().from_id(), 2);
    EXPECT_EQ(m.request().friendaddreq().GetDescriptor(), m.response().friendaddreq().GetDescriptor());
}

} // namespace

// Bodies the codec must refuse: each gives a DecodeError whose text says what is wrong, never a
// crash and never a half-decoded message.

#include "WireBytes.h"
#include "net/protocol/MessageCodec.h"

#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace Velmora::Message;
using protocol_test::Bytes;
using protocol_test::Hex;
using Tolvik::Network::DecodeError;
using Tolvik::Network::MessageCodec;

struct BadBody {
    const char* name;
    const char* hex;
    const char* says; // part of the exception text
};

const BadBody kBadBodies[] = {
    // Not a valid encoding.
    {"TruncatedTag", "80", "body ends inside a field tag (at byte 0)"},
    {"TagLongerThanFiveBytes", "FF FF FF FF FF 01", "field tag longer than 5 bytes"},
    {"TruncatedVarint", "0A 04 22 02 08 80",
     "field 1 'characterIdx' of Velmora.Message.UserGameEnterRequest: the varint is cut short"},
    {"VarintLongerThanTenBytes", "0A 0D 22 0B 08 FF FF FF FF FF FF FF FF FF FF",
     "varint longer than 10 bytes"},
    {"TruncatedUnknownVarint", "18", "unknown field 3: the varint is cut short"},
    {"TruncatedLength", "0A", "field 1 'Request' of Velmora.Message.NetMessage: the length is cut short"},
    {"LengthPastTheEnd", "0A 05 2A 00", "length 5 runs past the end (2 bytes left)"},
    {"LengthPastItsEnclosingRecord", "0A 02 2A 05", "length 5 runs past the end (0 bytes left)"},
    {"LengthOutOfRange", "0A FF FF FF FF 0F", "length out of range"},
    {"UnknownLengthPastTheEnd", "2A 09 00", "unknown field 5: length 9 runs past the end"},
    {"TruncatedDouble", "0A 08 F2 01 05 0A 03 41 00 00",
     "field 8 'time' of Velmora.Message.ChatMessage: the 64-bit value is cut short"},
    {"TruncatedUnknownFixed32", "3D 01 02", "unknown field 7: the 32-bit value is cut short"},
    {"PackedListEndsInsideAVarint", "12 08 6A 06 1A 04 22 02 01 AC",
     "field 4 'targets' of Velmora.Message.NQuestInfo: the varint is cut short"},
    // The last value of a packed list runs on into the bytes behind the list.
    {"PackedVarintRunsPastItsList", "12 09 6A 07 1A 05 22 02 01 AC 02",
     "field 4 'targets' of Velmora.Message.NQuestInfo: the varint is cut short (at byte 9)"},
    // Lengths of 6 to 10 bytes hold a small value; the standard reader takes at most 5.
    {"SixByteLength", "0A 80 80 80 80 80 00",
     "field 1 'Request' of Velmora.Message.NetMessage: length out of range (at byte 1)"},
    {"TenByteLengthOfAString", "0A 0D 12 0B 0A 80 80 80 80 80 80 80 80 80 00",
     "field 1 'user' of Velmora.Message.UserLoginRequest: length out of range (at byte 5)"},
    {"SixByteLengthOfAnUnknownField", "2A 81 80 80 80 80 00 00",
     "unknown field 5: length out of range (at byte 1)"},
    {"FieldNumberZero", "00", "field number 0"},
    {"FieldNumberZeroLengthDelimited", "02 00", "field number 0"},
    {"WireType6", "0E", "invalid wire type 6 for field 1"},
    {"WireType7", "0F", "invalid wire type 7 for field 1"},
    {"EndGroupOutsideAGroup", "94 03", "end-group tag of field 50 outside any group"},
    {"GroupNotClosed", "93 03 08 01", "group of field 50 is not closed"},
    {"GroupClosedByAnotherField", "93 03 9C 03", "group of field 50 closed by the end-group tag of field 51"},
    // A declared field in a wire form that cannot hold its type.
    {"RecordAsVarint", "08 01",
     "field 1 'Request' of Velmora.Message.NetMessage arrived as wire type 0 (varint); its type "
     "needs wire type 2 (length-delimited)"},
    {"RecordAsGroup", "0B 0C", "'Request' of Velmora.Message.NetMessage arrived as wire type 3"},
    {"Int32AsLengthDelimited", "0A 05 22 03 0A 01 00",
     "field 1 'characterIdx' of Velmora.Message.UserGameEnterRequest arrived as wire type 2"},
    {"EnumAsFixed64", "0A 0E F2 01 0B 0A 09 09 01 00 00 00 00 00 00 00",
     "field 1 'channel' of Velmora.Message.ChatMessage arrived as wire type 1 (64-bit)"},
    {"DoubleAsVarint", "0A 07 F2 01 04 0A 02 40 01",
     "field 8 'time' of Velmora.Message.ChatMessage arrived as wire type 0 (varint); its type "
     "needs wire type 1 (64-bit)"},
    {"StringAsVarint", "0A 04 12 02 08 01",
     "field 1 'user' of Velmora.Message.UserLoginRequest arrived as wire type 0"},
    {"BoolAsFixed32", "0A 07 5A 05 1D 01 00 00 00",
     "field 3 'isEquip' of Velmora.Message.ItemEquipRequest arrived as wire type 5 (32-bit)"},
    {"PackedListAsFixed32", "12 09 6A 07 1A 05 25 01 00 00 00",
     "field 4 'targets' of Velmora.Message.NQuestInfo arrived as wire type 5"},
    // Enumeration numbers the enumeration does not list.
    {"ChatChannelSumOfTwo", "0A 07 F2 01 04 0A 02 08 03",
     "field 1 'channel' of Velmora.Message.ChatMessage holds 3, which "
     "Velmora.Message.CHAT_CHANNEL does not list (at byte 8)"},
    {"ChatChannelPlaceholderZero", "0A 07 F2 01 04 0A 02 08 00",
     "holds 0, which Velmora.Message.CHAT_CHANNEL does not list"},
    {"ChatChannelNegativeUnlisted", "0A 10 F2 01 0D 0A 0B 08 FE FF FF FF FF FF FF FF FF 01",
     "holds -2, which Velmora.Message.CHAT_CHANNEL does not list"},
    {"StatusType4", "12 07 A2 06 04 0A 02 08 04",
     "field 1 'type' of Velmora.Message.NStatus holds 4, which Velmora.Message.STATUS_TYPE does "
     "not list"},
    {"GuildAdminCommandPlaceholderZero", "0A 05 EA 01 02 08 00",
     "holds 0, which Velmora.Message.GUILD_ADMIN_COMMAND does not list"},
    {"GuildAdminCommand5", "0A 05 EA 01 02 08 05",
     "holds 5, which Velmora.Message.GUILD_ADMIN_COMMAND does not list"},
    {"Result2", "12 04 12 02 08 02", "holds 2, which Velmora.Message.RESULT does not list"},
};

void PrintTo(const BadBody& c, std::ostream* os) { *os << c.name; }

class BadBodies : public ::testing::TestWithParam<BadBody> {};

TEST_P(BadBodies, DecodeThrowsWithAClearText) {
    try {
        MessageCodec::Decode(Hex(GetParam().hex));
        FAIL() << "decoded without an error";
    } catch (const DecodeError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("cannot decode Velmora.Message.NetMessage: ", 0), 0u) << text;
        EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Protocol, BadBodies, ::testing::ValuesIn(kBadBodies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadInput, FailedDecodeLeavesTheTargetCleared) {
    ChatMessage m;
    m.set_id(9);
    EXPECT_THROW(MessageCodec::Decode(Hex("10 05 08 03"), m), DecodeError);
    EXPECT_FALSE(m.has_id());
    EXPECT_EQ(m.ByteSizeLong(), 0u);
}

// A chain of records nested `levels` deep below an NCharacterInfo: each NCharacterInfo holds
// one friend (field 15), each NFriendInfo its character (field 2).
Bytes NestedCharacters(int levels) {
    Bytes content;
    for (int d = levels; d >= 1; --d) {
        const bool parentIsCharacter = (d - 1) % 2 == 0;
        Bytes wrapped{static_cast<std::uint8_t>(parentIsCharacter ? 0x7A : 0x12)};
        std::size_t size = content.size();
        while (size >= 0x80) {
            wrapped.push_back(static_cast<std::uint8_t>(size | 0x80));
            size >>= 7;
        }
        wrapped.push_back(static_cast<std::uint8_t>(size));
        wrapped.insert(wrapped.end(), content.begin(), content.end());
        content = std::move(wrapped);
    }
    return content;
}

TEST(BadInput, NestingUpToTheLimitDecodesAndOneLevelMoreFails) {
    NCharacterInfo ok;
    MessageCodec::Decode(NestedCharacters(MessageCodec::kMaxDepth), ok);
    EXPECT_EQ(ok.friends_size(), 1);
    EXPECT_EQ(MessageCodec::Encode(ok), NestedCharacters(MessageCodec::kMaxDepth));

    NCharacterInfo tooDeep;
    try {
        MessageCodec::Decode(NestedCharacters(MessageCodec::kMaxDepth + 1), tooDeep);
        FAIL() << "decoded without an error";
    } catch (const DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("nesting deeper than 100 levels"), std::string::npos)
            << e.what();
    }
}

// Where the header of the record at `level` (1 = the outermost) starts in NestedCharacters.
std::size_t HeaderOffset(const Bytes& body, int level) {
    std::size_t at = 0;
    for (int d = 1; d < level; ++d) {
        ++at; // the tag
        while (body[at] >= 0x80)
            ++at;
        ++at; // the length's last byte
    }
    return at;
}

// The walk refuses too deep a nesting itself, where it finds it, before the stock parser runs.
TEST(BadInput, TooDeepNestingIsRefusedWhereItStarts) {
    const Bytes records = NestedCharacters(MessageCodec::kMaxDepth + 1);
    NCharacterInfo into;
    try {
        MessageCodec::Decode(records, into);
        FAIL() << "decoded without an error";
    } catch (const DecodeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot decode Velmora.Message.NCharacterInfo: nesting deeper than 100 "
                  "levels (at byte " +
                      std::to_string(HeaderOffset(records, MessageCodec::kMaxDepth + 1)) + ")");
    }

    // Unknown groups (start-group and end-group of the undeclared field 50) in the envelope.
    auto groups = [](int levels) {
        Bytes b;
        for (int i = 0; i < levels; ++i)
            b.insert(b.end(), {0x93, 0x03});
        for (int i = 0; i < levels; ++i)
            b.insert(b.end(), {0x94, 0x03});
        return b;
    };
    EXPECT_NO_THROW(MessageCodec::Decode(groups(MessageCodec::kMaxDepth)));
    try {
        MessageCodec::Decode(groups(MessageCodec::kMaxDepth + 1));
        FAIL() << "decoded without an error";
    } catch (const DecodeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot decode Velmora.Message.NetMessage: nesting deeper than 100 levels (at byte 200)");
    }
}

TEST(BadInput, VeryDeepNestingFailsWithoutExhaustingTheStack) {
    Bytes groups;
    for (int i = 0; i < 200000; ++i) {
        groups.push_back(0x93); // start-group of the undeclared field 50
        groups.push_back(0x03);
    }
    EXPECT_THROW(MessageCodec::Decode(groups), DecodeError);
    NCharacterInfo m;
    EXPECT_THROW(MessageCodec::Decode(NestedCharacters(5000), m), DecodeError);
}

// A login answer with one character that uses every kind of field.
Bytes RichBody() {
    NetMessage m;
    UserLoginResponse* login = m.mutable_response()->mutable_userlogin();
    login->set_errormsg("ok");
    NCharacterInfo* c = login->mutable_userinfo()->mutable_player()->add_characters();
    c->set_id(1);
    c->set_name("Mira");
    c->set_type(Monster);
    c->set_class_(ARCHER);
    c->set_gold(-5);
    c->mutable_entity()->mutable_position()->set_x(-3);
    c->add_items()->set_count(2);
    c->mutable_bag()->set_items(std::string("\x01\x02", 2));
    c->set_equips("");
    NQuestInfo* q = c->add_quests();
    q->set_status(QUEST_STATUS_FAILED);
    q->add_targets(-1);
    q->add_targets(7);
    c->add_friends()->mutable_friendinfo()->set_level(3);
    c->mutable_guild()->add_applies()->set_result(ACCEPT);
    m.mutable_response()->mutable_chat()->add_worldmessages()->set_channel(CHAT_CHANNEL_ALL);
    m.mutable_response()->mutable_chat()->mutable_worldmessages(0)->set_time(2.25);
    return MessageCodec::Encode(m);
}

// Every cut and every single-byte change of a valid body either decodes or gives a
// DecodeError; the codec's own checks catch every fault before the stock parser sees it.
TEST(BadInput, EveryPrefixAndEveryByteChangeDecodesOrFailsCleanly) {
    const Bytes body = RichBody();
    ASSERT_GT(body.size(), 40u);
    // Changed bytes inside a text make it invalid UTF-8, which the stock parser of a debug build
    // reports on its log (and accepts); keep the test output quiet.
    google::protobuf::LogSilencer quiet;
    auto tryDecode = [](const Bytes& bytes) {
        try {
            const NetMessage m = MessageCodec::Decode(bytes);
            // What decodes must encode again and read back the same.
            EXPECT_EQ(MessageCodec::Encode(MessageCodec::Decode(MessageCodec::Encode(m))),
                      MessageCodec::Encode(m));
        } catch (const DecodeError& e) {
            EXPECT_EQ(std::string(e.what()).find("Protocol Buffers parser refused"), std::string::npos)
                << e.what();
        }
    };
    for (std::size_t n = 0; n < body.size(); ++n) {
        tryDecode(Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        for (std::uint8_t value : {0x00, 0x01, 0x07, 0x7F, 0x80, 0xFF}) {
            Bytes changed = body;
            changed[i] = value;
            tryDecode(changed);
        }
    }
}

} // namespace

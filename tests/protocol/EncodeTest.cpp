// What Encode writes and refuses beyond the golden strings: set fields at their default, the
// unlisted enumeration numbers a sender can put in through reflection, nesting, and how the
// output buffer is filled.

#include "WireBytes.h"
#include "net/protocol/MessageCodec.h"

#include <array>
#include <functional>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace pb = google::protobuf;
using namespace Velmora::Message;
using protocol_test::Bytes;
using protocol_test::Hex;
using protocol_test::ToHex;
using Tolvik::Network::EncodeError;
using Tolvik::Network::MessageCodec;
using Tolvik::Network::ProtocolError;

// Hands back the refusal text, so tests can compare it whole or search it. When nothing is thrown,
// the fixed text in parentheses comes back and fails either kind of check. An exception that is
// not an EncodeError leaves the helper and fails the calling test.
std::string EncodeErrorText(const pb::Message& m) {
    try {
        MessageCodec::Encode(m);
    } catch (const EncodeError& e) {
        return e.what();
    }
    return "(encoded without an error)";
}

TEST(Encode, SingularFieldsSetToTheirDefaultAreNotWritten) {
    UserLoginResponse answer;
    answer.set_result(SUCCESS);
    answer.set_errormsg("");
    EXPECT_EQ(ToHex(MessageCodec::Encode(answer)), "");
    // The stock serializer would write both, which is not the protocol's wire form.
    EXPECT_EQ(answer.SerializeAsString().size(), 4u);

    UserGameEnterRequest enter;
    enter.set_characteridx(0);
    EXPECT_EQ(ToHex(MessageCodec::Encode(enter)), "");

    // isequip false is set on purpose, yet the body carries itemid alone: 10 is field 2 as a
    // varint (2 << 3 | 0) and 04 its value. A receiver reads the absent bool as false, so the
    // meaning survives.
    ItemEquipRequest takeOff;
    takeOff.set_itemid(4);
    takeOff.set_isequip(false);
    EXPECT_EQ(ToHex(MessageCodec::Encode(takeOff)), "10 04");

    NCharacterInfo c;
    c.set_type(Player);
    c.set_class_(CHARACTER_CLASS_NONE);
    c.set_name("");
    c.set_gold(0);
    EXPECT_EQ(ToHex(MessageCodec::Encode(c)), "");

    QuestListRequest all;
    all.set_listtype(QUEST_LIST_TYPE_ALL);
    EXPECT_EQ(ToHex(MessageCodec::Encode(all)), "");

    ChatMessage line;
    line.set_time(0.0);
    line.set_channel(CHAT_CHANNEL_UNSET);
    EXPECT_EQ(ToHex(MessageCodec::Encode(line)), "");
    line.set_time(-0.0); // equal to 0, so not written either
    EXPECT_EQ(ToHex(MessageCodec::Encode(line)), "");

    GuildAdminRequest admin;
    admin.set_command(GUILD_ADMIN_COMMAND_UNSET);
    admin.set_target(3);
    EXPECT_EQ(ToHex(MessageCodec::Encode(admin)), "10 03");

    MapCharacterEnterResponse enterMap;
    enterMap.set_mapid(5);
    EXPECT_EQ(ToHex(MessageCodec::Encode(enterMap)), "08 05");
}

// Records and byte strings follow presence, not content. 62 is 12 << 3 | 2 and 6A is 13 << 3 | 2,
// each followed by the length 00. Dropping them would lose the difference between an empty value
// and an absent one, which the decode half checks.
TEST(Encode, SetRecordsAndByteStringsAreWrittenEvenWhenEmpty) {
    NCharacterInfo c;
    c.set_equips("");
    c.mutable_bag();
    EXPECT_EQ(ToHex(MessageCodec::Encode(c)), "62 00 6A 00");
    NCharacterInfo back;
    MessageCodec::Decode(Hex("62 00 6A 00"), back);
    EXPECT_TRUE(back.has_equips());
    EXPECT_TRUE(back.has_bag());
}

TEST(Encode, UnlistedEnumerationNumbersAreRefused) {
    // Reflection is how a sender outside C++ sets numbers; an unlisted one lands in the unknown
    // fields under the enumeration field's own number.
    NetMessage m;
    ChatMessage* line = m.mutable_request()->mutable_chat()->mutable_message();
    line->GetReflection()->SetEnumValue(line, ChatMessage::descriptor()->FindFieldByName("channel"), 3);
    // The type before the colon is the message handed to Encode; the one after "of" is the record
    // that holds the field. Here they differ because the bad channel sits three records down.
    EXPECT_EQ(EncodeErrorText(m),
              "cannot encode Velmora.Message.NetMessage: field 1 'channel' of "
              "Velmora.Message.ChatMessage holds 3, which Velmora.Message.CHAT_CHANNEL does not list");

    NetMessage status;
    NStatus* s = status.mutable_response()->mutable_statusnotify()->add_status();
    s->GetReflection()->SetEnumValue(s, NStatus::descriptor()->FindFieldByName("type"), 4);
    EXPECT_NE(EncodeErrorText(status).find("holds 4, which Velmora.Message.STATUS_TYPE does not list"),
              std::string::npos);

    // Whether a number is listed depends on the enumeration: -1 is refused for this command but
    // accepted for the chat channel below.
    GuildAdminRequest admin;
    admin.GetReflection()->SetEnumValue(&admin, GuildAdminRequest::descriptor()->FindFieldByName("command"),
                                        -1);
    EXPECT_NE(EncodeErrorText(admin).find("holds -1, which Velmora.Message.GUILD_ADMIN_COMMAND"),
              std::string::npos);

    // Listed numbers set the same way are fine, -1 included.
    ChatMessage all;
    all.GetReflection()->SetEnumValue(&all, ChatMessage::descriptor()->FindFieldByName("channel"), -1);
    // A negative enumeration number is sign-extended to 64 bits before it becomes a varint. Nine
    // FF bytes carry 63 bits and the final 01 the last one, so -1 takes ten bytes after the tag
    // 08.
    EXPECT_EQ(ToHex(MessageCodec::Encode(all)), "08 FF FF FF FF FF FF FF FF FF 01");
}

TEST(Encode, DeclaredNumberHeldAsUnknownFieldIsRefused) {
    NVector3 v;
    // The name of the field comes from the schema although the value lies among the unknown
    // fields: number 1 is declared as x, an integer, so a length-delimited value cannot stand for
    // it.
    v.GetReflection()->MutableUnknownFields(&v)->AddLengthDelimited(1, "x");
    EXPECT_EQ(EncodeErrorText(v),
              "cannot encode Velmora.Message.NVector3: field 1 'x' of Velmora.Message.NVector3 is "
              "held as wire type 2 (length-delimited); its type needs wire type 0 (varint)");

    // Unknown fields go out after the declared ones, and a parser keeps the last value it meets
    // for a singular field. Written as held, this message would therefore read back with z as 5
    // instead of 4.
    NVector3 twice;
    twice.set_z(4);
    twice.GetReflection()->MutableUnknownFields(&twice)->AddVarint(3, 5);
    EXPECT_EQ(EncodeErrorText(twice),
              "cannot encode Velmora.Message.NVector3: field 3 'z' of Velmora.Message.NVector3 is "
              "held twice, once among the unknown fields");

    // In its own wire form and alone it would still be written after the declared fields, out
    // of order, and inside a record the check is the same.
    NetMessage nested;
    NVector3* position = nested.mutable_response()
                             ->mutable_mapentitysync()
                             ->add_entitysyncs()
                             ->mutable_entity()
                             ->mutable_position();
    position->set_x(1);
    position->GetReflection()->MutableUnknownFields(position)->AddVarint(2, 7);
    EXPECT_EQ(EncodeErrorText(nested),
              "cannot encode Velmora.Message.NetMessage: field 2 'y' of Velmora.Message.NVector3 is "
              "held among the unknown fields");
}

// An unknown field is written under its own number, so a number no field can have would give a
// body that every decoder refuses (0, 2^29 and above) or one under another number (-1 comes out
// as 536870911).
TEST(Encode, UnknownFieldNumbersOutsideTheFieldRangeAreRefused) {
    // A tag holds the number shifted left by 3 in 32 bits. Both 1 << 29 and -536870912 lose all
    // their set bits that way and end up as number 0, while -1 keeps 29 set bits and turns into a
    // valid but different number.
    for (const int number : {0, 1 << 29, -1, -536870912}) {
        SCOPED_TRACE(number);
        NVector3 top;
        top.GetReflection()->MutableUnknownFields(&top)->AddVarint(number, 1);
        EXPECT_EQ(EncodeErrorText(top), "cannot encode Velmora.Message.NVector3: unknown field number " +
                                            std::to_string(number) +
                                            " of Velmora.Message.NVector3 is outside 1-536870911");

        NetMessage inGroup;
        NVector3* v = inGroup.mutable_response()
                          ->mutable_mapentitysync()
                          ->add_entitysyncs()
                          ->mutable_entity()
                          ->mutable_position();
        // The bad number now sits inside a group whose own number, 20, is valid, so the range
        // check has to descend into group contents. Using a fixed32 here and a varint above shows
        // that the wire type makes no difference.
        v->GetReflection()->MutableUnknownFields(v)->AddGroup(20)->AddFixed32(number, 1);
        EXPECT_EQ(EncodeErrorText(inGroup),
                  "cannot encode Velmora.Message.NetMessage: unknown field number " + std::to_string(number) +
                      " of Velmora.Message.NVector3 is outside 1-536870911");
    }
    // The largest number, 536870911, gives the tag FFFFFFF8, written as F8 FF FF FF 0F. Group 20
    // opens with A3 01 (20 << 3 | 3) and closes with A4 01 (20 << 3 | 4). The two come out in the
    // order they were added, not sorted by number.
    NVector3 edges;
    edges.GetReflection()->MutableUnknownFields(&edges)->AddVarint(536870911, 1);
    edges.GetReflection()->MutableUnknownFields(&edges)->AddGroup(20)->AddVarint(4, 2);
    EXPECT_EQ(ToHex(MessageCodec::Encode(edges)), "F8 FF FF FF 0F 01 A3 01 20 02 A4 01");
}

// A message holding a set default goes to the writer once the scan meets that field; every
// fault behind it is still found, with the same text as without the default.
TEST(Encode, FaultsBehindASetDefaultAreRefusedAlike) {
    struct Case {
        const char* name;
        // Runs once on an empty message and once on one that already holds a default, so it must
        // add the same fault each time and leave existing fields alone.
        std::function<void(NetMessage&)> fault;
    };
    const Case cases[] = {
        {"unlisted enumeration number",
         [](NetMessage& m) {
             ChatMessage* line = m.mutable_request()->mutable_chat()->mutable_message();
             line->GetReflection()->SetEnumValue(line, ChatMessage::descriptor()->FindFieldByName("channel"),
                                                 3);
         }},
        {"declared number among the unknown fields",
         [](NetMessage& m) {
             NVector3* v = m.mutable_response()
                               ->mutable_mapentitysync()
                               ->add_entitysyncs()
                               ->mutable_entity()
                               ->mutable_position();
             v->GetReflection()->MutableUnknownFields(v)->AddVarint(2, 7);
         }},
        {"unknown field number 0",
         [](NetMessage& m) {
             NVector3* v = m.mutable_response()
                               ->mutable_mapentitysync()
                               ->add_entitysyncs()
                               ->mutable_entity()
                               ->mutable_position();
             v->GetReflection()->MutableUnknownFields(v)->AddGroup(20)->AddVarint(0, 1);
         }},
        {"records nested too deep",
         [](NetMessage& m) {
             NCharacterInfo* c = m.mutable_response()
                                     ->mutable_userlogin()
                                     ->mutable_userinfo()
                                     ->mutable_player()
                                     ->add_characters();
             // Each pass adds two records, an NFriendInfo and the NCharacterInfo in it, so the
             // chain ends far beyond the limit: 5 records down to the first character plus 2 *
             // kMaxDepth.
             for (int d = 0; d < MessageCodec::kMaxDepth; ++d)
                 c = c->add_friends()->mutable_friendinfo();
         }},
        {"unknown groups nested too deep",
         [](NetMessage& m) {
             pb::UnknownFieldSet* set = m.GetReflection()->MutableUnknownFields(&m);
             // The groups hang directly on the top message with no record around them, so it takes
             // kMaxDepth + 1 of them to pass the limit by one.
             for (int d = 0; d < MessageCodec::kMaxDepth + 1; ++d)
                 set = set->AddGroup(20);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetMessage plain;
        c.fault(plain);
        const std::string refusal = EncodeErrorText(plain);
        // rfind with position 0 tests for a prefix. Without this check a fault that went unnoticed
        // in both messages would pass, since both calls would return the same "(encoded without an
        // error)" text.
        ASSERT_EQ(refusal.rfind("cannot encode Velmora.Message.NetMessage: ", 0), 0u) << refusal;
        NetMessage withDefault;
        withDefault.mutable_request()->mutable_userlogin()->set_user(""); // met first: request 1, member 2
        // The fault is added on top of the default already in place. In the chat case both end up
        // in the same request record, with the default ahead of the fault.
        c.fault(withDefault);
        EXPECT_EQ(EncodeErrorText(withDefault), refusal);
    }
}

TEST(Encode, UnknownGroupsCountTowardsTheNestingLimit) {
    // Builds an otherwise empty NVector3 with a single chain of groups. AddGroup returns the new
    // group's own field set, so reassigning set moves one level down per pass; with 0 levels the
    // message stays empty.
    auto nestedGroups = [](int levels) {
        NVector3 v;
        pb::UnknownFieldSet* set = v.GetReflection()->MutableUnknownFields(&v);
        for (int i = 0; i < levels; ++i) {
            set = set->AddGroup(20);
        }
        return v;
    };
    // Both sides of the boundary are pinned: kMaxDepth groups still encode, one more is refused.
    EXPECT_NO_THROW(MessageCodec::Encode(nestedGroups(MessageCodec::kMaxDepth)));
    EXPECT_NE(EncodeErrorText(nestedGroups(MessageCodec::kMaxDepth + 1)).find("nesting deeper than 100"),
              std::string::npos);
}

TEST(Encode, LeavesTheCallersMessageAsItWas) {
    NetMessage m;
    UserLoginResponse* login = m.mutable_response()->mutable_userlogin();
    login->set_result(SUCCESS);
    login->set_errormsg("");
    login->mutable_userinfo()->set_id(0);
    NetMessage before;
    before.CopyFrom(m);
    // Read from outside in: 12 04 is the response, 12 02 the user login, 1A 00 the user info. The
    // user info stays as an empty record once its id of 0 is left out, and both enclosing lengths
    // count the reduced contents.
    EXPECT_EQ(ToHex(MessageCodec::Encode(m)), "12 04 12 02 1A 00");
    // The differencer's plain Equals treats a field set to its default and an unset one as
    // different, so it would notice if Encode had cleared the defaults in the caller's message
    // instead of skipping them while writing.
    EXPECT_TRUE(pb::util::MessageDifferencer::Equals(m, before));
    EXPECT_TRUE(login->has_result());
    EXPECT_TRUE(login->has_errormsg());
    EXPECT_TRUE(login->userinfo().has_id());
}

// A message of a protocol type that was not made by the generated classes encodes as a generated
// one with the same contents.
TEST(Encode, DynamicMessagesEncodeLikeGeneratedOnes) {
    // The factory owns the type data behind the messages it makes and has to outlive them.
    // Declared before the dynamic message, it is destroyed after it.
    pb::DynamicMessageFactory factory;
    NetMessage generated;
    generated.mutable_request()->mutable_userlogin()->set_user("ann");
    // A field set to its default makes the dynamic message go through the dropping of defaults
    // too, not just through plain copying of values.
    generated.mutable_request()->mutable_userlogin()->set_passward("");
    generated.mutable_response()->mutable_chat()->add_guildmessages()->set_channel(CHAT_CHANNEL_ALL);
    std::unique_ptr<pb::Message> dynamic(factory.GetPrototype(NetMessage::descriptor())->New());
    dynamic->CopyFrom(generated);
    // Guards the premise: if the factory handed out the generated class, the comparison below
    // would hold a message against its own kind and prove nothing.
    ASSERT_NE(dynamic->GetReflection()->GetMessageFactory(), pb::MessageFactory::generated_factory());
    EXPECT_EQ(ToHex(MessageCodec::Encode(*dynamic)), ToHex(MessageCodec::Encode(generated)));
}

// z is set last but written first, as 18 01. Then come the unknown fields: 48 96 01 is field 9
// with 150, 55 is field 10 as a fixed32 with its low byte first, and 5B 08 01 5C is group 11
// around one varint.
TEST(Encode, UnknownFieldsAreWrittenAfterTheDeclaredOnes) {
    NVector3 v;
    pb::UnknownFieldSet* unknown = v.GetReflection()->MutableUnknownFields(&v);
    unknown->AddVarint(9, 150);
    unknown->AddFixed32(10, 0x04030201);
    unknown->AddGroup(11)->AddVarint(1, 1);
    v.set_z(1);
    EXPECT_EQ(ToHex(MessageCodec::Encode(v)), "18 01 48 96 01 55 01 02 03 04 5B 08 01 5C");
}

// Makes a chain of exactly `levels` records below the root, alternating NFriendInfo and
// NCharacterInfo. With 3, the first pass adds levels 1 and 2, the second adds level 3 and stops,
// as 4 is past the end. An odd count thus ends in an NFriendInfo, an even one in an
// NCharacterInfo.
NCharacterInfo Nested(int levels) {
    NCharacterInfo root;
    NCharacterInfo* c = &root;
    for (int d = 1; d <= levels; d += 2) {
        NFriendInfo* f = c->add_friends();
        if (d + 1 <= levels) {
            c = f->mutable_friendinfo();
        }
    }
    return root;
}

// The message passed in does not count as a level: kMaxDepth records below it are accepted and one
// more is refused, the same boundary as for unknown groups.
TEST(Encode, NestingBeyondTheLimitIsRefused) {
    EXPECT_NO_THROW(MessageCodec::Encode(Nested(MessageCodec::kMaxDepth)));
    EXPECT_NE(EncodeErrorText(Nested(MessageCodec::kMaxDepth + 1)).find("nesting deeper than 100"),
              std::string::npos);
}

TEST(Encode, AppendsToTheBufferAndAppendsNothingOnFailure) {
    std::vector<std::uint8_t> out{0xAA, 0xBB};
    NVector3 v;
    v.set_x(1);
    MessageCodec::Encode(v, out);
    EXPECT_EQ(ToHex(out), "AA BB 08 01");

    // The message also holds a valid id, so there is something that could be written before the
    // refusal. The buffer must still end where the earlier successful call left it, with no
    // partial body behind it.
    ChatMessage bad;
    bad.GetReflection()->SetEnumValue(&bad, ChatMessage::descriptor()->FindFieldByName("channel"), 5);
    bad.set_id(1);
    EXPECT_THROW(MessageCodec::Encode(bad, out), EncodeError);
    EXPECT_EQ(ToHex(out), "AA BB 08 01");
}

TEST(Encode, OnlyProtocolMessagesAreAccepted) {
    pb::FileDescriptorProto foreign;
    EXPECT_THROW(MessageCodec::Encode(foreign), ProtocolError);
    // An empty body holds nothing that could be malformed, so this refusal has to come from the
    // message's type and not from the bytes.
    EXPECT_THROW(MessageCodec::Decode(Bytes{}, foreign), ProtocolError);
}

TEST(Encode, EveryEnvelopeMemberTravelsUnderItsNumber) {
    for (const pb::Descriptor* d : {NetMessageRequest::descriptor(), NetMessageResponse::descriptor()}) {
        SCOPED_TRACE(d->name());
        NetMessage m;
        pb::Message* part = d == NetMessageRequest::descriptor()
                                ? static_cast<pb::Message*>(m.mutable_request())
                                : static_cast<pb::Message*>(m.mutable_response());
        Bytes expected;
        for (int i = 0; i < d->field_count(); ++i) {
            // MutableMessage marks the member as present without filling it, so each one should
            // appear as its tag and a zero length.
            part->GetReflection()->MutableMessage(part, d->field(i));
        }
        // Walks by number because the body is in ascending number order, while field(i) follows
        // the order of declaration. A member numbered above 100 would be missing from the expected
        // bytes and make the comparison fail, so the bound must grow with the schema.
        for (int number = 1; number <= 100; ++number) {
            if (d->FindFieldByNumber(number) == nullptr) {
                continue;
            }
            std::uint32_t tag = static_cast<std::uint32_t>(number) << 3 | 2;
            // Splits the tag into 7-bit groups, low group first, with the top bit set on all but
            // the last. Number 15 gives 122 and fits in one byte, 7A; number 16 gives 130 and
            // becomes 82 01.
            while (tag >= 0x80) {
                expected.push_back(static_cast<std::uint8_t>(tag | 0x80));
                tag >>= 7;
            }
            expected.push_back(static_cast<std::uint8_t>(tag));
            expected.push_back(0);
        }
        const Bytes body = MessageCodec::Encode(*part);
        EXPECT_EQ(ToHex(body), ToHex(expected));
        std::unique_ptr<pb::Message> back(part->New());
        MessageCodec::Decode(body, *back);
        for (int i = 0; i < d->field_count(); ++i) {
            // Presence is what has to survive here: an empty member carries no content, so
            // HasField alone tells that the receiver got it.
            EXPECT_TRUE(back->GetReflection()->HasField(*back, d->field(i))) << d->field(i)->name();
        }
    }
}

// For a message that sets no field to its default, the protocol's wire form is the standard one,
// so the codec and the stock serializer must agree byte for byte.
TEST(Encode, AgreesWithTheStockSerializerWhenNoFieldHoldsItsDefault) {
    NetMessage m;
    GuildListResponse* list = m.mutable_response()->mutable_guildlist();
    list->set_result(RESULT_FAILED);
    list->set_errormsg("busy");
    // The counters start at 1 because they become ids. An id of 0 would be a default, which the
    // stock serializer writes and the codec leaves out, and the two bodies would no longer agree.
    // Any field added here needs a nonzero or nonempty value for the same reason.
    for (int g = 1; g <= 3; ++g) {
        NGuildInfo* guild = list->add_guilds();
        guild->set_id(g);
        guild->set_guild_name("Guild " + std::to_string(g));
        guild->set_createtime(1700000000000LL + g);
        for (int k = 1; k <= 2; ++k) {
            NGuildMemberInfo* member = guild->add_members();
            member->set_characterid(g * 10 + k);
            member->set_title(k == 1 ? PRESIDENT : VICE_PRESIDENT);
            NCharacterInfo* info = member->mutable_info();
            info->set_name("M");
            info->set_gold(-1);
            info->set_type(NPC);
            // The length is given explicitly because a string made from the literal alone would
            // end at its leading zero byte and be empty.
            info->set_equips(std::string("\0\1", 2));
            NQuestInfo* q = info->add_quests();
            // The list mixes varint sizes: -7 takes ten bytes and 1 << 20 takes three, so the
            // length in front of the list counts bytes, not elements.
            q->add_targets(-7);
            q->add_targets(1 << 20);
            info->mutable_entity()->mutable_direction()->set_z(-9);
        }
        guild->add_applies()->set_result(REJECT);
    }
    m.mutable_response()->mutable_chat()->add_guildmessages()->set_time(-3.5);
    m.mutable_request()->mutable_itemequip()->set_isequip(true);
    const Bytes body = MessageCodec::Encode(m);
    const std::string stock = m.SerializeAsString();
    EXPECT_EQ(ToHex(body), ToHex(Bytes(stock.begin(), stock.end())));
    const NetMessage back = MessageCodec::Decode(body);
    EXPECT_TRUE(pb::util::MessageDifferencer::Equals(back, m));
}

} // namespace

namespace random_messages {

// Fills a message through reflection with a random mix of fields, often set to their default,
// down to `depth` levels of records.
void Fill(pb::Message& m, std::mt19937& rng, int depth) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    // Returns a number from 0 to n - 1; n must be above 0. The standard fixes the output of
    // mt19937 but not that of its distributions, so a plain remainder repeats the same choices
    // with any standard library.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int i = 0; i < d->field_count(); ++i) {
        const pb::FieldDescriptor* f = d->field(i);
        if (pick(3) == 0) {
            continue;
        }
        using FD = pb::FieldDescriptor;
        if (f->type() == FD::TYPE_MESSAGE) {
            // Message types here can contain each other, as a character and its friends do, so the
            // depth is what ends the recursion.
            if (depth == 0) {
                continue;
            }
            const int count = f->is_repeated() ? pick(3) : 1;
            for (int k = 0; k < count; ++k) {
                pb::Message* sub = f->is_repeated() ? r->AddMessage(&m, f) : r->MutableMessage(&m, f);
                Fill(*sub, rng, depth - 1);
            }
            continue;
        }
        if (f->is_repeated()) { // the packed list
            const int count = pick(4);
            for (int k = 0; k < count; ++k) {
                // Zeros are among the values on purpose: a 0 in a list is an element that must be
                // written, unlike a singular 0. AddInt32 fits because the lists in this schema
                // hold int32 values.
                r->AddInt32(&m, f, std::array<int, 4>{0, 1, -1, 300}[static_cast<std::size_t>(pick(4))]);
            }
            continue;
        }
        switch (f->type()) {
        case FD::TYPE_INT32:
            // Listing 0 twice gives the default two chances in five.
            r->SetInt32(&m, f, std::array<int, 5>{0, 0, 7, -1, 1 << 30}[static_cast<std::size_t>(pick(5))]);
            break;
        case FD::TYPE_INT64:
            // 4294967301 is 2^32 + 5, so cutting it to 32 bits would show up as 5.
            r->SetInt64(&m, f,
                        std::array<std::int64_t, 3>{0, 4294967301LL, -2}[static_cast<std::size_t>(pick(3))]);
            break;
        case FD::TYPE_BOOL:
            r->SetBool(&m, f, pick(2) == 1);
            break;
        case FD::TYPE_DOUBLE:
            r->SetDouble(&m, f,
                         std::array<double, 4>{0.0, -0.0, 1.5, -3e300}[static_cast<std::size_t>(pick(4))]);
            break;
        case FD::TYPE_STRING:
            // The 130-character text needs a two-byte length (82 01), so records around it cross
            // the size at which their own length grows a byte.
            r->SetString(&m, f,
                         std::array<std::string, 3>{
                             "", "a", std::string(130, 'n')}[static_cast<std::size_t>(pick(3))]);
            break;
        case FD::TYPE_BYTES:
            r->SetString(
                &m, f,
                std::array<std::string, 2>{"", std::string("\0\1", 2)}[static_cast<std::size_t>(pick(2))]);
            break;
        case FD::TYPE_ENUM: {
            const pb::EnumDescriptor* e = f->enum_type();
            // Picks by position in the list of values, so the number is a listed one. An unlisted
            // number would land among the unknown fields and make Encode refuse the message.
            r->SetEnumValue(&m, f, e->value(pick(e->value_count()))->number());
            break;
        }
        default:
            // FAIL returns from the function, which is why Fill has to return void. It ends this
            // call alone; the callers carry on with their remaining fields.
            FAIL() << "unexpected field type in " << f->full_name();
        }
    }
}

// The message as the wire gives it back: singular numbers, bools, enumerations, doubles and
// texts that hold their default are cleared.
void Canonicalize(pb::Message& m) {
    const pb::Reflection* r = m.GetReflection();
    std::vector<const pb::FieldDescriptor*> fields;
    // ListFields reports present fields only, and the list is complete before the loop starts, so
    // clearing a field below does not disturb the walk.
    r->ListFields(m, &fields);
    using FD = pb::FieldDescriptor;
    for (const pb::FieldDescriptor* f : fields) {
        if (f->type() == FD::TYPE_MESSAGE) {
            if (f->is_repeated()) {
                for (int k = 0; k < r->FieldSize(m, f); ++k) {
                    Canonicalize(*r->MutableRepeatedMessage(&m, f, k));
                }
            } else {
                // The record is cleaned inside but kept, even when nothing is left in it, because
                // an empty record is still written with length 0.
                Canonicalize(*r->MutableMessage(&m, f));
            }
            continue;
        }
        if (f->is_repeated()) {
            continue;
        }
        bool isDefault = false;
        switch (f->type()) {
        case FD::TYPE_INT32:
            isDefault = r->GetInt32(m, f) == 0;
            break;
        case FD::TYPE_INT64:
            isDefault = r->GetInt64(m, f) == 0;
            break;
        case FD::TYPE_BOOL:
            isDefault = !r->GetBool(m, f);
            break;
        case FD::TYPE_DOUBLE:
            // The comparison also holds for -0.0, matching the codec, which leaves out both zeros.
            isDefault = r->GetDouble(m, f) == 0.0;
            break;
        case FD::TYPE_STRING:
            isDefault = r->GetString(m, f).empty();
            break;
        case FD::TYPE_ENUM:
            isDefault = r->GetEnumValue(m, f) == 0;
            break;
        // Byte strings end up here and are kept even when empty, since their presence is written.
        default:
            break;
        }
        if (isDefault) {
            r->ClearField(&m, f);
        }
    }
}

} // namespace random_messages

// Random envelopes and records with many fields set to their default: the codec writes exactly
// what the stock serializer writes for the same message with those fields cleared, rewriting
// every enclosing length, and reads it back to that message.
TEST(Encode, DroppingDefaultsRewritesEveryEnclosingLength) {
    // The fixed seed makes each run build the same messages, so the round number in a failure is
    // enough to reach it again.
    std::mt19937 rng(20240611);
    const pb::FileDescriptor* file = NetMessage::descriptor()->file();
    for (int round = 0; round < 400; ++round) {
        // Even rounds use the full envelope; odd rounds pick any message type of the schema file,
        // so records are also encoded as the outermost message.
        const pb::Descriptor* type =
            round % 2 == 0 ? NetMessage::descriptor()
                           : file->message_type(static_cast<int>(rng() % file->message_type_count()));
        std::unique_ptr<pb::Message> m(pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
        random_messages::Fill(*m, rng, 5);
        std::unique_ptr<pb::Message> canonical(m->New());
        canonical->CopyFrom(*m);
        // Only the copy is cleaned. Encode gets the message with its defaults still set and has to
        // reach the same bytes by itself.
        random_messages::Canonicalize(*canonical);
        const std::string stock = canonical->SerializeAsString();
        const Bytes body = MessageCodec::Encode(*m);
        ASSERT_EQ(ToHex(body), ToHex(Bytes(stock.begin(), stock.end())))
            << type->full_name() << " round " << round;
        std::unique_ptr<pb::Message> back(m->New());
        MessageCodec::Decode(body, *back);
        ASSERT_TRUE(pb::util::MessageDifferencer::Equals(*back, *canonical))
            << type->full_name() << " round " << round;
    }
}

TEST(Encode, ShrinkingRecordGetsAShorterLength) {
    // 139 bytes as set (two-byte length), 126 once the defaults are gone (one-byte length).
    ChatRequest request;
    ChatMessage* line = request.mutable_message();
    line->set_message(std::string(124, 'x'));
    line->set_id(0);
    line->set_from_id(0);
    line->set_time(0.0);
    // Confirms the starting size: the text takes 1 + 1 + 124 bytes, the two zero ids 2 each and
    // the double 9, together 139. From 128 on a length needs two bytes.
    ASSERT_EQ(line->ByteSizeLong(), 139u);
    const Bytes body = MessageCodec::Encode(request);
    // 7E is 126, the size without defaults, and 3A 7C opens the 124-character text. A length field
    // reserved from the original 139 bytes would be one byte too wide and shift everything after
    // it; the total of 128 is 2 + 126.
    EXPECT_EQ(ToHex(Bytes(body.begin(), body.begin() + 4)), "0A 7E 3A 7C");
    EXPECT_EQ(body.size(), 128u);
}

// The writer that encodes a message holding set fields at their type's zero, held to what the
// stock serializer writes for a copy of the message with those fields cleared: random messages of
// every type of the protocol, byte for byte, and one allocation per encode.

#include "WireBytes.h"
#include "net/protocol/EncodeScan.h"
#include "net/protocol/MessageCodec.h"
#include "tests/common/HeapCount.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;
using namespace Velmora::Message;
using protocol_test::Bytes;
using protocol_test::ToHex;
using Tolvik::Network::MessageCodec;

// Fills messages through reflection with what a sender can put in them: each field set or not,
// a set singular field at its type's zero a third of the time, records and lists a few levels
// deep, now and then unknown fields of every wire form under numbers the message does not use.
class RandomFill {
public:
    explicit RandomFill(std::uint32_t seed) : random_(seed) {}

    void Fill(pb::Message& m, int depth) {
        const pb::Descriptor* d = m.GetDescriptor();
        const pb::Reflection* r = m.GetReflection();
        for (int i = 0; i < d->field_count(); ++i) {
            const FD* f = d->field(i);
            if (Chance(2)) continue;
            if (f->is_repeated()) {
                const int count = static_cast<int>(Below(4));
                for (int k = 0; k < count; ++k) {
                    if (f->type() == FD::TYPE_MESSAGE) {
                        if (depth < 5) Fill(*r->AddMessage(&m, f), depth + 1);
                    } else {
                        r->AddInt32(&m, f, Int32());
                    }
                }
                continue;
            }
            const bool zero = Chance(3);
            switch (f->type()) {
            case FD::TYPE_INT32:
                r->SetInt32(&m, f, zero ? 0 : Int32());
                break;
            case FD::TYPE_INT64:
                r->SetInt64(&m, f,
                            zero ? 0 : static_cast<std::int64_t>(random_()) << (Below(40)) ^ -Chance(2));
                break;
            case FD::TYPE_BOOL:
                r->SetBool(&m, f, !zero);
                break;
            case FD::TYPE_DOUBLE: {
                const double values[] = {1.5, -2.25, 1e300, std::numeric_limits<double>::denorm_min(), -1.0};
                r->SetDouble(&m, f, zero ? (Chance(2) ? -0.0 : 0.0) : values[Below(5)]);
                break;
            }
            case FD::TYPE_STRING:
            case FD::TYPE_BYTES:
                r->SetString(&m, f,
                             zero ? std::string()
                                  : Text(1 + Below(Chance(8) ? 300 : 12), f->type() == FD::TYPE_STRING));
                break;
            case FD::TYPE_ENUM: {
                const pb::EnumDescriptor* e = f->enum_type();
                const pb::EnumValueDescriptor* v = e->value(static_cast<int>(Below(e->value_count())));
                if (zero) v = e->FindValueByNumber(0);
                if (v == nullptr || (!zero && v->options().GetExtension(placeholder))) break;
                r->SetEnum(&m, f, v);
                break;
            }
            case FD::TYPE_MESSAGE:
                if (depth < 5)
                    Fill(*r->MutableMessage(&m, f), depth + 1);
                else
                    r->MutableMessage(&m, f); // set and empty
                break;
            default:
                break;
            }
        }
        if (Chance(6)) AddUnknown(*r->MutableUnknownFields(&m), d, 0);
    }

private:
    bool Chance(std::uint32_t oneIn) { return random_() % oneIn == 0; }
    std::uint32_t Below(std::uint32_t n) { return random_() % n; }
    std::int32_t Int32() {
        const std::int32_t values[] = {1,
                                       -1,
                                       127,
                                       128,
                                       -129,
                                       300,
                                       std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max()};
        return Chance(2) ? values[Below(8)] : static_cast<std::int32_t>(random_());
    }
    // Printable ASCII for a string field (the stock serializer complains of invalid UTF-8), any
    // bytes otherwise.
    std::string Text(std::size_t length, bool printable = false) {
        std::string s(length, '\0');
        for (char& c : s)
            c = static_cast<char>(printable ? 0x20 + random_() % 95 : random_());
        return s;
    }
    void AddUnknown(pb::UnknownFieldSet& set, const pb::Descriptor* d, int depth) {
        const int count = 1 + static_cast<int>(Below(3));
        for (int k = 0; k < count; ++k) {
            int number = 1 + static_cast<int>(Below(Chance(4) ? 536870911 : 200));
            while (d->FindFieldByNumber(number) != nullptr)
                ++number;
            switch (Below(depth < 2 ? 5 : 4)) {
            case 0:
                set.AddVarint(number, random_());
                break;
            case 1:
                set.AddFixed32(number, random_());
                break;
            case 2:
                set.AddFixed64(number, random_());
                break;
            case 3:
                set.AddLengthDelimited(number, Text(Below(6)));
                break;
            default:
                AddUnknown(*set.AddGroup(number), d, depth + 1);
                break;
            }
        }
    }

    std::mt19937 random_;
};

// The reference: a copy with the set fields at their type's zero cleared, written by the stock
// serializer.
Bytes Reference(const pb::Message& m) {
    std::unique_ptr<pb::Message> copy(m.New());
    copy->CopyFrom(m);
    Tolvik::Network::detail::ClearSetDefaults(*copy);
    const std::string bytes = copy->SerializeAsString();
    return Bytes(bytes.begin(), bytes.end());
}

bool HoldsSetDefault(const pb::Message& m) {
    Tolvik::Network::detail::EncodeScan scan(m.GetDescriptor());
    Tolvik::Network::detail::ScanForEncode(m, scan);
    return scan.setToDefault;
}

TEST(Writer, WritesWhatTheStockSerializerWritesForTheClearedCopy) {
    const pb::FileDescriptor* file = NetMessage::descriptor()->file();
    int written = 0;
    for (int t = 0; t < file->message_type_count(); ++t) {
        const pb::Descriptor* type = file->message_type(t);
        SCOPED_TRACE(type->full_name());
        const pb::Message* prototype = pb::MessageFactory::generated_factory()->GetPrototype(type);
        for (std::uint32_t seed = 1; seed <= 400; ++seed) {
            std::unique_ptr<pb::Message> m(prototype->New());
            RandomFill(seed * 131 + static_cast<std::uint32_t>(t)).Fill(*m, 0);
            written += HoldsSetDefault(*m);
            const Bytes expected = Reference(*m);
            const Bytes codec = MessageCodec::Encode(*m);
            ASSERT_EQ(ToHex(codec), ToHex(expected)) << "seed " << seed;
            // Appended behind what the buffer held already, too.
            Bytes appended{0x5A};
            MessageCodec::Encode(*m, appended);
            ASSERT_EQ(appended.size(), expected.size() + 1);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), appended.begin() + 1))
                << "seed " << seed;
        }
    }
    // A good part of them go through the writer, not the stock serializer.
    EXPECT_GT(written, file->message_type_count() * 400 / 3);
}

TEST(Writer, EnvelopesOfEveryMemberAgreeWithTheReference) {
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        NetMessage m;
        RandomFill(seed).Fill(m, 0);
        ASSERT_EQ(ToHex(MessageCodec::Encode(m)), ToHex(Reference(m))) << "seed " << seed;
    }
}

TEST(Writer, NestingToTheLimitAndLargeRecords) {
    // A chain of records 100 levels deep with a set default at the bottom: every enclosing length
    // shrinks by the two bytes left out.
    NCharacterInfo root;
    NCharacterInfo* c = &root;
    for (int d = 1; d < MessageCodec::kMaxDepth; d += 2)
        c = c->add_friends()->mutable_friendinfo();
    c->set_level(0);
    c->set_name(std::string(200, 'n'));
    EXPECT_EQ(ToHex(MessageCodec::Encode(root)), ToHex(Reference(root)));

    // A record longer than 2^14 bytes: its length takes three bytes.
    NetMessage list;
    for (int g = 0; g < 300; ++g) {
        NGuildInfo* guild = list.mutable_response()->mutable_guildlist()->add_guilds();
        guild->set_id(g);
        guild->set_notice(std::string(60, 'x'));
        guild->add_members()->set_title(GUILD_TITLE_NONE);
    }
    const Bytes bytes = MessageCodec::Encode(list);
    EXPECT_GT(bytes.size(), 1u << 14);
    EXPECT_EQ(ToHex(bytes), ToHex(Reference(list)));
}

TEST(Writer, OneAllocationPerEncode) {
    NetMessage m;
    RandomFill(7).Fill(m, 0);
    m.mutable_request()->mutable_gameenter()->set_characteridx(0);
    ASSERT_TRUE(HoldsSetDefault(m));
    MessageCodec::Encode(m); // the first encode on a thread keeps the lengths' buffer for the next
    testcommon::Counting counting;
    for (int i = 0; i < 10; ++i) {
        const Bytes bytes = MessageCodec::Encode(m);
        ASSERT_FALSE(bytes.empty());
    }
    EXPECT_EQ(counting.Count(), 10u);
}

} // namespace

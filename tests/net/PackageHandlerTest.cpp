#include "net/PackageHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/MessageDistributer.h"
#include "net/protocol/MessageCodec.h"

namespace {

using Tolvik::Network::MessageCodec;
using Velmora::Message::NetMessage;
using Velmora::Message::UserLoginResponse;
using Bytes = std::vector<std::uint8_t>;

// The framing tests feed a hub of their own sender type, so nothing here touches the hub the
// connection uses.
using Handler = Tolvik::Network::PackageHandler<int>;
using Hub = Tolvik::Network::MessageDistributer<int>;

NetMessage LoginReply(const std::string& text) {
    NetMessage message;
    message.mutable_response()->mutable_userlogin()->set_errormsg(text);
    return message;
}

Bytes Package(const NetMessage& message) { return Handler::PackMessage(message); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes LengthHeader(std::int32_t n) {
    auto u = static_cast<std::uint32_t>(n);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

class PackageHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Hub::Instance()->Clear();
        Hub::Instance()->Subscribe<UserLoginResponse>(record);
    }
    void TearDown() override {
        Hub::Instance()->Unsubscribe<UserLoginResponse>(record);
        Hub::Instance()->Clear();
    }

    // Delivers what the hub holds and returns the texts of the login replies, in order.
    std::vector<std::string> Delivered() {
        seen.clear();
        Hub::Instance()->Distribute();
        return seen;
    }

    void Receive(const Bytes& bytes) { handler.ReceiveData(bytes, 0, static_cast<int>(bytes.size())); }

    Handler handler{42};
    std::vector<std::string> seen;
    std::vector<int> senders;
    Hub::MessageHandler<UserLoginResponse> record{[this](const int& sender, const UserLoginResponse& m) {
        seen.push_back(m.errormsg());
        senders.push_back(sender);
    }};
};

TEST(PackMessage, WritesLittleEndianLengthThenBody) {
    NetMessage message = LoginReply("abc");
    Bytes body = MessageCodec::Encode(message);
    Bytes package = Handler::PackMessage(message);
    ASSERT_EQ(package.size(), body.size() + 4);
    EXPECT_EQ(Bytes(package.begin(), package.begin() + 4), LengthHeader(static_cast<int>(body.size())));
    EXPECT_EQ(Bytes(package.begin() + 4, package.end()), body);
}

TEST(PackMessage, FiveByteBodyAndEmptyEnvelope) {
    NetMessage statusOnly; // 12 03 A2 06 00
    statusOnly.mutable_response()->mutable_statusnotify();
    EXPECT_EQ(Handler::PackMessage(statusOnly), (Bytes{0x05, 0, 0, 0, 0x12, 0x03, 0xA2, 0x06, 0x00}));
    EXPECT_EQ(Handler::PackMessage(NetMessage()), (Bytes{0, 0, 0, 0}));
}

TEST(PackMessage, LengthAbove255UsesHigherBytes) {
    Bytes package = Handler::PackMessage(LoginReply(std::string(300, 'x')));
    const std::uint32_t n = package[0] | package[1] << 8 | package[2] << 16 | package[3] << 24;
    EXPECT_EQ(n, package.size() - 4);
    EXPECT_EQ(package[1], 0x01);
}

TEST(UnpackMessage, DecodesRangeAndRefusesBadRanges) {
    Bytes body = MessageCodec::Encode(LoginReply("hi"));
    Bytes buffer = Concat({Bytes{9, 9}, body, Bytes{7}});
    NetMessage decoded = Handler::UnpackMessage(buffer, 2, static_cast<int>(body.size()));
    EXPECT_EQ(decoded.response().userlogin().errormsg(), "hi");

    NetMessage empty = Handler::UnpackMessage(buffer, 0, 0);
    EXPECT_FALSE(empty.has_request());
    EXPECT_FALSE(empty.has_response());

    EXPECT_ANY_THROW(Handler::UnpackMessage(buffer, 0, -1));
    EXPECT_ANY_THROW(Handler::UnpackMessage(buffer, -1, 1));
    EXPECT_ANY_THROW(Handler::UnpackMessage(buffer, 2, static_cast<int>(buffer.size())));
    EXPECT_THROW(Handler::UnpackMessage(Bytes{0x12, 0x05, 0x00}, 0, 3), Tolvik::Network::DecodeError);
}

TEST_F(PackageHandlerTest, PackageSplitAnywhereIsCutOffWithItsLastByte) {
    const Bytes package = Package(LoginReply("split"));
    for (size_t first = 1; first < package.size(); ++first) {
        for (size_t second = first; second < package.size(); ++second) {
            SCOPED_TRACE("cuts at " + std::to_string(first) + " and " + std::to_string(second));
            Receive(Bytes(package.begin(), package.begin() + first));
            Receive(Bytes(package.begin() + first, package.begin() + second));
            EXPECT_EQ(Hub::Instance()->QueueCount(), 0u);
            Receive(Bytes(package.begin() + second, package.end()));
            EXPECT_EQ(Hub::Instance()->QueueCount(), 1u);
            EXPECT_EQ(Delivered(), std::vector<std::string>{"split"});
            EXPECT_EQ(handler.BufferedCount(), 0);
        }
    }
}

TEST_F(PackageHandlerTest, SeveralPackagesInOneReceiveGoInOrderAndTheRestMovesToTheFront) {
    const Bytes third = Package(LoginReply("three"));
    Bytes bytes = Concat(
        {Package(LoginReply("one")), Package(LoginReply("two")), Bytes(third.begin(), third.begin() + 3)});
    Receive(bytes);
    EXPECT_EQ(Hub::Instance()->QueueCount(), 2u);
    EXPECT_EQ(handler.BufferedCount(), 3);
    Receive(Bytes(third.begin() + 3, third.end()));
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(senders, (std::vector<int>{42, 42, 42}));
}

TEST_F(PackageHandlerTest, EmptyBodyHeaderWaitsForOneMoreByte) {
    Receive(LengthHeader(0));
    EXPECT_EQ(Hub::Instance()->QueueCount(), 0u);
    EXPECT_EQ(handler.BufferedCount(), 4);

    const Bytes next = Package(LoginReply("after"));
    Receive(Bytes(next.begin(), next.begin() + 1));
    EXPECT_EQ(Hub::Instance()->QueueCount(), 1u); // the empty envelope
    Receive(Bytes(next.begin() + 1, next.end()));
    EXPECT_EQ(Hub::Instance()->QueueCount(), 2u);
    EXPECT_EQ(Delivered(), std::vector<std::string>{"after"}); // the empty one raises nothing
}

TEST_F(PackageHandlerTest, EmptyBodyHeaderFollowedByBytesIsCutOffAtOnce) {
    Receive(Concat({LengthHeader(0), Package(LoginReply("x"))}));
    EXPECT_EQ(Hub::Instance()->QueueCount(), 2u);
    EXPECT_EQ(Delivered(), std::vector<std::string>{"x"});
}

TEST_F(PackageHandlerTest, LargestBodyFillsTheBufferExactly) {
    // A login reply whose encoding is exactly 65,532 bytes.
    std::string text(65532 - 10, 'a');
    NetMessage message = LoginReply(text);
    while (MessageCodec::Encode(message).size() < 65532)
        message = LoginReply(text += 'a');
    while (MessageCodec::Encode(message).size() > 65532)
        message = LoginReply(text.erase(text.size() - 1));
    const Bytes package = Package(message);
    ASSERT_EQ(package.size(), 65536u);
    Receive(package);
    EXPECT_EQ(Hub::Instance()->QueueCount(), 1u);
    EXPECT_EQ(handler.BufferedCount(), 0);
}

TEST_F(PackageHandlerTest, OverflowThrowsAndLeavesTheBufferAsItWas) {
    const Bytes package = Package(LoginReply("kept"));
    Receive(Bytes(package.begin(), package.begin() + 2));
    const Bytes big(65535, 0);
    try {
        handler.ReceiveData(big, 0, static_cast<int>(big.size()));
        FAIL() << "no overflow";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PackageHandler write buffer overflow");
    }
    EXPECT_EQ(handler.BufferedCount(), 2);
    Receive(Bytes(package.begin() + 2, package.end())); // framing goes on from what it held
    EXPECT_EQ(Delivered(), std::vector<std::string>{"kept"});
}

TEST_F(PackageHandlerTest, BodyLongerThanTheBufferEndsInOverflow) {
    Receive(Concat({LengthHeader(65533), Bytes(65532, 0)}));
    EXPECT_EQ(Hub::Instance()->QueueCount(), 0u);
    EXPECT_THROW(Receive(Bytes{0}), std::runtime_error);
}

TEST_F(PackageHandlerTest, BadLengthsAndBodiesFailInTheDecoder) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"negative length", Concat({LengthHeader(-1), Bytes{0}})},
        {"wrapping length", Concat({LengthHeader(0x7FFFFFFF), Bytes{0}})},
        {"malformed body", Concat({LengthHeader(3), Bytes{0x12, 0x05, 0x00}})},
        {"unlisted enumeration", Concat({LengthHeader(4), Bytes{0x12, 0x02, 0x08, 0x7F}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handler fresh(1);
        Hub::Instance()->Clear();
        EXPECT_ANY_THROW(fresh.ReceiveData(c.bytes, 0, static_cast<int>(c.bytes.size())));
        EXPECT_EQ(Hub::Instance()->QueueCount(), 0u);
    }
}

TEST_F(PackageHandlerTest, PackagesBeforeABadOneAreQueuedAlready) {
    Bytes bytes = Concat({Package(LoginReply("good")), LengthHeader(-5), Bytes{1, 2}});
    EXPECT_ANY_THROW(Receive(bytes));
    EXPECT_EQ(Hub::Instance()->QueueCount(), 1u);
}

TEST_F(PackageHandlerTest, ReceiveRangeOutsideTheArrayIsRefused) {
    const Bytes bytes(8, 0);
    EXPECT_THROW(handler.ReceiveData(bytes, 4, 5), std::out_of_range);
    EXPECT_THROW(handler.ReceiveData(bytes, -1, 2), std::out_of_range);
    EXPECT_THROW(handler.ReceiveData(bytes, 0, -2), std::out_of_range);
    EXPECT_EQ(handler.BufferedCount(), 0);
    const Bytes package = Package(LoginReply("mid"));
    const Bytes padded = Concat({Bytes{0xEE, 0xEE}, package, Bytes{0xEE}});
    handler.ReceiveData(padded, 2, static_cast<int>(package.size()));
    EXPECT_EQ(Delivered(), std::vector<std::string>{"mid"});
}

TEST_F(PackageHandlerTest, ResetStartsFramingAtTheNextByte) {
    const Bytes package = Package(LoginReply("old"));
    Receive(Bytes(package.begin(), package.begin() + 5));
    handler.Reset();
    Receive(Package(LoginReply("new")));
    EXPECT_EQ(Delivered(), std::vector<std::string>{"new"});
}

} // namespace

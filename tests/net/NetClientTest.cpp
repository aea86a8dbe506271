/*
 * Drives one singleton network client over real loopback sockets and checks what it reports, logs
 * and puts on the wire. The fixture owns an engine whose frames are run by hand, and each frame
 * gives the client's pump one step, so a test controls when connecting, framing, sending and
 * receiving happen. Client events and dispatched login replies are collected in vectors by
 * handlers that the fixture keeps as members. Client and message distributer are reached through
 * shared instances, so SetUp and TearDown clear what could pass from one test to the next. An
 * endpoint must be given with Init before the pump or a caller can connect.
 */
#include "net/NetClient.h"

#include "FacadeLogCapture.h"
#include "LoopbackServer.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "net/MessageDistributer.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tolvik::Network {

// Reads the connection's send state, which has no public view.
struct NetClientTestAccess {
    // Includes the package being sent: it leaves the queue only once it has gone out whole, so 0
    // means that everything was handed to the socket.
    static size_t QueuedToSend(const NetClient& c) { return c.sendQueue.size(); }
    static size_t QueuedBytes(const NetClient& c) { return c.queuedBytes; }
    // The full length of the package now being sent, not what is left of it. The remainder is this
    // minus SendOffset, and 0 means that no package is framed.
    static size_t Framed(const NetClient& c) { return c.sendBuffer.size(); }
    static int SendOffset(const NetClient& c) { return c.sendOffset; }
    static int RetryTimes(const NetClient& c) { return c.retryTimes; }
    static bool Connecting(const NetClient& c) { return c.connecting; }
    // Also false when there is no socket, so the answer only means non-blocking once Connected()
    // has been checked.
    static bool Blocking(const NetClient& c) { return c.clientSocket && c.clientSocket->Blocking(); }
    static void SetConnectTimeout(NetClient& c, int ms) { c.connectTimeoutMs = ms; }
};

} // namespace Tolvik::Network

namespace {

using engine::LogType;
using net_test::Bytes;
using net_test::LoopbackServer;
using Tolvik::Network::MessageDistributer;
using Tolvik::Network::NetClient;
using Tolvik::Network::NetClientTestAccess;
using Tolvik::Network::ObjectRef;
using Velmora::Message::NetMessage;
using Velmora::Message::UserLoginResponse;

using Event = std::pair<int, std::string>;

// The user name serves as the marker by which the server side recognises which message arrived.
NetMessage LoginRequest(const std::string& user) {
    NetMessage m;
    m.mutable_request()->mutable_userlogin()->set_user(user);
    return m;
}

// The text travels in errormsg, the field that onLogin records, so replies can be told apart and
// their order compared.
NetMessage LoginReply(const std::string& text) {
    NetMessage m;
    m.mutable_response()->mutable_userlogin()->set_errormsg(text);
    return m;
}

// Builds the four-byte little-endian length that precedes a body. The cast to unsigned comes first
// so that negative lengths shift as plain bits: -1 gives FF FF FF FF, and 70000 (0x00011170) gives
// 70 11 01 00.
Bytes LengthHeader(std::int32_t n) {
    auto u = static_cast<std::uint32_t>(n);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

// Member order matters here, because members are destroyed in reverse: the engine goes first and
// takes the client with it, while the log capture, the handlers and the vectors they write to
// still exist.
class NetClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clear before subscribing, so that the test begins with this fixture's handler and no
        // message queued earlier.
        MessageDistributer<>::Instance()->Clear();
        MessageDistributer<>::Instance()->Subscribe<UserLoginResponse>(onLogin);
    }

    void TearDown() override {
        // The pointer is null when a test created no client or has already had it destroyed.
        if (client) client->Reset(); // drops the subscribers before the engine destroys the client
        // onLogin captures this fixture, and the distributer outlives it, so the handler must be
        // taken out before the fixture goes.
        MessageDistributer<>::Instance()->Unsubscribe<UserLoginResponse>(onLogin);
        MessageDistributer<>::Instance()->Clear();
    }

    // Creates the client, subscribes the recorders and runs the first frame (the pump starts).
    NetClient* Started() {
        // The recorders are attached before the first frame so that no event is missed. That frame
        // makes no connection attempt, since no endpoint has been set yet.
        client = NetClient::Instance();
        Subscribe();
        engine.RunFrame(0.016f);
        return client;
    }

    // Separate from Started because Reset removes the subscribers: a test that goes on recording
    // after a Reset calls this again.
    void Subscribe() {
        client->OnConnect += onConnect;
        client->OnDisconnect += onDisconnect;
    }

    // Runs frames until `done` holds, at most `cap` of them; returns whether it held.
    bool FramesUntil(const std::function<bool()>& done, int cap = 20000) {
        // The condition is tested before each frame, so one that already holds runs no frame at
        // all. There is no sleep between frames; the cap is what ends a wait for something that
        // never happens.
        for (int i = 0; i < cap; ++i) {
            if (done()) return true;
            engine.RunFrame(0.016f);
            ++frames;
        }
        // One last look, for a condition that became true in the final frame: a cap of 10 means at
        // most 10 frames and 11 checks.
        return done();
    }

    void Frame() {
        engine.RunFrame(0.016f);
        ++frames;
    }

    // A client connected to `server`, the server side accepted.
    void ConnectTo(LoopbackServer& server) {
        // Connect() finishes its work before returning, so no frame is needed here. It can succeed
        // before Accept() because the kernel completes the handshake for a listening socket. A
        // failed ASSERT ends this helper, not the calling test.
        Started();
        client->Init("127.0.0.1", server.Port());
        client->Connect();
        ASSERT_TRUE(client->Connected());
        ASSERT_TRUE(server.Accept());
    }

    // Each event is kept as its result or error code with its text, in the order raised.
    std::vector<Event> connects;
    std::vector<Event> disconnects;
    std::vector<std::string> logins;
    // Parallel to logins: entry i tells whether reply i came with a null sender.
    std::vector<bool> nullSenders;
    int frames = 0;
    // The handlers capture this and write to the vectors above, so they are declared after them.
    NetClient::ConnectEventHandler onConnect{
        [this](int r, const std::string& s) { connects.emplace_back(r, s); }};
    NetClient::ConnectEventHandler onDisconnect{
        [this](int r, const std::string& s) { disconnects.emplace_back(r, s); }};
    // Kept as a member because the same handler is needed twice, to subscribe in SetUp and to
    // unsubscribe in TearDown.
    MessageDistributer<>::MessageHandler<UserLoginResponse> onLogin{
        [this](const ObjectRef& sender, const UserLoginResponse& m) {
            logins.push_back(m.errormsg());
            nullSenders.push_back(sender == nullptr);
        }};

    net_test::FacadeLogCapture facadeLog{"net-client-test"}; // what the message hub writes
    // Declared last, so it is torn down (destroying the client) before the recorders go.
    engine::LogCapture log;
    // Placed after log, so that what the client writes while the engine destroys it still finds a
    // live capture.
    engine::Engine engine;
    // Not owned: the engine destroys the object, and a test that has it destroyed earlier must set
    // this to null.
    NetClient* client = nullptr;
};

// Creating the client does not start it: running() turns true in the first frame, which is why
// Started() runs one.
TEST_F(NetClientTest, PersistentSingletonThatStartsThePumpOnItsFirstFrame) {
    client = NetClient::Instance();
    EXPECT_EQ(client->GetGameObject().GetName(), "Tolvik.Network.NetClient (Singleton)");
    EXPECT_EQ(client->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
    EXPECT_FALSE(client->running());
    EXPECT_FALSE(client->Connected());
    engine.RunFrame(0.016f);
    EXPECT_TRUE(client->running());
    EXPECT_TRUE(MessageDistributer<>::Instance()->ThrowException);
}

// An endpoint is set and a server listens, so the only thing missing is the first frame. Until
// then SendMessage neither connects nor queues, unlike later, when a send without a connection
// makes one attempt.
TEST_F(NetClientTest, SendBeforeTheFirstFrameIsDroppedSilently) {
    LoopbackServer server;
    client = NetClient::Instance();
    client->Init("127.0.0.1", server.Port());
    client->SendMessage(LoginRequest("early"));
    EXPECT_FALSE(log.Contains(LogType::Log, "DoConnect"));
    EXPECT_FALSE(server.HasPending());
    EXPECT_EQ(NetClientTestAccess::QueuedToSend(*client), 0u);
}

// Without an endpoint the pump stays quiet frame after frame, while a direct call to Connect()
// throws.
TEST_F(NetClientTest, IdleWithoutAnEndpoint) {
    Started();
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_FALSE(log.Contains(LogType::Log, "DoConnect"));
    EXPECT_THROW(
        {
            try {
                client->Connect();
            } catch (const std::runtime_error& e) {
                // EXPECT_THROW checks only the type, so the text is compared here and the
                // exception is passed on.
                EXPECT_STREQ(e.what(), "Please Init first.");
                throw;
            }
        },
        std::runtime_error);
}

// A host name and a port above 65535 are both refused by exception, and a refused Init leaves the
// client without an endpoint, so the frames that follow attempt nothing.
TEST_F(NetClientTest, InitTakesNumericAddressesOnly) {
    Started();
    EXPECT_THROW(client->Init("localhost", 7000), std::invalid_argument);
    EXPECT_THROW(client->Init("127.0.0.1", 70000), std::out_of_range);
    EXPECT_FALSE(log.Contains(LogType::Log, "DoConnect"));
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FALSE(log.Contains(LogType::Log, "DoConnect")); // still no endpoint

    // An IPv6 address is taken, and every attempt to it fails (the socket is IPv4), unrefused.
    client->Init("::1", 7000);
    // A socket error in an attempt is logged and not thrown, so Connect() returns normally and
    // Connected() tells the outcome.
    client->Connect();
    EXPECT_FALSE(client->Connected());
    // 10047 is the Winsock number for this error. The expected text stops before the platform's
    // own number, which is left open.
    EXPECT_TRUE(log.Contains(LogType::Error, "DoConnect SocketException:[10047,AddressFamilyNotSupported,"));
    EXPECT_FALSE(log.Contains(LogType::Warning, "CloseConnection(), errorCode: 1005"));
    EXPECT_TRUE(log.Contains(LogType::Log, "NetClient.DoConnect on [::1]:7000"));
}

// One successful attempt gives exactly one event, with result 0, and a fixed set of log lines.
TEST_F(NetClientTest, ConnectRaisesOnConnectAndLogsTheAttempt) {
    LoopbackServer server;
    ConnectTo(server);
    EXPECT_EQ(connects, (std::vector<Event>{{0, "Success"}}));
    const std::string endpoint = "127.0.0.1:" + std::to_string(server.Port());
    EXPECT_TRUE(log.Contains(LogType::Log, "DoConnect"));
    EXPECT_TRUE(log.Contains(LogType::Log, "NetClient.DoConnect on " + endpoint));
    // The newline closes the port number, so that port 4000 could not be mistaken for 40001.
    EXPECT_TRUE(log.Contains(LogType::Log, "Connect[0] to server " + endpoint + "\n"));
    EXPECT_FALSE(log.Contains(LogType::Log, "this.clientSocket.Blocking = true"));
    Frame();
    EXPECT_FALSE(
        log.Contains(LogType::Log, "this.clientSocket.Blocking = true")); // non-blocking once connected
}

// The event is raised while the attempt is still marked as running, and that mark turns the nested
// Connect() into a no-op. Without it the handler would call itself through each new attempt.
TEST_F(NetClientTest, ConnectFromAnOnConnectSubscriberIsIgnored) {
    LoopbackServer server;
    Started();
    client->Init("127.0.0.1", server.Port());
    int calls = 0;
    client->OnConnect += NetClient::ConnectEventHandler([&](int, const std::string&) {
        ++calls;
        EXPECT_TRUE(NetClientTestAccess::Connecting(*client));
        client->Connect();
    });
    client->Connect();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Count(LogType::Log, "NetClient.DoConnect on"), 1);
    EXPECT_TRUE(client->Connected());
    // The mark must be gone once Connect() returns, or later attempts would be ignored too.
    EXPECT_FALSE(NetClientTestAccess::Connecting(*client));
}

// A subscriber that retries from the refusal event gets no nested attempt: the refusal's close
// must not end the attempt before its subscribers have run. Each call is bounded, so that a
// recursion shows as a count instead of a stack overflow.
TEST_F(NetClientTest, RetryFromTheOnConnectOfARefusalIsIgnored) {
    // A retry can come in two ways, by Connect() or by SendMessage(), which makes an attempt of
    // its own when there is no connection.
    struct Case {
        const char* name;
        bool bySend;
    };
    for (const Case& c : {Case{"Connect", false}, Case{"SendMessage", true}}) {
        SCOPED_TRACE(c.name);
        // Only the first case starts the client. The second reuses it, and Reset has removed its
        // recorders by then.
        if (client)
            Subscribe();
        else
            Started();
        client->Init("127.0.0.1", net_test::RefusingPort());
        int calls = 0;
        bool connectingInside = false;
        client->OnConnect += NetClient::ConnectEventHandler([&](int result, const std::string&) {
            // Success needs no retry, and after five failures the handler stops asking, which
            // bounds any recursion.
            if (result == 0 || ++calls > 5) return;
            connectingInside = NetClientTestAccess::Connecting(*client);
            if (c.bySend)
                client->SendMessage(LoginRequest("retry"));
            else
                client->Connect();
        });
        for (int i = 0; i < 3; ++i)
            Frame(); // the third refusal raises the event
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(connectingInside);
        // Three frames, three attempts: the retry from inside the third adds no fourth. The
        // message given to the nested SendMessage is dropped, which leaves the queue empty.
        EXPECT_EQ(log.Count(LogType::Log, "NetClient.DoConnect on"), 3);
        EXPECT_FALSE(NetClientTestAccess::Connecting(*client));
        EXPECT_EQ(NetClientTestAccess::QueuedToSend(*client), 0u);
        // Drops the handler, which refers to variables of this loop pass, and restarts the count
        // of failed attempts. With the log cleared as well, the next case can again expect exactly
        // three attempts.
        client->Reset();
        log.Clear();
    }
}

// An exception from a subscriber is logged and does not reach the caller of Connect(), and the new
// connection must then carry data both ways.
TEST_F(NetClientTest, ThrowingOnConnectSubscriberIsLoggedAndTheConnectionPumps) {
    LoopbackServer server;
    Started();
    client->Init("127.0.0.1", server.Port());
    client->OnConnect += NetClient::ConnectEventHandler(
        [](int, const std::string&) { throw std::runtime_error("connect subscriber failed"); });
    EXPECT_NO_THROW(client->Connect());
    EXPECT_TRUE(client->Connected());
    EXPECT_FALSE(NetClientTestAccess::Connecting(*client));
    EXPECT_TRUE(log.Contains(LogType::Exception, "connect subscriber failed"));
    ASSERT_TRUE(server.Accept());

    client->SendMessage(LoginRequest("after"));
    server.SendMessage(LoginReply("welcome"));
    // Sending and receiving advance independently, so both are awaited before either side is
    // checked.
    ASSERT_TRUE(
        FramesUntil([&] { return !logins.empty() && NetClientTestAccess::QueuedToSend(*client) == 0; }));
    EXPECT_EQ(logins, std::vector<std::string>{"welcome"});
    EXPECT_EQ(server.ReadMessage().request().userlogin().user(), "after");
}

// Covers the throwing subscriber on the failure path, where the mark of a running attempt has to
// be cleared as well.
TEST_F(NetClientTest, ThrowingSubscriberOfAFailedAttemptLeavesConnectWorking) {
    LoopbackServer server;
    Started();
    client->Init("::1", server.Port()); // every attempt fails, none is refused
    int calls = 0;
    // Counts before throwing, so the failure event and the later success event both show in calls;
    // result 0 does not throw.
    client->OnConnect += NetClient::ConnectEventHandler([&](int result, const std::string&) {
        ++calls;
        if (result != 0) throw std::runtime_error("failure subscriber failed");
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(Frame()); // the third failure raises the event
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Count(LogType::Exception, "failure subscriber failed"), 1);
    EXPECT_FALSE(NetClientTestAccess::Connecting(*client));

    client->Init("127.0.0.1", server.Port());
    client->Connect(); // a caller's attempt after giving up is made
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(server.Accept());
}

// Each frame makes one attempt. Failures one and two only raise the retry count, the third raises
// the event with result 1, and the five frames after it attempt nothing: three attempts in all.
TEST_F(NetClientTest, ThreeRefusedAttemptsRaiseOnceThenStopUntilReset) {
    Started();
    client->Init("127.0.0.1", net_test::RefusingPort());
    Frame();
    Frame();
    EXPECT_TRUE(connects.empty());
    EXPECT_EQ(NetClientTestAccess::RetryTimes(*client), 2);
    Frame();
    EXPECT_EQ(connects, (std::vector<Event>{{1, "Cannot connect to server"}}));
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(log.Count(LogType::Log, "NetClient.DoConnect on"), 3);
    EXPECT_TRUE(disconnects.empty()); // a refusal closes with 1005, which raises nothing
    EXPECT_EQ(log.Count(LogType::Warning, "CloseConnection(), errorCode: 1005"), 3);
    EXPECT_TRUE(log.Contains(LogType::Error, "DoConnect SocketException:[10061,ConnectionRefused,111]"));

    client->Reset(); // attempts start again, and subscribers are gone
    Frame();
    EXPECT_EQ(log.Count(LogType::Log, "NetClient.DoConnect on"), 4);
    Frame();
    Frame();
    // The three attempts after Reset (numbers four to six) fail as well, but their event finds no
    // subscriber, so the recorder still holds only the first one.
    EXPECT_EQ(connects.size(), 1u);
    Subscribe();
    client->Connect(); // a caller's attempt after giving up raises again
    EXPECT_EQ(connects.size(), 2u);
}

// A successful connection does not set the failure count back: two refusals, a success and one
// more refusal make three, and the client gives up.
TEST_F(NetClientTest, FailuresAddUpAcrossASuccess) {
    LoopbackServer server;
    Started();
    client->Init("127.0.0.1", net_test::RefusingPort());
    Frame();
    Frame();
    // A new endpoint leaves the count of two standing as well.
    client->Init("127.0.0.1", server.Port());
    Frame();
    ASSERT_TRUE(client->Connected());
    EXPECT_EQ(connects, (std::vector<Event>{{0, "Success"}}));
    ASSERT_TRUE(server.Accept());

    // The listener has to go before the connection does, or the reconnect in the next frame would
    // succeed.
    server.StopListening(); // the one more attempt is refused
    server.CloseClient();
    ASSERT_TRUE(FramesUntil([&] { return !disconnects.empty(); }));
    EXPECT_EQ(disconnects, (std::vector<Event>{{NetClient::NET_ERROR_ZERO_BYTE, ""}}));
    // The loss was reported in an earlier frame; this one makes the reconnect attempt, the third
    // failure in total.
    Frame();
    EXPECT_EQ(connects.back(), Event(1, "Cannot connect to server"));
    const int attempts = log.Count(LogType::Log, "NetClient.DoConnect on");
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(log.Count(LogType::Log, "NetClient.DoConnect on"), attempts);
}

// The message that triggers the attempt is lost even though the attempt succeeds. Giving up first
// matters: the pump then connects by no means of its own, so the connection can only come from
// SendMessage.
TEST_F(NetClientTest, SendWhileDisconnectedDropsTheMessageAfterOneAttempt) {
    LoopbackServer server;
    Started();
    client->Init("127.0.0.1", net_test::RefusingPort());
    for (int i = 0; i < 3; ++i)
        Frame(); // given up
    client->Init("127.0.0.1", server.Port());
    client->SendMessage(LoginRequest("lost"));
    EXPECT_TRUE(log.Contains(LogType::Log, "Connect Server before Send Message!"));
    EXPECT_TRUE(client->Connected()); // the attempt made in SendMessage
    EXPECT_EQ(NetClientTestAccess::QueuedToSend(*client), 0u);
    ASSERT_TRUE(server.Accept());
    client->SendMessage(LoginRequest("sent"));
    ASSERT_TRUE(FramesUntil([&] { return NetClientTestAccess::QueuedToSend(*client) == 0; }));
    // The first message the server reads is the second one sent, which shows that "lost" never
    // went out.
    EXPECT_EQ(server.ReadMessage().request().userlogin().user(), "sent");
}

// A listener with a backlog of 0 and one connection waiting in it drops the next SYN, so a
// connect to it outlives a wait of 0 ms and completes on the SYN's retransmission, once the queue
// has room again.
TEST_F(NetClientTest, ConnectCompletingAfterItsWaitIsUsedNonBlocking) {
    int port = 0;
    // ListeningSocket fills in port. The second listen() call then lowers the backlog of the same
    // socket to 0.
    const int listener = net_test::ListeningSocket(port);
    ASSERT_EQ(::listen(listener, 0), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    // Occupies the one waiting place; it is not accepted until the client's own attempt has been
    // left pending.
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);

    Started();
    // With a wait of 0 ms Connect() returns at once, while the kernel goes on with the handshake.
    NetClientTestAccess::SetConnectTimeout(*client, 0);
    client->Init("127.0.0.1", port);
    client->Connect();
    ASSERT_FALSE(client->Connected());
    ::close(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)); // the filler: room for one
    pollfd entry{listener, POLLIN, 0};
    // Linux repeats an unanswered SYN after about a second, so five seconds leave room for it. The
    // listener turns readable when the handshake is complete.
    ASSERT_EQ(::poll(&entry, 1, 5000), 1) << "the late connect did not complete";
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);

    Frame(); // sees the connection
    EXPECT_TRUE(client->Connected());
    // An ASSERT, because the large send below would hang on a blocking socket whose peer reads
    // nothing.
    ASSERT_FALSE(NetClientTestAccess::Blocking(*client));
    Frame();
    EXPECT_LE(log.Count(LogType::Log, "this.clientSocket.Blocking = true"), 1);

    // Far larger than the socket buffers, against a peer that reads nothing: each frame sends
    // what fits and returns.
    client->SendQueueLimit(size_t{64} << 20);
    // 32 MB would not pass the default queue limit of 16 MB, hence the raised one.
    client->SendMessage(LoginRequest(std::string(32 << 20, 'x')));
    Frame(); // framed
    Frame(); // part of it sent
    const int offset = NetClientTestAccess::SendOffset(*client);
    // An offset strictly between 0 and the framed length proves both that data went out and that
    // the frame returned without waiting for the rest.
    EXPECT_GT(offset, 0);
    EXPECT_LT(static_cast<size_t>(offset), NetClientTestAccess::Framed(*client));
    ::close(peer);
    ::close(filler);
    ::close(listener);
}

// Going over the limit closes the connection and empties the queue, instead of dropping just the
// one message.
TEST_F(NetClientTest, SendQueueOverItsLimitClosesWithSendException) {
    LoopbackServer server;
    ConnectTo(server);
    EXPECT_EQ(client->SendQueueLimit(), NetClient::DEF_SEND_QUEUE_LIMIT);
    EXPECT_EQ(NetClient::DEF_SEND_QUEUE_LIMIT, size_t{16} << 20);
    // 60 KB messages faster than they can go out: the queue stops at the limit instead of growing
    // with every message.
    client->SendQueueLimit(size_t{1} << 20);
    const NetMessage big = LoginRequest(std::string(60000, 'q'));
    int accepted = 0;
    // No frame runs in this loop, so nothing leaves the queue and the count depends on sizes
    // alone. The message that causes the close is not counted as accepted.
    for (int i = 0; i < 100 && disconnects.empty(); ++i) {
        client->SendMessage(big);
        if (disconnects.empty()) ++accepted;
    }
    // A queued message counts with its four header bytes. At a little over 60,000 bytes each, 17
    // stay within 1,048,576 and an 18th would bring more than 1,080,000.
    EXPECT_EQ(accepted, static_cast<int>((size_t{1} << 20) / (big.ByteSizeLong() + 4)));
    EXPECT_EQ(disconnects, (std::vector<Event>{{NetClient::NET_ERROR_SEND_EXCEPTION, ""}}));
    EXPECT_EQ(log.Count(LogType::Error, "send queue"), 1);
    EXPECT_EQ(NetClientTestAccess::QueuedToSend(*client), 0u);
    EXPECT_EQ(NetClientTestAccess::QueuedBytes(*client), 0u);
    EXPECT_TRUE(server.ClientClosed());

    // The queued bytes are counted down as packages go out: below the limit, any number of
    // messages passes once they are sent.
    Frame(); // reconnects
    ASSERT_TRUE(server.Accept());
    // Room for three messages, then six are sent: if sent bytes were not taken off, the fourth
    // would close the connection.
    client->SendQueueLimit(3 * (big.ByteSizeLong() + 4));
    disconnects.clear();
    for (int i = 0; i < 6; ++i) {
        client->SendMessage(big);
        // A package may need several frames to go out, and reading it at the server afterwards
        // frees the socket buffers for the next.
        ASSERT_TRUE(FramesUntil([&] { return NetClientTestAccess::QueuedToSend(*client) == 0; }, 200));
        EXPECT_EQ(server.ReadMessage().request().userlogin().user().size(), 60000u);
    }
    EXPECT_TRUE(disconnects.empty());
    EXPECT_EQ(NetClientTestAccess::QueuedBytes(*client), 0u);
}

// A peer that accepts and closes at once: the reconnect goes on every other frame, as ever, but
// the failure and the attempt after it are written at most once per second of the clock.
TEST_F(NetClientTest, RepeatedConnectionFailureIsLoggedAtMostOncePerSecond) {
    LoopbackServer server;
    ConnectTo(server);
    server.CloseClient();
    for (int i = 0; i < 188; ++i) { // 3 s of frames
        Frame();
        // Takes each waiting connection and closes it right away, so that the next frame finds the
        // loss.
        while (server.HasPending()) {
            ASSERT_TRUE(server.Accept());
            server.CloseClient();
        }
    }
    EXPECT_GE(disconnects.size(), 60u); // every failure is still reported and reconnected
    // The run ends on a reconnect: odd frames see the close and even ones connect, so 188 frames
    // add 94 of each to the first connect. An odd number of frames would end with the two counts
    // equal.
    EXPECT_EQ(connects.size(), disconnects.size() + 1);
    const int closes = log.Count(LogType::Warning, "CloseConnection(), errorCode: 1002");
    // 188 frames of 0.016 s are 3.008 s, so a line is due near 0, 1 and 2 s and possibly once more
    // at the end. Four closes allow at most nine attempt lines.
    EXPECT_GE(closes, 3);
    EXPECT_LE(closes, 4);
    // The first attempt, and per second the one after the failure written and at most one more.
    EXPECT_LE(log.Count(LogType::Log, "NetClient.DoConnect on"), 1 + 2 * closes);
    EXPECT_TRUE(log.Contains(LogType::Warning, "more failures of the connection not logged"));

    // Once the failures stop, a later attempt is written again.
    server.StopListening();
    ASSERT_TRUE(FramesUntil([&] { return !client->Connected(); }, 10));
    // Moves the clock past the one-second window, so that the next attempt is due to be written.
    engine.AdvanceRealTime(1.0);
    const int attempts = log.Count(LogType::Log, "NetClient.DoConnect on");
    client->Reset();
    Frame();
    EXPECT_EQ(log.Count(LogType::Log, "NetClient.DoConnect on"), attempts + 1);
}

// One package takes two frames, one to frame it and one to send it, and the next is not framed
// before the first has gone. Two messages therefore need four frames.
TEST_F(NetClientTest, OnePackageInFlightFramedThenSentInTheNextFrame) {
    LoopbackServer server;
    ConnectTo(server);
    client->SendMessage(LoginRequest("first"));
    client->SendMessage(LoginRequest("second"));
    const size_t firstLength = Tolvik::Network::PackageHandler<>::PackMessage(LoginRequest("first")).size();

    Frame(); // frames the first
    EXPECT_EQ(NetClientTestAccess::QueuedToSend(*client), 2u);
    EXPECT_EQ(NetClientTestAccess::Framed(*client), firstLength);
    EXPECT_EQ(NetClientTestAccess::SendOffset(*client), 0);
    // Framing alone puts nothing on the wire.
    EXPECT_EQ(server.Available(), 0u);
    Frame(); // sends it
    EXPECT_EQ(NetClientTestAccess::QueuedToSend(*client), 1u);
    EXPECT_EQ(NetClientTestAccess::Framed(*client), 0u);
    Frame(); // frames the second
    // "second" is one character longer than "first", and the lengths still fit in one byte, so the
    // package grows by exactly one.
    EXPECT_EQ(NetClientTestAccess::Framed(*client), firstLength + 1);
    Frame(); // sends it
    EXPECT_EQ(NetClientTestAccess::QueuedToSend(*client), 0u);

    EXPECT_EQ(server.ReadMessage().request().userlogin().user(), "first");
    EXPECT_EQ(server.ReadMessage().request().userlogin().user(), "second");
}

// The receive step and the dispatch share a frame, so the distributer's queue must be empty
// whenever a frame has ended.
TEST_F(NetClientTest, ReceivedMessageReachesItsHandlerInTheSameFrameWithANullSender) {
    LoopbackServer server;
    ConnectTo(server);
    server.SendMessage(LoginReply("welcome"));
    server.SendMessage(LoginReply("again"));
    bool queuedAtFrameEnd = false;
    ASSERT_TRUE(FramesUntil([&] {
        // The condition runs between frames, which makes it the place to sample the queue; |=
        // keeps a single sighting.
        queuedAtFrameEnd |= MessageDistributer<>::Instance()->QueueCount() > 0;
        return logins.size() == 2;
    }));
    EXPECT_FALSE(queuedAtFrameEnd);
    EXPECT_EQ(logins, (std::vector<std::string>{"welcome", "again"}));
    EXPECT_EQ(nullSenders, (std::vector<bool>{true, true}));
}

// Packages that straddle two receives must be put together again. 636 packages take 65,508 of
// 65,536 bytes, which leaves 28 bytes for the start of the next one.
TEST_F(NetClientTest, BurstLargerThanTheFramingBufferArrivesWholeAndInOrder) {
    LoopbackServer server;
    ConnectTo(server);
    // 103-byte packages: no number of them fills 65,536 bytes exactly, so most receives end
    // inside one.
    constexpr int kPackages = 3000;
    std::vector<std::string> sent;
    Bytes burst;
    for (int i = 0; i < kPackages; ++i) {
        std::string text = "reply " + std::to_string(i);
        // Padding gives all packages the same size, while the number in front keeps each text
        // distinct for the order check. The size of 103 is 93 of text, two bytes for each of three
        // nested fields and four of header.
        text.resize(93, '.');
        const Bytes package = Tolvik::Network::PackageHandler<>::PackMessage(LoginReply(text));
        ASSERT_EQ(package.size(), 103u);
        burst.insert(burst.end(), package.begin(), package.end());
        sent.push_back(std::move(text));
    }
    // 309,000 bytes may not fit in the socket buffers, so the sender needs its own thread while
    // this one runs the frames that drain them.
    server.SendInBackground(std::move(burst));
    // A disconnect ends the wait too, so a broken stream is reported at once and not after the
    // full cap.
    ASSERT_TRUE(FramesUntil([&] { return logins.size() == sent.size() || !disconnects.empty(); }));
    EXPECT_TRUE(server.FinishSend());
    EXPECT_TRUE(disconnects.empty());
    EXPECT_FALSE(log.Contains(LogType::Log, "ProcessReceive exception:"));
    ASSERT_EQ(logins.size(), sent.size());
    EXPECT_TRUE(logins == sent) << "received out of order";
    EXPECT_TRUE(client->Connected());
}

// An orderly close by the peer shows as a read of zero bytes. The frame that sees it only reports
// and closes; the reconnect belongs to the frame after.
TEST_F(NetClientTest, PeerClosingRaisesZeroByteAndTheNextFrameReconnects) {
    LoopbackServer server;
    ConnectTo(server);
    server.CloseClient();
    ASSERT_TRUE(FramesUntil([&] { return !disconnects.empty(); }));
    EXPECT_EQ(disconnects, (std::vector<Event>{{NetClient::NET_ERROR_ZERO_BYTE, ""}}));
    EXPECT_TRUE(log.Contains(LogType::Warning, "CloseConnection(), errorCode: 1002"));
    EXPECT_FALSE(client->Connected());
    Frame();
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(connects.size(), 2u);
    EXPECT_TRUE(server.Accept());
}

// A reset shows up as an error when the socket is polled, so it is reported with the
// send-exception code and not with the zero-byte code of an orderly close.
TEST_F(NetClientTest, PeerResetClosesWithTheErrorPollCode) {
    LoopbackServer server;
    ConnectTo(server);
    server.CloseClient(/*reset=*/true);
    ASSERT_TRUE(FramesUntil([&] { return !disconnects.empty(); }));
    EXPECT_EQ(disconnects, (std::vector<Event>{{NetClient::NET_ERROR_SEND_EXCEPTION, ""}}));
    EXPECT_TRUE(log.Contains(LogType::Log, "ProcessRecv Poll SelectError\n"));
}

// A package that can never be valid must end the connection, because without a trusted length the
// start of the next package is unknown.
TEST_F(NetClientTest, BadPackagesCloseWithIllegalPackage) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
        {"undecodable body", {0x03, 0x00, 0x00, 0x00, 0x12, 0x05, 0x00}},
        {"body above the limit",
         [] {
             // 65,540 bytes are sent where the header announces 70,000 plus its own four: the
             // length alone has to be enough for the rejection.
             Bytes b = LengthHeader(70000);
             b.resize(4 + 65536, 0);
             return b;
         }()},
        // The buffer ends up exactly full and the peer sends nothing more for now.
        {"body above the limit, filling the buffer",
         [] {
             // Here the header counts within the 65,536 bytes. A client that waited for the rest
             // of the body would wait for good, with no room left to receive it.
             Bytes b = LengthHeader(70000);
             b.resize(65536, 0);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        if (!client) Started();
        client->Init("127.0.0.1", server.Port());
        client->Connect();
        ASSERT_TRUE(server.Accept());
        disconnects.clear();
        log.Clear();
        engine.AdvanceRealTime(1.0); // each case's failure is written: the last is a second old
        // A valid message goes ahead of the bad bytes, so the fault is met in the middle of a
        // stream and not at its first byte.
        server.SendMessage(LoginReply("before"));
        server.Send(c.bytes);
        ASSERT_TRUE(FramesUntil([&] { return !disconnects.empty(); }));
        EXPECT_EQ(disconnects, (std::vector<Event>{{NetClient::NET_ERROR_ILLEGAL_PACKAGE, ""}}));
        EXPECT_TRUE(log.Contains(LogType::Log, "ProcessReceive exception:"));
        EXPECT_EQ(MessageDistributer<>::Instance()->QueueCount(), 0u);
        EXPECT_TRUE(server.ClientClosed());
        // Reset removes the recorders and restarts the failure count, and Subscribe then puts the
        // recorders back for the next case.
        client->Reset();
        Subscribe();
    }
}

TEST_F(NetClientTest, UnencodableMessageClosesWithSendException) {
    LoopbackServer server;
    ConnectTo(server);
    NetMessage bad;
    // The enum is set through reflection, which takes a plain number where the typed setter takes
    // a named value.
    auto* line = bad.mutable_request()->mutable_chat()->mutable_message();
    line->GetReflection()->SetEnumValue(line, line->GetDescriptor()->FindFieldByName("channel"), 3);
    client->SendMessage(bad);
    ASSERT_TRUE(FramesUntil([&] { return !disconnects.empty(); }));
    EXPECT_EQ(disconnects, (std::vector<Event>{{NetClient::NET_ERROR_SEND_EXCEPTION, ""}}));
    // The text names the send step: packing the queued message fails there, and the exception ends
    // as a close with an event instead of leaving the frame.
    EXPECT_TRUE(log.Contains(LogType::Log, "ProcessSend exception:"));
}

TEST_F(NetClientTest, CloseConnectionReportsByCode) {
    // raises tells whether OnDisconnect fires for the code, keepsRunning whether the pump stays
    // on. In this table only the first code stops the pump, and it raises nothing.
    struct Case {
        int code;
        bool raises;
        bool keepsRunning;
    };
    const Case cases[] = {
        {NetClient::NET_ERROR_UNKNOW_PROTOCOL, false, false},
        {NetClient::NET_ERROR_ON_KICKOUT, true, true},
        {NetClient::NET_ERROR_SEND_EXCEPTION, true, true},
        {NetClient::NET_ERROR_PACKAGE_TIMEOUT, true, true},
        {NetClient::NET_ERROR_PROXY_TIMEOUT, false, true},
        {NetClient::NET_ERROR_FAIL_TO_CONNECT, false, true},
        {NetClient::NET_ERROR_PROXY_ERROR, false, true},
        {NetClient::NET_ERROR_ON_DESTROY, true, true},
        {4242, true, true},
    };
    Started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LoopbackServer server;
        // Undoes the stop left by the first case.
        client->running(true);
        client->Init("127.0.0.1", server.Port());
        client->Connect();
        ASSERT_TRUE(server.Accept());
        // Puts something in the queue, so that finding it empty after the close means something.
        client->SendMessage(LoginRequest("dropped"));
        disconnects.clear();
        client->CloseConnection(c.code);
        EXPECT_FALSE(client->Connected());
        EXPECT_EQ(NetClientTestAccess::QueuedToSend(*client), 0u);
        EXPECT_EQ(disconnects.size(), c.raises ? 1u : 0u);
        // The size check above does not end the test when it fails, so the index is guarded here.
        if (c.raises && !disconnects.empty()) {
            EXPECT_EQ(disconnects[0], Event(c.code, ""));
        }
        EXPECT_EQ(client->running(), c.keepsRunning);
        EXPECT_TRUE(server.ClientClosed());
    }
    // Stopped: the pump makes no attempt.
    const int attempts = log.Count(LogType::Log, "NetClient.DoConnect on");
    // The endpoint is still set and there is no connection, so a running pump would make an
    // attempt in this frame.
    client->running(false);
    Frame();
    EXPECT_EQ(log.Count(LogType::Log, "NetClient.DoConnect on"), attempts);
}

// Bytes of an unfinished package must not survive the connection they came on.
TEST_F(NetClientTest, NewConnectionFramesFromItsFirstByte) {
    LoopbackServer server;
    ConnectTo(server);
    const Bytes package = Tolvik::Network::PackageHandler<>::PackMessage(LoginReply("half"));
    // Four header bytes and two of the ten in the body. If they were kept, the next eight bytes
    // received, starting with the new header, would be taken for the rest of "half".
    server.Send(Bytes(package.begin(), package.begin() + 6));
    server.CloseClient();
    ASSERT_TRUE(FramesUntil([&] { return !disconnects.empty(); }));
    Frame(); // reconnects
    ASSERT_TRUE(server.Accept());
    server.SendMessage(LoginReply("whole"));
    ASSERT_TRUE(FramesUntil([&] { return !logins.empty(); }));
    EXPECT_EQ(logins, std::vector<std::string>{"whole"});
}

// Connecting anew keeps the queue but discards the framed bytes, so the waiting message is framed
// again and goes to the second server whole. CloseConnection, by contrast, empties the queue.
TEST_F(NetClientTest, ConnectOnALiveConnectionStartsTheNewStreamClean) {
    LoopbackServer first;
    ConnectTo(first);
    client->SendMessage(LoginRequest("restarted"));
    Frame(); // framed, not yet sent
    ASSERT_GT(NetClientTestAccess::Framed(*client), 0u);
    LoopbackServer second;
    client->Init("127.0.0.1", second.Port());
    client->Connect();
    ASSERT_TRUE(second.Accept());
    EXPECT_EQ(NetClientTestAccess::Framed(*client), 0u);
    ASSERT_TRUE(FramesUntil([&] { return NetClientTestAccess::QueuedToSend(*client) == 0; }));
    EXPECT_EQ(second.ReadMessage().request().userlogin().user(), "restarted");
}

// With no package partly sent, Reset leaves the connection open. The close after it uses a code
// that normally raises OnDisconnect, so silence shows that the subscribers are gone.
TEST_F(NetClientTest, ResetRemovesSubscribersAndKeepsTheConnection) {
    LoopbackServer server;
    ConnectTo(server);
    client->Reset();
    EXPECT_TRUE(client->Connected());
    client->CloseConnection(NetClient::NET_ERROR_PACKAGE_TIMEOUT);
    EXPECT_TRUE(disconnects.empty());
    EXPECT_EQ(client->OnConnect.Count(), 0u);
}

TEST_F(NetClientTest, DestroyClosesWithOnDestroy) {
    LoopbackServer server;
    ConnectTo(server);
    NetClient::DoDispose();
    // The destruction has taken effect once this frame is over, and its event still reaches the
    // recorder because no Reset came before it.
    Frame();
    EXPECT_EQ(disconnects, (std::vector<Event>{{NetClient::NET_ERROR_ON_DESTROY, ""}}));
    EXPECT_TRUE(server.ClientClosed());
    // The object is gone, and TearDown must not call Reset on it.
    client = nullptr;
}

// A throwing handler costs the rest of that dispatch but not the connection: the next message
// stays queued and is delivered in a later frame.
TEST_F(NetClientTest, HandlerExceptionLeavesThePumpAndTheRestWaits) {
    LoopbackServer server;
    ConnectTo(server);
    int calls = 0;
    MessageDistributer<>::MessageHandler<UserLoginResponse> thrower{
        [&](const ObjectRef&, const UserLoginResponse&) {
            // Only the first call throws, so the second message can show that delivery goes on.
            if (++calls == 1) throw std::runtime_error("handler failed");
        }};
    MessageDistributer<>::Instance()->Subscribe<UserLoginResponse>(thrower);
    NetMessage both = LoginReply("two");
    server.Send(Tolvik::Network::PackageHandler<>::PackMessage(LoginReply("one")));
    server.SendMessage(both);
    ASSERT_TRUE(FramesUntil([&] { return calls >= 1; }));
    EXPECT_TRUE(log.Contains(LogType::Exception, "handler failed"));
    // C++ keeps no stack trace of a caught exception: the line says so instead of making one up.
    EXPECT_EQ(
        facadeLog.Count("Message handler exception:, handler failed, std::runtime_error, no stack trace "
                        "available; caught in MessageDistributer.RaiseEvent(UserLoginResponse)"),
        1);
    ASSERT_TRUE(FramesUntil([&] { return calls == 2; }));
    EXPECT_EQ(logins, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(client->Connected());
    // thrower and calls are locals of this test, while the distributer lives on, so the handler
    // must be removed before they go.
    MessageDistributer<>::Instance()->Unsubscribe<UserLoginResponse>(thrower);
}

} // namespace

namespace {

// The counterpart of the idle Reset, which keeps the connection. With part of a package already
// sent, the peer would read whatever came next as its remainder, so the stream has to be closed.
TEST_F(NetClientTest, ResetWithAPackageCutShortClosesTheStream) {
    LoopbackServer server;
    ConnectTo(server);
    // Larger than the socket buffers hold, so its first send call takes only a part of it.
    client->SendQueueLimit(size_t{64} << 20);
    client->SendMessage(LoginRequest(std::string(32 << 20, 'x')));
    Frame(); // framed
    Frame(); // part of it sent; the server reads nothing
    const int offset = NetClientTestAccess::SendOffset(*client);
    // Both bounds are preconditions: at 0 or at the full length nothing would be cut short.
    ASSERT_GT(offset, 0);
    ASSERT_LT(static_cast<size_t>(offset), NetClientTestAccess::Framed(*client));
    client->Reset();
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(NetClientTestAccess::Framed(*client), 0u);
    EXPECT_TRUE(log.Contains(LogType::Warning, "cut short"));
    Frame(); // reconnects: attempts were reset
    // The server need not accept for this to hold, since the kernel completes the handshake while
    // it is listening.
    EXPECT_TRUE(client->Connected());
}

} // namespace

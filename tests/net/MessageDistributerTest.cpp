/*
 * Tests the hub that queues message envelopes with their sender and raises each member they carry
 * to the handlers subscribed for its class. ReceiveMessage fills the queue; Distribute drains it
 * on the calling thread, or workers begun by Start drain it on theirs. Recorders in the fixture
 * note class names and senders, and a log capture holds the warnings and errors. The hub is one
 * shared instance per sender type, so each test has to remove its handlers and leave the queue
 * empty for the next.
 */
#include "net/MessageDistributer.h"

#include "FacadeLogCapture.h"
#include "net/MessageDispatch.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Velmora::Message;

// The hub under test has a sender type of its own, so it shares nothing with the connection's.
using Sender = std::string;
using Hub = Tolvik::Network::MessageDistributer<Sender>;
template <class Tm>
using Handler = Hub::MessageHandler<Tm>;

// Every class an envelope member can carry, request part and response part.
template <class... Tm>
struct Classes {};
using AllClasses = Classes<
    UserRegisterRequest, UserLoginRequest, UserCreateCharacterRequest, UserGameEnterRequest,
    UserGameLeaveRequest, MapCharacterEnterRequest, MapEntitySyncRequest, MapTeleportRequest, ItemBuyRequest,
    ItemEquipRequest, QuestListRequest, QuestAcceptRequest, QuestSubmitRequest, FriendAddRequest,
    FriendAddResponse, FriendListRequest, FriendRemoveRequest, TeamInviteRequest, TeamInviteResponse,
    TeamInfoRequest, TeamLeaveRequest, GuildCreateRequest, GuildJoinRequest, GuildJoinResponse, GuildRequest,
    GuildLeaveRequest, GuildListRequest, GuildAdminRequest, ChatRequest, UserRegisterResponse,
    UserLoginResponse, UserCreateCharacterResponse, UserGameEnterResponse, UserGameLeaveResponse,
    MapCharacterEnterResponse, MapCharacterLeaveResponse, MapEntitySyncResponse, StatusNotify,
    ItemBuyResponse, ItemEquipResponse, QuestListResponse, QuestAcceptResponse, QuestSubmitResponse,
    FriendListResponse, FriendRemoveResponse, TeamInfoResponse, TeamLeaveResponse, GuildCreateResponse,
    GuildResponse, GuildLeaveResponse, GuildListResponse, GuildAdminResponse, ChatResponse>;

// The order in which the request part is raised. QuestListRequest is left out on purpose although
// it is in AllClasses: the hub does not raise it. Some names end in Response because the request
// part also carries answers to invitations.
const std::vector<std::string> kRequestOrder = {
    "UserRegisterRequest",  "UserLoginRequest",     "UserCreateCharacterRequest",
    "UserGameEnterRequest", "UserGameLeaveRequest", "MapCharacterEnterRequest",
    "MapEntitySyncRequest", "MapTeleportRequest",   "ItemBuyRequest",
    "ItemEquipRequest",     "QuestAcceptRequest",   "QuestSubmitRequest",
    "FriendAddRequest",     "FriendAddResponse",    "FriendListRequest",
    "FriendRemoveRequest",  "TeamInviteRequest",    "TeamInviteResponse",
    "TeamInfoRequest",      "TeamLeaveRequest",     "GuildCreateRequest",
    "GuildJoinRequest",     "GuildJoinResponse",    "GuildRequest",
    "GuildLeaveRequest",    "GuildListRequest",     "GuildAdminRequest",
    "ChatRequest"};

// The order in which the response part is raised, with StatusNotify ahead of the item and quest
// answers. FriendAddRequest, TeamInviteRequest, GuildJoinRequest and their responses stand in both
// lists, since either part can carry them.
const std::vector<std::string> kResponseOrder = {"UserRegisterResponse",
                                                 "UserLoginResponse",
                                                 "UserCreateCharacterResponse",
                                                 "UserGameEnterResponse",
                                                 "UserGameLeaveResponse",
                                                 "MapCharacterEnterResponse",
                                                 "MapCharacterLeaveResponse",
                                                 "MapEntitySyncResponse",
                                                 "StatusNotify",
                                                 "ItemBuyResponse",
                                                 "ItemEquipResponse",
                                                 "QuestAcceptResponse",
                                                 "QuestSubmitResponse",
                                                 "FriendAddRequest",
                                                 "FriendAddResponse",
                                                 "FriendListResponse",
                                                 "FriendRemoveResponse",
                                                 "TeamInviteRequest",
                                                 "TeamInviteResponse",
                                                 "TeamInfoResponse",
                                                 "TeamLeaveResponse",
                                                 "GuildCreateResponse",
                                                 "GuildJoinRequest",
                                                 "GuildJoinResponse",
                                                 "GuildResponse",
                                                 "GuildLeaveResponse",
                                                 "GuildListResponse",
                                                 "GuildAdminResponse",
                                                 "ChatResponse"};

// Sets every member of an envelope part to an empty object.
void FillEvery(google::protobuf::Message& part) {
    // Relies on each field being a singular message: MutableMessage is a fatal error on a scalar
    // or repeated field. Asking for the mutable object is enough to mark the field as present,
    // even when it stays empty.
    const auto* type = part.GetDescriptor();
    for (int i = 0; i < type->field_count(); ++i)
        part.GetReflection()->MutableMessage(&part, type->field(i));
}

// Gives the tests the shared hub in a known state and undoes the subscriptions made through
// Record. Handlers that a test subscribes directly are not known here, so the test must
// unsubscribe them itself; they often point to its local variables.
class MessageDistributerTest : public ::testing::Test {
protected:
    static constexpr const char* kLogger = "net-hub-test";

    void SetUp() override {
        hub.Clear();
        hub.ThrowException = false;
    }

    void TearDown() override {
        // The workers have to end first: they could otherwise still call a recorder that uses the
        // members of this fixture while it is being taken down.
        hub.Stop();
        for (auto& undo : unsubscribe)
            undo();
        hub.Clear();
        hub.ThrowException = false;
    }

    // Subscribes a recorder of the class name for each class of the list.
    template <class... Tm>
    void RecordAll(Classes<Tm...>) {
        (Record<Tm>(), ...);
    }

    template <class Tm>
    void Record() {
        // Takes the mutex because a handler may run on a worker thread. The name comes from the
        // descriptor, so it is the short class name without the package, as in the order lists.
        Handler<Tm> h([this](const Sender& sender, const Tm& m) {
            std::lock_guard lock(mutex);
            raised.push_back(m.GetDescriptor()->name());
            senders.push_back(sender);
        });
        hub.Subscribe<Tm>(h);
        // Keeps a copy of the delegate, since a lambda written anew would not compare equal and
        // Unsubscribe would find nothing to remove.
        unsubscribe.push_back([this, h] { hub.Unsubscribe<Tm>(h); });
    }

    void Queue(const NetMessage& m, const Sender& sender = "peer") { hub.ReceiveMessage(sender, m); }

    // Returns a copy made under the lock, so the caller can compare it while handlers may still be
    // adding names.
    std::vector<std::string> Raised() {
        std::lock_guard lock(mutex);
        return raised;
    }

    // Declared first, so the capture is in place before the hub is fetched and goes away after the
    // other members.
    net_test::FacadeLogCapture facadeLog{kLogger};
    Hub& hub = *Hub::Instance();
    std::mutex mutex;
    std::vector<std::string> raised;
    std::vector<Sender> senders;
    std::vector<std::function<void()>> unsubscribe;
};

TEST_F(MessageDistributerTest, EveryMemberIsRaisedInOrderRequestPartFirstExceptQuestList) {
    // 53 classes are subscribed. Without the two quest lists 51 remain, and six of them are raised
    // from both parts, which gives the 57 calls expected: 28 from the request part and 29 from the
    // response part.
    RecordAll(AllClasses{});
    NetMessage both;
    FillEvery(*both.mutable_request());
    FillEvery(*both.mutable_response());
    Queue(both, "both");
    hub.Distribute();
    std::vector<std::string> expected = kRequestOrder;
    expected.insert(expected.end(), kResponseOrder.begin(), kResponseOrder.end());
    EXPECT_EQ(Raised(), expected);
    EXPECT_EQ(senders, std::vector<Sender>(expected.size(), "both"));
    EXPECT_EQ(hub.QueueCount(), 0u);
    // The quest lists are passed over without a warning too.
    EXPECT_TRUE(facadeLog.Lines().empty());
}

// Covers an envelope with neither part and one whose two parts are present but hold no member.
// Both must still leave the queue.
TEST_F(MessageDistributerTest, EmptyEnvelopesRaiseNothing) {
    RecordAll(AllClasses{});
    NetMessage empties;
    empties.mutable_request();
    empties.mutable_response();
    Queue(NetMessage());
    Queue(empties);
    hub.Distribute();
    EXPECT_TRUE(Raised().empty());
    EXPECT_EQ(hub.QueueCount(), 0u);
}

TEST_F(MessageDistributerTest, StatusNotifyComesBeforeItemBuy) {
    RecordAll(AllClasses{});
    NetMessage m;
    // Set in the opposite order to the expected one, to show that the hub decides the order and
    // not the sequence of the calls here.
    m.mutable_response()->mutable_itembuy();
    m.mutable_response()->mutable_statusnotify();
    Queue(m);
    hub.Distribute();
    EXPECT_EQ(Raised(), (std::vector<std::string>{"StatusNotify", "ItemBuyResponse"}));
}

TEST_F(MessageDistributerTest, QuestListReachesNoHandler) {
    // Handlers for both quest list classes are subscribed, so the silence below is not for want of
    // a subscriber.
    RecordAll(AllClasses{});
    NetMessage m;
    m.mutable_request()->mutable_questlist();
    m.mutable_response()->mutable_questlist();
    Queue(m);
    hub.Distribute();
    EXPECT_TRUE(Raised().empty());
}

// One subscription serves both parts: the hub looks up handlers by class, not by the place in the
// envelope.
TEST_F(MessageDistributerTest, ClassesAreKeyedByShortNameFromEitherPart) {
    Record<FriendAddRequest>();
    NetMessage m;
    m.mutable_request()->mutable_friendaddreq();
    m.mutable_response()->mutable_friendaddreq();
    Queue(m);
    hub.Distribute();
    EXPECT_EQ(Raised(), (std::vector<std::string>{"FriendAddRequest", "FriendAddRequest"}));
}

// Map entries are never removed, so the two tests below use hubs that no other test touches.
TEST_F(MessageDistributerTest, UnsubscribedClassIsSilentAndEmptiedListWarns) {
    using FreshHub = Tolvik::Network::MessageDistributer<long>;
    // Another sender type means another instance, whose handler map starts out empty. The hub of
    // the fixture may already have an entry for this class from an earlier test and would then
    // warn at the first message.
    FreshHub& fresh = *FreshHub::Instance();
    NetMessage login;
    login.mutable_response()->mutable_userlogin();
    fresh.ReceiveMessage(1, login);
    fresh.Distribute();
    EXPECT_TRUE(facadeLog.Lines().empty());

    // Subscribing and unsubscribing leaves an entry with an empty list. The hub tells that apart
    // from a class without an entry: the first warns, the second stays silent as above.
    FreshHub::MessageHandler<UserLoginResponse> h([](const long&, const UserLoginResponse&) {});
    fresh.Subscribe<UserLoginResponse>(h);
    fresh.Unsubscribe<UserLoginResponse>(h);
    fresh.ReceiveMessage(1, login);
    fresh.Distribute();
    auto lines = facadeLog.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, spdlog::level::warn);
    EXPECT_EQ(lines[0].text, "No handler subscribed for Velmora.Message.UserLoginResponse");
}

// Unsubscribe makes an entry for the class even when there is nothing to remove, so the same
// message is silent before the call and warns after it.
TEST_F(MessageDistributerTest, UnsubscribeOfANeverSubscribedClassMakesItWarn) {
    using FreshHub = Tolvik::Network::MessageDistributer<unsigned>;
    FreshHub& fresh = *FreshHub::Instance();
    NetMessage chat;
    chat.mutable_response()->mutable_chat();
    fresh.ReceiveMessage(1u, chat);
    fresh.Distribute();
    EXPECT_TRUE(facadeLog.Lines().empty());
    fresh.Unsubscribe<ChatResponse>(
        FreshHub::MessageHandler<ChatResponse>([](const unsigned&, const ChatResponse&) {}));
    fresh.ReceiveMessage(1u, chat);
    fresh.Distribute();
    EXPECT_EQ(facadeLog.Count("No handler subscribed for Velmora.Message.ChatResponse"), 1);
}

// A target with a member function, because delegates on the same object and method compare equal
// even when made separately. The tests can so unsubscribe without keeping the delegate.
struct Counter {
    std::vector<std::string>* calls;
    std::string name;
    void On(const Sender&, const UserLoginResponse&) { calls->push_back(name); }
};

TEST_F(MessageDistributerTest, SubscribedTwiceCalledTwiceAndUnsubscribeTakesTheLatestEqualEntry) {
    std::vector<std::string> calls;
    Counter a{&calls, "a"};
    Counter b{&calls, "b"};
    hub.Subscribe<UserLoginResponse>({&a, &Counter::On});
    hub.Subscribe<UserLoginResponse>({&b, &Counter::On});
    hub.Subscribe<UserLoginResponse>({&a, &Counter::On});
    NetMessage login;
    login.mutable_response()->mutable_userlogin();
    Queue(login);
    hub.Distribute();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a"}));

    calls.clear();
    // Takes the third entry and not the first: a, b, a becomes a, b.
    hub.Unsubscribe<UserLoginResponse>({&a, &Counter::On}); // an equal delegate, made anew
    Queue(login);
    hub.Distribute();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));

    calls.clear();
    Counter c{&calls, "c"};
    hub.Unsubscribe<UserLoginResponse>({&c, &Counter::On}); // not subscribed: nothing changes
    hub.Unsubscribe<UserLoginResponse>({&a, &Counter::On});
    Queue(login);
    hub.Distribute();
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
    // Removes the last entry, which points to a local object that dies with this test.
    hub.Unsubscribe<UserLoginResponse>({&b, &Counter::On});
}

// An exception ends the handler list of that one class. The next member of the envelope and the
// next envelope are still handled, so two envelopes give two ItemBuyResponse calls, two log lines
// and no "after".
TEST_F(MessageDistributerTest, ThrowingHandlerWithoutThrowExceptionSkipsTheRestOfItsListOnly) {
    Handler<UserLoginResponse> thrower(
        [](const Sender&, const UserLoginResponse&) { throw std::runtime_error("login handler failed"); });
    Handler<UserLoginResponse> after(
        [this](const Sender&, const UserLoginResponse&) { raised.push_back("after"); });
    hub.Subscribe<UserLoginResponse>(thrower);
    hub.Subscribe<UserLoginResponse>(after);
    Record<ItemBuyResponse>();
    NetMessage m;
    m.mutable_response()->mutable_userlogin();
    m.mutable_response()->mutable_itembuy();
    Queue(m);
    Queue(m);
    EXPECT_NO_THROW(hub.Distribute());
    EXPECT_EQ(Raised(), (std::vector<std::string>{"ItemBuyResponse", "ItemBuyResponse"}));
    auto lines = facadeLog.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, spdlog::level::err);
    // Finding the text at position 0 means that the line starts with it. What follows the type
    // name is not compared here; the next test checks whole lines.
    EXPECT_EQ(
        lines[0].text.rfind("Message handler exception:, login handler failed, std::runtime_error, ", 0), 0u)
        << lines[0].text;
    hub.Unsubscribe<UserLoginResponse>(thrower);
    hub.Unsubscribe<UserLoginResponse>(after);
}

// The line is built from the message, the type name and the place where the exception was caught.
// A thrown value that is no std::exception has no message, so "unknown exception" stands in its
// place, but its type is still named.
TEST_F(MessageDistributerTest, HandlerExceptionLineSaysThatNoStackTraceIsAvailable) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* line;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::invalid_argument("bad item"); },
         "Message handler exception:, bad item, std::invalid_argument, no stack trace available; caught in "
         "MessageDistributer.RaiseEvent(ItemBuyResponse)"},
        {"any other value", [] { throw 42; },
         "Message handler exception:, unknown exception, int, no stack trace available; caught in "
         "MessageDistributer.RaiseEvent(ItemBuyResponse)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handler<ItemBuyResponse> thrower([&](const Sender&, const ItemBuyResponse&) { c.raise(); });
        hub.Subscribe<ItemBuyResponse>(thrower);
        NetMessage m;
        m.mutable_response()->mutable_itembuy();
        Queue(m);
        hub.Distribute();
        EXPECT_EQ(facadeLog.Count(c.line), 1);
        // Must happen within the loop: the handler refers to this round's case, and if it stayed,
        // it would throw ahead of the next one.
        hub.Unsubscribe<ItemBuyResponse>(thrower);
    }
}

// With ThrowException set, Distribute logs the exception and passes it on to its caller. The
// failing envelope has already left the queue and is not tried again; the second one waits for the
// next call.
TEST_F(MessageDistributerTest, ThrowingHandlerWithThrowExceptionLeavesTheRestQueued) {
    hub.ThrowException = true;
    int calls = 0;
    Handler<UserLoginResponse> thrower([&](const Sender&, const UserLoginResponse&) {
        // Fails on the first call only, so the second Distribute can show that the hub goes on
        // working after an exception.
        if (++calls == 1) throw std::runtime_error("first fails");
    });
    hub.Subscribe<UserLoginResponse>(thrower);
    Record<ItemBuyResponse>();
    NetMessage m;
    m.mutable_response()->mutable_userlogin();
    m.mutable_response()->mutable_itembuy();
    Queue(m);
    Queue(m);
    EXPECT_THROW(hub.Distribute(), std::runtime_error);
    EXPECT_TRUE(Raised().empty()); // nothing more of that envelope
    EXPECT_EQ(hub.QueueCount(), 1u);
    EXPECT_EQ(facadeLog.Lines().size(), 1u); // logged before it was passed on
    // Delivers the second envelope. The single ItemBuyResponse below belongs to it, as the one in
    // the first envelope was lost with the exception.
    hub.Distribute();
    EXPECT_EQ(Raised(), std::vector<std::string>{"ItemBuyResponse"});
    EXPECT_EQ(hub.QueueCount(), 0u);
    hub.Unsubscribe<UserLoginResponse>(thrower);
}

TEST_F(MessageDistributerTest, HandlerThatClearsTheQueueEndsDistribute) {
    // Empties the queue from inside a delivery. Distribute must look at the queue again after each
    // envelope rather than trust a count taken at the start, and the envelope in hand must outlive
    // the clearing.
    Handler<UserLoginResponse> clearer([this](const Sender&, const UserLoginResponse&) { hub.Clear(); });
    hub.Subscribe<UserLoginResponse>(clearer);
    Record<ItemBuyResponse>();
    NetMessage m;
    m.mutable_response()->mutable_userlogin();
    m.mutable_response()->mutable_itembuy();
    Queue(m);
    Queue(m);
    hub.Distribute();
    EXPECT_EQ(Raised(), std::vector<std::string>{"ItemBuyResponse"}); // the rest of the first envelope
    EXPECT_EQ(hub.QueueCount(), 0u);
    hub.Unsubscribe<UserLoginResponse>(clearer);
}

TEST_F(MessageDistributerTest, StartClampsTheWorkerCount) {
    // Pairs of the count asked for and the count expected: below 1 becomes 1, above 1000 becomes
    // 1000, and 3 stays as it is.
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {3, 3}, {5000, 1000}};
    for (auto [asked, started] : cases) {
        SCOPED_TRACE(asked);
        hub.Start(asked);
        EXPECT_EQ(hub.ThreadCount, started);
        // Read without waiting, so Start may return only once its workers have been counted. In
        // the same way Stop has to wait until they have all ended, or the zero below would fail
        // now and then.
        EXPECT_EQ(hub.ActiveThreadCount, started);
        hub.Stop();
        EXPECT_EQ(hub.ActiveThreadCount, 0);
    }
    // The capture lives through the four rounds, so the lines add up to 1005 starts and as many
    // ends.
    EXPECT_EQ(facadeLog.Count("MessageDistribute thread start"), 1 + 1 + 3 + 1000);
    EXPECT_EQ(facadeLog.Count("MessageDistribute thread end"), 1 + 1 + 3 + 1000);
}

TEST_F(MessageDistributerTest, WorkersDeliverTheQueueOnTheirOwnThreads) {
    std::condition_variable done;
    std::vector<std::thread::id> threads;
    Handler<UserLoginResponse> h([&](const Sender&, const UserLoginResponse&) {
        // The vector is shared between two workers and the test thread, so both sides use the
        // fixture's mutex.
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        done.notify_all();
    });
    hub.Subscribe<UserLoginResponse>(h);
    hub.Start(2);
    NetMessage login;
    login.mutable_response()->mutable_userlogin();
    for (int i = 0; i < 20; ++i)
        Queue(login);
    {
        std::unique_lock lock(mutex);
        // The predicate is checked under the lock before and after each wake-up, so deliveries
        // made before the wait began are not missed. The time limit turns a lost message into a
        // failure instead of a hang.
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return threads.size() == 20; }));
        for (std::thread::id id : threads)
            EXPECT_NE(id, std::this_thread::get_id());
    }
    // Stops the workers before the handler is removed and before the locals it captures by
    // reference go out of scope.
    hub.Stop();
    hub.Unsubscribe<UserLoginResponse>(h);
}

// On a worker there is no caller to receive the exception. The worker must log its end, lower the
// active count and finish, without letting the exception leave the thread, which would terminate
// the process.
TEST_F(MessageDistributerTest, WorkerEndsOnAPassedOnHandlerException) {
    hub.ThrowException = true;
    std::condition_variable done;
    bool thrown = false;
    Handler<UserLoginResponse> h([&](const Sender&, const UserLoginResponse&) {
        {
            // The inner block gives the mutex back before the notification and the throw, so the
            // waiting test can go on at once.
            std::lock_guard lock(mutex);
            thrown = true;
        }
        done.notify_all();
        throw std::runtime_error("worker handler failed");
    });
    hub.Subscribe<UserLoginResponse>(h);
    hub.Start(1);
    NetMessage login;
    login.mutable_response()->mutable_userlogin();
    Queue(login);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return thrown; }));
    }
    // The worker goes on its way out right after the handler: wait for its last line, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The flag set by the handler comes before the worker's end, so waiting for the flag alone
    // would not be enough; the log line is the last sign of it that the test can see.
    while (facadeLog.Count("MessageDistribute thread end") == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(facadeLog.Count("MessageDistribute thread end"), 1);
    // Read straight after the end line has appeared, which means that the worker must lower the
    // count before it logs that line.
    EXPECT_EQ(hub.ActiveThreadCount, 0);
    // Stop has to cope with a worker that has already ended by itself.
    hub.Stop();
    hub.Unsubscribe<UserLoginResponse>(h);
}

} // namespace

// The message hub: queues received envelopes with their sender, keeps the handlers subscribed per
// message class, and delivers the queue.
//
//   auto& hub = *Tolvik::Network::MessageDistributer<>::Instance();
//   hub.Subscribe<Velmora::Message::UserLoginResponse>(
//       {this, &LoginDriver::OnUserLogin});          // void OnUserLogin(const ObjectRef&, const
//       UserLoginResponse&)
//   ...
//   hub.Distribute();                                // the connection does this once per frame
//
// Handlers are keyed by the short name of the message class (`UserLoginResponse`), so a class that
// both envelope parts carry reaches the same handlers from either. Distribute raises, for each
// queued envelope, the members of its request part and then those of its response part
// (MessageDispatch holds the order); handlers run on the calling thread.
//
// A handler that throws stops the handlers after it in its list; the exception is logged and,
// when ThrowException is set (the connection sets it), passed on out of Distribute, leaving the
// rest of that envelope unraised and the envelopes behind it queued for the next Distribute.
//
// Worker mode (Start/Stop) lets threads of its own deliver the queue; nothing in the framework
// starts it. The queue and the handler map are guarded by locks so that it is safe beside the
// connection's own Distribute on the main thread; a handler list is read as a snapshot, so a
// handler that subscribes or unsubscribes changes the next delivery, not the one under way.
//
// MessageDistributer<> is the hub the connection feeds: its sender is an untyped object
// reference (ObjectRef), which the connection leaves null.
#pragma once

#include "core/Log.h"
#include "core/Singleton.h"
#include "net/AutoResetEvent.h"
#include "net/Delegate.h"
#include "net/protocol/Protocol.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tolvik::Network {

// An untyped object reference: the sender value of the hub the connection feeds.
using ObjectRef = std::shared_ptr<void>;

template <class T>
class MessageDispatch;

namespace detail {
// The four parts of a handler's exception for the error line: the nested exception's text (or
// ""), the text, the exception's type, and in place of a stack trace, which C++ does not keep,
// a note saying so with `where` it was caught.
std::vector<std::string> DescribeHandlerException(std::exception_ptr error, const std::string& where);
} // namespace detail

template <class T = ObjectRef>
class MessageDistributer : public SingletonSimple<MessageDistributer<T>> {
public:
    struct MessageArgs {
        T sender;
        Velmora::Message::NetMessage message;
    };

    template <class Tm>
    using MessageHandler = Delegate<void(const T& sender, const Tm& message)>;

    // Number of workers the last Start asked for.
    int ThreadCount = 0;
    // Workers running now.
    std::atomic<int> ActiveThreadCount{0};
    // Pass a handler's exception on to the caller (after logging it).
    std::atomic<bool> ThrowException{false};

    MessageDistributer() = default;
    MessageDistributer(const MessageDistributer&) = delete;
    MessageDistributer& operator=(const MessageDistributer&) = delete;
    ~MessageDistributer() { Stop(); }

    template <class Tm>
    void Subscribe(const MessageHandler<Tm>& messageHandler) {
        static_assert(std::is_base_of_v<google::protobuf::Message, Tm>, "handlers take protocol messages");
        Entry entry{messageHandler.Identity(),
                    [messageHandler](const T& sender, const google::protobuf::Message& msg) {
                        messageHandler(sender, static_cast<const Tm&>(msg));
                    }};
        std::lock_guard lock(handlersMutex_);
        std::shared_ptr<const HandlerList>& list = messageHandlers[Key<Tm>()];
        auto grown = list ? std::make_shared<HandlerList>(*list) : std::make_shared<HandlerList>();
        grown->push_back(std::move(entry));
        list = std::move(grown);
    }

    template <class Tm>
    void Unsubscribe(const MessageHandler<Tm>& messageHandler) {
        std::lock_guard lock(handlersMutex_);
        std::shared_ptr<const HandlerList>& list = messageHandlers[Key<Tm>()];
        if (!list) list = std::make_shared<HandlerList>();
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (!(it->identity == messageHandler.Identity())) continue;
            auto shrunk = std::make_shared<HandlerList>(*list);
            shrunk->erase(shrunk->begin() + (std::distance(it, list->rend()) - 1));
            list = std::move(shrunk);
            return;
        }
    }

    // Calls the handlers subscribed for the class of `msg`, in subscription order.
    template <class Tm>
    void RaiseEvent(const T& sender, const Tm& msg) {
        const google::protobuf::Descriptor* type = msg.GetDescriptor();
        std::shared_ptr<const HandlerList> list;
        {
            std::lock_guard lock(handlersMutex_);
            auto found = messageHandlers.find(type->name());
            if (found == messageHandlers.end()) return;
            list = found->second;
        }
        if (!list || list->empty()) {
            Tolvik::Common::Log::Warning("No handler subscribed for " + type->full_name());
            return;
        }
        try {
            for (const Entry& entry : *list)
                entry.invoke(sender, msg);
        } catch (...) {
            Tolvik::Common::Log::ErrorFormat(
                "Message handler exception:{0}, {1}, {2}, {3}",
                detail::DescribeHandlerException(std::current_exception(),
                                                 "MessageDistributer.RaiseEvent(" + type->name() + ")"));
            if (ThrowException) throw;
        }
    }

    // Queues one received envelope and wakes one waiting worker.
    void ReceiveMessage(const T& sender, Velmora::Message::NetMessage message) {
        {
            std::lock_guard lock(queueMutex_);
            messageQueue.push_back(MessageArgs{sender, std::move(message)});
        }
        threadEvent.Set();
    }

    void Clear() {
        std::lock_guard lock(queueMutex_);
        messageQueue.clear();
    }

    size_t QueueCount() const {
        std::lock_guard lock(queueMutex_);
        return messageQueue.size();
    }

    // Delivers every queued envelope on the calling thread, in arrival order.
    void Distribute();

    // Starts `ThreadNum` workers (at least 1, at most 1000) and returns once every one has begun.
    void Start(int ThreadNum);
    // Ends worker mode: clears the queue, wakes every worker and waits until all have ended.
    void Stop();

private:
    struct Entry {
        DelegateIdentity identity;
        std::function<void(const T&, const google::protobuf::Message&)> invoke;
    };
    using HandlerList = std::vector<Entry>;

    template <class Tm>
    static const std::string& Key() {
        return Tm::descriptor()->name();
    }

    std::optional<MessageArgs> TakeFirst() {
        std::lock_guard lock(queueMutex_);
        if (messageQueue.empty()) return std::nullopt;
        std::optional<MessageArgs> first(std::move(messageQueue.front()));
        messageQueue.pop_front();
        return first;
    }

    void Deliver(const MessageArgs& entry);
    void MessageDistribute(const void* stateInfo);

    std::deque<MessageArgs> messageQueue;
    std::unordered_map<std::string, std::shared_ptr<const HandlerList>> messageHandlers;
    std::atomic<bool> Running{false};
    AutoResetEvent threadEvent{true};

    mutable std::mutex queueMutex_;
    std::mutex handlersMutex_;
    std::mutex workersMutex_;
    std::condition_variable workersStarted_;
    int startedWorkers_ = 0;
    std::vector<std::thread> workers_;
    static inline thread_local const MessageDistributer* workerOf_ = nullptr;
};

} // namespace Tolvik::Network

#include "net/MessageDispatch.h"

namespace Tolvik::Network {

template <class T>
void MessageDistributer<T>::Deliver(const MessageArgs& entry) {
    if (entry.message.has_request())
        MessageDispatch<T>::Instance()->Dispatch(entry.sender, entry.message.request());
    if (entry.message.has_response())
        MessageDispatch<T>::Instance()->Dispatch(entry.sender, entry.message.response());
}

template <class T>
void MessageDistributer<T>::Distribute() {
    while (std::optional<MessageArgs> entry = TakeFirst())
        Deliver(*entry);
}

template <class T>
void MessageDistributer<T>::Start(int ThreadNum) {
    ThreadCount = ThreadNum < 1 ? 1 : ThreadNum > 1000 ? 1000 : ThreadNum;
    MessageDispatch<T>::Instance(); // made here, so no two workers race to make it
    Running = true;
    std::unique_lock lock(workersMutex_);
    startedWorkers_ = 0;
    for (int i = 0; i < ThreadCount; ++i)
        workers_.emplace_back([this] { MessageDistribute(nullptr); });
    // Waits for every worker to have begun, not for all to be running still: one whose handler
    // throws at once must not keep Start waiting for ever.
    workersStarted_.wait(lock, [this] { return startedWorkers_ >= ThreadCount; });
}

template <class T>
void MessageDistributer<T>::Stop() {
    Running = false;
    Clear();
    // A handler on a worker may call Stop: that worker ends only once the handler returns.
    const int self = workerOf_ == this ? 1 : 0;
    while (ActiveThreadCount > self) {
        threadEvent.Set();
        std::this_thread::yield();
    }
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(workersMutex_);
        ended.swap(workers_);
    }
    for (std::thread& worker : ended) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
}

template <class T>
void MessageDistributer<T>::MessageDistribute(const void* /*stateInfo*/) {
    Tolvik::Common::Log::Warning("MessageDistribute thread start");
    workerOf_ = this;
    ActiveThreadCount.fetch_add(1);
    {
        std::lock_guard lock(workersMutex_);
        ++startedWorkers_;
    }
    workersStarted_.notify_all();
    try {
        while (Running) {
            std::optional<MessageArgs> entry = TakeFirst();
            if (!entry) {
                threadEvent.WaitOne();
                continue;
            }
            Deliver(*entry);
        }
    } catch (...) {
        // A handler's exception ends this worker; it has been logged already.
    }
    ActiveThreadCount.fetch_sub(1);
    Tolvik::Common::Log::Warning("MessageDistribute thread end");
}

} // namespace Tolvik::Network

// Callables that compare by identity, and events that hold ordered lists of them.
//
//   NetClient::ConnectEventHandler onConnect(this, &Driver::OnConnected);  // a bound member
//   client->OnConnect += onConnect;
//   client->OnConnect -= NetClient::ConnectEventHandler(this, &Driver::OnConnected);  // equal
//
//   auto handler = NetClient::ConnectEventHandler([](int result, const std::string&) { ... });
//   client->OnConnect += handler;   // a lambda: equal only to copies of `handler`
//   client->OnConnect -= handler;
//
// Two delegates are equal when they call the same free function, or the same member function on
// the same object, or when one is a copy of the other (any other callable). That is how a
// subscriber list finds the entry to remove.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tolvik::Network {

// What makes two delegates equal: the object bound (or null), the type of the callable, and the
// bytes of the function pointer or member pointer (or a unique number for any other callable).
struct DelegateIdentity {
    const void* target = nullptr;
    const std::type_info* kind = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> code{};

    friend bool operator==(const DelegateIdentity& a, const DelegateIdentity& b) {
        if (a.target != b.target || a.code != b.code) return false;
        if (a.kind == b.kind) return true;
        return a.kind && b.kind && *a.kind == *b.kind;
    }

    template <class P>
    static DelegateIdentity Of(const void* target, P pointer) {
        static_assert(sizeof(P) <= sizeof(code), "pointer too wide for a delegate identity");
        DelegateIdentity id;
        id.target = target;
        id.kind = &typeid(P);
        std::memcpy(id.code.data(), &pointer, sizeof(P));
        return id;
    }

    static DelegateIdentity Unique() {
        static std::atomic<std::uint64_t> next{1};
        return Of(nullptr, next.fetch_add(1, std::memory_order_relaxed));
    }
};

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    Delegate() = default;

    // A free (or static member) function.
    Delegate(R (*function)(Args...)) // NOLINT: implicit like a function-pointer conversion
        : call_(function), identity_(DelegateIdentity::Of(nullptr, function)) {}

    // A member function bound to `target`; `target` must outlive every call.
    template <class Obj>
    Delegate(Obj* target, R (Obj::*method)(Args...))
        : call_(
              [target, method](Args... args) -> R { return (target->*method)(std::forward<Args>(args)...); }),
          identity_(DelegateIdentity::Of(target, method)) {}
    template <class Obj>
    Delegate(const Obj* target, R (Obj::*method)(Args...) const)
        : call_(
              [target, method](Args... args) -> R { return (target->*method)(std::forward<Args>(args)...); }),
          identity_(DelegateIdentity::Of(target, method)) {}

    // Any other callable: equal only to its own copies.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Delegate> && !std::is_convertible_v<F, R (*)(Args...)> &&
             std::is_invocable_r_v<R, F&, Args...>) Delegate(F function) // NOLINT
        : call_(std::move(function)), identity_(DelegateIdentity::Unique()) {}

    R operator()(Args... args) const { return call_(std::forward<Args>(args)...); }
    explicit operator bool() const { return static_cast<bool>(call_); }

    const DelegateIdentity& Identity() const { return identity_; }
    friend bool operator==(const Delegate& a, const Delegate& b) { return a.identity_ == b.identity_; }

private:
    std::function<R(Args...)> call_;
    DelegateIdentity identity_;
};

// An ordered list of subscribers, called in subscription order. Adding appends; removing takes out
// the most recent equal entry (nothing when there is none). Adding and removing swap in a new list
// with a compare-and-swap, and raising reads the list once, so a subscriber that adds or removes
// during a raise changes the next raise, not this one. Only `Owner` raises and clears.
template <class Handler, class Owner>
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Add(const Handler& handler) {
        std::shared_ptr<const List> current = list_.load();
        std::shared_ptr<const List> next;
        do {
            auto grown = current ? std::make_shared<List>(*current) : std::make_shared<List>();
            grown->push_back(handler);
            next = std::move(grown);
        } while (!list_.compare_exchange_weak(current, next));
    }

    void Remove(const Handler& handler) {
        std::shared_ptr<const List> current = list_.load();
        std::shared_ptr<const List> next;
        do {
            if (!current) return;
            auto found = std::find(current->rbegin(), current->rend(), handler);
            if (found == current->rend()) return;
            auto shrunk = std::make_shared<List>(*current);
            shrunk->erase(shrunk->begin() + (std::distance(found, current->rend()) - 1));
            next = shrunk->empty() ? nullptr : std::shared_ptr<const List>(std::move(shrunk));
        } while (!list_.compare_exchange_weak(current, next));
    }

    Event& operator+=(const Handler& handler) {
        Add(handler);
        return *this;
    }
    Event& operator-=(const Handler& handler) {
        Remove(handler);
        return *this;
    }

    size_t Count() const {
        auto list = list_.load();
        return list ? list->size() : 0;
    }

private:
    friend Owner;
    using List = std::vector<Handler>;

    template <class... A>
    void Invoke(const A&... args) const {
        std::shared_ptr<const List> list = list_.load();
        if (!list) return;
        for (const Handler& handler : *list)
            handler(args...);
    }

    void Clear() { list_.store(nullptr); }

    std::atomic<std::shared_ptr<const List>> list_;
};

} // namespace Tolvik::Network

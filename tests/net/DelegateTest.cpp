/*
 * Checks when two delegates compare equal and how an event built on them keeps its subscribers.
 * The handlers append names to a vector, so a test reads off who ran and in what order. Equality
 * matters to the event because removal looks for an equal entry, not for the same object.
 */
#include "net/Delegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tolvik::Network::Delegate;
using Call = Delegate<void(int)>;

// Plain functions cannot capture, so they reach the current test's vector through this pointer. A
// test must set it before it raises an event that holds FreeA or FreeB.
std::vector<std::string>* g_calls = nullptr;
void FreeA(int) { g_calls->push_back("freeA"); }
void FreeB(int) { g_calls->push_back("freeB"); }

struct Target {
    std::string name;
    std::vector<std::string>* calls;
    void On(int) { calls->push_back(name); }
    void Other(int) { calls->push_back(name + ".other"); }
};

// Raises and inspects an Event the way its owner does.
struct Owner {
    Tolvik::Network::Event<Call, Owner> event;
    void Raise(int v) { event.Invoke(v); }
    void Clear() { event.Clear(); }
};

TEST(Delegate, EqualityFollowsWhatIsCalled) {
    std::vector<std::string> calls;
    Target a{"a", &calls};
    Target b{"b", &calls};
    EXPECT_EQ(Call(&FreeA), Call(&FreeA));
    EXPECT_FALSE(Call(&FreeA) == Call(&FreeB));
    EXPECT_EQ(Call(&a, &Target::On), Call(&a, &Target::On));
    EXPECT_FALSE(Call(&a, &Target::On) == Call(&b, &Target::On));
    EXPECT_FALSE(Call(&a, &Target::On) == Call(&a, &Target::Other));

    // Two closures cannot be compared by content, so only copies of one delegate are equal; the
    // same lambda text written again makes a different one. Whoever wants to unsubscribe a lambda
    // has to keep the delegate.
    Call lambda([&](int) { calls.push_back("lambda"); });
    Call copy = lambda;
    EXPECT_EQ(lambda, copy);
    EXPECT_FALSE(lambda == Call([&](int) { calls.push_back("lambda"); }));
}

TEST(Event, CallsInOrderAndRemovesTheMostRecentEqualEntry) {
    std::vector<std::string> calls;
    g_calls = &calls;
    Target a{"a", &calls};
    Owner owner;
    owner.event += Call(&a, &Target::On);
    owner.event += Call(&FreeA);
    owner.event += Call(&a, &Target::On);
    owner.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "freeA", "a"}));

    calls.clear();
    // From a, freeA, a the last entry goes, leaving a, freeA; removing the first would leave
    // freeA, a.
    owner.event -= Call(&a, &Target::On);
    owner.event -= Call(&FreeB); // never added: nothing changes
    owner.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "freeA"}));

    owner.Clear();
    calls.clear();
    owner.Raise(1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(owner.event.Count(), 0u);
}

TEST(Event, ASubscriberAddedDuringARaiseRunsFromTheNextRaise) {
    std::vector<std::string> calls;
    g_calls = &calls;
    Owner owner;
    Call late(&FreeB);
    // The handler changes the list while it is being raised. Each raise adds one more late entry,
    // but that entry must not run in the raise that added it.
    owner.event += Call([&](int) {
        calls.push_back("first");
        owner.event += late;
    });
    owner.Raise(1);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    calls.clear();
    owner.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "freeB"}));
}

} // namespace

/*
 * Checks the event class and the two kinds of subscription owner: an id that removes its callback
 * when it is destroyed, and a holder that keeps several. The simpler tests cover call order,
 * arguments, disabling and exceptions. Others change the subscriber list while a fire is still
 * walking it, including from a nested fire. The last group destroys events, callbacks and owners
 * in awkward orders, with logging probes showing when a callback is really gone.
 */
#include "framework/events/PicoEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using picoevents::Event;
using picoevents::ScopedCallbackID;
using picoevents::ScopedCallbacksHolder;

namespace {

// Records its id when the callback that captured it is destroyed.
struct PicoEventsDestructionProbe {
    PicoEventsDestructionProbe(std::vector<int>& l, int i) : log(&l), id(i) {}
    PicoEventsDestructionProbe(const PicoEventsDestructionProbe&) = delete;
    ~PicoEventsDestructionProbe() { log->push_back(id); }
    std::vector<int>* log;
    int id;
};

// The lambda copies the shared pointer, so once this returns only the function object keeps the
// probe alive. The id is therefore logged when the last copy of the callback is destroyed.
std::function<void()> probedCallback(std::vector<int>& log, int id)
{
    auto probe = std::make_shared<PicoEventsDestructionProbe>(log, id);
    return [probe] {};
}

} // namespace

TEST(PicoEvents, CallsCallbacksInListOrderWithFrontInsertionsKept)
{
    Event<int> event;
    std::vector<std::string> calls;
    auto a = event.addCallback([&](int v) { calls.push_back("a" + std::to_string(v)); });
    auto b = event.addCallback([&](int v) { calls.push_back("b" + std::to_string(v)); }, true);
    auto c = event.addCallback([&](int v) { calls.push_back("c" + std::to_string(v)); });
    auto d = event.addCallback([&](int v) { calls.push_back("d" + std::to_string(v)); }, true);
    event.fire(7);
    // Front insertions stack up: b goes ahead of a, then d goes ahead of b, while c joins the end.
    EXPECT_EQ(calls, (std::vector<std::string> { "d7", "b7", "a7", "c7" }));
    EXPECT_EQ(event.getCallbackCount(), 4u);
}

TEST(PicoEvents, PassesReferenceArgumentsThrough)
{
    Event<std::string&, const std::string&> event;
    auto id = event.addCallback([](std::string& out, const std::string& in) { out += in; });
    std::string text = "data:";
    // The literal becomes a temporary string that lives until fire returns, long enough for the
    // const reference.
    event.fire(text, "folder");
    EXPECT_EQ(text, "data:folder");
}

TEST(PicoEvents, CallbackRemovingItselfLeavesTheOthersCalledOnce)
{
    Event<> event;
    std::vector<int> calls;
    // Declared before the callbacks are added because the second one captures its own id by
    // reference and resets it while it runs.
    ScopedCallbackID first, second, third;
    first = event.addCallback([&] { calls.push_back(1); });
    second = event.addCallback([&] {
        calls.push_back(2);
        second.reset();
    });
    third = event.addCallback([&] { calls.push_back(3); });
    event.fire();
    // The 3 matters most here: removing the entry being called must not make the dispatch lose its
    // place in the list.
    EXPECT_EQ(calls, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(event.getCallbackCount(), 2u);
    calls.clear();
    event.fire();
    EXPECT_EQ(calls, (std::vector<int> { 1, 3 }));
}

TEST(PicoEvents, CallbackRemovingTheNextOneStopsThatOne)
{
    Event<> event;
    std::vector<int> calls;
    ScopedCallbackID first, second, third;
    first = event.addCallback([&] {
        calls.push_back(1);
        second.reset();
    });
    second = event.addCallback([&] { calls.push_back(2); });
    third = event.addCallback([&] { calls.push_back(3); });
    event.fire();
    // A removal counts at once, even for a callback that was subscribed when this fire began.
    EXPECT_EQ(calls, (std::vector<int> { 1, 3 }));
}

TEST(PicoEvents, RemovalDuringANestedFireKeepsBothDispatchesOnTrack)
{
    Event<int> event;
    std::vector<std::string> calls;
    ScopedCallbackID first, second, third;
    first = event.addCallback([&](int depth) {
        calls.push_back("1/" + std::to_string(depth));
        // Only depth 0 fires again, which stops the recursion after one nested dispatch.
        if (depth == 0)
            event.fire(1);
    });
    second = event.addCallback([&](int depth) {
        calls.push_back("2/" + std::to_string(depth));
        third.reset(); // the outer dispatch has not reached it yet
        second.reset();
    });
    third = event.addCallback([&](int depth) { calls.push_back("3/" + std::to_string(depth)); });
    event.fire(0);
    // The outer fire logs 1/0 and starts the nested one, which logs 1/1 and 2/1. That second
    // callback removes the third and itself, so neither dispatch has anything left to call and the
    // first subscriber alone remains.
    EXPECT_EQ(calls, (std::vector<std::string> { "1/0", "1/1", "2/1" }));
    EXPECT_EQ(event.getCallbackCount(), 1u);
}

TEST(PicoEvents, DisabledEventCallsNobody)
{
    Event<int> event;
    int calls = 0;
    auto id = event.addCallback([&](int) { ++calls; });
    event.setEnabled(false);
    event.fire(1);
    EXPECT_EQ(calls, 0);
    event.setEnabled(true);
    // The call operator dispatches like fire.
    event(1);
    EXPECT_EQ(calls, 1);
}

TEST(PicoEvents, EmptyFunctionRaisesBadFunctionCallAndTheEventStaysUsable)
{
    Event<> event;
    int calls = 0;
    // An empty function is accepted on subscription; the error comes only when the event tries to
    // call it.
    auto empty = event.addCallback(nullptr);
    EXPECT_THROW(event.fire(), std::bad_function_call);
    empty.reset();
    auto counting = event.addCallback([&] { ++calls; });
    event.fire();
    EXPECT_EQ(calls, 1);
}

TEST(PicoEvents, CallbackExceptionsPropagateAndLaterFiresStillWork)
{
    Event<> event;
    int calls = 0;
    bool failOnce = true;
    auto thrower = event.addCallback([&] {
        if (failOnce) {
            failOnce = false;
            throw std::runtime_error("subscriber failed");
        }
    });
    auto counter = event.addCallback([&] { ++calls; });
    EXPECT_THROW(event.fire(), std::runtime_error);
    // The exception leaves fire at once, so subscribers after the throwing one miss that event.
    EXPECT_EQ(calls, 0);
    event.fire();
    EXPECT_EQ(calls, 1);
}

TEST(PicoEvents, MovedIdKeepsTheSubscriptionAndOnlyTheLastOwnerRemovesIt)
{
    Event<> event;
    int calls = 0;
    std::optional<ScopedCallbackID> moved;
    {
        auto original = event.addCallback([&] { ++calls; });
        // Moving empties the original, so its destructor at the end of this block must leave the
        // subscription in place. The optional lets the test end the new owner at a chosen moment.
        moved.emplace(std::move(original));
        EXPECT_FALSE(original.isActive());
    }
    event.fire();
    EXPECT_EQ(calls, 1);
    moved.reset();
    EXPECT_EQ(event.getCallbackCount(), 0u);
}

TEST(PicoEvents, ClearDropsSubscribersWithoutCallingThem)
{
    Event<> event;
    int calls = 0;
    auto id = event.addCallback([&] { ++calls; });
    event.clear();
    // Clearing also has to deactivate ids held elsewhere, or they would later try to remove
    // entries that no longer exist.
    EXPECT_FALSE(id.isActive());
    EXPECT_EQ(event.getCallbackCount(), 0u);
    event.fire();
    EXPECT_EQ(calls, 0);
}

TEST(PicoEvents, HolderReleasesItsSubscriptionsLastToFirst)
{
    std::vector<int> destroyed;
    Event<> first;
    Event<> second;
    {
        ScopedCallbacksHolder holder;
        holder.subscribe(first, probedCallback(destroyed, 1));
        holder.subscribe(second, probedCallback(destroyed, 2));
        holder.subscribe(first, probedCallback(destroyed, 3));
        EXPECT_EQ(holder.getNumCallbackIds(), 3u);
    }
    // The order follows the holder's own list across both events: 3 sits on the first event, 2 on
    // the second and 1 on the first again.
    EXPECT_EQ(destroyed, (std::vector<int> { 3, 2, 1 }));
    EXPECT_EQ(first.getCallbackCount(), 0u);
}

TEST(PicoEventsSanitized, SubscriptionOutlivingItsEventIsDestroyedHarmlessly)
{
    std::vector<int> destroyed;
    // Both owners are declared outside the block so that the event is destroyed while they still
    // refer to it.
    ScopedCallbackID id;
    ScopedCallbacksHolder holder;
    {
        Event<> event;
        id = event.addCallback(probedCallback(destroyed, 1));
        holder.subscribe(event, probedCallback(destroyed, 2));
    }
    // A dying event drops its callbacks from front to back, without waiting for the owners.
    EXPECT_EQ(destroyed, (std::vector<int> { 1, 2 }));
    EXPECT_FALSE(id.isActive());
    // Releasing after the event is gone must do nothing, since there is no list left to edit.
    id.reset();
    holder.releaseCallbacks();
}

TEST(PicoEventsSanitized, CallbackRemovingItselfIsDestroyedOnlyAfterItReturns)
{
    Event<> event;
    std::vector<int> destroyed;
    std::string seenAfterReset;
    ScopedCallbackID id;
    auto probe = std::make_shared<PicoEventsDestructionProbe>(destroyed, 9);
    std::string capturedText = "still here";
    // The probe and the text are captured by value, so they live inside the callback object. If
    // the reset destroyed that object straight away, the next line would read a dead string.
    id = event.addCallback([&, probe, capturedText] {
        id.reset();
        seenAfterReset = capturedText; // the callback's own state is still alive
    });
    // Leaves the callback as the probe's only owner, so 9 is logged when the callback itself is
    // destroyed.
    probe.reset();
    event.fire();
    EXPECT_EQ(seenAfterReset, "still here");
    EXPECT_EQ(destroyed, (std::vector<int> { 9 }));
}

TEST(PicoEventsSanitized, EventDestroyedByItsOwnCallbackEndsTheDispatch)
{
    auto event = std::make_unique<Event<>>();
    int later = 0;
    // This deletes the event from inside its own fire, so after the callback returns the dispatch
    // may not read the event or its list again.
    auto killer = event->addCallback([&] { event.reset(); });
    auto next = event->addCallback([&] { ++later; });
    event->fire();
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(killer.isActive());
    EXPECT_FALSE(next.isActive());
}

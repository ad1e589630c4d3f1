// The audition route to a layer: queued messages reach the layer at the next drain, a closed
// route drops what is still queued, and a close waits out a delivery in progress.

#include "engine/modules/sampler/LayerMidiRoute.h"

#include "framework/events/LocalEvents.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FakeHostQueues.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using Sampler::LayerMidiRoute;

namespace {

constexpr std::uint8_t kRouteNoteOn = 0x90;
constexpr int kRouteRounds = 2000;

// A module that counts the MIDI messages it is handed, and those handed after it was let go.
class RouteTarget : public TestModule {
public:
    using TestModule::TestModule;
    void processMidiEvent(const unsigned char* bytes) override
    {
        lastNote.store(bytes[1], std::memory_order_relaxed);
        received.fetch_add(1, std::memory_order_relaxed);
        if (letGo.load(std::memory_order_seq_cst))
            lateDeliveries.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<int> received { 0 };
    std::atomic<int> lastNote { -1 };
    std::atomic<bool> letGo { false };
    std::atomic<int> lateDeliveries { 0 };
};

class LayerMidiRouteTest : public SingletonFixture {
protected:
    ScopedManualTime time;
    FakeHostQueues host;
    Vudarar::LocalEvents owner { &host };
    TestInstrument instrument;
};

class LayerMidiRouteConcurrency : public LayerMidiRouteTest {};

} // namespace

TEST_F(LayerMidiRouteTest, DeliversAtTheNextDrainAndAClosedRouteDropsWhatIsQueued)
{
    ModuleHandle<RouteTarget> firstHandle(new RouteTarget(&instrument, "first"));
    ModuleHandle<RouteTarget> secondHandle(new RouteTarget(&instrument, "second"));
    RouteTarget& first = *firstHandle;
    RouteTarget& second = *secondHandle;
    LayerMidiRoute route;
    EXPECT_FALSE(route.post(&owner, nullptr, kRouteNoteOn, 60, 100));
    ASSERT_TRUE(route.post(&owner, &first, kRouteNoteOn, 60, 100));
    EXPECT_EQ(first.received.load(), 0) << "nothing before the audio thread drains";
    host.getAudioCallbackQueue().drain();
    EXPECT_EQ(first.received.load(), 1);
    EXPECT_EQ(first.lastNote.load(), 60);

    ASSERT_TRUE(route.post(&owner, &first, kRouteNoteOn, 61, 100));
    route.close();
    host.getAudioCallbackQueue().drain();
    EXPECT_EQ(first.received.load(), 1) << "closed before the drain";

    // A message for another layer makes the earlier ones stale.
    ASSERT_TRUE(route.post(&owner, &first, kRouteNoteOn, 62, 100));
    ASSERT_TRUE(route.post(&owner, &second, kRouteNoteOn, 63, 100));
    host.getAudioCallbackQueue().drain();
    EXPECT_EQ(first.received.load(), 1);
    EXPECT_EQ(second.received.load(), 1);
    EXPECT_EQ(second.lastNote.load(), 63);

    // Messages queued through a route that is gone reach nobody.
    {
        LayerMidiRoute shortLived;
        ASSERT_TRUE(shortLived.post(&owner, &second, kRouteNoteOn, 64, 100));
    }
    LayerMidiRoute next; // may reuse the slot
    host.getAudioCallbackQueue().drain();
    EXPECT_EQ(second.received.load(), 1);
}

// A route's slot goes with it; one whose message is still queued waits for that message only.
TEST_F(LayerMidiRouteTest, ASlotIsFreedWithItsRouteOrOnceItsLastQueuedMessageIsDrained)
{
    constexpr int kRoutes = 1000;
    ModuleHandle<RouteTarget> target(new RouteTarget(&instrument, "target"));
    // The process-wide list of retired slots exists before the count: its first use registers its
    // destructor, which the count would take for an allocation of the routes.
    LayerMidiRoute::getNumRetiredSlots();
    {
        CountingAllocator::Scope counting;
        for (int i = 0; i < kRoutes; ++i)
            LayerMidiRoute route;
        EXPECT_EQ(counting.allocations(), counting.deallocations());
    }
    {
        LayerMidiRoute shortLived;
        ASSERT_TRUE(shortLived.post(&owner, target.get(), kRouteNoteOn, 60, 100));
    }
    EXPECT_EQ(LayerMidiRoute::getNumRetiredSlots(), 1u);
    host.getAudioCallbackQueue().drain();
    EXPECT_EQ(target->received.load(), 0) << "its route was gone";
    EXPECT_EQ(LayerMidiRoute::getNumRetiredSlots(), 0u);
}

TEST_F(LayerMidiRouteConcurrency, NothingReachesALayerOnceItsRouteIsClosed)
{
    // The audio thread drains all along; each round's layer is destroyed right after the
    // close, so a message that still reached it would touch freed memory.
    ModuleHandle<RouteTarget> kept(new RouteTarget(&instrument, "kept"));
    std::atomic<bool> running { true };
    std::thread audio([&] {
        while (running.load())
            host.getAudioCallbackQueue().drain();
    });
    LayerMidiRoute route;
    for (int round = 0; round < kRouteRounds; ++round) {
        ModuleHandle<RouteTarget> doomed(new RouteTarget(&instrument, "doomed"));
        route.post(&owner, doomed.get(), kRouteNoteOn, 60, 100);
        route.post(&owner, doomed.get(), kRouteNoteOn, 61, 100);
        route.close();
        doomed->letGo.store(true, std::memory_order_seq_cst);
        doomed.reset();
        route.post(&owner, kept.get(), kRouteNoteOn, 62, 100);
    }
    route.close();
    kept->letGo.store(true, std::memory_order_seq_cst);
    running.store(false);
    audio.join();
    host.getAudioCallbackQueue().drain();
    EXPECT_EQ(kept->lateDeliveries.load(), 0);
}

/*
 * Exercises modulation links from end to end: settings live in a list of shared models, a source
 * connects a list entry to a target using a link object from a pool, and the target's pass
 * combines its links with the parameter's own value. Disconnecting a link, or destroying either
 * end, returns the object to the pool. Other tests cover the pool's growth, reuse and ownership,
 * the absence of heap use while connecting and applying, and setting edits from a second thread
 * during the pass.
 */
#include "framework/voices/ModulationArithmetic.h"
#include "framework/voices/ModulationLink.h"
#include "framework/voices/ModulationLinkModel.h"
#include "framework/voices/ModulationLinksModel.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace Vudarar;

namespace {

class TestSource : public ModulationSource {
public:
    explicit TestSource(ModulationLinkPool* pool) : ModulationSource(pool) {}

    float getOutputValue(int output) override
    {
        // Tests assign shorter lists to outputs, so the bound is the current size and an output
        // beyond it reads as 0.
        return output >= 0 && output < static_cast<int>(outputs.size()) ? outputs[static_cast<std::size_t>(output)]
                                                                        : 0.0f;
    }
    float getOutputAmount() override { return depth; }
    int getOutputAmountMode() override { return depthMode; }

    std::vector<float> outputs = std::vector<float>(4, 0.0f);
    float depth = 1.0f;
    int depthMode = 0;
};

class TestTarget : public ModulationTarget {
public:
    explicit TestTarget(std::int64_t count) : ModulationTarget(count), own(static_cast<std::size_t>(count), 0.5f) {}

    // Not range checked: the index must lie below the count given to the constructor.
    float getParameterValue(int parameter) override { return own[static_cast<std::size_t>(parameter)]; }
    bool isParameterBipolar(int) override { return false; }

    std::vector<float> own;
};

// A link list, a pre-grown pool, one source and one target of 8 parameters.
struct LinkListRig {
    // connectLink does not grow the pool, so without this each connection would be refused.
    LinkListRig() { pool.grow(64); }

    int addLink(std::int64_t parameter, std::uint32_t polarity, std::int64_t output = 0)
    {
        // The returned index is the position in the list, which connectLink takes later; adding an
        // entry here connects nothing yet.
        const int index = links.addLink();
        links.setLinkTargetParameter(index, parameter);
        links.setLinkPolarity(index, polarity);
        links.setLinkSource(index, output);
        return index;
    }

    // The order matters. The source is built with the pool's address, and members are destroyed in
    // reverse, so target and source hand back their links while the pool still exists.
    ModulationLinkPool pool;
    ModulationLinksModel links;
    TestSource source { &pool };
    TestTarget target { 8 };
};

// Counts live instances, to see what a pool destroys.
struct Counted {
    Counted() { ++live; }
    ~Counted() { --live; }
    static int live;
};
int Counted::live = 0;

} // namespace

TEST(ModulationLink, ScaledAndUnipolarLinksCombineOnOneParameter)
{
    struct Case {
        float base;
        float expected;
    };
    // Factors and offsets are gathered over both links before they meet the base: 0.8 × 0.5 + 0.25
    // = 0.65. Applying the links one after another could give (0.8 + 0.25) × 0.5 = 0.525 instead.
    const Case cases[] = { { 0.8f, 0.65f }, { 0.0f, 0.25f }, { 1.0f, 0.75f } };
    for (const auto& c : cases) {
        LinkListRig rig;
        rig.addLink(3, kPolarityScaled, 0);
        const int unipolar = rig.addLink(3, kPolarityUnipolar, 1);
        rig.links.setLinkAmount(unipolar, 0.25f);
        rig.source.outputs = { 0.5f, 1.0f };
        rig.target.own[3] = c.base;
        ASSERT_NE(rig.source.connectLink(&rig.target, rig.links, 0), nullptr);
        ASSERT_NE(rig.source.connectLink(&rig.target, rig.links, 1), nullptr);
        rig.target.applyModulations();
        EXPECT_FLOAT_EQ(rig.target.getModulationValue(3), c.expected) << c.base;
        EXPECT_TRUE(rig.target.isParameterModulated(3));
        EXPECT_FALSE(rig.target.isParameterModulated(2));
    }
}

TEST(ModulationLink, ClampsTheModulatedValueToTheUnitRange)
{
    LinkListRig rig;
    rig.addLink(0, kPolarityBipolar);
    rig.addLink(1, kPolarityReverseUnipolar);
    rig.source.outputs = { 1.0f };
    rig.target.own[0] = 0.7f;
    rig.target.own[1] = 0.3f;
    rig.source.connectLink(&rig.target, rig.links, 0);
    rig.source.connectLink(&rig.target, rig.links, 1);
    rig.target.applyModulations();
    // The raw results are 0.7 + 1 = 1.7 and 0.3 - 1 = -0.7, so both ends of the range are hit.
    EXPECT_EQ(rig.target.getModulationValue(0), 1.0f);
    EXPECT_EQ(rig.target.getModulationValue(1), 0.0f);
}

TEST(ModulationLink, ApplyOnceActsInOnePassOnly)
{
    LinkListRig rig;
    rig.addLink(2, kPolarityUnipolar);
    rig.links.setLinkApplyOnce(0, true);
    rig.source.outputs = { 0.25f };
    rig.target.own[2] = 0.5f;
    rig.source.connectLink(&rig.target, rig.links, 0);
    rig.target.applyModulations();
    EXPECT_FLOAT_EQ(rig.target.getModulationValue(2), 0.75f);
    // The pass clears the enabled flag in the model itself, so the list shows the link as off and
    // a later pass skips it until it is enabled again.
    EXPECT_FALSE(rig.links.isLinkEnabled(0));
    rig.target.own[2] = 0.4f;
    rig.target.applyModulations();
    EXPECT_FLOAT_EQ(rig.target.getModulationValue(2), 0.4f);
    EXPECT_FALSE(rig.target.isParameterModulated(2));
}

TEST(ModulationLink, ParameterReturnsToItsOwnValueWhenItsLastLinkStops)
{
    enum class Stop { Disable, DeactivateSource, Remove };
    // A fresh rig per case keeps one way of stopping from affecting the next. Disabling and
    // deactivating take effect at the next pass, while removing the last link restores the values
    // at once.
    for (const Stop stop : { Stop::Disable, Stop::DeactivateSource, Stop::Remove }) {
        LinkListRig rig;
        rig.addLink(4, kPolarityUnipolar);
        rig.addLink(5, kPolarityUnipolar);
        rig.source.outputs = { 0.2f };
        rig.target.own[4] = 0.3f;
        rig.target.own[5] = 0.1f;
        ModulationLink* first = rig.source.connectLink(&rig.target, rig.links, 0);
        ModulationLink* second = rig.source.connectLink(&rig.target, rig.links, 1);
        rig.target.applyModulations();
        ASSERT_FLOAT_EQ(rig.target.getModulationValue(4), 0.5f);

        switch (stop) {
        case Stop::Disable:
            rig.links.enableLink(0, false);
            rig.links.enableLink(1, false);
            // Disabling just changes the setting; the modulated value of 0.3 + 0.2 stands until
            // the target runs a pass.
            EXPECT_FLOAT_EQ(rig.target.getModulationValue(4), 0.5f);
            rig.target.applyModulations();
            break;
        case Stop::DeactivateSource:
            rig.source.setActive(false);
            rig.target.applyModulations();
            break;
        case Stop::Remove:
            second->disconnect();
            // This empties the target's list, and no pass follows: the disconnect itself has to
            // bring back the own values of both parameters.
            first->disconnect();
            EXPECT_EQ(rig.target.getNumLinks(), 0u);
            break;
        }
        EXPECT_FLOAT_EQ(rig.target.getModulationValue(4), 0.3f) << static_cast<int>(stop);
        EXPECT_FLOAT_EQ(rig.target.getModulationValue(5), 0.1f) << static_cast<int>(stop);
        EXPECT_FALSE(rig.target.isParameterModulated(4));
    }
}

TEST(ModulationLink, RemovingOneOfSeveralLinksLeavesTheRestToTheNextPass)
{
    LinkListRig rig;
    rig.addLink(1, kPolarityUnipolar);
    rig.addLink(2, kPolarityUnipolar);
    rig.source.outputs = { 0.25f };
    rig.target.own[1] = 0.25f;
    rig.target.own[2] = 0.25f;
    ModulationLink* first = rig.source.connectLink(&rig.target, rig.links, 0);
    rig.source.connectLink(&rig.target, rig.links, 1);
    rig.target.applyModulations();
    first->disconnect();
    // The target still has a link, so the removed one's last result, 0.25 + 0.25, stays until the
    // next pass recomputes it.
    EXPECT_FLOAT_EQ(rig.target.getModulationValue(1), 0.5f);
    rig.target.applyModulations();
    EXPECT_FLOAT_EQ(rig.target.getModulationValue(1), 0.25f);
    EXPECT_FLOAT_EQ(rig.target.getModulationValue(2), 0.5f);
}

TEST(ModulationLink, RefusesLinksOutsideTheTargetsParameters)
{
    LinkListRig rig;
    // 8 is one past the last parameter of the small target. 127 is also too high there but valid
    // on the wide target, where 128 is refused although the target has 300 parameters.
    for (const std::int64_t parameter : { std::int64_t { 8 }, std::int64_t { 127 }, std::int64_t { -1 } })
        rig.addLink(parameter, kPolarityScaled);
    // Declared after the rig and so destroyed before it, while the source and pool its link
    // belongs to are still alive.
    TestTarget wide(300);
    rig.addLink(128, kPolarityScaled);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rig.source.connectLink(&rig.target, rig.links, static_cast<std::size_t>(i)), nullptr) << i;
    EXPECT_EQ(rig.source.connectLink(&wide, rig.links, 3), nullptr);
    EXPECT_NE(rig.source.connectLink(&wide, rig.links, 1), nullptr);
    EXPECT_EQ(rig.source.connectLink(&rig.target, rig.links, 99), nullptr);
    // One success among five attempts: a refused connection must leave nothing in the source's
    // list and keep no pool object.
    EXPECT_EQ(rig.source.getNumLinks(), 1u);
    EXPECT_EQ(rig.pool.getNumInUse(), 1);
}

TEST(ModulationLink, ConnectRestampsTheModelAndIsFoundByItsStamp)
{
    LinkListRig rig;
    rig.addLink(0, kPolarityScaled);
    rig.addLink(1, kPolarityScaled);
    const std::uint64_t created = rig.links.getLinkStamp(0);
    ModulationLink* link = rig.source.connectLink(&rig.target, rig.links, 0);
    ModulationLink* other = rig.source.connectLink(&rig.target, rig.links, 1);
    const std::uint64_t connected = rig.links.getLinkStamp(0);
    EXPECT_GT(connected, created);
    EXPECT_EQ(rig.source.findLinkByStamp(connected), link);
    EXPECT_EQ(rig.source.findLinkByStamp(rig.links.getLinkStamp(1)), other);
    // Connecting gives the model a new stamp, so one read earlier no longer finds the link.
    // Callers must read the stamp after connecting.
    EXPECT_EQ(rig.source.findLinkByStamp(created), nullptr);
    EXPECT_EQ(link->getModel(), rig.links.getLinkModel(0).get());
}

TEST(ModulationLink, ReturnsToThePoolAllZeroAndReleasesItsModel)
{
    LinkListRig rig;
    rig.addLink(0, kPolarityScaled);
    // A weak pointer watches the count without adding to it: the list holds one reference and the
    // connected link the second.
    const std::weak_ptr<ModulationLinkModel> model = rig.links.getLinkModel(0);
    ModulationLink* link = rig.source.connectLink(&rig.target, rig.links, 0);
    EXPECT_EQ(model.use_count(), 2);
    link->disconnect();
    EXPECT_EQ(model.use_count(), 1);
    // Reading the link after disconnect works here because the pool keeps the object alive on its
    // free list.
    EXPECT_FALSE(link->isConnected());
    EXPECT_EQ(link->getModel(), nullptr);
    EXPECT_EQ(link->getNextInSource(), nullptr);
    EXPECT_EQ(link->getNextInTarget(), nullptr);
    EXPECT_EQ(rig.pool.getNumInUse(), 0);
    // The last object returned comes out first, so this is the same one. It must go back again, as
    // the pool destroys just what is on its free list.
    EXPECT_EQ(rig.pool.tryAcquire(), link);
    rig.pool.release(link);
}

TEST(ModulationLinkSanitized, SourcesAndTargetsDisconnectTheirLinksWhenDestroyed)
{
    ModulationLinkPool pool;
    pool.grow(8);
    ModulationLinksModel links;
    links.addLink();
    links.setLinkTargetParameter(0, 1);
    links.setLinkPolarity(0, kPolarityUnipolar);
    TestTarget target(4);
    target.own[1] = 0.25f;
    {
        TestSource source(&pool);
        source.outputs = { 0.5f };
        source.connectLink(&target, links, 0);
        target.applyModulations();
        EXPECT_FLOAT_EQ(target.getModulationValue(1), 0.75f);
    }
    // The source went first, so its destructor had to take the link out of the surviving target,
    // which then shows its own 0.25 again.
    EXPECT_EQ(target.getNumLinks(), 0u);
    EXPECT_FLOAT_EQ(target.getModulationValue(1), 0.25f);
    EXPECT_EQ(pool.getNumInUse(), 0);

    TestSource source(&pool);
    {
        // Now the target dies first, and the source must not be left with a link to it.
        TestTarget shortLived(4);
        source.connectLink(&shortLived, links, 0);
        EXPECT_EQ(source.getNumLinks(), 1u);
    }
    EXPECT_EQ(source.getNumLinks(), 0u);
    EXPECT_EQ(pool.getNumInUse(), 0);
    EXPECT_EQ(pool.getNumFree(), 8u);
}

TEST(ModulationLink, RelinkingPutsTheLinkAtTheHeadOnce)
{
    LinkListRig rig;
    rig.addLink(0, kPolarityScaled);
    rig.addLink(1, kPolarityScaled);
    ModulationLink* older = rig.source.connectLink(&rig.target, rig.links, 0);
    ModulationLink* newer = rig.source.connectLink(&rig.target, rig.links, 1);
    EXPECT_EQ(rig.target.getFirstLink(), newer);
    // New links go in at the head, so `older` sits behind `newer`. Relinking has to unhook it
    // before inserting it, or the count would become 3 or the chain would loop.
    rig.target.relinkTarget(older);
    EXPECT_EQ(rig.target.getFirstLink(), older);
    EXPECT_EQ(rig.target.getNumLinks(), 2u);
    TestTarget stranger(4);
    // The link belongs to another target, so the call must leave this one's list empty.
    stranger.relinkTarget(older);
    EXPECT_EQ(stranger.getNumLinks(), 0u);
}

TEST(ModulationLink, AnEmptyPoolRefusesTheAudioSideTakeAndCountsIt)
{
    ModulationLinkPool pool;
    ModulationLinksModel links;
    links.addLink();
    const std::uint64_t stamp = links.getLinkStamp(0);
    TestSource source(&pool);
    TestTarget target(4);
    // The refusal comes before any change: the stamp stays the same, the target gets no link, and
    // the pool counts the attempt without creating objects.
    EXPECT_EQ(source.connectLink(&target, links, 0), nullptr);
    EXPECT_EQ(pool.getNumRefused(), 1u);
    EXPECT_EQ(pool.getNumCreated(), 0u);
    EXPECT_EQ(links.getLinkStamp(0), stamp);
    EXPECT_EQ(target.getNumLinks(), 0u);
}

TEST(LockFreePtrVectorPool, GrowsBySixteenOnTheUiSide)
{
    ModulationLinkPool pool;
    std::vector<ModulationLink*> taken;
    taken.push_back(pool.acquire());
    // An empty pool creates 16 objects and hands out one, leaving 15 free. The 17th acquire
    // triggers the next batch.
    EXPECT_EQ(pool.getNumCreated(), 16u);
    EXPECT_EQ(pool.getNumFree(), 15u);
    for (int i = 1; i < 16; ++i)
        taken.push_back(pool.acquire());
    EXPECT_EQ(pool.getNumCreated(), 16u);
    taken.push_back(pool.acquire());
    EXPECT_EQ(pool.getNumCreated(), 32u);
    EXPECT_EQ(pool.getNumInUse(), 17);
    // Objects still held when the pool ends would not be destroyed by it, so they are all given
    // back.
    for (ModulationLink* link : taken)
        pool.release(link);
    EXPECT_EQ(pool.getNumInUse(), 0);

    ModulationLinkPool sized;
    sized.grow(512);
    taken.clear();
    for (int i = 0; i < 512; ++i)
        taken.push_back(sized.acquire());
    EXPECT_EQ(sized.getNumCreated(), 512u);
    taken.push_back(sized.acquire());
    // The growth step stays 16 after a large grow: the 513th acquire brings 512 to 528, of which
    // 15 remain free.
    EXPECT_EQ(sized.getNumCreated(), 528u);
    EXPECT_EQ(sized.getNumFree(), 15u);
    for (ModulationLink* link : taken)
        sized.release(link);
}

TEST(LockFreePtrVectorPool, HandsOutTheLastReturnedObjectFirst)
{
    ModulationLinkPool pool;
    pool.grow(4);
    ModulationLink* a = pool.tryAcquire();
    ModulationLink* b = pool.tryAcquire();
    pool.release(a);
    EXPECT_EQ(pool.tryAcquire(), a);
    pool.release(b);
    pool.release(a);
    // Returned in the order b, a, so they come out as a, b.
    EXPECT_EQ(pool.tryAcquire(), a);
    EXPECT_EQ(pool.tryAcquire(), b);
    EXPECT_EQ(pool.getNumRefused(), 0u);
    pool.release(a);
    pool.release(b);
}

TEST(LockFreePtrVectorPoolSanitized, DestroysOnlyTheFreeObjects)
{
    // Declared outside the block so that the two objects outlive the pool. From then on these
    // pointers own them and delete them.
    std::unique_ptr<Counted> first, second;
    {
        LockFreePtrVectorPool<Counted> pool;
        pool.grow(5);
        EXPECT_EQ(Counted::live, 5);
        first.reset(pool.tryAcquire());
        second.reset(pool.tryAcquire());
        // Null must be accepted and must not end up on the free list.
        pool.release(nullptr);
    }
    // The two handed out belong to their holders.
    EXPECT_EQ(Counted::live, 2);
    first.reset();
    second.reset();
    EXPECT_EQ(Counted::live, 0);
}

TEST(LockFreePtrVectorPool, ReturningNeverGrowsTheFreeListBeyondWhatWasCreated)
{
    LockFreePtrVectorPool<Counted> pool;
    pool.grow(2);
    // An object the pool did not create. With both of its own already free, the pool has no room
    // for it and must drop it; keeping it would mean growing the list and later destroying a local
    // variable.
    Counted stranger;
    Felu::Test::CountingAllocator::Scope scope;
    pool.release(&stranger);
    pool.release(&stranger);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(pool.getNumFree(), 2u);
}

TEST(ModulationLink, ConnectApplyAndDisconnectDoNotAllocate)
{
    LinkListRig rig;
    for (int i = 0; i < 8; ++i)
        rig.addLink(i, static_cast<std::uint32_t>(i % kNumModulationPolarities));
    rig.source.outputs = { 0.3f, 0.6f };
    // Opened after the setup so that growing the pool and filling the list are not counted.
    Felu::Test::CountingAllocator::Scope scope;
    for (int round = 0; round < 4; ++round) {
        for (std::size_t i = 0; i < 8; ++i)
            rig.source.connectLink(&rig.target, rig.links, i);
        rig.target.applyModulations();
        rig.links.enableLink(3, false);
        rig.target.applyModulations();
        rig.links.enableLink(3, true);
        // One link leaves by its own disconnect and the other seven through the target, so both
        // ways are covered and the next round can connect all eight again.
        rig.source.getFirstLink()->disconnect();
        rig.target.removeAllLinks();
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.deallocations(), 0u);
}

TEST(ModulationLinkConcurrency, UiEditsOfLinkSettingsRaceFreeWithTheAudioPass)
{
    LinkListRig rig;
    for (int i = 0; i < 4; ++i)
        rig.addLink(i, kPolarityScaled);
    // Connections are made before the thread starts. The thread then edits settings and the active
    // flag and leaves the link lists alone.
    for (std::size_t i = 0; i < 4; ++i)
        rig.source.connectLink(&rig.target, rig.links, i);
    std::atomic<bool> done { false };
    std::thread ui([&] {
        int round = 0;
        while (!done.load(std::memory_order_acquire)) {
            const int index = round % 4;
            rig.links.setLinkAmount(index, static_cast<float>(round % 10) / 10.0f);
            // The ranges reach one past each table, polarity 6 and shaper 15, so the pass also
            // meets values it has to tolerate.
            rig.links.setLinkPolarity(index, static_cast<std::uint32_t>(round % 7));
            rig.links.setLinkShaper(index, static_cast<std::uint32_t>(round % 16));
            rig.links.setLinkShaperAmount(index, 0.5f);
            rig.links.setLinkMin(index, 0.1f);
            rig.links.setLinkMax(index, 0.9f);
            rig.links.setLinkApplyOnce(index, round % 5 == 0);
            // Apply-once links get switched off by the pass, so they are enabled again here; both
            // threads therefore write this flag.
            rig.links.enableLink(index, true);
            rig.source.setActive(round % 3 != 0);
            ++round;
        }
    });
    for (int pass = 0; pass < 20000; ++pass) {
        // Written and read by this thread alone, so the plain vector needs no synchronisation.
        rig.source.outputs[0] = static_cast<float>(pass % 100) / 100.0f;
        rig.target.applyModulations();
    }
    done.store(true, std::memory_order_release);
    ui.join();
    for (int i = 0; i < 4; ++i) {
        // The outcome depends on how the threads interleave, so just the unit range can be
        // checked. NaN would fail both comparisons.
        const float value = rig.target.getModulationValue(i);
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

TEST(ModulationLinkConcurrency, StampsAreUniqueAcrossThreads)
{
    constexpr int kPerThread = 5000;
    std::vector<std::uint64_t> first(kPerThread), second(kPerThread);
    std::thread other([&] {
        // Each thread fills its own vector, and `second` is read only after the join, so
        // nextLinkStamp is the one thing they share.
        for (auto& stamp : second)
            stamp = nextLinkStamp();
    });
    for (auto& stamp : first)
        stamp = nextLinkStamp();
    other.join();
    std::set<std::uint64_t> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    // A set drops duplicates, so one repeated stamp would leave fewer than 10000 entries.
    EXPECT_EQ(all.size(), 2u * kPerThread);
}

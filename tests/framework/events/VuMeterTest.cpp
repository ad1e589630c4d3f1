/*
 * Feeds sample blocks to a peak meter and compares the level it reports, then ticks a timer-driven
 * updater by hand and checks which clients it calls. A meter measures only while it has a user, so
 * a level test needs addUser() before process(). The updater tests work on a singleton and a
 * manual clock: advanceAndTick() stands in for real time, and the clients share a log whose order
 * is the result.
 */
#include "framework/threading/Executionner.h"
#include "framework/events/VuMeter.h"
#include "framework/events/VuMetersUpdater.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::CountingAllocator;
using Felu::Test::ScopedManualTime;

namespace {

constexpr int kFrames = 64;

// A block of `frames` samples of `value` on every channel.
struct Block {
    // The pointers lead into this object's own vectors, so they are taken only after data has its
    // final size. Editing data changes what get() delivers; a copy would still point at the
    // original's samples.
    Block(std::uint32_t channels, float value) : data(channels, std::vector<float>(kFrames, value))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    const float* const* get() const { return pointers.data(); }

    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
};

} // namespace

TEST(VuMeter, LevelDecaysByOnePercentPerSilentBlock)
{
    VuMeterProvider meter(1);
    meter.addUser();
    meter.process(Block(1, 1.0f).get(), 0, kFrames);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 1.0f);
    const Block silence(1, 0.0f);
    meter.process(silence.get(), 0, kFrames);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.99f);
    // After n silent blocks the level is 0.99^n, for example 0.9801 for n = 2. The loop starts at
    // 2 because the first silent block is checked above. The tolerance absorbs rounding that
    // builds up over the float multiplications.
    for (int n = 2; n <= 50; ++n) {
        meter.process(silence.get(), 0, kFrames);
        EXPECT_NEAR(meter.getLevel(0), std::pow(0.99, n), 1e-5) << n;
    }
}

TEST(VuMeter, WithDecayOffThePeakHoldsUntilReset)
{
    VuMeterProvider meter(2);
    meter.addUser();
    meter.setDecay(false);
    // A negative sample shows that the peak is taken from the magnitude: -0.5 reads as 0.5.
    meter.process(Block(2, -0.5f).get(), 0, kFrames);
    const Block silence(2, 0.0f);
    for (int i = 0; i < 10; ++i)
        meter.process(silence.get(), 0, kFrames);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.5f);
    EXPECT_FLOAT_EQ(meter.getLevel(1), 0.5f);
    meter.reset();
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.5f); // the restart happens at the next block
    meter.process(silence.get(), 0, kFrames);
    EXPECT_EQ(meter.getLevel(0), 0.0f);
}

TEST(VuMeter, IgnoresSamplesBelowTheThresholdAndFlushesTinyLevelsToZero)
{
    VuMeterProvider meter(1);
    meter.addUser();
    meter.process(Block(1, 1e-8f).get(), 0, kFrames);
    EXPECT_EQ(meter.getLevel(0), 0.0f);

    meter.process(Block(1, 1.005e-7f).get(), 0, kFrames);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 1.005e-7f);
    meter.process(Block(1, 0.0f).get(), 0, kFrames); // 1.005e-7 * 0.99 falls below 1e-7
    EXPECT_EQ(meter.getLevel(0), 0.0f);
}

TEST(VuMeter, MeasuresOnlyTheGivenFramesAndDecaysAMissingChannel)
{
    VuMeterProvider meter(2);
    meter.addUser();
    Block block(2, 0.0f);
    block.data[0][10] = 0.8f;
    block.data[0][20] = 0.9f;
    meter.process(block.get(), 0, kFrames);
    // Channel 1 is now missing from the call. On channel 0 the window leaves out frame 20, and the
    // old peak of 0.9 would decay to 0.891, so 0.95 becomes the level.
    block.pointers[1] = nullptr;
    block.data[0][10] = 0.95f;
    meter.process(block.get(), 5, 10); // frames 5..14 hold 0.95
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.95f);
    meter.process(nullptr, 0, kFrames);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.95f * 0.99f);
}

TEST(VuMeter, DbModeReadsTheDefaultRangeOnAZeroToOneScale)
{
    struct Case {
        float sample;
        float expected;
    };
    // The expected values fit a range of -96 to 0 dB: 0.001 is -60 dB, and (-60 + 96) / 96 =
    // 0.375. Samples outside it are clamped, so 2.0, about +6 dB, reads 1 and 1e-6, at -120 dB,
    // reads 0.
    const Case cases[] = { { 1.0f, 1.0f }, { 0.001f, 0.375f }, { 0.0f, 0.0f }, { 2.0f, 1.0f }, { 1e-6f, 0.0f } };
    for (const auto& c : cases) {
        VuMeterProvider meter(1);
        meter.addUser();
        meter.setDecay(false);
        meter.setDbMode(true);
        meter.process(Block(1, c.sample).get(), 0, kFrames);
        // Receives the level before the dB mapping and its clamp, so the sample 2.0 comes back as
        // 2.0, not 1.
        float linear = -1.0f;
        EXPECT_NEAR(meter.getLevel(0, linear), c.expected, 1e-5) << c.sample;
        EXPECT_FLOAT_EQ(linear, c.sample) << c.sample;
    }
}

TEST(VuMeter, ChannelOutsideTheMeterReadsZero)
{
    VuMeterProvider meter(2);
    meter.addUser();
    meter.process(Block(2, 0.5f).get(), 0, kFrames);
    float linear = -1.0f;
    EXPECT_EQ(meter.getLevel(2), 0.0f);
    EXPECT_EQ(meter.getLevel(2, linear), 0.0f);
    EXPECT_EQ(linear, -1.0f);
}

TEST(VuMeter, SetNumChannelsKeepsExistingLevelsAndClampsTo32)
{
    VuMeterProvider meter(2);
    meter.addUser();
    meter.process(Block(2, 0.5f).get(), 0, kFrames);
    meter.setNumChannels(4);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.5f);
    EXPECT_FLOAT_EQ(meter.getLevel(1), 0.5f);
    EXPECT_EQ(meter.getLevel(3), 0.0f);
    meter.setNumChannels(1);
    meter.setNumChannels(2);
    EXPECT_EQ(meter.getLevel(1), 0.0f); // a dropped channel comes back silent

    meter.setNumChannels(1000);
    EXPECT_EQ(meter.getNumChannels(), VuMeterProcessor::kMaxChannels);
    VuMeterProvider wide(64);
    EXPECT_EQ(wide.getNumChannels(), 32u);
    wide.addUser();
    const Block block(32, 0.25f);
    wide.process(block.get(), 0, kFrames);
    EXPECT_FLOAT_EQ(wide.getLevel(31), 0.25f);
}

TEST(VuMeter, RefusesADbRangeWithoutWidth)
{
    VuMeterProvider meter(1);
    meter.setDbRange(-60.0f, 6.0f);
    // Equal ends, reversed ends and NaN are refused, and the range set before stays in force. NaN
    // needs its own row because an ordered comparison with it is false.
    for (const auto& range : { std::pair { 0.0f, 0.0f }, std::pair { 0.0f, -10.0f }, std::pair { NAN, 0.0f } }) {
        meter.setDbRange(range.first, range.second);
        float min = 0, max = 0;
        meter.getDbRange(min, max);
        EXPECT_EQ(min, -60.0f);
        EXPECT_EQ(max, 6.0f);
    }
    meter.addUser();
    meter.setDecay(false);
    meter.setDbMode(true);
    meter.process(Block(1, 1.0f).get(), 0, kFrames);
    // With -60 to 6 dB, a full-scale sample at 0 dB lies 60 of 66 dB up the range, about 0.909.
    EXPECT_NEAR(meter.getLevel(0), 60.0f / 66.0f, 1e-5);
}

TEST(VuMeter, UsersSwitchTheMeterOnAndOff)
{
    VuMeterProvider meter(1);
    const Block loud(1, 0.5f);
    meter.process(loud.get(), 0, kFrames);
    EXPECT_EQ(meter.getLevel(0), 0.0f); // disabled until a user comes

    meter.removeUser(); // no users: nothing changes
    EXPECT_EQ(meter.getNumUsers(), 0);
    EXPECT_FALSE(meter.isEnabled());

    meter.addUser();
    EXPECT_TRUE(meter.isEnabled());
    // Users are counted, not flagged: with two added, the first removal keeps the meter on and its
    // level readable, and the second turns it off, after which it reads 0.
    meter.addUser();
    meter.process(loud.get(), 0, kFrames);
    meter.removeUser();
    EXPECT_TRUE(meter.isEnabled());
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.5f);
    meter.removeUser();
    EXPECT_FALSE(meter.isEnabled());
    EXPECT_EQ(meter.getLevel(0), 0.0f);
}

TEST(VuMeter, ProcessAllocatesNothing)
{
    VuMeterProvider meter(8);
    meter.addUser();
    const Block block(8, 0.3f);
    CountingAllocator::Scope scope;
    for (int i = 0; i < 100; ++i) {
        meter.markRead(i % 8);
        meter.process(block.get(), 0, kFrames);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(VuMeter, MarkReadRestartsOnlyThatChannelAtTheNextBlock)
{
    VuMeterProvider meter(3);
    meter.addUser();
    meter.setDecay(false);
    meter.process(Block(3, 0.8f).get(), 0, kFrames);
    meter.markRead(1);
    // Decay is off, so an unmarked channel holds 0.8 against the quieter 0.2, while channel 1
    // forgets its peak and takes 0.2.
    meter.process(Block(3, 0.2f).get(), 0, kFrames);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.8f);
    EXPECT_FLOAT_EQ(meter.getLevel(1), 0.2f);
    EXPECT_FLOAT_EQ(meter.getLevel(2), 0.8f);
    // The mark is used up by that block.
    meter.process(Block(3, 0.1f).get(), 0, kFrames);
    EXPECT_FLOAT_EQ(meter.getLevel(1), 0.2f);
}

TEST(VuMeterSanitized, MarkReadIgnoresChannelsOutsideTheMeter)
{
    VuMeterProvider meter(2);
    meter.addUser();
    meter.setDecay(false);
    meter.process(Block(2, 0.6f).get(), 0, kFrames);
    // The numbers lie just outside a two-channel meter and around 32 and 64. An index that wrapped
    // round, such as 32 to 0, would restart a valid channel, and its level would fall from 0.6 to
    // 0.1.
    for (const std::int32_t channel : { -1, -64, 2, 31, 32, 63, 64, 1000 })
        meter.markRead(channel);
    meter.process(Block(2, 0.1f).get(), 0, kFrames);
    EXPECT_FLOAT_EQ(meter.getLevel(0), 0.6f);
    EXPECT_FLOAT_EQ(meter.getLevel(1), 0.6f);
}

TEST(VuMeterConcurrency, AudioThreadMeasuresWhileTheUiThreadReadsAndSwitches)
{
    VuMeterProvider meter(2);
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        const Block block(2, 0.5f);
        while (!stop.load())
            meter.process(block.get(), 0, kFrames);
    });
    float sum = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        if (i % 100 == 0)
            meter.addUser();
        sum += meter.getLevel(i & 1);
        if (i % 100 == 50)
            meter.removeUser();
        meter.markRead(i & 1);
        if (i % 1000 == 0)
            meter.reset(true);
    }
    // stop has to be set before join(), or the audio loop would not end. The levels read depend on
    // how the threads interleave, so the sum is only required to be finite.
    stop.store(true);
    audio.join();
    EXPECT_TRUE(std::isfinite(sum));
}

namespace {

class VuMetersUpdaterTest : public Felu::Test::SingletonFixture {
protected:
    ScopedManualTime time;
};

// Writes its name to the log before it runs the hook, so a call stays recorded even when the hook
// removes the client or destroys the updater. The log is held by reference and must outlive the
// client.
class RecordingClient : public VuMetersUpdater::Client {
public:
    RecordingClient(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    void update() override
    {
        log.push_back(name);
        if (onUpdate)
            onUpdate();
    }
    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onUpdate;
};

} // namespace

TEST_F(VuMetersUpdaterTest, ExistsOnlyFromItsFirstRequestUntilTheSingletonsDie)
{
    // Passing true only looks: it returns null instead of creating the instance, so asking does
    // not change the answer.
    EXPECT_EQ(VuMetersUpdater::getInstance(true), nullptr);
    VuMetersUpdater* updater = VuMetersUpdater::getInstance();
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(VuMetersUpdater::getInstance(true), updater);
    destroyExecutionners(nullptr);
    EXPECT_EQ(VuMetersUpdater::getInstance(true), nullptr);
}

TEST_F(VuMetersUpdaterTest, PeriodIs33MsAlsoForZeroAnd30Fps)
{
    VuMetersUpdater* updater = VuMetersUpdater::getInstance();
    auto* driver = time.lastDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->running());
    EXPECT_EQ(driver->period().count(), 33);
    struct Case {
        int fps;
        long long period;
    };
    // The period is 1000 / fps in whole milliseconds: 60 gives 16 and 30 gives 33. Zero and
    // negative rates fall back to 33; the second 0 comes after 60, so it proves a return to the
    // default rather than an unchanged period.
    for (const Case c : { Case { 0, 33 }, Case { 30, 33 }, Case { 60, 16 }, Case { 0, 33 }, Case { -5, 33 } }) {
        updater->setFramesPerSecond(c.fps);
        EXPECT_EQ(updater->getPeriod().count(), c.period) << c.fps;
        EXPECT_EQ(driver->period().count(), c.period) << c.fps;
    }
}

TEST_F(VuMetersUpdaterTest, UpdatesClientsInListOrderOnEveryTick)
{
    std::vector<std::string> log;
    RecordingClient a(log, "a"), b(log, "b"), c(log, "c");
    auto* updater = VuMetersUpdater::getInstance();
    updater->addClient(&a);
    updater->addClient(&b);
    updater->addClient(&c);
    b.onUpdate = [&] { updater->removeClient(&b); }; // removing itself does not skip c
    time.advanceAndTick(std::chrono::milliseconds(33));
    time.advanceAndTick(std::chrono::milliseconds(33));
    EXPECT_EQ(log, (std::vector<std::string> { "a", "b", "c", "a", "c" }));
}

TEST_F(VuMetersUpdaterTest, ClientDestroyingTheSingletonsEndsTheTickSafely)
{
    std::vector<std::string> log;
    RecordingClient a(log, "a"), b(log, "b");
    auto* updater = VuMetersUpdater::getInstance();
    updater->addClient(&a);
    updater->addClient(&b);
    // The updater is destroyed from inside its own tick. The loop must then stop without going
    // back to its client list, which is why b is not logged.
    a.onUpdate = [] { destroyExecutionners(nullptr); };
    time.advanceAndTick(std::chrono::milliseconds(33));
    EXPECT_EQ(log, (std::vector<std::string> { "a" }));
    EXPECT_EQ(VuMetersUpdater::getInstance(true), nullptr);
}

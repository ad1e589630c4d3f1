/*
 * Checks the modulator's parameters, its running state and its built-in shapes against values
 * worked out by hand. The rig fixes both rates so that cycles per tick can be read back in hertz,
 * and a builder writes the binary shape blocks that setData reads. State tests set the parameters
 * first, then start a ModulatorState on them and tick it once per control step. Shape tests feed
 * blocks into bare params with no rates set.
 */
#include "dsp/blocks/modulation/ModulatorParams.h"
#include "dsp/blocks/modulation/ModulatorState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr float kSampleRate = 44100.0f;
namespace ModulatorTestHelpers {
constexpr float kControlRate = 1378.0f; // about 44100 / 32
} // namespace ModulatorTestHelpers
constexpr int kSyncQuarter = 9;         // "4": one cycle per beat

// Params that are switched on and have both rates. setRates gets the address of info, and later
// tempo changes in info reach params without a second setRates call, so a copied or moved rig
// could leave params reading the old info.
struct ModulatorParamsAtRate {
    vqStreamInfo info;
    ModulatorParams params;

    ModulatorParamsAtRate()
    {
        info.setSampleRate(kSampleRate);
        params.setRates(&info, ModulatorTestHelpers::kControlRate);
        params.setParameter(ModulatorParams::kOn, 1.0f);
    }
    double frequency() const { return params.cyclesPerTick * ModulatorTestHelpers::kControlRate; }
};

// Builds a shape block: eight header bytes, then a time and a value float per point, so three
// points take 8 + 8 * 3 = 32 bytes. pointValues may hold at most 2 * count floats, since the copy
// loop is bounded by the vector and not by the block. A non-zero byteOrder goes into byte 1 and
// reverses the bytes of each float, giving the opposite order to the host's.
std::vector<std::uint8_t> blockOf(int count, int loopStart, int release, const std::vector<float>& pointValues,
                                  std::uint8_t byteOrder = 0)
{
    std::vector<std::uint8_t> block(static_cast<std::size_t>(8 + 8 * count), 0);
    block[0] = 1;
    block[1] = byteOrder;
    block[2] = 33;
    block[3] = static_cast<std::uint8_t>(count);
    block[4] = static_cast<std::uint8_t>(loopStart);
    block[5] = static_cast<std::uint8_t>(release);
    for (std::size_t i = 0; i < pointValues.size(); ++i) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &pointValues[i], 4);
        for (int b = 0; b < 4; ++b)
            block[8 + i * 4 + static_cast<std::size_t>(b)] = byteOrder != 0 ? bytes[3 - b] : bytes[b];
    }
    return block;
}

} // namespace

TEST(ModulatorParams, RateFollowsTheRateValueOrTheTempo)
{
    ModulatorParamsAtRate rig;
    rig.params.setParameter(ModulatorParams::kRate, 0.5f);
    EXPECT_NEAR(rig.frequency(), 1.0, 1e-4);

    // kRate takes a normalised value, so the step index goes through fromStep. At one cycle per
    // beat, the 2 Hz below means 120 beats per minute, the tempo info starts with.
    rig.params.setParameter(ModulatorParams::kRate, ModulatorParams::typeSyncList()->fromStep(kSyncQuarter));
    rig.params.setParameter(ModulatorParams::kSync, 1.0f);
    EXPECT_NEAR(rig.frequency(), 2.0, 1e-6);
    EXPECT_EQ(rig.params.getRateType(), ModulatorParams::typeSyncList());

    rig.info.setTempo(60.0);
    // Without kTempoFlag the frequency must stay, although info already says 60; with the flag it
    // becomes 60 / 60 = 1 Hz.
    rig.params.tempoChanged(0);
    EXPECT_NEAR(rig.frequency(), 2.0, 1e-6);
    rig.params.tempoChanged(ModulatorParams::kTempoFlag);
    EXPECT_NEAR(rig.frequency(), 1.0, 1e-6);
}

TEST(ModulatorParams, StartPhaseFollowsTheRetriggerMode)
{
    ModulatorParamsAtRate rig;
    rig.params.setParameter(ModulatorParams::kRetriggerMode, 0.5f); // 1st
    ASSERT_EQ(rig.params.retrigger, ModulatorParams::kRetriggerFirst);
    // At 1 Hz a block of 4410 samples is 4410 / 44100 = 0.1 cycles. getStartPhase(true) puts the
    // running phase back to 0, so the later 0.2 counts just the two blocks after it.
    rig.params.advance(4410, 0.0);
    rig.params.advance(4410, 0.0);
    EXPECT_EQ(rig.params.getStartPhase(true), 0.0);
    rig.params.advance(4410, 0.0);
    rig.params.advance(4410, 0.0);
    // Each block adds the previous block's increment, 0.1 cycles at 1 Hz.
    EXPECT_NEAR(rig.params.getStartPhase(false), 0.2, 1e-4);
    rig.params.setParameter(ModulatorParams::kRetriggerMode, 1.0f); // On
    EXPECT_EQ(rig.params.getStartPhase(false), 0.0);
}

TEST(ModulatorState, StepModeHoldsPointsAndRampModeReachesThem)
{
    ModulatorParamsAtRate rig;
    ModulatorState state;
    // Triangle at 1 Hz: ramp mode is 1 at a quarter cycle; step mode holds the point values.
    const int quarter = static_cast<int>(ModulatorTestHelpers::kControlRate / 4.0f);
    state.start(&rig.params, true);
    float y = 0.0f;
    for (int i = 0; i < quarter; ++i)
        y = state.tick();
    EXPECT_NEAR(y, 1.0f, 0.01f);

    rig.params.setParameter(ModulatorParams::kStep, 1.0f);
    state.start(&rig.params, true);
    EXPECT_NEAR(state.tick(), 0.0f, 1e-6f);
    // The first tick and these 341 make 342, two short of the quarter cycle at 344. The four ticks
    // after them cross it, so the jump to 1 is checked without fixing its exact tick.
    for (int i = 1; i < quarter - 2; ++i)
        ASSERT_EQ(state.tick(), 0.0f) << i;
    for (int i = 0; i < 4; ++i)
        y = state.tick();
    EXPECT_EQ(y, 1.0f);
}

TEST(ModulatorState, DelayThenLinearFadeIn)
{
    ModulatorParamsAtRate rig;
    rig.params.setParameter(ModulatorParams::kDelay, 0.5f); // 1 s
    rig.params.setParameter(ModulatorParams::kFade, 0.5f);  // 1 s
    // A square that sits at 1 for the first half: the output shows the gain directly.
    const auto block = blockOf(3, 0, 2, { 0.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f });
    ASSERT_TRUE(rig.params.setData(block.data(), static_cast<std::int64_t>(block.size())));
    rig.params.setParameter(ModulatorParams::kRate, 0.0f); // slowest rate keeps the shape at 1
    ModulatorState state;
    EXPECT_EQ(state.start(&rig.params, true), 0.0f);
    int silent = 0;
    // The tick that ends this loop is the first non-zero one, so it already belongs to the fade
    // and fading starts at 1. The limit of 10000 keeps the test from hanging if the output stays
    // at 0.
    while (state.tick() == 0.0f && silent < 10000)
        ++silent;
    EXPECT_NEAR(silent, 1378, 2);
    int fading = 1;
    float previous = 0.0f;
    float y = 0.0f;
    while ((y = state.tick()) < 0.9999f && fading < 10000) {
        ASSERT_GT(y, previous);
        previous = y;
        ++fading;
    }
    EXPECT_NEAR(fading, 1378, 3);
}

TEST(ModulatorState, ReleaseOnTheLastPointChangesNothing)
{
    ModulatorParamsAtRate rig;
    ModulatorState state;
    state.start(&rig.params, true);
    for (int i = 0; i < 100; ++i)
        state.tick();
    // The copy is ticked without a start of its own and serves as the twin that was not released,
    // so it has to be taken before release.
    ModulatorState copy = state;
    state.release();
    EXPECT_EQ(state.tick(), copy.tick());
    EXPECT_EQ(state.getSegment(), copy.getSegment());
}

TEST(ModulatorState, ReleaseBeforeTheLastPointHoldsTheNextValue)
{
    ModulatorParamsAtRate rig;
    // Loop 0..1, release at point 1, then a fall to −0.5.
    const auto block = blockOf(3, 0, 1, { 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, -0.5f });
    ASSERT_TRUE(rig.params.setData(block.data(), static_cast<std::int64_t>(block.size())));
    ModulatorState state;
    state.start(&rig.params, true);
    state.tick();
    // The output jumps to the value of point 2, -0.5, on the next tick and stays there; no ramp
    // from point 1 appears.
    state.release();
    for (int i = 0; i < 50; ++i)
        EXPECT_FLOAT_EQ(state.tick(), -0.5f);
}

TEST(ModulatorParams, ShapeBlocksRoundTripAndSwapForeignByteOrder)
{
    ModulatorParams params;
    const std::vector<float> points = { 0.0f, -1.0f, 0.3f, 0.5f, 1.0f, 0.25f };
    const auto native = blockOf(3, 0, 2, points);
    ASSERT_TRUE(params.setData(native.data(), static_cast<std::int64_t>(native.size())));
    EXPECT_FLOAT_EQ(params.valueOf(1), 0.5f);

    std::size_t size = 0;
    const std::uint8_t* data = params.getData(&size);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(data[1], 0); // native order
    const std::vector<std::uint8_t> saved(data, data + size);
    ModulatorParams restored;
    ASSERT_TRUE(restored.setData(saved.data(), static_cast<std::int64_t>(saved.size())));
    std::size_t restoredSize = 0;
    const std::uint8_t* again = restored.getData(&restoredSize);
    ASSERT_EQ(restoredSize, size);
    EXPECT_EQ(std::memcmp(again, saved.data(), size), 0);

    const auto swapped = blockOf(3, 0, 2, points, 1);
    ModulatorParams foreign;
    ASSERT_TRUE(foreign.setData(swapped.data(), static_cast<std::int64_t>(swapped.size())));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(foreign.timeOf(i), points[static_cast<std::size_t>(2 * i)]);
        EXPECT_EQ(foreign.valueOf(i), points[static_cast<std::size_t>(2 * i + 1)]);
    }
}

TEST(ModulatorParams, ShorterShapeSetsTheFreedPointsToOne)
{
    ModulatorParams params; // four points
    const auto block = blockOf(2, 0, 1, { 0.0f, 1.0f, 1.0f, -1.0f });
    ASSERT_TRUE(params.setData(block.data(), static_cast<std::int64_t>(block.size())));
    EXPECT_EQ(params.pointCount(), 2);
    // Points 2 and 3 lie past the new count but can still be read. They held -1 and 0 in the
    // four-point default, so 1 shows that setData overwrote them.
    EXPECT_EQ(params.valueOf(2), 1.0f);
    EXPECT_EQ(params.valueOf(3), 1.0f);
}

TEST(ModulatorParams, SegmentLookupsFindTheContainingSegment)
{
    ModulatorParams params; // (0,0) (0.25,1) (0.75,−1) (1,0)
    struct Case {
        float x;
        int segment;
        float value;
    };
    // A point belongs to the segment it starts, so 0.25 is in segment 1. For 0.9, segment 2 climbs
    // from -1 at 0.75 with slope 4, which gives -1 + 0.15 * 4 = -0.4.
    const Case cases[] = { { 0.0f, 0, 0.0f }, { 0.125f, 0, 0.5f }, { 0.25f, 1, 1.0f }, { 0.5f, 1, 0.0f }, { 0.9f, 2, -0.4f } };
    for (const Case& c : cases) {
        EXPECT_EQ(params.segmentAt(c.x), c.segment) << c.x;
        EXPECT_NEAR(params.valueAt(c.x), c.value, 1e-5f) << c.x;
    }
    EXPECT_FLOAT_EQ(params.slopeOf(0), 4.0f);
    EXPECT_FLOAT_EQ(params.slopeOf(1), -4.0f);
}

TEST(ModulatorWavePresets, EveryPresetIsAValidShape)
{
    // Indexed by wave, so it needs an entry for each preset; raising kModulatorWaveCount without
    // adding one would read past the end.
    const int counts[] = { 25, 25, 15, 4, 2, 3, 3, 3, 3, 9, 17, 4 };
    for (int wave = 0; wave < kModulatorWaveCount; ++wave) {
        const ModulatorWavePreset& preset = getWaveShape(wave);
        ModulatorParams params;
        EXPECT_TRUE(params.setData(reinterpret_cast<const std::uint8_t*>(&preset.shape),
                                   static_cast<std::int64_t>(sizeof(preset.shape))))
            << wave;
        EXPECT_EQ(params.pointCount(), counts[wave]) << wave;
        EXPECT_EQ(preset.shape.releasePoint, counts[wave] - 1) << wave;
    }
    EXPECT_NEAR(getWaveShape(0).shape.points[6][1], 1.0f, 1e-6f);  // sine peak at a quarter
    EXPECT_NEAR(getWaveShape(1).shape.points[0][1], 1.0f, 1e-6f);  // cosine starts at 1
    EXPECT_EQ(getWaveShape(9).shape.phaseSteps, 8);
    EXPECT_EQ(getWaveShape(11).shape.loopStart, 3);
}

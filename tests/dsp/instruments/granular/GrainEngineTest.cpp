/*
 * Plays notes into a granular instrument and inspects the grain engine inside the voice: how many
 * grains it holds, the countdown to the next one, and where a grain starts and reads. Each test
 * seeds the random generator before it builds a unit, so the draws repeat from run to run.
 * Parameters are set through the synth, and a block or more has to run before their effect is
 * read. Expected values are in samples, so they depend on the sample rate chosen.
 */
#include "tests/dsp/instruments/granular/GranularTestKit.h"

#include "dsp/base/math/RandomGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Felu::Test;
using namespace GranularTest;

namespace {

constexpr std::uint32_t kGrainSeed = 1234;
constexpr int kTwoSeconds44 = 88200;
constexpr int kTwoSeconds48 = 96000;

// The reference shows the live engine while further blocks run, so tests keep it across renders
// for as long as the voice exists.
const GrainEngine& enginePlaying(GranularSynth& s, int key)
{
    GranularVoice* v = voiceOf(s, key);
    EXPECT_NE(v, nullptr);
    return v->getGrainEngine();
}

} // namespace

TEST(GrainEngine, DefaultsAt44kGiveTheIntervalAndLengthOfTheirRows)
{
    RandomTesting::seedThisThread(kGrainSeed);
    auto unit = granularUnit(44100.0f, 64, kTwoSeconds44);
    unit->send(SynthMidi::noteOn(69));
    unit->block(64);
    std::int32_t length = 0, interval = 0;
    enginePlaying(granularOf(*unit), 69).classicSpacing(length, interval);
    // At 44.1 kHz these are about 0.848 s and 0.254 s. The first grain starts with the note, so
    // one block later the countdown has lost exactly 64.
    EXPECT_EQ(length, 37402);
    EXPECT_EQ(interval, 11190);
    EXPECT_EQ(enginePlaying(granularOf(*unit), 69).getCountdown(), 11190 - 64);
}

TEST(GrainEngine, SteadyStateStartsFourGrainsAtEvenlyStaggeredWindowPhases)
{
    RandomTesting::seedThisThread(kGrainSeed);
    auto unit = granularUnit(44100.0f, 64, kTwoSeconds44);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(kSteadyState, 1.0f);
    unit->block(64);
    unit->send(SynthMidi::noteOn(69));
    unit->block(1);
    const GrainEngine& e = enginePlaying(s, 69);
    ASSERT_EQ(e.getGrainCount(), 4);
    // A length of 37402 over an interval of 11190 is 3.34, hence four overlapping grains. The
    // window has 1024 positions, so they start 256 apart, and one sample moves each on by about
    // 0.027.
    const float step = 1024.0f / 37402.0f; // one sample rendered
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(e.getGrain(j).windowPhase, 256.0f * j + step, 1e-3f) << j;
}

TEST(GrainEngine, GrainsPlayBackwardsWithReverseProbabilityOneAndEndAtFrameZero)
{
    RandomTesting::seedThisThread(kGrainSeed);
    auto unit = granularUnit(44100.0f, 64, kTwoSeconds44);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(kReverseProbability, 1.0f);
    s.setParameter(kGrainSpread, 0.0f);
    // Both ends at 0.01 start the grain at frame trunc(88198 * 0.01) = 881, near enough to frame 0
    // to get there in the render below. The next grain is due some 11190 samples after the first,
    // so none takes its place.
    s.setParameter(kPositionStart, 0.01f);
    s.setParameter(kPositionEnd, 0.01f);
    unit->block(64);
    unit->send(SynthMidi::noteOn(69));
    unit->block(64);
    const GrainEngine& e = enginePlaying(s, 69);
    ASSERT_EQ(e.getGrainCount(), 1);
    const Grain& g = e.getGrain(0);
    EXPECT_LT(g.rate, 0.0f);
    EXPECT_FLOAT_EQ(g.startPosition, std::trunc((kTwoSeconds44 - 2) * 0.01f));
    EXPECT_NEAR(g.readPosition, g.startPosition + 64.0f * g.rate, 1e-2f);
    unit->render(1024);
    EXPECT_EQ(e.getGrainCount(), 0) << "the grain reached frame 0 long before its window ended";
}

TEST(GrainEngine, AReversedRegionPlacesGrainsFromStartTowardsEnd)
{
    for (const float position : {0.0f, 0.1f, 0.5f, 1.0f}) {
        RandomTesting::seedThisThread(kGrainSeed);
        auto unit = granularUnit(44100.0f, 64, kTwoSeconds44);
        GranularSynth& s = granularOf(*unit);
        s.setParameter(kPositionStart, 0.8f);
        s.setParameter(kPositionEnd, 0.2f);
        s.setParameter(kGrainSpread, 0.0f);
        s.setParameter(kGrainPosition, position);
        unit->block(64);
        unit->send(SynthMidi::noteOn(69));
        unit->block(64);
        // The region runs downwards from 0.8 to 0.2 without its ends being swapped: position 0
        // gives frame 70558, position 1 gives 17639.
        EXPECT_FLOAT_EQ(enginePlaying(s, 69).getGrain(0).startPosition,
                        std::trunc((kTwoSeconds44 - 2) * (0.8f + (0.2f - 0.8f) * position)))
            << position;
    }
}

TEST(GrainEngine, ASyncedIntervalStartsAGrainEvery3000SamplesAcrossAnyBlocks)
{
    // 4096 is longer than the interval of 3000, so grains must also start in the middle of a
    // block.
    for (const int block : {64, 500, 4096}) {
        RandomTesting::seedThisThread(kGrainSeed);
        auto unit = granularUnit(48000.0f, 4096, kTwoSeconds48);
        GranularSynth& s = granularOf(*unit);
        s.setParameter(kGrainSync, 1.0f);
        s.setParameter(kGrainInterval, 1.0f); // "32" at 120 bpm
        unit->block(64);
        unit->send(SynthMidi::noteOn(69));
        const GrainEngine* e = nullptr;
        for (int t = block; t < 36000; t += block) {
            unit->block(block);
            if (e == nullptr)
                e = &enginePlaying(s, 69);
            // After 3500 samples the countdown is 2500 and two grains run, those from 0 and 3000.
            // At exactly 3000 the countdown is 0 and the second grain is not counted yet. The
            // formula counts every grain started, so the loop has to stop before the first one
            // ends.
            ASSERT_EQ(e->getCountdown(), (3000 - t % 3000) % 3000) << block << " at " << t;
            ASSERT_EQ(e->getGrainCount(), (t + 2999) / 3000) << block << " at " << t;
        }
    }
}

TEST(GrainEngine, OscillatorModeKeepsItsInitialGrainsAndSwitchingModesFollowsTheWraps)
{
    RandomTesting::seedThisThread(kGrainSeed);
    auto unit = granularUnit(48000.0f, 512, kTwoSeconds48);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(kSamplePlaybackMode, 1.0f);
    unit->block(512);
    unit->send(SynthMidi::noteOn(69));
    unit->render(48000);
    const GrainEngine& osc = enginePlaying(s, 69);
    EXPECT_EQ(osc.getGrainCount(), 1);
    EXPECT_EQ(osc.getCountdown(), GrainEngine::kNever);
    EXPECT_TRUE(osc.getGrain(0).oscillatorMode);
    s.setParameter(kSamplePlaybackMode, 0.0f);
    unit->render(4096);
    EXPECT_EQ(osc.getGrainCount(), 0) << "ended at the next wrap";
    unit->render(48000);
    EXPECT_EQ(osc.getGrainCount(), 0) << "and none starts before the next note";

    unit->send(SynthMidi::noteOff(69));
    unit->send(SynthMidi::noteOn(72));
    unit->render(1024);
    const GrainEngine& classic = enginePlaying(s, 72);
    // A classic grain must still be pending here, so that the switch below has a countdown to take
    // over. The 96000 samples at the end then outlast the classic grains already running.
    ASSERT_GT(classic.getCountdown(), 0);
    s.setParameter(kSamplePlaybackMode, 1.0f);
    unit->render(48000 / 2);
    EXPECT_EQ(classic.getCountdown(), GrainEngine::kNever);
    unit->render(48000 * 2);
    ASSERT_EQ(classic.getGrainCount(), 1) << "one oscillator grain, none after it";
    EXPECT_TRUE(classic.getGrain(0).oscillatorMode);
}

TEST(GrainEngine, OscillatorModeWithSteadyStateStartsSeventeenGrainsAtTheDensestSetting)
{
    RandomTesting::seedThisThread(kGrainSeed);
    auto unit = granularUnit(48000.0f, 512, kTwoSeconds48);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(kSamplePlaybackMode, 1.0f);
    s.setParameter(kSteadyState, 1.0f);
    s.setParameter(kGrainInterval, 0.0f);
    unit->block(512);
    unit->send(SynthMidi::noteOn(69));
    unit->render(48000);
    EXPECT_EQ(enginePlaying(s, 69).getGrainCount(), 17);
}

TEST(GrainEngine, AFullCloudOf127GrainsWaitsForTheFirstGrainBeforeAddingAnother)
{
    RandomTesting::seedThisThread(kGrainSeed);
    auto unit = granularUnit(48000.0f, 512, kTwoSeconds48);
    GranularSynth& s = granularOf(*unit);
    // A grain about every 240 samples, each 72000 long, would ask for some 300 at once. The limit
    // of 127 is therefore reached well before the loop ends.
    s.setParameter(kGrainInterval, 0.0f); // 5 ms
    s.setParameter(kGrainLength, 1.0f);   // 1.5 s
    unit->block(512);
    unit->send(SynthMidi::noteOn(69));
    bool full = false;
    for (int t = 0; t < 72000; t += 512) {
        unit->block(512);
        const GrainEngine& e = enginePlaying(s, 69);
        ASSERT_LE(e.getGrainCount(), GrainEngine::kMaxGrains);
        if (e.getGrainCount() == GrainEngine::kMaxGrains) {
            full = true;
            EXPECT_GT(e.getCountdown(), 0);
            EXPECT_LE(e.getCountdown(), e.getGrain(0).samplesLeft + GrainEngine::kFullWait);
        }
    }
    // Without this flag the test would pass even if the cloud never filled and the countdown
    // checks never ran.
    EXPECT_TRUE(full);
}

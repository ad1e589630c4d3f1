/*
 * Tests the voice pool and the voice behaviour that needs no streaming, using memory-mode voices.
 * A fake host supplies the pool and the output rate, and a fake owner supplies the pitch terms.
 * Where a sample is needed it is opened in the voice's data source before the start; start then
 * settles the rate ratio, and updatePitch derives the increment from it, the note and the owner.
 * The fade tests call choke directly on voices that were never started.
 */
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/voice/SamplerVoiceMemoryMode.h"
#include "tests/engine/modules/sampler/voice/SamplerVoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Felu::Test::FakeSamplerHost;
using Felu::Test::FakeSamplerOwner;
using Felu::Test::RampSample;
using Vor::SamplerVoiceMemoryMode;

// An empty pool answers with null instead of growing. Stopping gives a voice back even though it
// was never started.
TEST(SamplerVoicePool, AFullPoolHandsOutNothingAndKeepsItsCount)
{
    FakeSamplerHost host;
    host.addVoices<SamplerVoiceMemoryMode>(4);
    std::vector<SamplerVoiceMemoryMode*> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(host.take<SamplerVoiceMemoryMode>());
    EXPECT_EQ(host.pool.tryAcquire(), nullptr);
    EXPECT_EQ(host.pool.getNumInUse(), 4);
    for (auto* voice : taken)
        voice->stop(false);
    EXPECT_EQ(host.pool.getNumInUse(), 0);
    // The last voice given back is the next one handed out.
    EXPECT_EQ(host.take<SamplerVoiceMemoryMode>(), taken.back());
    taken.back()->stop(false);
}

TEST(SamplerVoicePool, AddingVoicesConstructsEachWithTheModule)
{
    FakeSamplerHost host;
    host.addVoices<SamplerVoiceMemoryMode>(2);
    host.addVoices<SamplerVoiceMemoryMode>(3);
    EXPECT_EQ(host.pool.getNumFree(), 5u);
    // Free capacity has to follow the number of voices added in both calls, 2 + 3 = 5, so that all
    // of them can be returned.
    EXPECT_EQ(host.pool.getFreeCapacity(), 5u);
    std::vector<Vor::SamplerVoice*> taken;
    while (auto* voice = host.pool.tryAcquire())
        taken.push_back(voice);
    ASSERT_EQ(taken.size(), 5u);
    FakeSamplerOwner owner;
    Vor::SampleMetaData record(nullptr);
    auto sample = RampSample::make(record, 1, 64);
    for (auto* voice : taken) {
        // A voice built with another module would ask that module for its period.
        ASSERT_TRUE(voice->getDataSource()->open(sample));
        voice->start(&owner, 60.0f);
        // The sample leaves its rate at the default, so the ratio is 44100 / 48000 = 0.91875.
        EXPECT_DOUBLE_EQ(voice->getRateRatio(), 44100.0 / host.rate);
        voice->stop(false);
    }
}

// The gain drops before it is applied, so the first frame gets 0.9, the ninth 0.1 and the tenth 0.
// Twelve frames reach past the end of the fade, and the mix returns false because the voice
// finished within the block.
TEST(SamplerVoice, ChokeFadesOverTenFramesAndThenFinishes)
{
    FakeSamplerHost host;
    SamplerVoiceMemoryMode voice(&host);
    voice.choke();
    const std::vector<float> ones(12, 1.0f);
    std::vector<float> left(12, 0.0f);
    std::vector<float> right(12, 0.0f);
    EXPECT_FALSE(voice.mixWithFade(ones.data(), ones.data(), left.data(), right.data(), 12));
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(left[i], 0.9f - 0.1f * static_cast<float>(i), 1e-6f) << i;
        EXPECT_EQ(left[i], right[i]) << i;
    }
    for (int i = 9; i < 12; ++i)
        EXPECT_EQ(left[i], 0.0f) << i;
    EXPECT_TRUE(voice.isFinished());
    EXPECT_FALSE(voice.isFading());
    // A voice that has finished keeps answering false.
    EXPECT_FALSE(voice.mixWithFade(ones.data(), ones.data(), left.data(), right.data(), 1));

    // The tenth single-precision step lands just below zero.
    float gain = 1.0f;
    for (int i = 0; i < 10; ++i)
        gain -= Vor::SamplerVoice::kChokeStep;
    // This is why the fade has to be cut off at zero: plain subtraction would give the tenth frame
    // a tiny negative gain, and the exact comparisons with 0 above would fail.
    EXPECT_NEAR(gain, -7.45e-8f, 1e-9f);
}

TEST(SamplerVoice, StepFadeEndsAtZero)
{
    FakeSamplerHost host;
    SamplerVoiceMemoryMode voice(&host);
    voice.choke();
    float gain = 1.0f;
    int steps = 0;
    // The limit of 20 steps turns a fade that never finishes into a failed test instead of an
    // endless loop.
    while (!voice.isFinished() && steps < 20) {
        gain = voice.stepFade();
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_FALSE(voice.isFading());
}

// Only the lower side is limited; a gain above 1 passes unchanged.
TEST(SamplerVoice, NegativeGainsBecomeZero)
{
    FakeSamplerHost host;
    SamplerVoiceMemoryMode voice(&host);
    voice.setGains(-0.5f, 2.0f);
    EXPECT_EQ(voice.getGainLeft(), 0.0f);
    EXPECT_EQ(voice.getGainRight(), 2.0f);
}

TEST(SamplerVoice, PitchFollowsTheSampleRateTheRootAndTheOwnersTerms)
{
    FakeSamplerHost host(48000.0);
    host.addVoices<SamplerVoiceMemoryMode>(1);
    auto* voice = host.take<SamplerVoiceMemoryMode>();
    FakeSamplerOwner owner;
    Vor::SampleMetaData record(nullptr);
    // The rate is set before the sample is opened and the voice started, so that the ratio is
    // 96000 / 48000 = 2 frames per output frame at the root note.
    record.sampleRate = 96000;
    auto sample = RampSample::make(record, 1, 64);
    ASSERT_TRUE(voice->getDataSource()->open(sample));
    voice->setRootNote(60.0f);
    voice->start(&owner, 60.0f);
    voice->updatePitch(60.0f);
    EXPECT_NEAR(voice->getIncrement(), 2.0, 1e-6);
    // Twelve semitones above the root double the increment from 2 to 4.
    voice->updatePitch(72.0f);
    EXPECT_NEAR(voice->getIncrement(), 4.0, 1e-5);

    struct Case {
        float offset;
        float bend;
        float ratio;
        double expected;
    };
    // Offset and bend count in semitones, while the ratio is a plain factor. From a base of 2, +12
    // gives 4, -12 gives 1 and a factor of 1.5 gives 3.
    const Case cases[] = { { 12.0f, 0.0f, 1.0f, 4.0 }, { 0.0f, -12.0f, 1.0f, 1.0 }, { 0.0f, 0.0f, 1.5f, 3.0 } };
    for (const auto& c : cases) {
        // Every case sets all three terms, so nothing carries over. The voice is not restarted,
        // which shows that updatePitch reads the owner anew on each call.
        owner.noteOffset = c.offset;
        owner.pitchBend = c.bend;
        owner.pitchRatio = c.ratio;
        voice->updatePitch(60.0f);
        EXPECT_NEAR(voice->getIncrement(), c.expected, 1e-5) << c.offset << " " << c.bend << " " << c.ratio;
    }
    voice->stop(false);
}

// No sample is opened here, so the voice has to fall back to 44100 Hz instead of reading a missing
// record.
TEST(SamplerVoice, WithoutMetadataTheRateRatioUsesTheDefaultRate)
{
    FakeSamplerHost host(48000.0);
    SamplerVoiceMemoryMode voice(&host);
    FakeSamplerOwner owner;
    voice.start(&owner, 60.0f);
    EXPECT_DOUBLE_EQ(voice.getRateRatio(), 44100.0 / 48000.0);
}

/*
 * Checks how a stream record derives its beat rates from a sample rate and a tempo. Both setters
 * rebuild beatsPerSample and samplesPerBeat from the two values together, so either may come
 * first. A missing rate or an unusable tempo must leave finite numbers behind, since
 * advancePosition moves the song position by these rates.
 */
#include "dsp/base/vqStreamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Ysk::Z5M::vqStreamInfo;

TEST(vqStreamInfo, HasNoBeatRateUntilASetterRuns)
{
    vqStreamInfo info;
    EXPECT_EQ(info.sampleRate, 44100.0f);
    EXPECT_EQ(info.blockSize, 4096);
    EXPECT_EQ(info.numInputs, 2);
    EXPECT_EQ(info.numOutputs, 2);
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(info.beatsPerBar, 4.0);
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);
}

TEST(vqStreamInfo, SampleRateAndTempoSetTheBeatRates)
{
    vqStreamInfo info;
    info.setSampleRate(44100.0f);
    // 120 / (60 * 44100) is about 4.535e-5 beats per sample; its inverse is 22050 samples per
    // beat.
    EXPECT_NEAR(info.beatsPerSample, 120.0 / (60.0 * 44100.0), 1e-12);
    EXPECT_NEAR(info.beatsPerSample, 4.535e-5, 1e-8);
    EXPECT_NEAR(info.samplesPerBeat, 22050.0, 1e-6);

    // The result tells whether the tempo changed, so setting the 120 already held answers false.
    EXPECT_FALSE(info.setTempo(120.0));
    EXPECT_TRUE(info.setTempo(140.0));
    EXPECT_EQ(info.tempo, 140.0);
    EXPECT_NEAR(info.samplesPerBeat, 60.0 * 44100.0 / 140.0, 1e-6);
}

TEST(vqStreamInfo, AZeroSampleRateGivesZeroRatesInsteadOfDividingByZero)
{
    vqStreamInfo info;
    info.setSampleRate(0.0f);
    EXPECT_EQ(info.invSampleRate, 0.0f);
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);
    // A usable tempo is stored even without a sample rate. It takes effect once a rate arrives: 60
    // * 48000 / 90 gives 32000 samples per beat below.
    EXPECT_TRUE(info.setTempo(90.0));
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);

    info.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(info.invSampleRate, 1.0f / 48000.0f);
    EXPECT_FALSE(info.setTempo(0.0)) << "no tempo of 0";
    EXPECT_EQ(info.tempo, 90.0);
    EXPECT_DOUBLE_EQ(info.samplesPerBeat, 60.0 * 48000.0 / 90.0);
}

TEST(vqStreamInfo, ATempoThatIsNotUsableIsRefusedAndTheLastUsableOneStays)
{
    // 1e-320 is positive and finite, but 60 * 44100 / 1e-320 overflows to infinity, so a test for
    // bpm > 0 alone would let it in.
    const double bad[] = { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e-320 };
    for (double lastUsable : { vqStreamInfo::kDefaultTempo, 90.0 }) {
        vqStreamInfo info;
        info.setSampleRate(44100.0f);
        // Setting the default again would answer false because nothing changes, so only the other
        // tempo goes through the setter.
        if (lastUsable != vqStreamInfo::kDefaultTempo) {
            ASSERT_TRUE(info.setTempo(lastUsable));
        }
        const double beatsPerSample = info.beatsPerSample;
        const double samplesPerBeat = info.samplesPerBeat;
        ASSERT_NEAR(samplesPerBeat, 60.0 * 44100.0 / lastUsable, 1e-6);
        for (double bpm : bad) {
            EXPECT_FALSE(info.setTempo(bpm)) << bpm;
            EXPECT_EQ(info.tempo, lastUsable) << bpm;
            EXPECT_EQ(info.beatsPerSample, beatsPerSample) << bpm;
            EXPECT_EQ(info.samplesPerBeat, samplesPerBeat) << bpm;
        }
        // 60 * 44100 / 0.001 is 2.646e9 samples per beat, large but finite.
        EXPECT_TRUE(info.setTempo(1e-3)) << "slow, but a beat still has a length";
        EXPECT_TRUE(std::isfinite(info.samplesPerBeat));
    }
}

TEST(vqStreamInfo, AdvancingOneSecondAt120BeatsPerMinuteMovesTwoBeats)
{
    vqStreamInfo info;
    info.setSampleRate(44100.0f);
    info.songPosition = 3.0;
    // 44100 samples at 120 / (60 * 44100) beats each add 2 beats to the starting 3.
    info.advancePosition(44100);
    EXPECT_NEAR(info.songPosition, 5.0, 1e-9);
}

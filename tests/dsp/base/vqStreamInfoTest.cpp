#include "dsp/base/vqStreamInfo.h"

#include <gtest/gtest.h>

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
    EXPECT_NEAR(info.beatsPerSample, 120.0 / (60.0 * 44100.0), 1e-12);
    EXPECT_NEAR(info.beatsPerSample, 4.535e-5, 1e-8);
    EXPECT_NEAR(info.samplesPerBeat, 22050.0, 1e-6);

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
    EXPECT_TRUE(info.setTempo(90.0));
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);

    info.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(info.invSampleRate, 1.0f / 48000.0f);
    EXPECT_TRUE(info.setTempo(0.0));
    EXPECT_EQ(info.beatsPerSample, 0.0);
    EXPECT_EQ(info.samplesPerBeat, 0.0);
}

TEST(vqStreamInfo, AdvancingOneSecondAt120BeatsPerMinuteMovesTwoBeats)
{
    vqStreamInfo info;
    info.setSampleRate(44100.0f);
    info.songPosition = 3.0;
    info.advancePosition(44100);
    EXPECT_NEAR(info.songPosition, 5.0, 1e-9);
}

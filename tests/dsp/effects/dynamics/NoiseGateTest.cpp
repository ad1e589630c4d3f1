/*
 * Feeds steady levels and sines to a NoiseGate and checks when it opens, holds and closes, how its
 * denoise cutoff moves, and what its meters report. The gate tests rest on two thresholds 6 dB
 * apart and a hold countdown between them: a loud frame opens the gate, and the release starts
 * once the countdown has run out. Most tests go through setUpNoiseGate, then prepare, then render,
 * and compare output with input or read the getters. Denoise can also be switched after prepare,
 * and its filters are then cleared when the next process call begins.
 */
#include "dsp/effects/dynamics/NoiseGate.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace Felu::Test;
using namespace Felu::Test::DynamicsSignals;
using namespace Ysk::Z5M;

namespace {

// Threshold -48 dB, Hold 10 ms (480 samples), instant attack, a fast release to -120 dB.
void setUpNoiseGate(NoiseGate& gate)
{
    // Threshold and Depth are not set here, so the -48 dB and -120 dB that the tests count on are
    // the gate's defaults.
    gate.setParameter(NoiseGate::kHold, 0.01f);
    gate.setParameter(NoiseGate::kAttack, 0.0f);
    gate.setParameter(NoiseGate::kRelease, 0.0f);
}

} // namespace

TEST(NoiseGate, ThresholdsHoldAndFloorFollowTheirLaws)
{
    DspBlockRig rig;
    NoiseGate gate(nullptr, &rig.info);
    setUpNoiseGate(gate);
    gate.prepare(&rig.info);
    // The getters return linear factors: -48 dB is about 0.004 and -54 dB about 0.002. The gap is
    // what lets a level between them keep an open gate open without opening a closed one.
    EXPECT_NEAR(20.0 * std::log10(gate.getOpenThreshold()), -48.0, 1e-3);
    EXPECT_NEAR(20.0 * std::log10(gate.getCloseThreshold()), -54.0, 1e-3);
    EXPECT_EQ(gate.getHoldSamples(), 480);
    // A floor of -120 dB is 10^(-120 / 20) = 1e-6 as a factor.
    EXPECT_NEAR(gate.getDepthFloor(), 1e-6f, 1e-9f);
    char text[32] = {};
    NoiseGate::typeDepth()->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "-120");
}

TEST(NoiseGate, ReleaseStartsAfterTheHoldAndOnlyTheOpenThresholdReopens)
{
    DspBlockRig rig;
    NoiseGate gate(nullptr, &rig.info);
    setUpNoiseGate(gate);
    gate.prepare(&rig.info);
    const float loud = 0.1f;       // above the open threshold
    const float between = 0.003f;  // -50.5 dB: between close (-54) and open (-48)
    DspChannels in = constant(loud, 0.01);
    // The loud part is 480 frames long, so the last loud frame is 479, the hold covers frames up
    // to 959, and 960 is the first one reduced.
    const std::size_t last = in[0].size() - 1;
    const std::size_t holdSamples = 480;
    // Quiet for long enough to close, then a level between the thresholds.
    DspChannels quiet = constant(1e-5f, 0.05);
    DspChannels mid = constant(between, 0.05);
    // The order loud, quiet, between matters: the quiet part lasts 2400 frames, of which 480 go to
    // the hold, so the gate is closed when the middle level arrives.
    for (int c = 0; c < 2; ++c) {
        in[c].insert(in[c].end(), quiet[c].begin(), quiet[c].end());
        in[c].insert(in[c].end(), mid[c].begin(), mid[c].end());
    }
    const DspChannels out = rig.rendered(gate, in);
    // Unity through the hold; the first reduced frame is holdSamples + 1 after the last loud one.
    EXPECT_FLOAT_EQ(out[0][last + holdSamples] / in[0][last + holdSamples], 1.0f);
    EXPECT_LT(out[0][last + holdSamples + 1] / in[0][last + holdSamples + 1], 1.0f);
    // A level between the thresholds does not reopen the closed gate.
    EXPECT_LT(out[0].back() / in[0].back(), 1e-3f);
    // Once open, a level between the thresholds keeps it open.
    NoiseGate open(nullptr, &rig.info);
    // A second gate is needed because the first one ended closed.
    setUpNoiseGate(open);
    open.prepare(&rig.info);
    // The middle level follows the loud one directly and lasts 50 ms, five times the hold, so the
    // hold alone could not keep the gate open to the end.
    DspChannels keep = constant(loud, 0.01);
    for (int c = 0; c < 2; ++c)
        keep[c].insert(keep[c].end(), mid[c].begin(), mid[c].end());
    const DspChannels kept = rig.rendered(open, keep);
    EXPECT_FLOAT_EQ(kept[0].back(), between);
}

TEST(NoiseGate, DepthZeroIsTransparent)
{
    DspBlockRig rig;
    NoiseGate gate(nullptr, &rig.info);
    setUpNoiseGate(gate);
    gate.setParameter(NoiseGate::kDepth, 0.0f);
    gate.prepare(&rig.info);
    // The first stretch is at -100 dB, below the close threshold, so the gate does close; at depth
    // 0 that must still leave every sample exactly as it was.
    const DspChannels in = steppedSine(1e-5f, 0.5f, 0.05, 0.3);
    EXPECT_EQ(rig.rendered(gate, in), in);
}

// The counter runs down to -1 and rests there. Going on downwards would in the end pass INT_MIN,
// and signed overflow is undefined behaviour in C++.
TEST(NoiseGate, TheHoldCountdownStopsAtItsEnd)
{
    EXPECT_EQ(NoiseGate::nextHoldCount(5), 4);
    EXPECT_EQ(NoiseGate::nextHoldCount(0), -1);
    EXPECT_EQ(NoiseGate::nextHoldCount(-1), -1);
    EXPECT_EQ(NoiseGate::nextHoldCount(INT_MIN), -1);
}

TEST(NoiseGate, ALongQuietStretchStillReopensOnTheFirstLoudFrame)
{
    DspBlockRig rig(48000.0f, 4096);
    NoiseGate gate(nullptr, &rig.info);
    setUpNoiseGate(gate);
    gate.prepare(&rig.info);
    // Ten minutes of near silence, never marked silent (as the engine's adapter sends it).
    DspChannels quiet = constant(1e-6f, 4096.0 / 48000.0);
    // 7000 blocks of 4096 frames are 28,672,000 frames, about 597 seconds at 48 kHz.
    for (int block = 0; block < 7000; ++block)
        rig.render(gate, quiet);
    EXPECT_EQ(gate.getHoldCounter(), -1);
    DspChannels loud = constant(0.2f, 0.001);
    const DspChannels out = rig.rendered(gate, loud);
    // With Attack at 0 the very first loud frame already passes at full gain.
    EXPECT_FLOAT_EQ(out[0][0], 0.2f);
}

TEST(NoiseGate, DenoiseCutoffGlidesDownForLowContentAndClearsWhenSwitchedOn)
{
    DspBlockRig rig;
    NoiseGate gate(nullptr, &rig.info);
    setUpNoiseGate(gate);
    gate.setParameter(NoiseGate::kDenoiseThreshold, 0.8333333f); // -20 dB
    gate.prepare(&rig.info);
    gate.setParameter(NoiseGate::kDenoise, 1.0f);
    // Switching Denoise on starts with the cutoff fully open; the low tone then has to pull it
    // down.
    EXPECT_FLOAT_EQ(gate.getCutoff(), NoiseGate::kOpenCutoff);
    rig.rendered(gate, steppedSine(0.1f, 0.1f, 1.0, 1.0, 50.0));
    EXPECT_FLOAT_EQ(gate.getCutoffTarget(), NoiseGate::kClosedCutoff);
    EXPECT_NEAR(gate.getCutoff(), NoiseGate::kClosedCutoff, 1.0f);
    // A switch clears the filters at the start of the next block, not before.
    EXPECT_GT(gate.getBandEnvelope(5), 0.0f);
    gate.setParameter(NoiseGate::kDenoise, 0.0f);
    EXPECT_GT(gate.getBandEnvelope(5), 0.0f);
    // A process call of zero frames still does the work due at the start of a block, so the
    // clearing can be seen without any audio. With no frames to touch, the channel pointers may be
    // null.
    float* none[2] = { nullptr, nullptr };
    std::uint64_t flags = 0;
    gate.process(none, none, 0, &flags, 0);
    for (int band = 0; band < NoiseGate::kBands; ++band)
        EXPECT_EQ(gate.getBandEnvelope(band), 0.0f) << band;
    // Switched on again, the detector starts from empty filters: as a gate prepared with it on.
    gate.setParameter(NoiseGate::kDenoise, 1.0f);
    // This gate has Denoise on before prepare, so it has filters that have heard nothing, and
    // exact equality shows that the switched gate kept no remainder.
    NoiseGate fresh(nullptr, &rig.info);
    setUpNoiseGate(fresh);
    fresh.setParameter(NoiseGate::kDenoiseThreshold, 0.8333333f);
    fresh.setParameter(NoiseGate::kDenoise, 1.0f);
    fresh.prepare(&rig.info);
    const DspChannels burst = constant(0.3f, 0.001);
    rig.rendered(gate, burst);
    rig.rendered(fresh, burst);
    for (int band = 0; band < NoiseGate::kBands; ++band)
        EXPECT_EQ(gate.getBandEnvelope(band), fresh.getBandEnvelope(band)) << band;
}

// The denoise cutoff glides down in the same time at 44.1 and 96 kHz.
TEST(NoiseGate, TheDenoiseCutoffGlidesInTheSameTimeAtEveryRate)
{
    auto cutoffAfter = [](float rate, double seconds) {
        DspBlockRig rig(rate, 32);
        NoiseGate gate(nullptr, &rig.info);
        setUpNoiseGate(gate);
        gate.setParameter(NoiseGate::kDenoiseThreshold, 0.8333333f); // -20 dB
        gate.setParameter(NoiseGate::kDenoise, 1.0f);
        gate.prepare(&rig.info);
        const auto frames = static_cast<std::size_t>(seconds * rate);
        DspChannels in(2, std::vector<float>(frames));
        // The phase is computed from the rate, so both gates hear the same 50 Hz tone for the same
        // time; 50 ms is 2205 frames at 44.1 kHz and 4800 at 96 kHz.
        for (std::size_t i = 0; i < frames; ++i)
            in[0][i] = in[1][i] = 0.1f * static_cast<float>(std::sin(6.283185307179586 * 50.0 * static_cast<double>(i) / rate));
        rig.rendered(gate, in);
        return gate.getCutoff();
    };
    const float span = NoiseGate::kOpenCutoff - NoiseGate::kClosedCutoff;
    for (const double seconds : { 0.02, 0.05, 0.1 }) {
        const float reference = cutoffAfter(44100.0f, seconds);
        EXPECT_NEAR(cutoffAfter(96000.0f, seconds), reference, 0.03f * span) << seconds;
    }
    // If the glide were already over at 50 ms, the rates would agree there whatever their speed;
    // this keeps the comparison meaningful.
    EXPECT_GT(cutoffAfter(44100.0f, 0.05), NoiseGate::kClosedCutoff + 0.1f * span) << "still gliding at 50 ms";
}

TEST(NoiseGate, MetersAnswerTheGateGainAndPeaks)
{
    DspBlockRig rig;
    NoiseGate gate(nullptr, &rig.info);
    setUpNoiseGate(gate);
    gate.prepare(&rig.info);
    rig.rendered(gate, constant(0.5f, 0.01));
    std::int64_t size = 0;
    const auto* input = static_cast<const float*>(gate.getData(fourCharCode("imtl"), &size));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(size, 4);
    // The input meter maps decibels linearly, with 0 dB at 1 and -100 dB at 0: a peak of 0.5 is
    // -6.02 dB and reads 0.9398.
    EXPECT_NEAR(*input, 20.0f * std::log10(0.5f) * 0.01f + 1.0f, 1e-5f);
    const auto* gain = static_cast<const float*>(gate.getData(fourCharCode("gmet"), &size));
    ASSERT_NE(gain, nullptr);
    EXPECT_FLOAT_EQ(*gain, 0.0f); // open all along
    // An id the gate has no answer for gives a null pointer, so callers must test the result
    // before reading it.
    EXPECT_EQ(gate.getData(fourCharCode("rmet"), &size), nullptr);
}

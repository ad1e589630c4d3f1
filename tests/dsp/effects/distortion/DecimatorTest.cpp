/*
 * Checks the sample-rate and bit reducer against a reference computed alongside, against hold
 * lengths and LFO steps worked out from the rate, and by spectrum. Some cases render whole signals
 * through the rig; others call process block by block, so that the hold ratio or LFO phase can be
 * read between blocks. LFO sync changes the rate parameter's descriptor for one instance only, and
 * a small observer records the notifications. The last case repeats the audio-thread calls under
 * an allocation counter, so everything it needs is built beforehand.
 */
#include "dsp/effects/distortion/Decimator.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::Decimator;

namespace {
namespace DecimatorTestHelpers {
constexpr int kBlock = 128;
} // namespace DecimatorTestHelpers

// Renders the whole buffer in a single process call and allocates nothing itself, which the
// allocation case depends on. Both input channels must have the same length, and the outputs must
// be at least as long.
void renderSpan(Decimator& module, DspChannels& in, DspChannels& out)
{
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    std::uint64_t flags = 0;
    module.process(ins, outs, static_cast<std::int64_t>(in[0].size()), &flags, 0);
}

// Remembers the descriptor events it is told about.
class DescriptorEvents : public Ysk::Z5M::vqObserver {
public:
    // Keeps a reference, not a copy: the vector has to live for as long as events can arrive.
    explicit DescriptorEvents(std::vector<std::int64_t>& seen) : seen(seen) {}
    void notify(Ysk::Z5M::vqDSP*, int event, std::int64_t index, const void*, int, float) override
    {
        if (event == Ysk::Z5M::ObserverEvent::kDescriptorChanged)
            seen.push_back(index);
    }

private:
    std::vector<std::int64_t>& seen;
};

} // namespace

TEST(Decimator, DefaultsLeaveOnlyTheQuantiserAndTheDcBlocker)
{
    DspBlockRig rig(44100.0f, DecimatorTestHelpers::kBlock);
    Decimator module(nullptr, nullptr);
    module.prepare(&rig.info);
    EXPECT_EQ(module.getHoldRatio(), 1.0f);
    const std::vector<float> x = Drive::sine(440.0, 0.7f, 22050, 44100.0);
    const DspChannels out = rig.rendered(module, Drive::stereo(x, x));
    // About 8.385 million quantiser steps per unit of level.
    const double levels = std::exp(15.942f);
    // The offset is added before truncation and taken off again after it. For a zero input this
    // gives trunc(100.12575) − 100.12575 = −0.12575 of a step, so even silence carries a tiny
    // offset into the DC blocker.
    const double b = 100.0 + 0.001 + 0.499 * 0.25;
    float dc = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float held = static_cast<float>((std::trunc(x[i] * levels + b) - b) / levels);
        // The blocker's running mean is updated first and subtracted afterwards; the other order
        // would shift the expected output by one update. Its coefficient is 100 / 44100, about
        // 0.0023.
        dc += (held - dc) * (100.0f / 44100.0f);
        ASSERT_NEAR(out[0][i], held - dc, 1e-6f) << i;
        ASSERT_NEAR(out[1][i], held - dc, 1e-6f) << i;
    }
}

TEST(Decimator, FiveHundredHertzHoldsEightyEightSamplesAndTheFloorIsTheLongestHold)
{
    DspBlockRig rig(44100.0f, DecimatorTestHelpers::kBlock);
    Decimator module(nullptr, nullptr);
    module.setParameter(Decimator::kSampleRate, 0.0f);
    module.prepare(&rig.info);
    // 44100 / 500 = 88.2 samples per hold. The fraction is kept, not rounded to whole samples.
    EXPECT_NEAR(module.getHoldRatio(), 88.2f, 1e-3f);
    EXPECT_NEAR(module.getLongestHold(), 100.2f, 0.05f);
    // Depth −100 %: the LFO lowers the rate by up to a factor of 100.
    module.setParameter(Decimator::kLfoDepth, 0.0f);
    module.setParameter(Decimator::kLfoWave, 3.0f / 6.0f); // Square: 1 for the first half
    DspChannels in = Drive::stereo(Drive::noise(0.5f, DecimatorTestHelpers::kBlock, 1), Drive::noise(0.5f, DecimatorTestHelpers::kBlock, 2));
    DspChannels out = in;
    float longest = 0.0f;
    // 400 blocks of 128 frames are about 1.16 s. That covers a full cycle of the default 1 Hz LFO,
    // so its lowering half is certain to be met.
    for (int b = 0; b < 400; ++b) {
        renderSpan(module, in, out);
        longest = std::max(longest, module.getHoldRatio());
    }
    // A factor of 100 would take 500 Hz down to 5 Hz, but the rate stops at 440 Hz, which limits
    // the hold to 44100 / 440 = 100.2 samples.
    EXPECT_NEAR(longest, 44100.0f / 440.0f, 1e-3f);
}

TEST(Decimator, MorseSampleAndHoldAndRandomRunAtTwiceTheRate)
{
    DspBlockRig rig(48000.0f, DecimatorTestHelpers::kBlock);
    Decimator module(nullptr, nullptr);
    module.prepare(&rig.info);
    const float sine = module.getLfoIncrement();
    // The increment is the phase step per control period, not per sample: 1 Hz over 48000, times
    // the samples in a period.
    EXPECT_NEAR(sine, 1.0f / 48000.0f * module.getControlPeriod(), 1e-7f);
    for (int shape = 0; shape < 7; ++shape) {
        module.setParameter(Decimator::kLfoWave, static_cast<float>(shape) / 6.0f);
        // Shapes 4 to 6 step twice as fast. The change shows without another prepare.
        EXPECT_FLOAT_EQ(module.getLfoIncrement(), shape >= 4 ? 2.0f * sine : sine) << shape;
    }
}

TEST(Decimator, TheDivisionsKeepTheirStoredCyclesPerBeat)
{
    struct Case { int step; const char* name; float cycles; };
    // Cycles per beat is the inverse of the length in beats: "8/4" lasts 8 beats, so 1/8, and "16"
    // fits four times into one. The comparison is exact, so 1/12 has to be stored as the
    // seven-digit literal and not computed.
    const Case cases[] = { { 0, "8/4", 0.125f }, { 1, "6/4", 0.0833333f }, { 3, "4/4", 0.25f }, { 9, "4", 1.0f },
                           { 15, "16", 4.0f } };
    char text[32];
    for (const Case& c : cases) {
        Decimator::typeDivisions()->formatValue(text, sizeof text, static_cast<float>(c.step) / 15.0f);
        EXPECT_STREQ(text, c.name);
        EXPECT_EQ(Decimator::cyclesPerBeat(c.step), c.cycles) << c.name;
    }
}

TEST(Decimator, SyncSwitchesThisInstancesRateToTheDivisionsAndSaysSo)
{
    Decimator synced(nullptr, nullptr);
    Decimator free(nullptr, nullptr);
    std::vector<std::int64_t> seen;
    synced.setObserver(new DescriptorEvents(seen));
    synced.setParameter(Decimator::kLfoSync, 1.0f);
    // One switch must give one event, for the rate parameter alone.
    EXPECT_EQ(seen, std::vector<std::int64_t> { Decimator::kLfoRate });
    EXPECT_TRUE(synced.isParameterInfoDynamic(Decimator::kLfoRate));
    EXPECT_FALSE(synced.isParameterInfoDynamic(Decimator::kLfoWave));
    char text[32];
    synced.getParameterInfo(Decimator::kLfoRate)->type->formatValue(text, sizeof text, 9.0f / 15.0f);
    EXPECT_STREQ(text, "4");
    // The second instance was left alone, so its rate must still be in Hz.
    free.getParameterInfo(Decimator::kLfoRate)->type->getUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "Hz");
    synced.setParameter(Decimator::kLfoSync, 0.0f);
    synced.getParameterInfo(Decimator::kLfoRate)->type->getUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "Hz");
    // Switching sync off changes the descriptor back and is announced like the first change.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Decimator, ASyncedLfoFollowsThePositionInTheBar)
{
    using DecimatorTestHelpers::kBlock;
    DspBlockRig rig(48000.0f, kBlock);
    rig.info.setTempo(120.0);
    Decimator module(nullptr, &rig.info);
    module.setParameter(Decimator::kLfoSync, 1.0f);
    module.setParameter(Decimator::kLfoRate, 9.0f / 15.0f); // "4": one cycle per beat
    module.prepare(&rig.info);
    EXPECT_NEAR(module.getLfoIncrement(), 120.0f / 60.0f / 48000.0f * module.getControlPeriod(), 1e-9f);
    DspChannels in = Drive::stereo(Drive::noise(0.5f, kBlock, 1), Drive::noise(0.5f, kBlock, 2));
    DspChannels out = in;
    // The positions jump about, so a phase that merely ran on from the last block would miss them.
    // With one cycle per beat only the fraction counts: 1.6 beats into the bar starts at phase
    // 0.6.
    for (double beats : { 0.0, 0.25, 1.6, 3.75 }) {
        rig.info.songPosition = 8.0 + beats;
        rig.info.barStart = 8.0;
        renderSpan(module, in, out);
        // The phase is set from the position at the block start, then steps on per control period.
        const double ticks = std::floor((kBlock - 1) / static_cast<double>(module.getControlPeriod())) + 1.0;
        const double expected = std::fmod(beats + ticks * module.getLfoIncrement(), 1.0);
        EXPECT_NEAR(module.getLfoPhase(), expected, 0.01) << beats;
    }
}

TEST(Decimator, TheImpulseTableIsABandLimitedStep)
{
    const float* table = Decimator::impulseTable();
    for (int n = 0; n < Decimator::kImpulseSize; ++n)
        ASSERT_EQ(table[n], table[Decimator::kImpulseSize - 1 - n]) << n;
    EXPECT_NEAR(table[511], 0.908f, 1e-6f);
    EXPECT_NEAR(table[512], 0.908f, 1e-6f);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[Decimator::kImpulseSize - 1], 0.0f);
    // The table has one more entry after its nominal size, and it must be zero as well.
    EXPECT_EQ(table[Decimator::kImpulseSize], 0.0f);
    // Each phase reads every kImpulsePhases-th entry, one per ring slot. The sums must agree, or
    // the height of a step would depend on where between two samples it falls.
    for (int phase = 0; phase < Decimator::kImpulsePhases; ++phase) {
        double sum = 0.0;
        for (int tap = 0; tap < Decimator::kRingSize; ++tap)
            sum += table[phase + Decimator::kImpulsePhases * tap];
        EXPECT_NEAR(sum, 0.975, 0.01) << phase;
    }
}

TEST(Decimator, AntiAliasModeStaysFiniteAndQuieterAboveTheHoldRate)
{
    DspBlockRig rig(48000.0f, DecimatorTestHelpers::kBlock);
    DspChannels outs[2];
    const std::vector<float> x = Drive::sawtooth(220.0, 0.5f, 48000, 48000.0);
    for (int aa = 0; aa < 2; ++aa) {
        Decimator module(nullptr, nullptr);
        module.setParameter(Decimator::kSampleRate, 0.4f); // about 3.2 kHz
        module.setParameter(Decimator::kAntiAlias, static_cast<float>(aa));
        module.prepare(&rig.info);
        outs[aa] = rig.rendered(module, Drive::stereo(x, x));
        ASSERT_TRUE(Drive::finite(outs[aa]));
    }
    // The images of the held steps, far above the hold rate, against the note.
    const auto imagesDb = [](const std::vector<float>& y) {
        // The first 8192 samples are left out so that the start does not enter the spectrum.
        // Taking the band around the 220 Hz note as reference cancels any difference in overall
        // gain between the modes.
        const std::vector<double> spectrum = welchSpectrum(std::vector<float>(y.begin() + 8192, y.end()), 8192);
        return bandLevelDb(spectrum, 48000.0, 8000.0, 20000.0) - bandLevelDb(spectrum, 48000.0, 200.0, 240.0);
    };
    std::printf("images: %.1f dB held, %.1f dB anti-aliased\n", imagesDb(outs[0][0]), imagesDb(outs[1][0]));
    EXPECT_LT(imagesDb(outs[1][0]), imagesDb(outs[0][0]) - 12.0);
}

TEST(Decimator, AudioCallsAllocateNothing)
{
    DspBlockRig rig(48000.0f, DecimatorTestHelpers::kBlock);
    for (int aa = 0; aa < 2; ++aa) {
        Decimator module(nullptr, nullptr);
        module.setParameter(Decimator::kAntiAlias, static_cast<float>(aa));
        module.setParameter(Decimator::kSampleRate, 0.3f);
        module.setParameter(Decimator::kNoise, 0.5f);
        module.setParameter(Decimator::kClip, 0.5f);
        module.prepare(&rig.info);
        DspChannels in = Drive::stereo(Drive::noise(0.5f, DecimatorTestHelpers::kBlock, 1), Drive::noise(0.5f, DecimatorTestHelpers::kBlock, 2));
        DspChannels out = in;
        // Counting starts here, after the module, its first prepare and the buffers have done
        // their allocating.
        CountingAllocator::Scope scope;
        for (int b = 0; b < 200; ++b)
            renderSpan(module, in, out);
        // Writing each parameter's own value back runs through all the setters without changing
        // the sound settings.
        for (int i = 0; i < Decimator::kNumParameters; ++i)
            module.setParameter(i, module.getParameter(i));
        module.tempoChanged(0x20, 0.0);
        // A prepare without stream info must also get by without allocating, and the module has to
        // render finite output after it.
        module.prepare(nullptr);
        renderSpan(module, in, out);
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_TRUE(Drive::finite(out));
    }
}

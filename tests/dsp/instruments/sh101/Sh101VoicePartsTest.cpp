/*
 * Checks the building blocks of a voice one by one: the oscillators, the resonant filter and the
 * gate amplifier. They are driven sample by sample, without a voice around them, so a failure
 * points to one part. Each part keeps its state between calls, so the tests give it a fresh object
 * per case and often run it for a while before measuring. Levels are then compared with values
 * that follow from the settings, such as pulse heights from the width.
 */
#include "dsp/instruments/sh101/Sh101Filter.h"
#include "dsp/instruments/sh101/Sh101GateVca.h"
#include "dsp/instruments/sh101/Sh101Oscillators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Ysk::Z5M::SH101;

namespace {

constexpr float kVoicePartsRate = 44100.0f;

Sh101Oscillators::Mix sawOnly()
{
    Sh101Oscillators::Mix mix;
    mix.sawLevel = 1.0f;
    return mix;
}

// Mean distance between rising zero crossings, with linear interpolation.
double risingCrossingPeriod(const std::vector<float>& x)
{
    std::vector<double> crossings;
    // Positions between samples matter at high pitch: 2000 Hz has a period of 22.05 samples, and
    // whole indices could not resolve the 0.1 % tolerance.
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    if (crossings.size() < 2)
        return 0.0;
    return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

// Applies the gains that belong before and after the filter, so tests can give and read plain
// signal levels.
float filterThrough(Sh101Filter& f, float x)
{
    return f.process(x * Sh101Filter::kInputGain) * Sh101Filter::kOutputGain;
}

} // namespace

TEST(Sh101Oscillators, SawtoothRunsAtItsIncrement)
{
    for (double hz : {110.0, 440.0, 2000.0}) {
        Sh101Oscillators osc;
        osc.resetPhases(0.3f);
        std::vector<float> out(44100);
        for (float& s : out)
            s = osc.render(static_cast<float>(hz / kVoicePartsRate), 0.5f, sawOnly());
        // A falling sawtooth edge is where the rising crossings are not: measure the ramp's.
        const double period = risingCrossingPeriod(out);
        EXPECT_NEAR(period, kVoicePartsRate / hz, kVoicePartsRate / hz * 0.001) << hz;
        EXPECT_LE(*std::max_element(out.begin(), out.end()), 1.05f);
    }
}

TEST(Sh101Oscillators, PulseAndSubLevelsFollowTheirWidths)
{
    struct Case {
        const char* name;
        float width;
        bool sub;
        float high, low, highShare;
    };
    // Pulse and sub are shifted to average zero: high is 2 × (1 - width) and low is -2 × width. At
    // 0.8 that is 0.4 and -1.6, and 0.8 × 0.4 - 0.2 × 1.6 = 0.
    const Case cases[] = {
        {"pulse 0.5", 0.5f, false, 1.0f, -1.0f, 0.5f},
        {"pulse 0.8", 0.8f, false, 0.4f, -1.6f, 0.8f},
        {"sub 0.75", 0.75f, true, 0.5f, -1.5f, 0.75f},
        {"sub 0.5", 0.5f, true, 1.0f, -1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        Sh101Oscillators osc;
        osc.resetPhases(0.0f);
        Sh101Oscillators::Mix mix;
        mix.subWidth = c.width;
        const float dt = 1.0f / 400.0f; // sub cycle 800 samples at ratio 0.5
        int high = 0, low = 0, other = 0;
        constexpr int kSamples = 8000;
        for (int i = 0; i < kSamples; ++i) {
            const Sh101Oscillators::Parts p = osc.renderParts(dt, c.width, mix);
            const float v = c.sub ? p.sub : p.pulse;
            if (std::fabs(v - c.high) < 1e-5f)
                ++high;
            else if (std::fabs(v - c.low) < 1e-5f)
                ++low;
            else
                ++other; // the smoothed edges
        }
        // Edge samples are left out of the share, as they belong to neither level.
        EXPECT_NEAR(static_cast<double>(high) / (high + low), c.highShare, 0.01) << c.name;
        // Allows 160 smoothed samples. The pulse makes 20 cycles with two edges each, so that is
        // about four per edge.
        EXPECT_LT(other, kSamples / 50) << c.name;
    }
}

// 0.9 must act exactly like 0.5, in output and in phase; limiting only the output would let the
// two phases drift apart.
TEST(Sh101Oscillators, IncrementIsHeldAtHalfTheRate)
{
    Sh101Oscillators fast;
    Sh101Oscillators half;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(fast.render(0.9f, 0.5f, sawOnly()), half.render(0.5f, 0.5f, sawOnly())) << i;
    }
    EXPECT_FLOAT_EQ(fast.sawPhase, half.sawPhase);
}

TEST(Sh101Filter, ConstantsPassWithUnitGain)
{
    for (float resonance : {0.0f, 0.5f}) {
        for (float cutoff : {200.0f, 2000.0f, 15000.0f}) {
            Sh101Filter f;
            f.setCoefficients(cutoff, kVoicePartsRate, resonance);
            float out = 0.0f;
            // Long enough for the lowest cutoff to settle, so the last output is the steady level.
            // Resonance must not lower it either.
            for (int i = 0; i < 20000; ++i)
                out = filterThrough(f, 0.25f);
            EXPECT_NEAR(out, 0.25f, 1e-3f) << resonance << " " << cutoff;
        }
    }
}

TEST(Sh101Filter, LowSineAtFullCutoffKeepsItsAmplitude)
{
    Sh101Filter f;
    f.setCoefficients(20000.0f, kVoicePartsRate, 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 44100; ++i) {
        const float x = 0.3f * std::sin(2.0f * 3.14159265f * 100.0f * static_cast<float>(i) / kVoicePartsRate);
        const float y = filterThrough(f, x);
        // Skips the first 0.1 s, ten cycles of the sine, so the start-up does not count towards
        // the peak.
        if (i > 4410)
            peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, 0.3f, 0.01f);
}

TEST(Sh101Filter, FullResonanceRingsAndLessDiesAway)
{
    struct Case {
        float resonance;
        bool rings;
    };
    for (const Case c : {Case{Sh101Filter::kSelfOscillation, true}, Case{0.5f, false}}) {
        Sh101Filter f;
        f.setCoefficients(1000.0f, kVoicePartsRate, c.resonance);
        // One single impulse sets the filter going; from rest, zero input would give it nothing to
        // ring with.
        filterThrough(f, 1.0f);
        float late = 0.0f;
        for (int i = 1; i < 44100; ++i) {
            const float y = filterThrough(f, 0.0f);
            // Looks only at the last tenth of a second or so, when a decaying ring has had 0.9 s
            // to vanish.
            if (i > 40000)
                late = std::max(late, std::fabs(y));
        }
        if (c.rings)
            EXPECT_GT(late, 0.05f) << c.resonance;
        else
            EXPECT_LT(late, 1e-6f) << c.resonance;
    }
}

TEST(Sh101Filter, ClipMeanIsOddAndBounded)
{
    // Odd means f(-y) = -f(y), so both halves of a wave are clipped alike. 3.0 lies well past the
    // limit and must come out as 1.
    for (float y : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f, 3.0f}) {
        EXPECT_NEAR(Sh101Filter::softClipMean(y), -Sh101Filter::softClipMean(-y), 1e-6f) << y;
        EXPECT_LE(std::fabs(Sh101Filter::softClipMean(y)), 1.0f + 1e-5f) << y;
    }
    EXPECT_NEAR(Sh101Filter::softClipMean(0.2f), 0.2f, 1e-5f); // linear inside the window
    EXPECT_NEAR(Sh101Filter::softClipMean(3.0f), 1.0f, 1e-5f);
}

TEST(Sh101GateVca, RisesInAboutAMillisecondAndEndsAboutSeventyAfterRelease)
{
    Sh101GateVca gate;
    EXPECT_FLOAT_EQ(gate.value(), 0.0f);
    gate.rise(Sh101GateVca::riseCoefficient(kVoicePartsRate));
    // 441 ticks are 10 ms, ample time for a rise of about a millisecond.
    for (int i = 0; i < 441; ++i)
        gate.tick();
    EXPECT_GT(gate.value(), 0.99f);
    // Brings the gate practically to 1, because the length of the fall measured below depends on
    // where it starts.
    for (int i = 0; i < 4000; ++i)
        gate.tick();
    gate.fall(Sh101GateVca::fallCoefficient(kVoicePartsRate));
    // Switching to the fall must not make the level jump.
    EXPECT_NEAR(gate.value(), 1.0f, 1e-5f);
    int samples = 0;
    // The cap turns a gate that never ends into a failed check instead of an endless loop. The
    // 3070 samples expected are about 70 ms, the same length that ends a gated voice in the voice
    // core's release test.
    while (!gate.hasEnded() && samples < 100000) {
        gate.tick();
        ++samples;
    }
    EXPECT_NEAR(samples, 3070, 10);
    // A rise from part way carries on from there.
    gate.fall(Sh101GateVca::fallCoefficient(kVoicePartsRate));
    gate.rise(Sh101GateVca::riseCoefficient(kVoicePartsRate));
    EXPECT_NEAR(gate.value(), 0.0f, 1e-5f);
}

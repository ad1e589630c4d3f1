#include "dsp/effects/dynamics/DeEsser.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace Felu::Test;
using namespace Felu::Test::DynamicsSignals;
using namespace Ysk::Z5M;

namespace {
namespace DeEsserTestHelpers {
constexpr double kPi = 3.141592653589793;

DspChannels sine(double hz, float amplitude, double seconds)
{
    const std::size_t n = framesOf(seconds);
    DspChannels s(2, std::vector<float>(n));
    for (std::size_t i = 0; i < n; ++i)
        s[0][i] = s[1][i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
    return s;
}

// The peak magnitude over the last `seconds` of a channel.
float tailPeak(const std::vector<float>& channel, double seconds)
{
    return peakAbs(channel, channel.size() - framesOf(seconds));
}

float reduction(DeEsser& deEsser)
{
    std::int64_t size = 0;
    const auto* value = static_cast<const float*>(deEsser.getData(DeEsser::kReductionId, &size));
    EXPECT_EQ(size, 4);
    return value != nullptr ? *value : -1.0f;
}
} // namespace DeEsserTestHelpers

} // namespace

TEST(DeEsser, WorkingValuesFollowTheirLaws)
{
    DspBlockRig rig;
    DeEsser deEsser(nullptr, &rig.info);
    deEsser.prepare(&rig.info);
    EXPECT_NEAR(deEsser.getCrossoverNorm(), 4000.0f * 1.5f / 48000.0f, 1e-6f);
    EXPECT_NEAR(deEsser.getThresholdFactor(), std::pow(10.0f, 1.5f), 0.01f); // -30 dB
    EXPECT_NEAR(deEsser.getPressureGain(), 1.0f, 1e-6f);
    EXPECT_NEAR(deEsser.getAttackCoef(), 1.0f - std::exp(-1.0f / (0.0001f * 48000.0f)), 1e-5f);
    EXPECT_NEAR(deEsser.getReleaseCoef(), 1.0f - std::exp(-1.0f / (0.0316228f * 48000.0f)), 1e-6f);
    deEsser.setParameter(DeEsser::kPressure, 1.0f);
    EXPECT_NEAR(deEsser.getPressureGain(), 10.0f, 0.001f);
    deEsser.setParameter(DeEsser::kFreq, 1.0f);
    EXPECT_NEAR(deEsser.getCrossoverNorm(), 16000.0f * 1.5f / 48000.0f, 1e-5f);
}

TEST(DeEsser, BelowTheThresholdTheBandsSumToAFlatResponse)
{
    DspBlockRig rig;
    DeEsser deEsser(nullptr, &rig.info);
    deEsser.setParameter(DeEsser::kThresh, 1.0f); // 0 dB: a small impulse never reaches it
    deEsser.prepare(&rig.info);
    constexpr std::size_t kLength = 16384;
    DspChannels impulse(2, std::vector<float>(kLength, 0.0f));
    impulse[0][0] = impulse[1][0] = 0.01f;
    const DspChannels out = rig.rendered(deEsser, impulse);
    std::vector<std::complex<double>> spectrum(kLength);
    for (std::size_t i = 0; i < kLength; ++i)
        spectrum[i] = out[0][i] - out[0][kLength - 1]; // without the guards' constant offset
    fftInPlace(spectrum);
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.25) {
        const auto bin = static_cast<std::size_t>(std::lround(hz * kLength / kRate));
        EXPECT_NEAR(20.0 * std::log10(std::abs(spectrum[bin]) / 0.01), 0.0, 0.01) << hz << " Hz";
    }
    EXPECT_FLOAT_EQ(DeEsserTestHelpers::reduction(deEsser), 1.0f);
}

TEST(DeEsser, LoudSibilanceIsHeldAtTheThresholdAndLowNotesPass)
{
    struct Probe {
        double hz;
        float amplitude;
        double expectedPeakDb;
        double toleranceDb;
    };
    // Threshold -30 dB: the high band settles at its level; a low tone passes untouched.
    const Probe probes[] = { { 10000.0, 0.5f, -30.0, 1.0 }, { 150.0, 0.5f, 20.0 * std::log10(0.5), 0.1 } };
    for (const Probe& p : probes) {
        DspBlockRig rig;
        DeEsser deEsser(nullptr, &rig.info);
        deEsser.prepare(&rig.info);
        const DspChannels out = rig.rendered(deEsser, DeEsserTestHelpers::sine(p.hz, p.amplitude, 0.5));
        EXPECT_NEAR(decibels(DeEsserTestHelpers::tailPeak(out[0], 0.1)), p.expectedPeakDb, p.toleranceDb) << p.hz << " Hz";
    }
}

TEST(DeEsser, PressureBoostsTheHighBandUntilItMeetsTheThreshold)
{
    using DeEsserTestHelpers::sine;
    using DeEsserTestHelpers::tailPeak;
    DspBlockRig rig;
    DeEsser deEsser(nullptr, &rig.info);
    deEsser.setParameter(DeEsser::kThresh, 1.0f);   // 0 dB
    deEsser.setParameter(DeEsser::kPressure, 1.0f); // +20 dB
    deEsser.prepare(&rig.info);
    // The low band's remnant near the top adds out of phase: within 2 dB of the 20 dB boost.
    DspChannels out = rig.rendered(deEsser, sine(12000.0, 0.01f, 0.3));
    EXPECT_NEAR(decibels(tailPeak(out[0], 0.1)), -20.0, 2.0);
    // At 0.5 the boosted band (+14 dB over full scale) is held at the 0 dB threshold.
    out = rig.rendered(deEsser, sine(12000.0, 0.5f, 0.3));
    EXPECT_NEAR(decibels(tailPeak(out[0], 0.1)), 0.0, 1.0);
}

TEST(DeEsser, KeyListenOutputsTheHighBandOnly)
{
    using DeEsserTestHelpers::reduction;
    using DeEsserTestHelpers::sine;
    using DeEsserTestHelpers::tailPeak;
    DspBlockRig rig;
    DeEsser deEsser(nullptr, &rig.info);
    deEsser.setParameter(DeEsser::kMode, 1.0f);
    deEsser.prepare(&rig.info);
    DspChannels out = rig.rendered(deEsser, sine(100.0, 0.5f, 0.3));
    EXPECT_LT(decibels(tailPeak(out[0], 0.1)), -40.0);
    // Loud enough to be reduced, the key still comes out whole.
    out = rig.rendered(deEsser, sine(15000.0, 0.5f, 0.3));
    EXPECT_NEAR(decibels(tailPeak(out[0], 0.1)), 20.0 * std::log10(0.5), 0.2);
    EXPECT_LT(reduction(deEsser), 0.2f);
}

TEST(DeEsser, TheReductionReadHoldsUntilSomethingNewIsReduced)
{
    using DeEsserTestHelpers::reduction;
    using DeEsserTestHelpers::sine;
    DspBlockRig rig;
    DeEsser deEsser(nullptr, &rig.info);
    deEsser.prepare(&rig.info);
    rig.rendered(deEsser, sine(10000.0, 0.5f, 0.05));
    const float first = reduction(deEsser);
    EXPECT_LT(first, 0.2f);
    EXPECT_FLOAT_EQ(reduction(deEsser), first);
    // Quiet input: the first read after it answers the lowest gain of the recovery, the next
    // one the recovered gain.
    rig.rendered(deEsser, sine(10000.0, 0.001f, 0.5));
    const float recovering = reduction(deEsser);
    EXPECT_GT(recovering, first);
    EXPECT_LT(recovering, 0.2f);
    rig.rendered(deEsser, sine(10000.0, 0.001f, 0.1));
    EXPECT_GT(reduction(deEsser), 0.99f);
    // Silence past the tail resets the hold to no reduction.
    rig.rendered(deEsser, constant(0.0f, 0.3), 1);
    EXPECT_FLOAT_EQ(reduction(deEsser), 1.0f);
}

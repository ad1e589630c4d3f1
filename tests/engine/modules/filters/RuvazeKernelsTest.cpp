/*
 * Drives the scalar filter cores directly, without plugin or voice, and checks their resonance
 * mapping, coefficient caching, DC levels, saturation and ringing. kernelAt prepares a core, and
 * settledLevel or ringingPeaks then steps a copy of it, so one prepared core can serve several
 * modes with fresh state. The DC tests compare with closed-form loop gains. The ringing tests look
 * at windows long after a single impulse.
 */
#include "engine/modules/filters/RuvazeKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace Vor::Filter;

namespace {
namespace RuvazeKernelsTestHelpers {
constexpr float kRate = 48000.0f;
} // namespace RuvazeKernelsTestHelpers
constexpr float kKiloHertz = 1000.0f;

// Maps the 0 to 1 parameter onto the 1 to 10 figure that updateCoefficients takes: 0.5 becomes
// 5.5.
float resonanceOf(float rez) { return 9.0f * rez + 1.0f; }

template <typename K>
K kernelAt(float rate, float hz, float rez)
{
    K kernel;
    // The rate comes first: the coefficients depend on it, and a changed rate makes the kernel
    // forget the ones it had.
    kernel.rate.setSampleRate(rate);
    kernel.updateCoefficients(hz, resonanceOf(rez));
    return kernel;
}

// The settled output of mode M for a constant input on both lanes.
template <int M, bool Sem = false, typename K>
float settledLevel(K kernel, float input, int samples)
{
    // The kernel is a by-value copy, so the caller's state stays as it was. The sample count must
    // outlast the transient, because only the last output is returned.
    Pair y {};
    for (int i = 0; i < samples; ++i)
        y = kernel.template step<M, Sem>(Pair { input, input });
    // Equal inputs must give exactly equal lanes, which lets the callers judge lane 0 alone.
    EXPECT_EQ(y[0], y[1]);
    return y[0];
}

// Peaks of lane 0 over [from, from + span) for each `from`, after a unit impulse.
template <int M, typename K>
std::vector<float> ringingPeaks(K kernel, float rate, const std::vector<double>& fromSeconds, double spanSeconds)
{
    std::vector<float> peaks(fromSeconds.size(), 0.0f);
    // The run ends with the window of the last entry, so fromSeconds must not be empty and has to
    // be in ascending order.
    const auto last = static_cast<std::size_t>((fromSeconds.back() + spanSeconds) * rate);
    Pair x { 1.0f, 1.0f };
    for (std::size_t i = 0; i < last; ++i) {
        const float y = kernel.template step<M, false>(x)[0];
        // Only the first sample carries the impulse; from here on the kernel runs on zeros, and
        // what it puts out is its own ringing.
        x = Pair {};
        for (std::size_t p = 0; p < fromSeconds.size(); ++p) {
            // Start 1.0 with a span of 0.1 at 44100 Hz covers samples 44100 up to about 48510, the
            // end excluded.
            const auto a = static_cast<std::size_t>(fromSeconds[p] * rate);
            const auto b = static_cast<std::size_t>((fromSeconds[p] + spanSeconds) * rate);
            if (i >= a && i < b)
                peaks[p] = std::max(peaks[p], std::fabs(y));
        }
    }
    return peaks;
}

} // namespace

TEST(RuvazeKernels, ResonanceMapsOntoEachKernelsFeedbackRange)
{
    EXPECT_FLOAT_EQ(Korg35Core::feedbackOf(resonanceOf(0.0f)), 0.707f);
    EXPECT_NEAR(Korg35Core::feedbackOf(resonanceOf(1.0f)), 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(DizizLadderCore::feedbackOf(resonanceOf(0.0f)), 0.0f);
    EXPECT_NEAR(DizizLadderCore::feedbackOf(resonanceOf(1.0f)), 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(DiodeLadderCore::feedbackOf(resonanceOf(0.0f)), 0.0f);
    EXPECT_NEAR(DiodeLadderCore::feedbackOf(resonanceOf(1.0f)), 17.0f, 1e-4f);
    EXPECT_FLOAT_EQ(StateVariableCore::qualityOf(resonanceOf(0.0f)), 0.707f);
    EXPECT_NEAR(StateVariableCore::qualityOf(resonanceOf(1.0f)), 25.507f, 1e-4f);
}

TEST(RuvazeKernels, TheStateVariableDampingLeavesTheLoopOnlyAboveQ249)
{
    // A straight line from 0.707 to 25.507 gives a Q of 24.887 at 0.975 and 24.912 at 0.976, so
    // these two settings sit closely on either side of 24.9.
    const auto below = kernelAt<StateVariableCore>(RuvazeKernelsTestHelpers::kRate, kKiloHertz, 0.975f);
    const auto above = kernelAt<StateVariableCore>(RuvazeKernelsTestHelpers::kRate, kKiloHertz, 0.976f);
    EXPECT_LT(StateVariableCore::qualityOf(resonanceOf(0.975f)), 24.9f);
    EXPECT_GT(StateVariableCore::qualityOf(resonanceOf(0.976f)), 24.9f);
    // rho exceeds g by the damping share; when the two are equal, no damping is left in the loop.
    EXPECT_GT(below.rho, below.g);
    EXPECT_EQ(above.rho, above.g);
}

TEST(RuvazeKernels, AKernelRecomputesOnlyForANewCutoffOrFigureAndForgetsThemAtANewRate)
{
    StateVariableCore k;
    k.rate.setSampleRate(RuvazeKernelsTestHelpers::kRate);
    EXPECT_TRUE(k.updateCoefficients(500.0f, 2.0f));
    EXPECT_FALSE(k.updateCoefficients(500.0f, 2.0f));
    EXPECT_TRUE(k.updateCoefficients(500.0f, 3.0f));
    EXPECT_TRUE(k.updateCoefficients(NAN, 3.0f));
    EXPECT_TRUE(k.updateCoefficients(NAN, 3.0f)) << "a NaN never equals";
    // The remembered cutoff is still the NaN, so returning to 500 Hz counts as a change.
    EXPECT_TRUE(k.updateCoefficients(500.0f, 3.0f));
    // Setting the same rate again must keep the remembered values; only the doubled rate below
    // discards them.
    k.rate.setSampleRate(RuvazeKernelsTestHelpers::kRate);
    EXPECT_FALSE(k.updateCoefficients(500.0f, 3.0f));
    k.rate.setSampleRate(2.0f * RuvazeKernelsTestHelpers::kRate);
    EXPECT_TRUE(k.updateCoefficients(500.0f, 3.0f));
}

TEST(RuvazeKernels, DiodeStagesSettleToFourThreeTwoOneTimesTheBassCompensatedLoopGain)
{
    struct Case {
        float rez, bass, hz;
        float levels[4];
    };
    // Each level is (4, 3, 2 or 1) × (1 + bass × k) / (1 + k), with k running from 0 to 17 over
    // Rez. Rez 0.5 gives k = 8.5, so without bass compensation the first stage settles at 4 / 9.5
    // = 0.421; with full compensation the factor cancels and 4 returns. The cutoff has no
    // influence.
    const Case cases[] = {
        { 0.0f, 0.0f, 100.0f, { 4.0f, 3.0f, 2.0f, 1.0f } },
        { 0.0f, 0.0f, 5000.0f, { 4.0f, 3.0f, 2.0f, 1.0f } },
        { 0.0f, 1.0f, 1000.0f, { 4.0f, 3.0f, 2.0f, 1.0f } },
        { 0.5f, 0.0f, 1000.0f, { 0.421f, 0.316f, 0.211f, 0.105f } },
        { 0.5f, 1.0f, 1000.0f, { 4.0f, 3.0f, 2.0f, 1.0f } },
    };
    for (const auto& c : cases) {
        auto k = kernelAt<DiodeLadderCore>(RuvazeKernelsTestHelpers::kRate, c.hz, c.rez);
        // settledLevel calls nothing but step, so the bass compensation has to take effect there,
        // without new coefficients.
        k.bassComp = c.bass;
        const std::string what = "rez " + std::to_string(c.rez) + " bass " + std::to_string(c.bass) + " hz " + std::to_string(c.hz);
        EXPECT_NEAR(settledLevel<0>(k, 1.0f, 96000), c.levels[0], 2e-3f) << what;
        EXPECT_NEAR(settledLevel<1>(k, 1.0f, 96000), c.levels[1], 2e-3f) << what;
        EXPECT_NEAR(settledLevel<2>(k, 1.0f, 96000), c.levels[2], 2e-3f) << what;
        EXPECT_NEAR(settledLevel<3>(k, 1.0f, 96000), c.levels[3], 2e-3f) << what;
    }
}

TEST(RuvazeKernels, DiodeMatchedOutputsDependOnTheCutoffAtDc)
{
    struct Case {
        float hz, level;
    };
    // Mode 7 has no fixed gain at DC, even at Rez 0: it climbs from 1.04 at 100 Hz to 13.45 at 8
    // kHz. The tolerance is therefore one percent of the level.
    const Case cases[] = { { 100.0f, 1.04f }, { 1000.0f, 1.50f }, { 8000.0f, 13.45f } };
    for (const auto& c : cases) {
        const auto k = kernelAt<DiodeLadderCore>(44100.0f, c.hz, 0.0f);
        EXPECT_NEAR(settledLevel<7>(k, 1.0f, 88200), c.level, 0.01f * c.level) << c.hz;
    }
}

TEST(RuvazeKernels, DizizSettlesToTheBassCompensatedLoopGainInEveryMode)
{
    struct Case {
        float rez, bass, level;
    };
    // The level is (1 + bass × k) / (1 + k) with k = 4 × Rez. For Rez 0.25 and bass 0.5, k is 1
    // and the level 1.5 / 2 = 0.75.
    const Case cases[] = { { 0.0f, 0.0f, 1.0f }, { 0.5f, 0.0f, 1.0f / 3.0f }, { 0.5f, 1.0f, 1.0f }, { 0.25f, 0.5f, 0.75f } };
    for (const auto& c : cases) {
        auto k = kernelAt<DizizLadderCore>(RuvazeKernelsTestHelpers::kRate, kKiloHertz, c.rez);
        k.bassComp = c.bass;
        const float levels[] = { settledLevel<0>(k, 1.0f, 48000), settledLevel<1>(k, 1.0f, 48000),
                                 settledLevel<2>(k, 1.0f, 48000), settledLevel<3>(k, 1.0f, 48000),
                                 settledLevel<4>(k, 1.0f, 48000), settledLevel<5>(k, 1.0f, 48000),
                                 settledLevel<6>(k, 1.0f, 48000), settledLevel<7>(k, 1.0f, 48000) };
        for (int m = 0; m < 8; ++m)
            EXPECT_NEAR(levels[m], c.level, 1e-3f) << "rez " << c.rez << " bass " << c.bass << " mode " << m;
    }
}

TEST(RuvazeKernels, Korg35PassesDcInItsLowPassesAndBlocksItInTheHighPass)
{
    // Rez stops at 0.9 because this core rings on at full resonance and would not settle to a
    // level.
    for (float rez : { 0.0f, 0.5f, 0.9f }) {
        const auto k = kernelAt<Korg35Core>(RuvazeKernelsTestHelpers::kRate, kKiloHertz, rez);
        EXPECT_NEAR(settledLevel<0>(k, 1.0f, 96000), 1.0f, 1e-3f) << rez;
        EXPECT_NEAR(settledLevel<1>(k, 1.0f, 96000), 0.0f, 1e-3f) << rez;
        EXPECT_NEAR(settledLevel<2>(k, 1.0f, 96000), 1.0f, 1e-3f) << rez;
    }
}

TEST(RuvazeKernels, TheStateVariableCoreSettlesCloseToASmallConstantInput)
{
    // Small enough that the cubic saturator hardly bends it: the relative loss is about 0.148 ×
    // 0.0001, far below the one percent allowed.
    constexpr float kInput = 0.01f;
    for (float rez : { 0.0f, 0.5f }) {
        const auto k = kernelAt<StateVariableCore>(RuvazeKernelsTestHelpers::kRate, kKiloHertz, rez);
        EXPECT_NEAR(settledLevel<0>(k, kInput, 96000), kInput, 0.01f * kInput) << rez;
        EXPECT_NEAR(settledLevel<1>(k, kInput, 96000), 0.0f, 0.01f * kInput) << rez;
        EXPECT_NEAR(settledLevel<2>(k, kInput, 96000), 0.0f, 0.01f * kInput) << rez;
        EXPECT_NEAR(settledLevel<3>(k, kInput, 96000), kInput, 0.01f * kInput) << rez;
        EXPECT_NEAR(settledLevel<4>(k, kInput, 96000), kInput, 0.01f * kInput) << rez;
        // The extra parentheses keep the comma of the template arguments from splitting the macro
        // argument.
        EXPECT_NEAR((settledLevel<0, true>(k, kInput, 96000)), kInput, 0.01f * kInput) << rez;
    }
}

TEST(RuvazeKernels, TheCubicSaturatorHoldsSumsBeyondOneAndAHalfAtOne)
{
    struct Case {
        float in, out;
    };
    // The curve is x × (1 - 4/27 × x²) with x held to ±1.5. At 1.5 that is 1.5 × (1 - 1/3) = 1,
    // and the slope there is 0, so the held part joins without a corner.
    const Case cases[] = { { 1.5f, 1.0f }, { 2.0f, 1.0f }, { -7.0f, -1.0f }, { 1e30f, 1.0f },
                           { 0.01f, 0.01f * (1.0f - 0.14814815f * 1e-4f) }, { 0.0f, 0.0f } };
    for (const auto& c : cases) {
        const Pair y = StateVariableCore::saturate<false>(Pair { c.in, -c.in });
        EXPECT_NEAR(y[0], c.out, 1e-6f) << c.in;
        EXPECT_NEAR(y[1], -c.out, 1e-6f) << c.in;
    }
}

TEST(RuvazeKernels, WithSemOnTheStateVariableBandAndLowPassNeverExceedOne)
{
    const std::uint32_t seed = 4711;
    std::printf("state-variable saturation seed %u\n", seed);
    std::uint32_t state = seed;
    auto k = kernelAt<StateVariableCore>(RuvazeKernelsTestHelpers::kRate, kKiloHertz, 1.0f);
    // A second copy, since band and low pass are stepped separately and each step advances the
    // state of its own kernel.
    auto j = k;
    float peakBand = 0.0f, peakLow = 0.0f;
    for (int i = 0; i < 96000; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the generator fit a float exactly. Divided by 2^24 and shifted they
        // span -0.5 to just under 0.5, so x runs from -4 to just under 4, well into saturation.
        // The unsigned product above wraps by definition.
        const float x = 8.0f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
        const Pair in { x, -x };
        const Pair band = k.step<2, true>(in);
        const Pair low = j.step<0, true>(in);
        peakBand = std::max({ peakBand, std::fabs(band[0]), std::fabs(band[1]) });
        peakLow = std::max({ peakLow, std::fabs(low[0]), std::fabs(low[1]) });
    }
    EXPECT_LE(peakBand, 1.0f);
    EXPECT_LE(peakLow, 1.0f);
    // Without this a silent output would satisfy both limits.
    EXPECT_GT(peakBand, 0.5f) << "the input drives the saturator";
}

TEST(RuvazeKernels, LaddersAtFullResonanceRingOnAfterASingleImpulse)
{
    const std::vector<double> at { 1.0, 3.9 };
    constexpr double kSpan = 0.1;
    {
        const auto peaks = ringingPeaks<3>(kernelAt<DiodeLadderCore>(44100.0f, kKiloHertz, 1.0f), 44100.0f, at, kSpan);
        EXPECT_GT(peaks[0], 0.0f);
        EXPECT_GT(peaks[1], 0.999f * peaks[0]) << "diode";
    }
    for (float rate : { 44100.0f, 48000.0f }) {
        const auto korg = ringingPeaks<0>(kernelAt<Korg35Core>(rate, kKiloHertz, 1.0f), rate, at, kSpan);
        // Needed beside the ratio below, because two silent windows would pass a comparison with
        // >=.
        EXPECT_GT(korg[0], 0.0f);
        EXPECT_GE(korg[1], 0.99f * korg[0]) << "korg35 " << rate;
        const auto diziz = ringingPeaks<3>(kernelAt<DizizLadderCore>(rate, kKiloHertz, 1.0f), rate, at, kSpan);
        EXPECT_GT(diziz[0], 0.0f);
        EXPECT_GE(diziz[1], 0.99f * diziz[0]) << "diziz " << rate;
    }
}

TEST(RuvazeKernels, TheStateVariableRingsOnlyWhenItsDampingHasLeftTheLoop)
{
    const std::vector<double> at { 1.0 };
    const auto undamped = ringingPeaks<0>(kernelAt<StateVariableCore>(RuvazeKernelsTestHelpers::kRate, kKiloHertz, 1.0f), RuvazeKernelsTestHelpers::kRate, at, 0.01);
    // Rez 0.97 puts Q near 24.76, just under the 24.9 where the damping leaves the loop; Rez 1
    // lies above it.
    const auto damped = ringingPeaks<0>(kernelAt<StateVariableCore>(RuvazeKernelsTestHelpers::kRate, kKiloHertz, 0.97f), RuvazeKernelsTestHelpers::kRate, at, 0.01);
    // The floor of 1e-30 keeps log10 away from zero when a window is completely silent.
    std::printf("state-variable ringing 1 s after an impulse: %.1f dBFS at Rez 1, %.1f dBFS at Rez 0.97\n",
                20.0 * std::log10(std::max(undamped[0], 1e-30f)), 20.0 * std::log10(std::max(damped[0], 1e-30f)));
    EXPECT_GT(undamped[0], 1e-3f);
    EXPECT_LT(damped[0], 1e-6f);
}

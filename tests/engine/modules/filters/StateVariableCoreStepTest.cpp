/*
 * Steps the state-variable core and its reference side by side from the same coefficients and
 * states, and counts the samples whose float bits differ. The helpers turn one setting into a
 * mismatch count and sweep a grid of settings, and a fold over the mode numbers repeats the sweep
 * with both saturators. Each side feeds its own states forward, so an early difference can carry
 * into later samples. A second test compares the cubic saturator alone on edge values.
 */
#include "engine/modules/filters/RuvazeKernels.h"

#include "tests/engine/modules/filters/StateVariableCoreReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

using Vor::Filter::Pair;
using Vor::Filter::StateVariableCore;

namespace {

// Rates, cutoffs, resonances and levels combine to 3 * 5 * 5 * 3 = 225 runs for each mode and
// saturator.
const float kSvfStepRates[] = { 44100.0f, 48000.0f, 96000.0f };
const float kSvfStepCutoffs[] = { 20.0f, 440.0f, 2500.0f, 12000.0f, 20000.0f };
// Resonances from no peak to above the Q where the damping leaves the loop.
const float kSvfStepResonances[] = { 1.0f, 3.7f, 8.0f, 9.9f, 10.0f };
// Input levels: quiet, full scale, and loud enough to drive both integrators into the clamp.
const float kSvfStepLevels[] = { 0.05f, 1.0f, 40.0f };
constexpr int kSvfStepSamples = 4096;

// Comparing bits tells 0.0 from -0.0 and lets two identical NaNs match, neither of which == on
// floats would do.
std::uint32_t svfStepBits(float x)
{
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// A saw on the left and a detuned pulse on the right, plus a step halfway, at `level`.
Pair svfStepInput(int n, float rate, float level)
{
    const float saw = 2.0f * std::fmod(110.0f * static_cast<float>(n) / rate, 1.0f) - 1.0f;
    const float pulse = std::fmod(137.0f * static_cast<float>(n) / rate, 1.0f) < 0.3f ? 1.0f : -1.0f;
    const float step = n >= kSvfStepSamples / 2 ? 0.5f : 0.0f;
    return Pair { level * (saw + step), level * (pulse - step) };
}

// Counts the samples (and final states) where the step and the reference differ in any bit.
template <int Mode, bool Sem>
int svfStepMismatches(float rate, float cutoff, float resonance, float level)
{
    StateVariableCore fast;
    fast.rate.setSampleRate(rate);
    fast.clear();
    fast.updateCoefficients(cutoff, resonance);
    // The copy is taken after the clear and the coefficient update, so both cores start equal and
    // any mismatch comes from the step itself.
    StateVariableCore reference = fast;
    int mismatches = 0;
    for (int n = 0; n < kSvfStepSamples; ++n) {
        const Pair x = svfStepInput(n, rate, level);
        const Pair y = fast.template step<Mode, Sem>(x);
        const Pair expected = Felu::Test::SvfReference::referenceStep<Mode, Sem>(reference, x);
        for (int lane = 0; lane < 2; ++lane)
            mismatches += svfStepBits(y[lane]) != svfStepBits(expected[lane]);
    }
    // The states are compared too, because a mode's output need not show a difference left in s1
    // or s2.
    for (int lane = 0; lane < 2; ++lane) {
        mismatches += svfStepBits(fast.s1[lane]) != svfStepBits(reference.s1[lane]);
        mismatches += svfStepBits(fast.s2[lane]) != svfStepBits(reference.s2[lane]);
    }
    return mismatches;
}

template <int Mode, bool Sem>
void expectSvfStepMatchesItsReference()
{
    for (const float rate : kSvfStepRates)
        for (const float cutoff : kSvfStepCutoffs)
            for (const float resonance : kSvfStepResonances)
                for (const float level : kSvfStepLevels)
                    EXPECT_EQ((svfStepMismatches<Mode, Sem>(rate, cutoff, resonance, level)), 0)
                        << "mode " << Mode << (Sem ? ", SEM on" : ", SEM off") << ", " << rate << " Hz, cutoff "
                        << cutoff << ", resonance " << resonance << ", level " << level;
}

template <int... Mode>
void expectEverySvfStepModeMatches(std::integer_sequence<int, Mode...>)
{
    (expectSvfStepMatchesItsReference<Mode, false>(), ...);
    (expectSvfStepMatchesItsReference<Mode, true>(), ...);
}

} // namespace

TEST(StateVariableCoreStep, GivesTheBitsOfTheClampThenCubicStepInEveryModeAndSetting)
{
    expectEverySvfStepModeMatches(std::make_integer_sequence<int, StateVariableCore::kNumModes> {});
}

TEST(StateVariableCoreStep, TheCubicSaturatorAnswersAsTheClampDoesAtItsEdges)
{
    // A NaN fails v > low, so the reference picks the low limit and answers with its cubic rather
    // than with NaN; the faster saturator must do the same in both lanes.
    const float nan = std::nanf("");
    const float values[] = { 0.0f, -0.0f, 1.4999999f, 1.5f, 1.5000001f, -1.5f, -1.5000001f, 3.0e38f, -3.0e38f,
                             INFINITY, -INFINITY, nan, 1.0e-42f };
    for (const float v : values) {
        const Pair got = StateVariableCore::saturate<false>(Pair { v, -v });
        const Pair expected = Felu::Test::SvfReference::referenceSaturate<false>(Pair { v, -v });
        EXPECT_EQ(svfStepBits(got[0]), svfStepBits(expected[0])) << v;
        EXPECT_EQ(svfStepBits(got[1]), svfStepBits(expected[1])) << -v;
    }
}

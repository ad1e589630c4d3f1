// Every Ruvaze core run as a group (one channel of four voices in the lanes of a vector, a
// coefficient per lane) against the voices' own pair kernels, and the state-variable core
// against the step it was first written with, over a table of rates, cutoffs, resonances,
// modes and the saturation switch: the samples and states must match bit for bit.

#include "engine/modules/filters/RuvazeKernels.h"
#include "tests/engine/modules/filters/StateVariableCoreReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

using namespace Vor::Filter;
using Vudarar::Dsp::Float4;

constexpr int kLanes = 4;
constexpr int kSamples = 2048;
constexpr float kRates[] = { 44100.0f, 48000.0f, 96000.0f };
constexpr float kCutoffs[] = { 30.0f, 1000.0f, 12000.0f };
constexpr float kResonances[] = { 1.0f, 5.0f, 10.0f };
// Each lane's cutoff is the table's times this power of its lane number.
constexpr float kLaneSpread = 1.3f;
// A loud saw and a softer one a fifth above, so the saturators work.
constexpr float kDrive = 2.5f;
constexpr float kSawPeriod = 97.0f;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

float input(int lane, int channel, int n)
{
    const float period = kSawPeriod * (1.0f + 0.5f * static_cast<float>(lane)) * (channel == 0 ? 1.0f : 1.5f);
    const float phase = std::fmod(static_cast<float>(n), period) / period;
    return kDrive * (2.0f * phase - 1.0f) * (channel == 0 ? 1.0f : 0.5f);
}

template <typename Core>
void setBassComp(Core& core, float value)
{
    if constexpr (std::is_same_v<Core, DizizLadderCore> || std::is_same_v<Core, DiodeLadderCore>)
        core.bassComp = value;
}

// Steps four pair kernels and the group kernels of their two channels side by side.
template <template <typename, typename> class CoreOf, int M, bool Sem>
void expectGroupMatches(float rate, float cutoff, float resonance)
{
    using Scalar = CoreOf<Pair, float>;
    using Group = CoreOf<Float4, Float4>;
    Scalar voices[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        voices[l].rate.setSampleRate(rate);
        voices[l].clear();
        setBassComp(voices[l], 0.25f * static_cast<float>(l));
        voices[l].updateCoefficients(std::min(cutoff * std::pow(kLaneSpread, static_cast<float>(l)), 0.45f * rate),
                                     resonance);
    }
    Group group[2];
    for (int c = 0; c < 2; ++c)
        for (int l = 0; l < kLanes; ++l)
            group[c].pairFields(voices[l], [l](Float4& mine, float& theirs) { mine[l] = theirs; },
                                [l, c](Float4& mine, Pair& theirs) { mine[l] = theirs[c]; });
    for (int n = 0; n < kSamples; ++n) {
        Float4 x[2];
        for (int c = 0; c < 2; ++c)
            for (int l = 0; l < kLanes; ++l)
                x[c][l] = input(l, c, n);
        const Float4 y[2] = { group[0].template step<M, Sem>(x[0]), group[1].template step<M, Sem>(x[1]) };
        for (int l = 0; l < kLanes; ++l) {
            const Pair expected = voices[l].template step<M, Sem>(Pair { x[0][l], x[1][l] });
            for (int c = 0; c < 2; ++c)
                ASSERT_TRUE(sameBits(y[c][l], expected[c]))
                    << "rate " << rate << " cutoff " << cutoff << " resonance " << resonance << " mode " << M
                    << " sem " << Sem << " lane " << l << " channel " << c << " sample " << n << ": " << y[c][l]
                    << " vs " << expected[c];
        }
    }
}

template <template <typename, typename> class CoreOf, bool WithSem, int... M>
void expectEveryModeMatches(std::integer_sequence<int, M...>)
{
    for (float rate : kRates)
        for (float cutoff : kCutoffs)
            for (float resonance : kResonances) {
                (expectGroupMatches<CoreOf, M, false>(rate, cutoff, resonance), ...);
                if constexpr (WithSem)
                    (expectGroupMatches<CoreOf, M, true>(rate, cutoff, resonance), ...);
            }
}

TEST(RuvazeGroupKernel, RunsEveryCoreAsItsVoicesPairKernelsBitForBit)
{
    expectEveryModeMatches<Va1CoreOf, false>(std::make_integer_sequence<int, Va1Core::kNumModes> {});
    expectEveryModeMatches<Korg35CoreOf, false>(std::make_integer_sequence<int, Korg35Core::kNumModes> {});
    expectEveryModeMatches<DizizLadderCoreOf, false>(std::make_integer_sequence<int, DizizLadderCore::kNumModes> {});
    expectEveryModeMatches<StateVariableCoreOf, true>(std::make_integer_sequence<int, StateVariableCore::kNumModes> {});
    expectEveryModeMatches<DiodeLadderCoreOf, false>(std::make_integer_sequence<int, DiodeLadderCore::kNumModes> {});
}

// The state-variable group against the step as first written (clamp by compare-and-pick).
template <int M, bool Sem>
void expectSvfGroupMatchesReference(float rate, float cutoff, float resonance)
{
    StateVariableCore reference[kLanes];
    StateVariableCoreOf<Float4, Float4> group;
    for (int l = 0; l < kLanes; ++l) {
        reference[l].rate.setSampleRate(rate);
        reference[l].clear();
        reference[l].updateCoefficients(cutoff * std::pow(kLaneSpread, static_cast<float>(l)), resonance);
        group.pairFields(reference[l], [l](Float4& mine, float& theirs) { mine[l] = theirs; },
                         [l](Float4& mine, Pair& theirs) { mine[l] = theirs[0]; });
    }
    for (int n = 0; n < kSamples; ++n) {
        Float4 x;
        for (int l = 0; l < kLanes; ++l)
            x[l] = input(l, 0, n);
        const Float4 y = group.step<M, Sem>(x);
        for (int l = 0; l < kLanes; ++l) {
            const Pair expected = Felu::Test::SvfReference::referenceStep<M, Sem>(reference[l], Pair { x[l], x[l] });
            ASSERT_TRUE(sameBits(y[l], expected[0])) << "mode " << M << " sem " << Sem << " sample " << n;
        }
    }
}

template <int... M>
void expectSvfReferenceInEveryMode(std::integer_sequence<int, M...>)
{
    for (float rate : kRates)
        for (float cutoff : kCutoffs)
            for (float resonance : kResonances) {
                (expectSvfGroupMatchesReference<M, false>(rate, cutoff, resonance), ...);
                (expectSvfGroupMatchesReference<M, true>(rate, cutoff, resonance), ...);
            }
}

TEST(RuvazeGroupKernel, StateVariableGroupGivesTheBitsOfTheFirstWrittenStep)
{
    expectSvfReferenceInEveryMode(std::make_integer_sequence<int, StateVariableCore::kNumModes> {});
}

} // namespace

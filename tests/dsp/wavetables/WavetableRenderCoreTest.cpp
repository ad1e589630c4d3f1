/*
 * Renders small tables through WavetableRenderCore and pins down its contract: which kernel the
 * settings select, how bind, phase and rate work together, and what stays untouched when nothing
 * can be rendered. A typical test builds a definition, picks a kernel, calls bind and only then
 * overrides phase or rate, because bind resets the phase and moves the rate. Smoothers for left
 * gain, right gain and phase offset live outside the core and are passed by reference, so render
 * can step them. Results are compared bit for bit between variants, by spectral peak for pitch,
 * and by exact values where the arithmetic permits.
 */
#include "dsp/wavetables/WavetableRenderCore.h"

#include "dsp/wavetables/WavetableDefinition.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/WavetableFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Vudarar::Dsp;
using Felu::Test::makeFilledDefinition;
using Felu::Test::makeSineDefinition;

namespace {
namespace WavetableRenderCoreTestHelpers {
constexpr float kSampleRate = 48000.0f;
} // namespace WavetableRenderCoreTestHelpers
// Divides the 16384 samples of the pitch test evenly into 256 blocks, so the last render call ends
// exactly at the end of the buffer.
constexpr int kBlock = 64;
const Float4 kUnitRatios { 1.0f, 1.0f, 1.0f, 1.0f };

// Kept together so that one copy gives a run its own set, since render may change all three.
struct Smoothers {
    VectorSmoother left;
    VectorSmoother right;
    VectorSmoother phase;
};

// Value equals target and settled is set, so a render starts without a ramp. Tests that need to
// see a smoother move clear settled or call retarget afterwards.
Smoothers settledSmoothers(Float4 left, Float4 right, Float4 phase)
{
    Smoothers s;
    for (auto [smoother, value] : { std::pair { &s.left, left }, { &s.right, right }, { &s.phase, phase } }) {
        smoother->value = value;
        smoother->target = value;
        smoother->coefficient = VectorSmoother::coefficientFor(20.0f, WavetableRenderCoreTestHelpers::kSampleRate);
        smoother->settled = true;
    }
    return s;
}

// Stricter than comparing floats with ==, which treats 0.0 and -0.0 as equal.
bool sameBits(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

// Runs the four variants of one dispatcher from copies of one state and expects the same bits.
template <int I, int O>
void expectVariantsAgree(const WavetableDefinition& definition, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    WavetableRenderCore start(WavetableRenderCore::rateCoefficientFor(WavetableRenderCoreTestHelpers::kSampleRate));
    // Maps the oversampling factor to the setting the dispatcher expects: 1 to 0, 2 to 1 and 4 to
    // 2.
    start.kernel = WavetableRenderCore::dispatcherFor(I, O == 1 ? 0 : (O == 2 ? 1 : 2));
    start.bind(&definition, 60, 0.013f);
    // Set after bind, which would overwrite it. The target is 2048 * 0.013, about 26.6, for the
    // table used here, so the rate starts well away from it and the variants are compared with
    // value and target apart.
    start.rateValue = 3.5f;
    start.phase = Float4 { unit(random), unit(random), unit(random), unit(random) } * 512.0f;
    // One phase offset is negative. Offsets count in table lengths, so that lane can start below
    // zero and exercise the wrapping of negative positions.
    const Smoothers smoothers =
        settledSmoothers(Float4 { unit(random), unit(random), unit(random), unit(random) },
                         Float4 { unit(random), unit(random), unit(random), unit(random) },
                         Float4 { unit(random), -unit(random), unit(random), unit(random) });
    const Float4 ratios { 0.9753125f, 1.0f, 1.0253125f, 1.5f };

    using Block = bool (*)(WavetableRenderCore&, float*, float*, VectorSmoother&, VectorSmoother&, VectorSmoother&,
                           Float4, int);
    // The first entry is the reference for the others. The last is the dispatcher itself, so
    // whichever variant it chooses must match too.
    const Block variants[] = {
        &WavetableRenderCore::renderBlock<I, O, false, false>, &WavetableRenderCore::renderBlock<I, O, false, true>,
        &WavetableRenderCore::renderBlock<I, O, true, false>, &WavetableRenderCore::renderBlock<I, O, true, true>,
        start.kernel,
    };
    std::vector<float> referenceLeft;
    std::vector<float> referenceRight;
    WavetableRenderCore referenceCore;
    for (std::size_t v = 0; v < std::size(variants); ++v) {
        // Rendering changes the core and the smoothers, so each variant gets fresh copies of the
        // same start state.
        WavetableRenderCore core = start;
        Smoothers s = smoothers;
        // Non-zero contents make a variant that overwrites the buffer differ from one that adds to
        // it.
        std::vector<float> left(kBlock, 0.25f);
        std::vector<float> right(kBlock, -0.25f);
        ASSERT_TRUE(variants[v](core, left.data(), right.data(), s.left, s.right, s.phase, ratios, kBlock));
        if (v == 0) {
            referenceLeft = left;
            referenceRight = right;
            referenceCore = core;
            continue;
        }
        EXPECT_TRUE(sameBits(left.data(), referenceLeft.data(), left.size() * sizeof(float)))
            << "interpolation " << I << " oversampling " << O << " variant " << v;
        EXPECT_TRUE(sameBits(right.data(), referenceRight.data(), right.size() * sizeof(float)))
            << "interpolation " << I << " oversampling " << O << " variant " << v;
        // The end state must match as well, or a difference would only be heard in the next block.
        EXPECT_TRUE(sameBits(&core.phase, &referenceCore.phase, sizeof(Float4)));
        EXPECT_EQ(core.rateValue, referenceCore.rateValue);
    }
}

template <int I, int O>
double renderedPeakHz(const WavetableDefinition& definition)
{
    // At 48 kHz this length spaces the bins about 2.93 Hz apart. The bin nearest 440 Hz lies at
    // about 439.45 Hz, inside the 2.2 Hz tolerance used by the caller.
    constexpr std::size_t kSize = 16384;
    const int amount = O == 1 ? 0 : (O == 2 ? 1 : 2);
    WavetableRenderCore core(WavetableRenderCore::rateCoefficientFor(WavetableRenderCoreTestHelpers::kSampleRate));
    core.kernel = WavetableRenderCore::dispatcherFor(I, amount);
    // The phase advances once per sub-sample, so the frequency per step is divided by the
    // oversampling factor to keep the pitch the same.
    const float frequency = 440.0f / WavetableRenderCoreTestHelpers::kSampleRate / static_cast<float>(O);
    // The first bind leaves the rate at the old target, 1.0 on a new core. Binding again copies
    // the new target, 2048 * 440 / 48000 or about 18.8 for 1x, so no glide blurs the spectral
    // peak.
    core.bind(&definition, 69, frequency);
    core.bind(&definition, 69, frequency); // the rate starts at its target
    Smoothers s = settledSmoothers(Float4 { 0.25f, 0.25f, 0.25f, 0.25f }, Float4 { 0.25f, 0.25f, 0.25f, 0.25f },
                                   Float4 {});
    std::vector<float> left(kSize, 0.0f);
    std::vector<float> right(kSize, 0.0f);
    for (std::size_t n = 0; n < kSize; n += kBlock)
        core.render(left.data() + n, right.data() + n, s.left, s.right, s.phase, kUnitRatios, kBlock);
    return Felu::Test::peakFrequency(left, WavetableRenderCoreTestHelpers::kSampleRate, kSize);
}

template <int I>
void expectPitchForEachOversampling(const WavetableDefinition& definition)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_NEAR((renderedPeakHz<I, 1>(definition)), 440.0, 2.2) << "interpolation " << I << " 1x";
    EXPECT_NEAR((renderedPeakHz<I, 2>(definition)), 440.0, 2.2) << "interpolation " << I << " 2x";
    EXPECT_NEAR((renderedPeakHz<I, 4>(definition)), 440.0, 2.2) << "interpolation " << I << " 4x";
}

} // namespace

// Later tests that never assign a kernel rely on this default.
TEST(WavetableRenderCore, AFreshCoreHoldsTheLinearOneTimesDispatcher)
{
    WavetableRenderCore core;
    EXPECT_EQ(core.kernel, WavetableRenderCore::dispatcherFor(0, 0));
    EXPECT_EQ(core.kernel, (&WavetableRenderCore::renderDispatch<0, 1>));
    EXPECT_EQ(core.rateTarget, 1.0f);
    EXPECT_EQ(core.rateValue, 0.0f);
    EXPECT_EQ(core.definition, nullptr);
}

// Each setting is clamped on its own: 3, 3 gives the last interpolation at 4x, and -1, -5 gives
// the first at 1x.
TEST(WavetableRenderCore, SettingsPickTheDispatcherAndOutOfRangeValuesAreHeld)
{
    struct Case {
        int interpolation, amount;
        WavetableRenderCore::Kernel expected;
    };
    const Case cases[] = {
        { 0, 0, &WavetableRenderCore::renderDispatch<0, 1> }, { 0, 1, &WavetableRenderCore::renderDispatch<0, 2> },
        { 0, 2, &WavetableRenderCore::renderDispatch<0, 4> }, { 1, 0, &WavetableRenderCore::renderDispatch<1, 1> },
        { 1, 1, &WavetableRenderCore::renderDispatch<1, 2> }, { 1, 2, &WavetableRenderCore::renderDispatch<1, 4> },
        { 2, 0, &WavetableRenderCore::renderDispatch<2, 1> }, { 2, 1, &WavetableRenderCore::renderDispatch<2, 2> },
        { 2, 2, &WavetableRenderCore::renderDispatch<2, 4> }, { 3, 3, &WavetableRenderCore::renderDispatch<2, 4> },
        { -1, -5, &WavetableRenderCore::renderDispatch<0, 1> }, { 7, 31, &WavetableRenderCore::renderDispatch<2, 4> },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WavetableRenderCore::dispatcherFor(c.interpolation, c.amount), c.expected)
            << c.interpolation << ", " << c.amount;
}

TEST(WavetableRenderCore, AllFourVariantsOfEveryDispatcherGiveTheSameBits)
{
    constexpr unsigned kSeed = 40961;
    std::printf("seed %u\n", kSeed);
    // One generator fills the table and then feeds the nine comparisons, so reordering the calls
    // changes the data each one sees.
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    const auto definition = makeFilledDefinition(2048, [&](std::uint64_t) { return sample(random); });
    expectVariantsAgree<0, 1>(*definition, random);
    expectVariantsAgree<0, 2>(*definition, random);
    expectVariantsAgree<0, 4>(*definition, random);
    expectVariantsAgree<1, 1>(*definition, random);
    expectVariantsAgree<1, 2>(*definition, random);
    expectVariantsAgree<1, 4>(*definition, random);
    expectVariantsAgree<2, 1>(*definition, random);
    expectVariantsAgree<2, 2>(*definition, random);
    expectVariantsAgree<2, 4>(*definition, random);
}

TEST(WavetableRenderCore, ASineTablePlaysItsPitchForEveryDispatcher)
{
    const auto definition = makeSineDefinition(2048);
    expectPitchForEachOversampling<0>(*definition);
    expectPitchForEachOversampling<1>(*definition);
    expectPitchForEachOversampling<2>(*definition);
}

// A count of zero or below still returns true, because the table is usable. Positions of 512 and
// 700 in a table of 512 become 0 and 188, while 511 stays.
TEST(WavetableRenderCore, AnEmptyBlockOnlyWrapsThePhase)
{
    const auto definition = makeSineDefinition(512);
    for (int numSamples : { 0, -1 }) {
        WavetableRenderCore core(0.5f);
        core.bind(&definition.operator*(), 60, 0.01f);
        // Must follow bind, which sets the phase back to zero.
        core.phase = Float4 { 0.0f, 511.0f, 512.0f, 700.0f };
        Smoothers s = settledSmoothers(Float4 { 1.0f, 1.0f, 1.0f, 1.0f }, Float4 {}, Float4 {});
        // An unsettled smoother at 0 with target 1 would show even a single step.
        s.left.value = Float4 {};
        s.left.settled = false;
        const float rateBefore = core.rateValue;
        float left = 0.5f;
        float right = 0.5f;
        EXPECT_TRUE(core.render(&left, &right, s.left, s.right, s.phase, kUnitRatios, numSamples));
        EXPECT_EQ(left, 0.5f);
        EXPECT_EQ(right, 0.5f);
        EXPECT_EQ(core.rateValue, rateBefore);
        EXPECT_EQ(s.left.value[0], 0.0f) << "no smoother step";
        EXPECT_EQ(core.phase[0], 0.0f);
        EXPECT_EQ(core.phase[1], 511.0f);
        EXPECT_EQ(core.phase[2], 0.0f);
        EXPECT_EQ(core.phase[3], 188.0f);
    }
}

// One output sample at 2x makes two sub-steps, and 1280 less two lengths of 512 is 256.
TEST(WavetableRenderCore, APhaseOfTwoAndAHalfLengthsIsBelowOneLengthAfterTwoSubSteps)
{
    const auto definition = makeSineDefinition(512);
    WavetableRenderCore core(0.0f);
    core.kernel = WavetableRenderCore::dispatcherFor(0, 1);
    core.bind(definition.get(), 60, 0.0f);
    // Bind has left rateValue at the old target of 1.0, so both fields are cleared; after that
    // only wrapping can change the phase.
    core.rateTarget = 0.0f;
    core.rateValue = 0.0f;
    core.phase = Float4 { 1280.0f, 1280.0f, 1280.0f, 1280.0f };
    Smoothers s = settledSmoothers(Float4 {}, Float4 {}, Float4 {});
    float left = 0.0f;
    float right = 0.0f;
    ASSERT_TRUE(core.render(&left, &right, s.left, s.right, s.phase, kUnitRatios, 1));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(core.phase[lane], 256.0f);
}

TEST(WavetableRenderCore, ANegativePositionTruncatesTowardZeroAndWrapsItsTaps)
{
    // Table value i at index i: linear reads are then easy to predict.
    const auto definition = makeFilledDefinition(8, [](std::uint64_t i) { return static_cast<float>(i); });
    WavetableRenderCore core(0.0f);
    core.bind(definition.get(), 60, 0.0f);
    core.rateTarget = 0.0f;
    core.rateValue = 0.0f;
    // Positions -0.25 and -1.5: index 0 with fraction -0.25, index -1 (table 7) with fraction -0.5.
    const Float4 offsets { -0.25f / 8.0f, -1.5f / 8.0f, 0.0f, 0.0f };
    // Linear reads as (next - current) * fraction + current. Lane 0 gives -0.25. Lane 1 reads 7
    // and then wraps to 0, giving -7 * -0.5 + 7 = 10.5, which lies outside the table's own values
    // because a negative fraction extrapolates.
    const float expected[] = { (1.0f - 0.0f) * -0.25f + 0.0f, (0.0f - 7.0f) * -0.5f + 7.0f };
    for (int lane = 0; lane < 2; ++lane) {
        Float4 gains {};
        // With one gain at 1 and the others at 0, the left output is that lane's read alone.
        gains[lane] = 1.0f;
        Smoothers s = settledSmoothers(gains, Float4 {}, offsets);
        core.phase = Float4 {};
        float left = 0.0f;
        float right = 0.0f;
        ASSERT_TRUE(core.render(&left, &right, s.left, s.right, s.phase, kUnitRatios, 1));
        EXPECT_EQ(left, expected[lane]) << "lane " << lane;
    }
}

// With a single sample, each tap has to wrap to index 0, so the kernels see equal taps and return
// that sample whatever the fraction is.
TEST(WavetableRenderCore, ATableOfLengthOneGivesItsSampleForEveryInterpolation)
{
    const auto definition = makeFilledDefinition(1, [](std::uint64_t) { return 0.7f; });
    for (int interpolation = 0; interpolation < 3; ++interpolation) {
        WavetableRenderCore core(0.0f);
        core.kernel = WavetableRenderCore::dispatcherFor(interpolation, 0);
        core.bind(definition.get(), 60, 0.0f);
        // Bind computes a target of 0 from the zero frequency, so a fractional rate has to be set
        // afterwards. Together with the 0.3 offset it keeps positions between samples.
        core.rateTarget = 0.37f;
        Smoothers s = settledSmoothers(Float4 { 1.0f, 0.0f, 0.0f, 0.0f }, Float4 {}, Float4 { 0.3f, 0.0f, 0.0f, 0.0f });
        float left[4] = {};
        float right[4] = {};
        ASSERT_TRUE(core.render(left, right, s.left, s.right, s.phase, kUnitRatios, 4));
        for (float value : left)
            EXPECT_FLOAT_EQ(value, 0.7f) << "interpolation " << interpolation;
    }
}

// Covers four ways to have no table: no definition, a note mapped past the end, an empty table
// pointer and a table of length zero. Render must return false before it changes the buffers, the
// core or the smoothers.
TEST(WavetableRenderCore, WithoutAUsableTableNothingIsTouched)
{
    const auto noTables = makeSineDefinition(64);
    noTables->noteToTable[60] = 1; // past the one table
    const auto emptyEntry = makeSineDefinition(64);
    emptyEntry->tables[0].reset();
    const auto emptyTable = makeFilledDefinition(0, [](std::uint64_t) { return 0.0f; });
    const WavetableDefinition* cases[] = { nullptr, noTables.get(), emptyEntry.get(), emptyTable.get() };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        WavetableRenderCore core(0.5f);
        // Fields are assigned directly because bind would reset the phase and rate that the checks
        // below compare.
        core.definition = cases[c];
        core.note = 60;
        core.phase = Float4 { 1.0f, 2.0f, 3.0f, 4.0f };
        core.rateValue = 0.25f;
        Smoothers s = settledSmoothers(Float4 { 1.0f, 1.0f, 1.0f, 1.0f }, Float4 {}, Float4 {});
        s.left.value = Float4 {};
        s.left.settled = false;
        float left[kBlock];
        float right[kBlock];
        std::fill(std::begin(left), std::end(left), 0.5f);
        std::fill(std::begin(right), std::end(right), 0.5f);
        EXPECT_FALSE(core.render(left, right, s.left, s.right, s.phase, kUnitRatios, kBlock)) << "case " << c;
        EXPECT_EQ(left[kBlock - 1], 0.5f);
        EXPECT_EQ(right[0], 0.5f);
        EXPECT_EQ(core.phase[3], 4.0f);
        EXPECT_EQ(core.rateValue, 0.25f);
        EXPECT_EQ(s.left.value[0], 0.0f);
    }
}

// Bind moves the old target into rateValue before it computes the new one as table length times
// frequency, here 1024 * 0.01 = 10.24. The rate therefore carries on from the previous note
// instead of jumping, while the phase restarts.
TEST(WavetableRenderCore, BindingRestartsTheCoreAndSetsTheRateForTheTable)
{
    const auto definition = makeSineDefinition(1024);
    WavetableRenderCore core(0.5f);
    core.phase = Float4 { 5.0f, 5.0f, 5.0f, 5.0f };
    core.rateTarget = 3.0f;
    core.bind(definition.get(), 69, 0.01f);
    EXPECT_EQ(core.phase[0], 0.0f);
    EXPECT_EQ(core.rateValue, 3.0f) << "continues from the old target";
    EXPECT_EQ(core.rateTarget, 1024.0f * 0.01f);
    EXPECT_EQ(core.note, 69);

    core.bind(nullptr, 70, 0.02f);
    EXPECT_EQ(core.rateTarget, 1024.0f * 0.01f) << "no table, no new target";
}

// On the left, four lanes each add 0.25 * 0.5, which sums to 0.5 on top of 1.0. On the right, one
// lane at full gain adds 0.5 to -1.0. These values are exact in binary, so equality is safe to
// demand.
TEST(WavetableRenderCore, TheOutputIsAddedToWhatTheBufferHolds)
{
    const auto definition = makeFilledDefinition(16, [](std::uint64_t) { return 0.5f; });
    WavetableRenderCore core(0.0f);
    core.bind(definition.get(), 60, 0.1f);
    Smoothers s = settledSmoothers(Float4 { 0.25f, 0.25f, 0.25f, 0.25f }, Float4 { 1.0f, 0.0f, 0.0f, 0.0f },
                                   Float4 {});
    float left[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    float right[4] = { -1.0f, -1.0f, -1.0f, -1.0f };
    ASSERT_TRUE(core.render(left, right, s.left, s.right, s.phase, kUnitRatios, 4));
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(left[n], 1.5f);
        EXPECT_EQ(right[n], -0.5f);
    }
}

// Counts how many single-sample renders pass before the phase smoother settles. The smoother needs
// the same number of steps at each setting, so 2x and 4x take a half and a quarter as many
// outputs.
TEST(WavetableRenderCore, OversamplingStepsThePhaseSmootherOncePerSubSample)
{
    const auto definition = makeSineDefinition(256);
    const float coefficient = VectorSmoother::coefficientFor(20.0f, WavetableRenderCoreTestHelpers::kSampleRate);
    int outputsToSettle[3] = {};
    for (int amount = 0; amount <= 2; ++amount) {
        WavetableRenderCore core(0.0f);
        core.kernel = WavetableRenderCore::dispatcherFor(0, amount);
        core.bind(definition.get(), 60, 0.001f);
        Smoothers s = settledSmoothers(Float4 { 1.0f, 1.0f, 1.0f, 1.0f }, Float4 {}, Float4 {});
        s.phase.coefficient = coefficient;
        s.phase.retarget(Float4 { 0.5f, 0.5f, 0.5f, 0.5f });
        float left = 0.0f;
        float right = 0.0f;
        // The cap ends the loop if the smoother never settles.
        while (!s.phase.settled && outputsToSettle[amount] < 100000) {
            core.render(&left, &right, s.left, s.right, s.phase, kUnitRatios, 1);
            ++outputsToSettle[amount];
        }
    }
    // Both divisions round up, since the last output may need only some of its sub-steps: 10 steps
    // take 5 outputs at 2x and 3 at 4x.
    EXPECT_EQ(outputsToSettle[1], (outputsToSettle[0] + 1) / 2);
    EXPECT_EQ(outputsToSettle[2], (outputsToSettle[0] + 3) / 4);
}

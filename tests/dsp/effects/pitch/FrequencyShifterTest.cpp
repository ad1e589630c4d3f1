/*
 * Tests a single-sideband frequency shifter from outside, by the spectrum, level and finiteness of
 * what it renders, and from inside, through its phase increment, splitter, oscillator and DC
 * blocker coefficient. The splitter turns the input into two signals a quarter cycle apart and the
 * oscillator supplies a matching pair; combining the pairs keeps one sideband and cancels the
 * other. Setup sets the parameters first and calls prepare after, so that rendering begins at
 * those settings instead of fading toward them.
 */
#include "dsp/effects/pitch/FrequencyShifter.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// At 44100 Hz a bin is about 2.7 Hz wide, narrow enough to place a 100 Hz shift precisely.
constexpr std::size_t kShifterFft = 16384;

// Parameters are set on a normalised scale, so a shift in Hz has to pass through the parameter's
// own mapping first.
float shifterFreqValue(float hz)
{
    return FrequencyShifter::typeFreq()->fromPlain(hz);
}

// A shifter at `rate` in `mode`, shifting by `hz`, wet only, prepared.
void setUpShifter(FrequencyShifter& shifter, ModulationRig& rig, int mode, float hz)
{
    shifter.setParameter(FrequencyShifter::kMode, FrequencyShifter::typeModes()->fromStep(mode));
    shifter.setParameter(FrequencyShifter::kFreq, shifterFreqValue(hz));
    shifter.setParameter(FrequencyShifter::kMix, 1.0f);
    shifter.prepare(&rig.info);
}

// The part of a rendered channel after the splitter and DC blocker settled.
std::vector<float> shifterSteadyPart(const std::vector<float>& x, std::size_t skip)
{
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(skip), x.end());
}

} // namespace

TEST(FrequencyShifter, MovesASineByTheShiftInEachMode)
{
    struct ShiftCase {
        int mode;
        double left;
        double right;
    };
    const ShiftCase cases[] = {
        { FrequencyShifter::kUp, 1100.0, 1100.0 },
        { FrequencyShifter::kDown, 900.0, 900.0 },
        { FrequencyShifter::kStereo, 900.0, 1100.0 },
    };
    for (const ShiftCase& c : cases) {
        ModulationRig rig;
        FrequencyShifter shifter(nullptr, nullptr);
        setUpShifter(shifter, rig, c.mode, 100.0f);
        const ModulationSignal out = rig.render(shifter, rig.sine(1000.0, 0.5f, 1.0));
        // Dropping 0.2 s removes 8820 of the 44100 frames and leaves 35280, still more than one
        // FFT length.
        const std::size_t skip = rig.frames(0.2);
        const double binWidth = rig.rate() / static_cast<double>(kShifterFft);
        EXPECT_NEAR(peakFrequency(shifterSteadyPart(out.left, skip), rig.rate(), kShifterFft), c.left, binWidth)
            << "mode " << c.mode;
        EXPECT_NEAR(peakFrequency(shifterSteadyPart(out.right, skip), rig.rate(), kShifterFft), c.right, binWidth)
            << "mode " << c.mode;
        // The other sideband is well below the wanted one.
        const std::vector<double> spectrum = welchSpectrum(shifterSteadyPart(out.left, skip), 4096);
        const double wanted = bandLevelDb(spectrum, rig.rate(), c.left - 30.0, c.left + 30.0);
        // The unwanted sideband mirrors the wanted one about the 1000 Hz input: for 1100 Hz it
        // lies at 2000 - 1100 = 900 Hz.
        const double image = bandLevelDb(spectrum, rig.rate(), 2000.0 - c.left - 30.0, 2000.0 - c.left + 30.0);
        EXPECT_GT(wanted - image, 30.0) << "mode " << c.mode;
    }
}

TEST(FrequencyShifter, PhaseIncrementIsTheTruncatedRatioCappedBelowNyquist)
{
    struct IncrementCase {
        float rate;
        float hz;
    };
    const IncrementCase cases[] = { { 44100.0f, 100.0f }, { 44100.0f, 0.316f }, { 48000.0f, 10000.0f },
                                    { 96000.0f, 1234.5f }, { 8000.0f, 5000.0f }, { 44100.0f, 0.01f } };
    for (const IncrementCase& c : cases) {
        ModulationRig rig(c.rate);
        FrequencyShifter shifter(nullptr, nullptr);
        const float v = shifterFreqValue(c.hz);
        shifter.setParameter(FrequencyShifter::kFreq, v);
        shifter.prepare(&rig.info);
        // The ratio is the shift over Nyquist, and 2^31 stands for half a cycle of the 32-bit
        // phase. A shift of 100 Hz at 44100 Hz gives 0.004535, an increment of about 9.74 million;
        // 5000 Hz at 8000 Hz gives 1.25 and is capped at 0.996. The plain value is read back
        // through the parameter, because an exact match needs the same rounding the shifter sees.
        const float ratio = 2.0f * FrequencyShifter::typeFreq()->toPlain(v) / c.rate;
        const std::uint32_t expected =
            ratio < 2e-6f ? 0u : static_cast<std::uint32_t>(static_cast<double>(std::min(0.996f, ratio)) * 2147483648.0);
        EXPECT_EQ(shifter.getPhaseIncrement(), expected) << c.rate << " Hz rate, shift " << c.hz;
    }
    // A shift above 0.498 × rate is held at 0.996 × Nyquist.
    ModulationRig low(8000.0f);
    FrequencyShifter shifter(nullptr, nullptr);
    // The top of the parameter's range, which must exceed 3984 Hz for the cap to take hold at this
    // rate.
    shifter.setParameter(FrequencyShifter::kFreq, 1.0f);
    shifter.prepare(&low.info);
    EXPECT_EQ(shifter.getPhaseIncrement(), static_cast<std::uint32_t>(static_cast<double>(0.996f) * 2147483648.0));
}

TEST(FrequencyShifter, SplitterStartsFromItsTwelveCoefficientsAndSequence)
{
    const float chainA[6] = { 0.06383595f, 0.42210123f, 0.73875016f, 0.89827627f, 0.96340972f, 0.98931813f };
    const float chainB[6] = { 0.22562177f, 0.60083312f, 0.83503032f, 0.93838328f, 0.97909510f, 0.99672395f };
    // There is no prepare here: coefficients, signs and offset must already be in place after
    // construction, in both channels.
    FrequencyShifter shifter(nullptr, nullptr);
    for (int ch = 0; ch < 2; ++ch) {
        const FrequencyShifter::PhaseSplitter& splitter = shifter.getSplitter(ch);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(splitter.coefficientsA[i], chainA[i]) << i;
            EXPECT_EQ(splitter.coefficientsB[i], chainB[i]) << i;
        }
        EXPECT_EQ(splitter.sequence[0], 1.0f);
        EXPECT_EQ(splitter.sequence[1], -1.0f);
        EXPECT_EQ(splitter.sequence[2], -1.0f);
        EXPECT_EQ(splitter.sequence[3], 1.0f);
        EXPECT_EQ(splitter.offset, -1e-10f);
    }
}

TEST(FrequencyShifter, SplitterOutputsAreInQuadrature)
{
    // Over the audio band the two outputs have equal level and their product averages to zero.
    for (const double hz : { 100.0, 1000.0, 5000.0 }) {
        FrequencyShifter::PhaseSplitter splitter;
        double sumA = 0.0;
        double sumB = 0.0;
        double cross = 0.0;
        const int frames = 88200;
        for (int n = 0; n < frames; ++n) {
            splitter.step(static_cast<float>(std::sin(2.0 * M_PI * hz * n / 44100.0)));
            // The first 44100 frames, one second, let the filters settle. The second half holds
            // whole cycles of each tone, so no partial cycle can bias the sum of products.
            if (n < frames / 2)
                continue;
            sumA += static_cast<double>(splitter.outA) * splitter.outA;
            sumB += static_cast<double>(splitter.outB) * splitter.outB;
            cross += static_cast<double>(splitter.outA) * splitter.outB;
        }
        // These are sums of squares, so two percent allows a level difference of under 0.1 dB.
        EXPECT_NEAR(sumA / sumB, 1.0, 0.02) << hz;
        // Dividing by the two levels gives the cosine of the phase difference; 0.02 allows about
        // 1.1 degrees of error around a quarter cycle.
        EXPECT_LT(std::fabs(cross) / std::sqrt(sumA * sumB), 0.02) << hz;
    }
}

TEST(FrequencyShifter, OscillatorGivesMinusCosineAndSine)
{
    for (std::uint64_t k = 0; k < 64; ++k) {
        // The step is 2^26, so 64 steps cover the whole 32-bit cycle once. The offset of 12345
        // moves the phases away from round values, where an approximation might happen to be
        // exact.
        const auto phase = static_cast<std::uint32_t>(k * 67108864u + 12345u);
        float c = 0.0f;
        float s = 0.0f;
        FrequencyShifter::quadrature(phase, c, s);
        const double theta = 2.0 * M_PI * static_cast<double>(phase) / 4294967296.0;
        EXPECT_NEAR(c, -std::cos(theta), 2e-5) << phase;
        EXPECT_NEAR(s, std::sin(theta), 2e-5) << phase;
    }
}

TEST(FrequencyShifter, UpAndDownRingsTheInputAfterTheDcBlocker)
{
    ModulationRig rig;
    FrequencyShifter shifter(nullptr, nullptr);
    setUpShifter(shifter, rig, FrequencyShifter::kUpAndDown, 100.0f);
    const ModulationSignal input = rig.noise(0.5f, 0.1);
    const ModulationSignal out = rig.render(shifter, input);
    const std::uint32_t increment = shifter.getPhaseIncrement();
    // What follows repeats the mode's arithmetic sample by sample. It needs no splitter, since
    // both sidebands are wanted and a plain product with the oscillator gives them.
    const float k = 250.0f / rig.rate();
    std::uint32_t phase = 0;
    float blocker = 0.0f;
    for (std::size_t n = 0; n < input.size(); ++n) {
        // The phase advances before the oscillator is read, so the first sample already uses one
        // increment. Reading first would put the model one sample behind.
        phase += increment;
        float c = 0.0f;
        float s = 0.0f;
        FrequencyShifter::quadrature(phase, c, s);
        // The blocker state is subtracted ahead of the clip, and the clipped value is what feeds
        // the state below. Changing that order would alter the result whenever the clip acts.
        const float w = std::clamp(c * 2.0f * (input.left[n] + 1e-8f) - blocker, -2.0f, 2.0f);
        blocker += k * w;
        ASSERT_NEAR(out.left[n], w, 1e-6f) << n;
    }
}

TEST(FrequencyShifter, FullFeedbackStaysWithinTheClip)
{
    for (const int mode : { FrequencyShifter::kUp, FrequencyShifter::kUpAndDown, FrequencyShifter::kStereo }) {
        ModulationRig rig;
        FrequencyShifter shifter(nullptr, nullptr);
        // Set ahead of setUpShifter, whose closing prepare then covers the feedback as well.
        shifter.setParameter(FrequencyShifter::kFeedback, 1.0f);
        setUpShifter(shifter, rig, mode, 37.0f);
        const ModulationSignal out = rig.render(shifter, rig.noise(1.0f, 10.0));
        // Mix 100 %: the output is the wet signal (Up & Down trims it by 1 − 0.7 × 0.95).
        EXPECT_LE(out.peak(), 2.0f + 1e-6f) << "mode " << mode;
        // The lower bound catches a shifter that stays under the ceiling only by falling silent.
        EXPECT_GT(out.peak(), 0.5f) << "mode " << mode;
    }
}

TEST(FrequencyShifter, MixZeroPassesTheInput)
{
    ModulationRig rig;
    FrequencyShifter shifter(nullptr, nullptr);
    setUpShifter(shifter, rig, FrequencyShifter::kUp, 100.0f);
    shifter.setParameter(FrequencyShifter::kMix, 0.0f);
    // The helper left the mix at fully wet. Preparing again makes the first sample use the new
    // mix, which the check from sample zero requires.
    shifter.prepare(&rig.info);
    const ModulationSignal input = rig.noise(0.5f, 0.2);
    const ModulationSignal out = rig.render(shifter, input);
    for (std::size_t n = 0; n < input.size(); ++n) {
        ASSERT_NEAR(out.left[n], input.left[n], 1e-7f) << n;
        ASSERT_NEAR(out.right[n], input.right[n], 1e-7f) << n;
    }
}

TEST(FrequencyShifter, ModeChangeFadesToDrySwitchesAndFadesBack)
{
    ModulationRig rig;
    FrequencyShifter shifter(nullptr, nullptr);
    setUpShifter(shifter, rig, FrequencyShifter::kUp, 100.0f);
    rig.render(shifter, rig.sine(1000.0, 0.5f, 0.2));
    shifter.setParameter(FrequencyShifter::kMode, FrequencyShifter::typeModes()->fromStep(FrequencyShifter::kDown));
    // The change is deferred: right after setParameter the old mode is still the one in use.
    EXPECT_EQ(shifter.getModeInUse(), FrequencyShifter::kUp);
    // Block by block: the mix falls while the old mode plays, the mode switches near dry, then
    // the mix climbs back to its target.
    float lowest = 1.0f;
    bool switched = false;
    // 400 blocks of 128 frames are about 1.16 s, the time allowed for the fade down, the switch
    // and the climb back.
    for (int block = 0; block < 400; ++block) {
        // Taken before rendering, so at the switch it holds the mix the block started from, which
        // must already be close to dry.
        const float before = shifter.getCurrentMix();
        rig.render(shifter, rig.sine(1000.0, 0.5f, 128.0 / rig.rate()));
        if (!switched && shifter.getModeInUse() == FrequencyShifter::kDown) {
            switched = true;
            EXPECT_LT(before, 0.01f);
        }
        lowest = std::min(lowest, shifter.getCurrentMix());
    }
    EXPECT_TRUE(switched);
    EXPECT_LT(lowest, 0.01f);
    EXPECT_NEAR(shifter.getCurrentMix(), 1.0f, 1e-6f);
    const ModulationSignal out = rig.render(shifter, rig.sine(1000.0, 0.5f, 1.0));
    EXPECT_NEAR(peakFrequency(out.left, rig.rate(), kShifterFft), 900.0, rig.rate() / kShifterFft);
}

TEST(FrequencyShifter, DcBlockerCoefficientFollowsTheRate)
{
    for (const float rate : { 44100.0f, 96000.0f, 192000.0f }) {
        ModulationRig rig(rate);
        FrequencyShifter shifter(nullptr, nullptr);
        shifter.prepare(&rig.info);
        // The coefficient shrinks as the rate grows, 0.0057 at 44100 Hz against 0.0013 at 192000
        // Hz, which keeps the blocker's corner near 250 / 2π, about 40 Hz, at all three rates.
        EXPECT_FLOAT_EQ(shifter.getDcCoefficient(), 250.0f / rate);
    }
}

TEST(FrequencyShifter, ImpulseTailDecaysWithoutDenormals)
{
    ModulationRig rig;
    FrequencyShifter shifter(nullptr, nullptr);
    // Feedback sends the impulse round again and again, so over 30 s the tail sinks through the
    // smallest float values, where subnormal numbers would slow the processor.
    shifter.setParameter(FrequencyShifter::kFeedback, 0.5f);
    setUpShifter(shifter, rig, FrequencyShifter::kUp, 100.0f);
    const ModulationSignal out = rig.render(shifter, rig.impulse(30.0));
    EXPECT_TRUE(allFiniteAndNormal(out.left));
    EXPECT_TRUE(allFiniteAndNormal(out.right));
}

TEST(FrequencyShifter, ProcessAndSetParameterAllocateNothing)
{
    ModulationRig rig;
    FrequencyShifter shifter(nullptr, nullptr);
    shifter.prepare(&rig.info);
    ModulationSignal input = rig.noise(0.5f, 0.1);
    ModulationSignal output = input;
    float* in[2] = { input.left.data(), input.right.data() };
    float* out[2] = { output.left.data(), output.right.data() };
    // The buffers and the first prepare come before this scope. Parameter changes, blocks and a
    // second prepare at the same rate fall inside it.
    CountingAllocator::Scope scope;
    for (int i = 0; i < FrequencyShifter::kNumParameters; ++i)
        shifter.setParameter(i, 0.7f);
    // Runs full 128-frame blocks only; a shorter remainder at the end is left out.
    for (std::int64_t start = 0; start + 128 <= static_cast<std::int64_t>(input.size()); start += 128) {
        std::uint64_t flags = 0;
        shifter.process(in, out, 128, &flags, start);
    }
    shifter.prepare(&rig.info);
    EXPECT_EQ(scope.allocations(), 0u);
}

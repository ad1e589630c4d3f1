/*
 * Tests the clipper, the filter feedback path and the drive on their own, then closes the feedback
 * loop around a filter to see that it stays bounded. Expected values come from formulas worked out
 * in the tests: a transfer function for the high-pass and the average of a clipped ramp for the
 * drive. The processors carry state from one sample to the next, so they are set up before
 * process() and the order of the process() calls affects the results. Seeded noise makes a failure
 * repeatable.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Drive.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Filter1.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterFeedback.h"

#include "dsp/base/Z5Effect.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FilterTestKit.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr float kMa2FeedbackRate = 48000.0f;
constexpr float kMa2FeedbackPi = 3.14159265f;

// Advances a linear congruential generator kept in the caller's seed; the unsigned overflow wraps
// by definition. The top 24 bits convert to float exactly and land between -1 and just below 1: 0
// gives -1 and 8388608 gives 0.
float ma2FeedbackNoise(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}

} // namespace

TEST(ModernAnalogV2Clipper, SaturatorPassesSmallSteadyInputsAndNeverExceedsATenth)
{
    ModernAnalogV2Clipper saturator;
    saturator.setSaturator();
    for (float x : { 0.0f, 0.01f, -0.05f, 0.09f, -0.09f }) {
        // The saturator mixes in the previous input, so this call only settles it. Going from 0 to
        // 0.01 yields 0.75 × 0.01 = 0.0075; the repeated call yields 0.01.
        saturator.process(0, x);
        EXPECT_FLOAT_EQ(saturator.process(0, x), x) << x;
    }
    for (float x : { 0.2f, -1.0f, 50.0f, -1e6f }) {
        saturator.process(1, x);
        EXPECT_FLOAT_EQ(std::fabs(saturator.process(1, x)), 0.1f) << x;
    }
    std::uint32_t seed = 7u;
    for (int i = 0; i < 100000; ++i) {
        // The product of three noise values crowds towards zero while its peaks can approach 100,
        // so the run keeps crossing between the linear range and the limit.
        const float x = 100.0f * ma2FeedbackNoise(seed) * ma2FeedbackNoise(seed) * ma2FeedbackNoise(seed);
        ASSERT_LE(std::fabs(saturator.process(0, x)), 0.1f) << x;
    }
}

TEST(ModernAnalogV2Clipper, Filter2KneesJoinTheLineAndTheRailSmoothly)
{
    for (float d : { 0.8f, 0.4f, 0.01f }) {
        ModernAnalogV2Clipper clipper;
        clipper.setClipper(d, 1.0f);
        // The knee runs from 1 - d to 1 + d. For d = 0.4 that is 0.6 to 1.4, and h = 0.004 puts
        // the probes just inside it.
        const float inner = 1.0f - d, outer = 1.0f + d;
        const float h = 1e-2f * d;
        EXPECT_NEAR(clipper.shape(inner + h), inner + h, 1e-4f) << d;
        EXPECT_NEAR(clipper.shape(outer - h), 1.0f, 1e-4f) << d;
        EXPECT_NEAR(clipper.shape(-(outer - h)), -1.0f, 1e-4f) << d;
        // Slope 1 into the knee, 0 out of it.
        EXPECT_NEAR((clipper.shape(inner + 2 * h) - clipper.shape(inner + h)) / h, 1.0f, 0.02f) << d;
        EXPECT_NEAR((clipper.shape(outer - h) - clipper.shape(outer - 2 * h)) / h, 0.0f, 0.02f) << d;
        EXPECT_EQ(clipper.compensation, 1.0f);
    }
    ModernAnalogV2Clipper quiet;
    quiet.setClipper(0.4f, 0.25f);
    // Compensation is the reciprocal of the drive: 1 / 0.25 = 4.
    EXPECT_FLOAT_EQ(quiet.compensation, 4.0f);
    quiet.process(0, 0.1f);
    EXPECT_FLOAT_EQ(quiet.process(0, 0.1f), 0.1f); // linear range: drive and compensation cancel
    // Settings that would divide by zero are held.
    ModernAnalogV2Clipper held;
    held.setClipper(0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(held.a) && std::isfinite(held.compensation));
    EXPECT_TRUE(std::isfinite(held.process(0, 0.5f)));
}

TEST(ModernAnalogV2FilterFeedback, HighpassFollowsItsAmountAndInversionFlipsThePath)
{
    auto gainDb = [](float amount, bool invert, double hz, float* sign) {
        // A new instance for each measurement keeps the filter state of one frequency out of the
        // next.
        ModernAnalogV2FilterFeedback feedback;
        feedback.start(ModernAnalogV2FilterFeedback::kFilter2, invert);
        feedback.setHighpass(amount, kMa2FeedbackRate, true);
        Felu::Test::FilterGainMeter meter;
        meter.rate = kMa2FeedbackRate;
        float correlation = 0.0f;
        const double g = meter.gainDb([&](float** in, float** out, int start, int length) {
            for (int i = start; i < start + length; ++i) {
                feedback.process(in[0][i], in[1][i], out[0][i], out[1][i]);
                // The summed product is positive when input and output are in phase and negative
                // when the path is inverted, which a level in dB cannot show.
                correlation += in[0][i] * out[0][i];
            }
            return true;
        }, hz);
        if (sign)
            *sign = correlation;
        return g;
    };
    // Small signals see the one-pole high-pass (x minus a one-pole low-pass at 20 + 980 × amount
    // Hz) and the saturator's linear part, 0.75 x + 0.25 x_prev.
    auto expectedDb = [](float amount, double hz) {
        // An amount of 0.3 puts the cutoff at 20 + 294 = 314 Hz.
        const double p = Z5Effect::onePoleCoefficient((20.0f + 980.0f * amount) / kMa2FeedbackRate);
        // One sample of delay at this frequency. At 0 Hz it equals 1, the low-pass gain becomes 1
        // and the factor 1 - lowpass becomes 0, so DC is blocked.
        const std::complex<double> zInv = std::polar(1.0, -2.0 * 3.141592653589793 * hz / kMa2FeedbackRate);
        const std::complex<double> lowpass = p / (1.0 - (1.0 - p) * zInv);
        return 20.0 * std::log10(std::abs((1.0 - lowpass) * (0.75 + 0.25 * zInv)));
    };
    for (float amount : { 0.0f, 0.3f, 1.0f })
        for (double hz : { 5.0, 30.0, 200.0, 1000.0, 4000.0, 12000.0 })
            EXPECT_NEAR(gainDb(amount, false, hz, nullptr), expectedDb(amount, hz), 0.1) << amount << " " << hz;
    // One pole is about 20 dB down at a tenth of its cutoff: 2 Hz against 20 Hz here, 100 Hz
    // against 1000 Hz in the next check.
    EXPECT_LT(gainDb(0.0f, false, 2.0, nullptr), -15.0);
    EXPECT_LT(gainDb(1.0f, false, 100.0, nullptr), -18.0);
    float plain = 0.0f, inverted = 0.0f;
    // 3000 Hz is far above the 20 Hz cutoff, so the phase shift is small and the sign of the
    // correlation reflects the inversion.
    gainDb(0.0f, false, 3000.0, &plain);
    gainDb(0.0f, true, 3000.0, &inverted);
    EXPECT_GT(plain, 0.0f);
    EXPECT_LT(inverted, 0.0f);
    ModernAnalogV2FilterFeedback f;
    // These steps end up as kPostMix, so an out-of-range value still selects a defined source.
    for (int step : { -1, 2, 7 }) {
        f.start(step, false);
        EXPECT_EQ(f.source, ModernAnalogV2FilterFeedback::kPostMix) << step;
    }
}

TEST(ModernAnalogV2FilterFeedback, LoopThroughAResonantFilterStaysBoundedAtFullFeedback)
{
    // The voice's loop: feedback (gain 16, the parameter's top) into the mixer, a self-
    // oscillating ladder, the filter output back into the feedback one sample later.
    for (int mode : std::initializer_list<int>{ 0, 4, ModernAnalogV2Filter1::kSallenLowpass, ModernAnalogV2Filter1::kSvf, ModernAnalogV2Filter1::kComb,
                      ModernAnalogV2Filter1::kPhaser, ModernAnalogV2Filter1::kBellFirst + 3 }) {
        for (bool invert : { false, true }) {
            ModernAnalogV2Filter1 filter;
            filter.start(mode, kMa2FeedbackRate);
            // The first two arguments describe the same cutoff and must change together: 0.01 of
            // the 48000 Hz rate is 480 Hz, and the second is its natural logarithm.
            filter.setCoefficients(0.01f, std::log(480.0f), 1.0f, kMa2FeedbackRate, true);
            ModernAnalogV2FilterFeedback feedback;
            feedback.start(ModernAnalogV2FilterFeedback::kFilter1, invert);
            feedback.setHighpass(0.0f, kMa2FeedbackRate, true);
            float lastL = 0.0f, lastR = 0.0f, peak = 0.0f;
            bool finite = true;
            std::uint32_t seed = 99u;
            for (int i = 0; i < 5 * static_cast<int>(kMa2FeedbackRate); ++i) {
                float fl = 0.0f, fr = 0.0f;
                // Must run before the filter: it reads the previous sample's output, which
                // filter.process() then overwrites. This gives the loop its one-sample delay.
                feedback.process(lastL, lastR, fl, fr);
                // About 21 ms of noise excites the loop; for the rest of the five seconds it has
                // only its own feedback as input.
                const float x = i < 1000 ? 0.5f * ma2FeedbackNoise(seed) : 0.0f;
                // With the saturator holding fl and fr within 0.1, the filter input stays within
                // 0.5 + 16 × 0.1 = 2.1 during the noise and 1.6 after it.
                filter.process(x + 16.0f * fl, x + 16.0f * fr, 0.0f, 0.0f, lastL, lastR);
                // Tracked apart from the peak because comparisons with NaN are false: std::max
                // would keep the old peak and hide the NaN.
                finite = finite && std::isfinite(lastL) && std::isfinite(lastR);
                peak = std::max(peak, std::max(std::fabs(lastL), std::fabs(lastR)));
            }
            EXPECT_TRUE(finite) << mode << " " << invert;
            EXPECT_LT(peak, 200.0f) << mode << " " << invert;
        }
    }
}

TEST(ModernAnalogV2Drive, ZeroDriveLeavesTheSignalUnchanged)
{
    for (bool post : { false, true }) {
        ModernAnalogV2Drive drive;
        drive.start(post, 0.0f, 0.0f, 0.0f, kMa2FeedbackRate);
        std::uint32_t seed = 3u;
        for (int i = 0; i < 10000; ++i) {
            const float x = 2.0f * ma2FeedbackNoise(seed);
            // Equality is exact on purpose: at zero mix not even a rounding error may reach the
            // signal.
            ASSERT_EQ(drive.process(i & 1, x), x);
        }
        // Zero gain with full mix adds nothing either: the clipper sees silence.
        drive.start(post, 0.0f, 0.0f, 1.0f, kMa2FeedbackRate);
        for (int i = 0; i < 1000; ++i) {
            const float x = ma2FeedbackNoise(seed);
            ASSERT_EQ(drive.process(0, x), x);
        }
    }
}

TEST(ModernAnalogV2Drive, DriveAddsHarmonicsWithinItsLevelBound)
{
    struct Case {
        bool post;
        float gain, extra, mix;
    };
    const Case cases[] = { { false, 1.0f, 0.0f, 1.0f }, { false, 4.0f, 0.4f, 1.0f }, { true, 4.0f, 0.4f, 1.0f },
                           { false, 0.25f, 0.0f, 0.5f } };
    // One cycle takes 48000 / 187.5 = 256 samples, so 16384 samples hold 64 whole cycles and the
    // harmonics fall on exact bins.
    const float hz = 187.5f;
    for (const Case& c : cases) {
        ModernAnalogV2Drive drive;
        drive.start(c.post, c.gain, c.extra, c.mix, kMa2FeedbackRate);
        std::vector<float> added(1 << 15);
        for (std::size_t i = 0; i < added.size(); ++i) {
            const float x = 0.5f * std::sin(2.0f * kMa2FeedbackPi * hz * static_cast<float>(i) / kMa2FeedbackRate);
            const float y = drive.process(0, x);
            // Read after process(), so this is the low-pass value that the current sample used.
            // The bound below depends on it unless extra is 0; the last case, for example, may add
            // at most 0.5 × 0.5 = 0.25.
            const float l = drive.lowpass[0];
            // The clipper's share is at most 0.5, the taken-back linear share extra × l.
            ASSERT_LE(std::fabs(y - x), (0.5f + std::fabs(c.extra * l)) * c.mix + 1e-6f) << i;
            // Keeps only what the drive adds; the dry sine would otherwise raise the fundamental
            // that the harmonics are compared with.
            added[i] = y - x;
        }
        const std::vector<double> spectrum = Felu::Test::powerSpectrum(added, 16384, 16384);
        const double first = Felu::Test::bandLevelDb(spectrum, kMa2FeedbackRate, hz - 10, hz + 10);
        const double second = Felu::Test::bandLevelDb(spectrum, kMa2FeedbackRate, 2 * hz - 10, 2 * hz + 10);
        const double third = Felu::Test::bandLevelDb(spectrum, kMa2FeedbackRate, 3 * hz - 10, 3 * hz + 10);
        EXPECT_GT(std::max(second, third), first - 30.0) << c.gain << " " << c.post;
    }
}

TEST(ModernAnalogV2Drive, ClipperAveragesTheRampBetweenItsLastTwoValues)
{
    // With the low-pass wide open and no square term the clipper input is gain × input.
    ModernAnalogV2Drive drive;
    // Full mix and zero extra leave output minus input as the bare clipper value. The three calls
    // below build on the value stored by the one before, so their order matters.
    drive.start(false, 1.0f, 0.0f, 1.0f, 3000.0f);
    // 1.6 × 0.1 = 0.16: l = 0.16, y = (0.0256 × 10 + 0.16) = 0.416, v = (0 + 0.416) / 2.
    EXPECT_NEAR(drive.process(0, 0.1f) - 0.1f, 0.208f, 1e-6f);
    // Next 1.6 × 0.3: l = 0.48, y = 2.304 + 0.48 = 2.784; ramp from 0.416 past 0.5.
    const float p = 0.416f, y = 2.784f;
    // Only the stretch below 0.5 lowers the average: 0.5 × 0.084² / 2.368 = 0.0015, which leaves
    // about 0.4985.
    EXPECT_NEAR(drive.process(0, 0.3f) - 0.3f, 0.5f - 0.5f * (0.5f - p) * (0.5f - p) / (y - p), 1e-5f);
    // A negative value flips the sign; the previous value above 0.5 comes back as −0.5.
    // l = −0.16, y = 0.256 − 0.16 = 0.096 > 0: the square term keeps it positive, no flip.
    EXPECT_NEAR(drive.process(0, -0.1f) + 0.1f, 0.5f - 0.5f * (0.5f - 0.096f) * (0.5f - 0.096f) / (y - 0.096f), 1e-5f);
    // l = −1.6: y = 25.6 − 1.6 = 24 (no flip); only a large negative extra flips it.
    ModernAnalogV2Drive flip;
    flip.start(false, 1.0f, -1.0f, 1.0f, 3000.0f);
    // Takes the place of a previous clipper value. Being above 0.5, it exercises the hold at -0.5
    // on a sign flip, where plain negation would give -0.8.
    flip.clip[0].magnitude = 0.8f;
    // l = 0.16, e = −0.16: y = (0.0256 − 0.16) × 10 + 0.16 = −1.184: flipped, p = −0.5.
    const float out = flip.process(0, 0.1f) - 0.1f;
    EXPECT_EQ(flip.clip[0].sign, -1.0f);
    // The ramp from -0.5 to 1.184 averages 0.5 - 0.5 / 1.684 = 0.2031. The flip makes it -0.2031
    // and taking back extra × l adds 0.16, so out is about -0.0431.
    const float q = -0.5f, z = 1.184f;
    EXPECT_NEAR(out, -(0.5f - 0.5f * (0.5f - q) * (0.5f - q) / (z - q)) + 0.16f, 1e-5f);
}

TEST(ModernAnalogV2FilterFeedback, FeedbackAndDriveAllocateNothing)
{
    ModernAnalogV2FilterFeedback feedback;
    ModernAnalogV2Drive drive;
    float sum = 0.0f;
    // Opened after both objects exist, so their construction is not counted, while start(),
    // setHighpass() and process() are.
    Felu::Test::CountingAllocator::Scope scope;
    for (int tick = 0; tick < 200; ++tick) {
        // Restarting inside the scope counts start() too, with source steps 0 to 3 and the drive
        // switching between its two post settings.
        if (tick % 50 == 0) {
            feedback.start(tick / 50, (tick & 1) != 0);
            drive.start(tick % 100 == 0, 2.0f, 0.2f, 1.0f, kMa2FeedbackRate);
        }
        feedback.setHighpass(0.005f * static_cast<float>(tick), kMa2FeedbackRate, tick % 50 == 0);
        for (int i = 0; i < 32; ++i) {
            float l = 0.0f, r = 0.0f;
            const float x = std::sin(0.1f * static_cast<float>(i + tick));
            feedback.process(x, -x, l, r);
            sum += drive.process(0, l) + drive.process(1, r);
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // A NaN or infinity in one output would persist in the sum, so a single check covers the run.
    EXPECT_TRUE(std::isfinite(sum));
}

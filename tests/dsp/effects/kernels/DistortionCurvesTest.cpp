/*
 * Checks the distortion kernels directly, without an effect or a host around them. The two
 * clipping curves are pure functions, compared with known points and with the bounds they must
 * hold, and the quantiser is fed both ordinary and extreme values. The sample-and-hold is the one
 * part with state: a phase decides on each step whether to capture and with what weight, and the
 * channel then applies that decision to the sample.
 */
#include "dsp/effects/kernels/DiodeClipperCurve.h"
#include "dsp/effects/kernels/LoFiSteps.h"
#include "dsp/effects/kernels/RuvazeDriveCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Vudarar::Dsp::DiodeClipperCurve;
using Vudarar::Dsp::RuvazeDriveCurve;
using Vudarar::Dsp::SampleHoldChannel;
using Vudarar::Dsp::SampleHoldPhase;

namespace {

// The complete curve for drive k: the input is multiplied by k, shaped, then scaled back by a
// factor that depends on k alone.
float drive(float k, float x) { return RuvazeDriveCurve::tanhApprox(k * x) * RuvazeDriveCurve::scaleFor(k); }

} // namespace

TEST(RuvazeDriveCurve, TanhApproximationMatchesItsKnownPoints)
{
    struct Case {
        float u;
        float t;
    };
    // The approximation is not monotonic: it peaks near 1 and then sinks, to 0.98178 at 10 and
    // 0.83170 at 20, where a true tanh would stay at 1.
    const Case cases[] = { { 1.0f, 0.76160f }, { 2.0f, 0.96413f }, { 3.0f, 0.99535f }, { 6.0f, 0.99910f },
                           { 10.0f, 0.98178f }, { 20.0f, 0.83170f }, { -1.0f, -0.76160f } };
    for (const auto& c : cases)
        EXPECT_NEAR(RuvazeDriveCurve::tanhApprox(c.u), c.t, 2e-5f) << c.u;
}

TEST(RuvazeDriveCurve, DriveLevelsAtTheTableInputs)
{
    struct Case {
        float k;
        float x;
        float y;
        float tolerance;
    };
    const Case cases[] = { { 5.5f, 1.0f, 0.42499f, 2e-5f }, { 5.5f, 0.1f, 0.2128f, 5e-4f },
                           { 10.0f, 0.1f, 0.3134f, 5e-4f }, { 10.0f, 1.0f, 0.40400f, 2e-5f } };
    for (const auto& c : cases)
        EXPECT_NEAR(drive(c.k, c.x), c.y, c.tolerance) << c.k << " " << c.x;
    EXPECT_NEAR(RuvazeDriveCurve::levelCorrection(1.05f), 0.746f, 1e-3f);
    // Drive times scale is the gain of very small signals, so close to the drive's threshold they
    // pass at nearly their own level.
    EXPECT_NEAR(1.05f * RuvazeDriveCurve::scaleFor(1.05f), 1.002f, 1e-3f);
}

TEST(RuvazeDriveCurve, CurveFallsSlightlyBeyondItsPeakAtFullDrive)
{
    // At k = 10 the inputs 0.47 and 1.0 reach the curve at 4.7 and 10, before and beyond its peak,
    // so the larger input comes out lower.
    EXPECT_GT(drive(10.0f, 0.47f), drive(10.0f, 1.0f));
    EXPECT_GT(drive(10.0f, 0.7f), drive(10.0f, 1.0f));
    // The threshold compares in double: the float nearest 1.05 lies just below it.
    EXPECT_FALSE(RuvazeDriveCurve::isActive(1.05f));
    EXPECT_TRUE(RuvazeDriveCurve::isActive(1.0501f));
    EXPECT_FALSE(RuvazeDriveCurve::isActive(RuvazeDriveCurve::driveOf(0.0055f)));
}

TEST(DiodeClipperCurve, DefaultsDriveAndKneesMatchTheirFormulas)
{
    EXPECT_NEAR(DiodeClipperCurve::driveGain(0.5f), 2.7676f, 1e-4f);
    EXPECT_EQ(DiodeClipperCurve::driveGain(0.0f), 1.0f);
    // 16.6 dB is a factor of about 6.8 at full drive.
    EXPECT_NEAR(20.0f * std::log10(DiodeClipperCurve::driveGain(1.0f)), 16.6f, 0.05f);
    const float knee = DiodeClipperCurve::knee(0.5f);
    EXPECT_FLOAT_EQ(knee, 0.62475f);
    const float g = DiodeClipperCurve::driveGain(0.5f);
    // 0.2 times the gain of 2.7676 is 0.5535, still under the knee of 0.62475, so it comes out
    // unchanged. 0.5 becomes 1.3838, beyond the knee, and is bent down to 0.8759.
    EXPECT_NEAR(DiodeClipperCurve::clip(g * 0.2f, knee, -knee), 0.5535f, 1e-4f);
    EXPECT_NEAR(DiodeClipperCurve::clip(g * 0.5f, knee, -knee), 0.8759f, 1e-4f);
    EXPECT_NEAR(DiodeClipperCurve::clip(-g * 0.5f, knee, -knee), -0.8759f, 1e-4f);
}

TEST(DiodeClipperCurve, StaysLinearToTheKneeAndBelowOneBeyond)
{
    const float top = DiodeClipperCurve::knee(1.0f);
    EXPECT_FLOAT_EQ(top, 0.999f);
    // Just below the knee the result must be the input itself, bit for bit.
    EXPECT_EQ(DiodeClipperCurve::clip(0.998f, top, -0.5f), 0.998f);
    // The knees differ in size, 0.6 above and 0.7 below, so each side is held to its own bound.
    for (float y = 1.0f; y < 1000.0f; y *= 1.5f) {
        EXPECT_LE(DiodeClipperCurve::clip(y, 0.6f, -0.7f), 1.0f) << y;
        EXPECT_GE(DiodeClipperCurve::clip(-y, 0.6f, -0.7f), -1.0f) << y;
    }
}

TEST(LoFiSteps, QuantiserTruncatesTowardZeroAndStaysBoundedAtExtremes)
{
    // The value is multiplied, cut to a whole number and scaled back: 0.4 becomes 0.8 and then 0,
    // while -0.6 becomes -1.2, then -1, which gives -0.5. Rounding down would have given -1.
    EXPECT_EQ(Vudarar::Dsp::quantise(0.4f, 2.0f, 0.5f), 0.0f);
    EXPECT_EQ(Vudarar::Dsp::quantise(-0.6f, 2.0f, 0.5f), -0.5f);
    EXPECT_EQ(Vudarar::Dsp::quantise(0.75f, 4.0f, 0.25f), 0.75f);
    const float huge = std::numeric_limits<float>::max();
    // The largest floats overflow once multiplied by 16777216, and infinity and NaN have no whole
    // number to be cut to, yet each must give a finite result.
    const float values[] = { huge, -huge, std::numeric_limits<float>::infinity(), std::nanf("") };
    for (float v : values) {
        const float q = Vudarar::Dsp::quantise(v, 16777216.0f, 1.0f / 16777216.0f);
        EXPECT_TRUE(std::isfinite(q)) << v;
    }
}

TEST(LoFiSteps, SampleHoldCapturesByTheAmount)
{
    // A = 1 passes, 2 delays by one, 2.5 captures the mean of the last two every 2 steps,
    // 32 holds 31 steps.
    std::vector<float> input;
    // Sample i has the value i + 1, so an output value tells which input it came from.
    for (int i = 0; i < 80; ++i)
        input.push_back(static_cast<float>(i + 1));
    // Each run starts with a new phase and channel, so nothing held from one amount leaks into the
    // next.
    auto run = [&](float amount) {
        SampleHoldPhase phase;
        phase.amount = amount;
        SampleHoldChannel channel;
        std::vector<float> out;
        for (float s : input) {
            float weight = 0.0f;
            const bool capture = phase.advance(weight);
            out.push_back(channel.step(s, capture, weight));
        }
        return out;
    };
    EXPECT_EQ(run(1.0f), input);
    const std::vector<float> delayed = run(2.0f);
    for (std::size_t i = 1; i < input.size(); ++i)
        EXPECT_EQ(delayed[i], input[i - 1]) << i;
    const std::vector<float> mean = run(2.5f);
    EXPECT_EQ(mean[0], 1.0f);
    // Captures fall on even steps: step 2 yields (3 + 2) / 2 = 2.5, and step 3 repeats it.
    for (std::size_t i = 2; i + 1 < input.size(); i += 2) {
        EXPECT_FLOAT_EQ(mean[i], (input[i] + input[i - 1]) * 0.5f) << i;
        EXPECT_EQ(mean[i + 1], mean[i]) << i;
    }
    const std::vector<float> held = run(32.0f);
    for (std::size_t i = 1; i < 31; ++i)
        EXPECT_EQ(held[i], held[0]) << i;
    // The next capture, 31 steps later, takes the input before it.
    EXPECT_EQ(held[31], input[30]);
    // The second capture holds from step 31 to 61, and step 62, twice 31, takes the input before
    // it again.
    EXPECT_EQ(held[61], input[30]);
    EXPECT_EQ(held[62], input[61]);
}

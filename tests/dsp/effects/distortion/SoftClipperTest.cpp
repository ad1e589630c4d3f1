/*
 * Renders short signals through a soft clipper and compares its samples, meters and channel gains
 * with closed formulas or bounds. The tests write normalised parameters first, then prepare the
 * clipper, then process; the patch test does the same through its host. The input level picks the
 * behaviour under test: about 0.001 stays on the linear part of a curve, while 3 or 4 forces
 * clipping. Reading an input meter changes the peak it holds, so the order of reads in the meter
 * test matters.
 */
#include "dsp/effects/distortion/SoftClipper.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>


using namespace Felu::Test;
using Ysk::Z5M::SoftClipper;
using Ysk::Z5M::MeterId::kInputLeft;
using Ysk::Z5M::MeterId::kReduction;

namespace {

constexpr float kClipperRate = 48000.0f;

// Curve numbers 0, 1 and 2 become the normalised values 0, 0.5 and 1.
float clipperCurve(int curve)
{
    return static_cast<float>(curve) / 2.0f;
}

// Normalised drive value of a plain drive (0.01 .. 100).
float clipperDrive(float drive)
{
    // Four decades map onto 0 to 1: drive 0.01 gives log10(1) / 4 = 0, drive 1 gives 2 / 4 = 0.5
    // and drive 100 gives 4 / 4 = 1.
    return std::log10(drive * 100.0f) / 4.0f;
}

// Each call is a real read, which halves a held input peak as a side effect, so keep the result if
// it is needed twice. A null result becomes −99 instead of being dereferenced.
float readClipperMeter(SoftClipper& clipper, std::uint32_t id)
{
    std::int64_t size = 0;
    const auto* value = static_cast<const float*>(clipper.getData(id, &size));
    EXPECT_EQ(size, 4);
    return value != nullptr ? *value : -99.0f;
}

} // namespace

TEST(SoftClipper, DriveOneWithTanhIsTanhOfTwiceTheInput)
{
    DspBlockRig rig(kClipperRate);
    SoftClipper clipper(nullptr, nullptr);
    clipper.prepare(&rig.info);
    // The peak of 1.5 reaches tanh(3), about 0.995, so the comparison covers the bend of the curve
    // as well as its nearly flat end.
    const std::vector<float> x = Drive::sine(100.0, 1.5f, 4800, kClipperRate);
    const DspChannels out = rig.rendered(clipper, Drive::stereo(x, x));
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(out[0][i], std::tanh(2.0f * x[i]), 2e-6f) << i;
}

TEST(SoftClipper, AtOrBelowTheScaleTheSmallSignalGainIsTheCurvesSlopeTimesItsScale)
{
    struct SlopeCase {
        int curve;
        float drive;
        float gain;
    };
    // Tanh: slope 2 × scale 0.5; Sine: π/2 × 2/π; Parabolic: 2 × 1. Above the scale the output is f(drive x).
    const SlopeCase cases[] = { { 0, 0.25f, 1.0f }, { 1, 0.5f, 1.0f }, { 2, 0.5f, 2.0f }, { 2, 1.0f, 2.0f },
                                { 0, 4.0f, 8.0f } };
    // Tanh at drive 0.25 lies below its scale of 0.5, so the gain stays 2 × 0.5 = 1 instead of
    // falling to 2 × 0.25. At drive 4 it lies above the scale and the gain is 2 × 4 = 8.
    for (const SlopeCase& c : cases) {
        DspBlockRig rig(kClipperRate);
        SoftClipper clipper(nullptr, nullptr);
        clipper.setParameter(SoftClipper::kCurve, clipperCurve(c.curve));
        clipper.setParameter(SoftClipper::kDrive, clipperDrive(c.drive));
        clipper.prepare(&rig.info);
        // A level of 0.001 keeps the curve linear: even at drive 4 tanh sees only 0.008, so output
        // over input is the slope at zero.
        const std::vector<float> x(256, 0.001f);
        const DspChannels out = rig.rendered(clipper, Drive::stereo(x, x));
        EXPECT_NEAR(out[0][255] / 0.001f, c.gain, 0.01f * c.gain) << c.curve << " at " << c.drive;
    }
}

TEST(SoftClipper, TheLimiterKeepsTheWetPathAtFullScaleBeforeThePostLevel)
{
    for (const float truePeak : { 0.0f, 1.0f }) {
        for (int curve = 0; curve < 3; ++curve) {
            DspBlockRig rig(kClipperRate);
            SoftClipper clipper(nullptr, nullptr);
            clipper.setParameter(SoftClipper::kCurve, clipperCurve(curve));
            // Normalised 0 is drive 0.01. The peak of 4 then enters the curve as 0.04, where tanh
            // is still nearly linear with gain 1, so without the limiter it would leave at almost
            // 4.
            clipper.setParameter(SoftClipper::kDrive, 0.0f);
            clipper.setParameter(SoftClipper::kTruePeakLimit, truePeak);
            clipper.setParameter(SoftClipper::kPostGain, 1.0f);
            clipper.prepare(&rig.info);
            const std::vector<float> x = Drive::sine(997.0, 4.0f, 4800, kClipperRate);
            DspChannels in = Drive::stereo(x, x);
            float worst = 0.0f;
            // One frame per call, because getLastWet is read after each frame to find the peak of
            // the whole run. The output cannot serve for this, since the post gain comes after the
            // limiter.
            for (std::size_t i = 0; i < x.size(); ++i) {
                float* ins[2] = { &in[0][i], &in[1][i] };
                float l = 0.0f, r = 0.0f;
                float* outs[2] = { &l, &r };
                std::uint64_t flags = 0;
                clipper.process(ins, outs, 1, &flags, 0);
                worst = std::max(worst, std::fabs(clipper.getLastWet(0)));
            }
            EXPECT_LE(worst, 1.0f + 1e-6f) << curve << " true peak " << truePeak;
            // The lower bound shows that the peak really sits near full scale, which a silent wet
            // path would not.
            EXPECT_GT(worst, 0.9f) << curve;
        }
    }
}

TEST(SoftClipper, AntiAliasingAveragesTheShelvedInputOverTwoSamplesHalfASampleLate)
{
    // With drive 1 the small-signal gain is 2: y[n] = 2 × (s[n] + s[n − 1]) / 2 with s the input
    // through the 18 kHz shelf, which the wet path then trails by half a sample.
    const std::size_t frames = 2048;
    const std::vector<float> x = Drive::noise(1e-3f, frames, 17);
    DspBlockRig rig(kClipperRate);
    SoftClipper clipper(nullptr, nullptr);
    clipper.setParameter(SoftClipper::kAntiAliasing, 1.0f);
    clipper.prepare(&rig.info);
    const DspChannels out = rig.rendered(clipper, Drive::stereo(x, x));
    Ysk::Z5M::Biquad shelf;
    shelf.clear();
    shelf.setHighShelf(true, SoftClipper::kShelfHz, SoftClipper::kShelfA, SoftClipper::kShelfQ, 1.0f, kClipperRate);
    // The sample before the first counts as zero, in step with the cleared shelf.
    float previous = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        float s = 0.0f, unused = 0.0f;
        shelf.processStereoSmoothed(s, unused, x[i], x[i]);
        // The gain of 2 cancels the division by 2: s = 0.0004 after 0.0002 averages 0.0003 and
        // leaves as 0.0006, which is the plain sum.
        const float expected = s + previous;
        previous = s;
        ASSERT_NEAR(out[0][i], expected, 1e-3f * std::fabs(expected) + 1e-9f) << i;
    }
}

TEST(SoftClipper, MetersReadNoReductionForSilenceAndHalveTheirPeaks)
{
    DspBlockRig rig(kClipperRate);
    SoftClipper clipper(nullptr, nullptr);
    clipper.prepare(&rig.info);
    rig.rendered(clipper, Drive::stereo(std::vector<float>(512, 0.0f), std::vector<float>(512, 0.0f)));
    EXPECT_FLOAT_EQ(readClipperMeter(clipper, kReduction), 0.0f);
    EXPECT_FLOAT_EQ(readClipperMeter(clipper, kInputLeft), 0.0f);
    std::vector<float> pulse(512, 0.0f);
    pulse[10] = 1.0f;
    rig.rendered(clipper, Drive::stereo(pulse, pulse));
    // The first read shows the peak of 1 as 1 and leaves 0.5 behind. The second then shows 20 ×
    // log10(0.5) × 0.01 + 1 = 0.9398, so an extra read in between would break it.
    EXPECT_FLOAT_EQ(readClipperMeter(clipper, kInputLeft), 1.0f);
    EXPECT_NEAR(readClipperMeter(clipper, kInputLeft), 0.9398f, 1e-4f);
    const std::vector<float> loud(512, 3.0f);
    rig.rendered(clipper, Drive::stereo(loud, loud));
    EXPECT_LT(readClipperMeter(clipper, kReduction), -0.05f);
    // Starting at 7 proves that an unknown id writes the size back to zero.
    std::int64_t size = 7;
    EXPECT_EQ(clipper.getData(Ysk::Z5M::fourCharCode("gmet"), &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(SoftClipper, ThroughAPatchTheFirstClippingSampleInReleaseModeTakesItsGainAtOnce)
{
    for (const float adaa : { 0.0f, 1.0f }) {
        Drive::PartPatch host("SoftClipper", kClipperRate);
        auto* clipper = host.part<SoftClipper>();
        ASSERT_NE(clipper, nullptr);
        host.patch.setPartParameter(0, SoftClipper::kReleaseMode, 1.0f);
        host.patch.setPartParameter(0, SoftClipper::kAntiAliasing, adaa);
        host.patch.setPartParameter(0, SoftClipper::kReleaseTime, 1.0f);
        host.prepare();
        float left = 4.0f, right = 4.0f;
        float outL = 0.0f, outR = 0.0f;
        float* ins[2] = { &left, &right };
        float* outs[2] = { &outL, &outR };
        std::uint64_t flags = 0;
        // One frame is 1/4800 of 100 ms at 48 kHz. Without anti-aliasing tanh turns the input of 4
        // into almost 1, a gain near 0.25.
        clipper->process(ins, outs, 1, &flags, 0);
        // Small signals have the gain 2; a release step of a 100 ms release would barely leave it.
        EXPECT_LT(clipper->getClipGain(0), 0.6f) << adaa;
        EXPECT_LT(clipper->getClipGain(1), 0.6f) << adaa;
        host.patch.idle();
    }
}

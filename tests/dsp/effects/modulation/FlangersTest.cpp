/*
 * Tests two flangers against closed-form targets, echo positions and level bounds. Some tests set
 * parameters on a prepared flanger and read its target getters without rendering, which shows that
 * setParameter and setData take effect at once. Others set everything before prepare, render an
 * impulse or noise through the rig and inspect the output. The last test runs the vintage type at
 * low sample rates, where its band-pass coefficient has to be capped, and confirms that the cap
 * leaves 44.1 kHz alone.
 */
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/VintageFlanger.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// The feedback target at a setting of 1; the wet gain expected there is worked out from it.
constexpr float kFlangerFullFeedback = 4.05f;

// The share of the wet gain kept at a feedback of fb. It falls with the sixth power, so it barely
// moves at first and then drops fast: 1 at zero, about 0.91 at 3 and 0.4616 at 4.05. The even
// power treats negative feedback the same way.
float flangerWetLoss(float fb) { return 1.0f - 0.000122f * std::pow(fb, 6.0f); }

} // namespace

// ---- Flanger

// With the slowest LFO at the start of its cycle and a zero offset the left tap sits at the
// triangle's trough (the Delay alone) and the right one at its crest (Delay + Depth). The
// defaults (a 0.75 ms Delay, a 3 ms Depth, half Mix) pass the input at 0.75 and repeat it, at
// 0.75 too, 0.75 ms later on the left and 3.75 ms on the right; full Depth and Delay reach 12
// and 24 ms, the longest the line holds.
TEST(Flanger, TheDelayAndDepthPlaceTheEchoesOfAnImpulseAtTheLfoTroughAndCrest)
{
    struct Case {
        float setting; // Depth and Delay; < 0 keeps their defaults
        double leftSeconds, rightSeconds;
    };
    const Case cases[] = { { -1.0f, 0.00075, 0.00375 }, { 1.0f, 0.012, 0.024 } };
    constexpr float kDefaultGain = 0.75f;
    constexpr std::size_t kEchoSpan = 4; // the taps and the output filter spread an echo over a few frames
    for (const Case& c : cases) {
        ModulationRig rig;
        Flanger flanger(nullptr, nullptr);
        flanger.setParameter(Flanger::kRate, 0.0f);
        flanger.setParameter(Flanger::kLfoPhase, 0.0f);
        if (c.setting >= 0.0f) {
            flanger.setParameter(Flanger::kDepth, c.setting);
            flanger.setParameter(Flanger::kPreDelay, c.setting);
        }
        flanger.prepare(&rig.info);
        const ModulationSignal out = rig.render(flanger, rig.impulse(0.05));
        EXPECT_FLOAT_EQ(out.left[0], kDefaultGain) << "dry";
        EXPECT_FLOAT_EQ(out.right[0], kDefaultGain) << "dry";
        const std::pair<const std::vector<float>*, double> taps[] = { { &out.left, c.leftSeconds },
                                                                     { &out.right, c.rightSeconds } };
        for (const auto& [channel, seconds] : taps) {
            // In frames at 44.1 kHz the four echoes are due at 33.1, 165.4, 529.2 and 1058.4,
            // hence the tolerance of one frame on a whole-numbered peak.
            const auto expected = seconds * rig.rate();
            // The search starts at frame 1 because frame 0 holds the dry impulse, which is at
            // least as loud as an echo and would win.
            std::size_t peak = 1;
            for (std::size_t i = 1; i < channel->size(); ++i)
                if (std::fabs((*channel)[i]) > std::fabs((*channel)[peak]))
                    peak = i;
            EXPECT_NEAR(static_cast<double>(peak), expected, 1.0) << c.setting << ", " << seconds;
            // The echo falls between two frames and is smeared by the filter, so a single frame
            // reads too low. The sum over the neighbouring frames recovers its gain.
            double echo = 0.0;
            for (std::size_t i = peak - 1; i < peak + kEchoSpan; ++i)
                echo += (*channel)[i];
            EXPECT_NEAR(echo, kDefaultGain, 0.05) << c.setting << ", " << seconds;
        }
    }
}

TEST(Flanger, FullFeedbackLowersTheWetGainAndTheLimitRequestHoldsItAtThree)
{
    ModulationRig rig;
    Flanger flanger(nullptr, nullptr);
    // No audio is rendered here: the getters return targets, which must follow each setParameter
    // at once.
    flanger.prepare(&rig.info);
    flanger.setParameter(Flanger::kFeedback, 1.0f);
    EXPECT_NEAR(flanger.getFeedbackTarget(), kFlangerFullFeedback, 1e-5f);
    EXPECT_NEAR(flanger.getWetTarget(), 0.75f * flangerWetLoss(kFlangerFullFeedback), 1e-5f);
    EXPECT_NEAR(flanger.getWetTarget(), 0.75f * 0.4616f, 1e-3f);
    const char nothing = 0;
    // An unknown id must be refused and must leave the feedback as it was.
    EXPECT_FALSE(flanger.setData(fourCharCode("Z5zy"), &nothing, 1));
    EXPECT_NEAR(flanger.getFeedbackTarget(), kFlangerFullFeedback, 1e-5f);
    EXPECT_TRUE(flanger.setData(Flanger::kFeedbackLimitId, nullptr, 0));
    EXPECT_FLOAT_EQ(flanger.getFeedbackTarget(), 3.0f);
    flanger.setParameter(Flanger::kFeedback, 0.0f);
    // The feedback runs through zero to negative values, so a setting of 0 is held at −3, the
    // mirror image of the upper limit.
    EXPECT_TRUE(flanger.setData(Flanger::kFeedbackLimitId, nullptr, 0));
    EXPECT_FLOAT_EQ(flanger.getFeedbackTarget(), -3.0f);
}

TEST(Flanger, LowCutBelowOnePercentRunsAtFiveHertz)
{
    ModulationRig rig;
    Flanger flanger(nullptr, nullptr);
    flanger.prepare(&rig.info);
    flanger.setParameter(Flanger::kLowCut, 0.009f);
    // A setting of 0.009 is under one percent and gets the fixed 5 Hz, while 0.5 below goes
    // through the ordinary frequency scale. Both are divided by the rig's 44.1 kHz.
    EXPECT_FLOAT_EQ(flanger.getLowCutCoefficient(), Z5Effect::onePoleCoefficient(5.0f / 44100.0f));
    flanger.setParameter(Flanger::kLowCut, 0.5f);
    EXPECT_FLOAT_EQ(flanger.getLowCutCoefficient(),
                    Z5Effect::onePoleCoefficient(Z5Effect::typeLowFreq()->toPlain(0.5f) / 44100.0f));
}

TEST(Flanger, TriggerRestartsTheSweepForcesHalfMixAndFadesBackOverTwoBeats)
{
    ModulationRig rig;
    Conformance::SongPosition::start(rig.info, 120.0);
    Flanger flanger(nullptr, nullptr);
    flanger.setParameter(Flanger::kInvert, 1.0f);
    flanger.setParameter(Flanger::kMix, 1.0f);
    flanger.prepare(&rig.info);
    rig.render(flanger, rig.noise(0.5f, 0.3));
    // The sweep has to have moved first, or the restart checked below would prove nothing.
    ASSERT_NE(flanger.getLfoPhase(), 0.0f);
    flanger.setParameter(Flanger::kTrigger, 1.0f);
    // This renders a single frame, just enough for the trigger to be picked up.
    rig.render(flanger, rig.noise(0.5f, 1.0 / rig.rate()));
    EXPECT_TRUE(flanger.isTriggerLatched());
    // The mix is 1, which without the trigger means wet −1 and dry 0. While triggered, both take
    // the half-mix gain of 0.75, and the inversion keeps the wet one negative.
    EXPECT_FLOAT_EQ(flanger.getWetTarget(), -0.75f);
    EXPECT_FLOAT_EQ(flanger.getDryTarget(), 0.75f);
    // Restarted at zero and advanced by the one rendered frame, the phase equals exactly one
    // increment.
    EXPECT_NEAR(flanger.getLfoPhase(), flanger.getLfoIncrement(), 1e-7f);
    flanger.setParameter(Flanger::kTrigger, 0.0f);
    // Two beats at 120 BPM are one second: 344 blocks of 128 frames leave a little envelope, 345 none.
    rig.render(flanger, rig.noise(0.5f, 344 * 128 / rig.rate()));
    // 344 × 128 is 44032 frames, 68 short of a second, so the fade is nearly but not quite over.
    EXPECT_GT(flanger.getTriggerEnvelope(), 0.0f);
    EXPECT_LT(flanger.getTriggerEnvelope(), 0.01f);
    rig.render(flanger, rig.noise(0.5f, 128 / rig.rate()));
    // The envelope has to land on exactly zero, since the mix gains return to their set values
    // with it.
    EXPECT_EQ(flanger.getTriggerEnvelope(), 0.0f);
    EXPECT_FLOAT_EQ(flanger.getWetTarget(), -1.0f);
    EXPECT_FLOAT_EQ(flanger.getDryTarget(), 0.0f);
}

TEST(Flanger, FullFeedbackOnNoiseStaysBounded)
{
    ModulationRig rig;
    // The two ends of the setting are the strongest negative and the strongest positive feedback.
    for (const float feedback : { 0.0f, 1.0f }) {
        Flanger flanger(nullptr, nullptr);
        flanger.setParameter(Flanger::kFeedback, feedback);
        flanger.setParameter(Flanger::kMix, 1.0f);
        flanger.prepare(&rig.info);
        const ModulationSignal out = rig.render(flanger, rig.noise(0.5f, 10.0));
        EXPECT_LT(out.peak(), 4.0f) << feedback;
    }
}

// ---- VintageFlanger

TEST(VintageFlanger, LineAndCoefficientsAtFortyFourPointOneKilohertz)
{
    ModulationRig rig;
    VintageFlanger flanger(nullptr, nullptr, true);
    flanger.prepare(&rig.info);
    // The total is two entries more than the length: 1322 + 2 = 1324.
    EXPECT_EQ(flanger.getLine().length, 2 * 661);
    EXPECT_EQ(flanger.getLine().total(), 1324);
    EXPECT_NEAR(flanger.getBandPassCoefficient(), 0.3628f, 1e-4f);
    EXPECT_NEAR(flanger.getSlowCoefficient(), 0.000567f, 1e-6f);
}

TEST(VintageFlanger, ExtendedFeedbackReachesPastOneUntilTheLimitRequest)
{
    ModulationRig rig;
    VintageFlanger extended(nullptr, nullptr, true);
    extended.prepare(&rig.info);
    extended.setParameter(VintageFlanger::kFeedback, 1.0f);
    EXPECT_NEAR(extended.getFeedbackAmount(), 1.135f, 1e-5f);
    EXPECT_NEAR(extended.getInputGainTarget(), 0.5f, 1e-6f);
    EXPECT_TRUE(extended.setData(VintageFlanger::kFeedbackLimitId, nullptr, 0));
    EXPECT_FLOAT_EQ(extended.getFeedbackAmount(), 0.85f);
    const char nothing = 0;
    EXPECT_FALSE(extended.setData(fourCharCode("Z5zy"), &nothing, 1));
    // Setting the parameter again works the amount out afresh. At 0.55 it lies below the 0.85
    // limit, and the input gain, halved at 1.135, is back at 1.
    extended.setParameter(VintageFlanger::kFeedback, 0.5f);
    EXPECT_FLOAT_EQ(extended.getFeedbackAmount(), 0.55f);
    EXPECT_EQ(extended.getInputGainTarget(), 1.0f);

    // Built with false, the flanger takes the setting itself as the feedback, without the extended
    // curve.
    VintageFlanger plain(nullptr, nullptr, false);
    plain.prepare(&rig.info);
    for (const float v : { 0.3f, 0.95f, 1.0f }) {
        plain.setParameter(VintageFlanger::kFeedback, v);
        EXPECT_EQ(plain.getFeedbackAmount(), v);
    }
}

TEST(VintageFlanger, HeadroomSetsTheClipLevel)
{
    ModulationRig rig;
    VintageFlanger flanger(nullptr, nullptr, true);
    flanger.prepare(&rig.info);
    flanger.setParameter(VintageFlanger::kHeadroom, 1.0f);
    // The level is stored as a negative number, so more headroom means further from zero: −0.192
    // is about twelve times −0.0158.
    EXPECT_NEAR(flanger.getHeadroomLevel(), -0.192f, 5e-4f);
    flanger.setParameter(VintageFlanger::kHeadroom, 0.0f);
    EXPECT_NEAR(flanger.getHeadroomLevel(), -0.0158f, 5e-5f);
}

TEST(VintageFlanger, MixZeroPassesTheInputAndFullMixOnlyTheTaps)
{
    ModulationRig rig;
    const ModulationSignal in = rig.noise(0.5f, 0.5);
    VintageFlanger dryOnly(nullptr, nullptr, true);
    dryOnly.setParameter(VintageFlanger::kMix, 0.0f);
    dryOnly.prepare(&rig.info);
    const ModulationSignal out = rig.render(dryOnly, in);
    // Equality has to hold from the first frame, which leaves no room for the mix to ramp after
    // prepare.
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
    // Full mix at zero feedback: the output is the input delayed by at least 0.1 ms, not the input.
    VintageFlanger wetOnly(nullptr, nullptr, true);
    wetOnly.setParameter(VintageFlanger::kMix, 1.0f);
    wetOnly.setParameter(VintageFlanger::kFeedback, 0.0f);
    wetOnly.prepare(&rig.info);
    const ModulationSignal taps = rig.render(wetOnly, rig.impulse(0.05));
    // A delay of 0.1 ms is 4.4 frames at 44.1 kHz, so nothing may sound in frame 0. The peak check
    // after it rules out an output that is simply silent.
    EXPECT_EQ(taps.left[0], 0.0f);
    EXPECT_GT(taps.peak(), 0.1f);
}

// ---- Low sample rates, where the sweep or the band-pass would leave the stable range

TEST(Flangers, LowRatesStayFiniteAndBoundedOverTenSecondsOfNoise)
{
    // Uncapped, the coefficient 16000 / rate would be about 0.73 at 22050 Hz and 1.45 at 11025 Hz.
    for (const float rate : { 22050.0f, 11025.0f }) {
        ModulationRig rig(rate);
        VintageFlanger flanger(nullptr, nullptr, true);
        flanger.setParameter(VintageFlanger::kFeedback, 1.0f);
        flanger.setParameter(VintageFlanger::kMix, 1.0f);
        flanger.prepare(&rig.info);
        EXPECT_LE(flanger.getBandPassCoefficient(), VintageFlanger::kMaxBandPassCoefficient);
        const ModulationSignal out = rig.render(flanger, rig.noise(0.5f, 10.0));
        EXPECT_LT(out.peak(), 10.0f) << rate;
    }
    // At 44.1 kHz the plain quotient, about 0.363, must come through without being capped.
    ModulationRig fast(44100.0f);
    VintageFlanger unchanged(nullptr, nullptr, true);
    unchanged.prepare(&fast.info);
    EXPECT_FLOAT_EQ(unchanged.getBandPassCoefficient(), 16000.0f / 44100.0f);
}

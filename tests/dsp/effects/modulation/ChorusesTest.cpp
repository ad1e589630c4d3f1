#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/DimensionChorus.h"
#include "dsp/effects/modulation/Ensemble.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/VintageChorus.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Largest |a − b| over both channels.
float choruslyWorstDifference(const ModulationSignal& a, const ModulationSignal& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max({ worst, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i]) });
    return worst;
}

// The frame of the largest |x| in [from, to).
std::size_t chorusPeakFrame(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < to; ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

// The slowest LFO, no shimmer, the voices centred and fully wet, with Depth and Delay at
// `depthAndDelay`: each voice's delay all but stands still.
void prepareSteadyEnsemble(Ensemble& ensemble, ModulationRig& rig, float depthAndDelay)
{
    ensemble.setParameter(Ensemble::kRate, 0.0f);
    ensemble.setParameter(Ensemble::kDepth, depthAndDelay);
    ensemble.setParameter(Ensemble::kDelay, depthAndDelay);
    ensemble.setParameter(Ensemble::kShimmer, 0.0f);
    ensemble.setParameter(Ensemble::kWidth, 0.0f);
    ensemble.setParameter(Ensemble::kMix, 1.0f);
    ensemble.prepare(&rig.info);
}

} // namespace

// ---- Chorus

// At full Depth and Pre-Delay the tap at the sine LFO's crest (the right one at the default
// 270 degree offset, while the slowest LFO barely moves) repeats an impulse 24 + 24 ms later:
// the line holds the longest delay the controls reach.
TEST(Chorus, FullDepthAndPreDelayRepeatAnImpulseFortyEightMillisecondsLater)
{
    ModulationRig rig;
    Chorus chorus(nullptr, nullptr);
    chorus.setParameter(Chorus::kRate, 0.0f);
    chorus.setParameter(Chorus::kDepth, 1.0f);
    chorus.setParameter(Chorus::kPreDelay, 1.0f);
    chorus.setParameter(Chorus::kMix, 1.0f);
    chorus.prepare(&rig.info);
    rig.render(chorus, rig.constant(0.0f, 0.25)); // the line's input fades in
    ASSERT_FALSE(chorus.hasPendingRamps());
    const ModulationSignal out = rig.render(chorus, rig.impulse(0.1));
    const double longest = 0.048 * rig.rate();
    EXPECT_NEAR(static_cast<double>(chorusPeakFrame(out.right, 1, out.size())), longest, 2.0);
}

namespace {

// The sums of the left output over the first three echoes of an impulse through `chorus` (Depth
// 0, so one fixed delay of `delay` frames), less what the same frames carry without the impulse.
std::array<double, 3> chorusEchoSums(ModulationRig& rig, Chorus& chorus, Chorus& silent, double delay)
{
    for (Chorus* c : { &chorus, &silent })
        rig.render(*c, rig.constant(0.0f, 0.25)); // glides settle, the line empties
    const ModulationSignal out = rig.render(chorus, rig.impulse(0.1));
    const ModulationSignal base = rig.render(silent, rig.constant(0.0f, 0.1));
    std::array<double, 3> sums {};
    for (std::size_t n = 0; n < sums.size(); ++n) {
        const auto from = static_cast<std::size_t>((static_cast<double>(n) + 0.5) * delay);
        const auto to = static_cast<std::size_t>((static_cast<double>(n) + 1.5) * delay);
        for (std::size_t i = from; i < to; ++i)
            sums[n] += static_cast<double>(out.left[i]) - base.left[i];
    }
    return sums;
}

} // namespace

// Each pass round the line returns both taps, each read as the sum of two interpolations, so an
// echo comes back 4 × 0.245 × Feedback as strong as the one before; below 1 % Mix nothing comes
// back, however Feedback moves meanwhile, until the Mix returns.
TEST(Chorus, EchoesFallByFourTimesAQuarterOfTheFeedbackAndStopBelowOnePercentMix)
{
    ModulationRig rig;
    Chorus chorus(nullptr, nullptr);
    Chorus silent(nullptr, nullptr);
    for (Chorus* c : { &chorus, &silent }) {
        c->setParameter(Chorus::kDepth, 0.0f);
        c->setParameter(Chorus::kPreDelay, 0.5f); // 6 ms
        c->setParameter(Chorus::kFeedback, 1.0f);
        c->prepare(&rig.info);
    }
    const double delay = 0.006 * rig.rate();
    constexpr double kRatioTolerance = 1e-4;
    std::array<double, 3> sums = chorusEchoSums(rig, chorus, silent, delay);
    EXPECT_NEAR(sums[1] / sums[0], 4.0 * 0.245, kRatioTolerance);
    EXPECT_NEAR(sums[2] / sums[1], 4.0 * 0.245, kRatioTolerance);

    for (Chorus* c : { &chorus, &silent }) {
        c->setParameter(Chorus::kMix, 0.005f);
        c->setParameter(Chorus::kFeedback, 0.8f);
    }
    sums = chorusEchoSums(rig, chorus, silent, delay);
    ASSERT_GT(sums[0], 0.0);
    EXPECT_NEAR(sums[1] / sums[0], 0.0, kRatioTolerance) << "feedback below 1 % Mix";

    for (Chorus* c : { &chorus, &silent })
        c->setParameter(Chorus::kMix, 0.5f);
    sums = chorusEchoSums(rig, chorus, silent, delay);
    EXPECT_NEAR(sums[1] / sums[0], 4.0 * 0.245 * 0.8, kRatioTolerance) << "feedback back with the Mix";
}

TEST(Chorus, AZeroDegreeOffsetGivesBothOutputsTheSameTapForAMonoInput)
{
    ModulationRig rig;
    Chorus chorus(nullptr, nullptr);
    chorus.setParameter(Chorus::kLfoPhase, 0.5f);
    chorus.prepare(&rig.info);
    const ModulationSignal out = rig.render(chorus, rig.monoNoise(0.5f, 1.0));
    EXPECT_LT(out.channelDifference(), 1e-4f * out.peak());
    // At ±180 degrees the taps differ.
    Chorus apart(nullptr, nullptr);
    apart.setParameter(Chorus::kLfoPhase, 1.0f);
    apart.prepare(&rig.info);
    EXPECT_GT(rig.render(apart, rig.monoNoise(0.5f, 1.0)).channelDifference(), 0.01f);
}

TEST(Chorus, ARateChangeAloneStartsNoGlide)
{
    ModulationRig rig;
    Chorus chorus(nullptr, nullptr);
    chorus.prepare(&rig.info);
    EXPECT_TRUE(chorus.hasPendingRamps()); // the wet path fades in after prepare
    rig.render(chorus, rig.noise(0.5f, 1.0));
    ASSERT_FALSE(chorus.hasPendingRamps());
    chorus.setParameter(Chorus::kRate, 0.9f);
    EXPECT_FALSE(chorus.hasPendingRamps());
    chorus.setParameter(Chorus::kMix, 0.9f);
    EXPECT_TRUE(chorus.hasPendingRamps());
}

TEST(Chorus, TheLfoIndicatorShowsTheFallingHalf)
{
    ModulationRig rig;
    Chorus chorus(nullptr, nullptr);
    chorus.setParameter(Chorus::kLfoPhase, 0.5f); // left tap at the LFO's own phase
    chorus.prepare(&rig.info);
    std::int64_t size = 0;
    int falling = 0;
    constexpr int kChorusBlocks = 344; // 1 s of 128-frame blocks at 1 Hz
    for (int block = 0; block < kChorusBlocks; ++block) {
        rig.render(chorus, rig.constant(0.0f, 128.0 / rig.rate()));
        const auto* value = static_cast<const float*>(chorus.getData(Chorus::kLfoDataId, &size));
        ASSERT_NE(value, nullptr);
        falling += *value > 0.5f ? 1 : 0;
    }
    EXPECT_EQ(size, 4);
    EXPECT_NEAR(falling, kChorusBlocks / 2, 3);
}

// ---- Ensemble

// Every head starts 100 frames behind the write and, with Depth and Delay at 0,
// closes on no delay within one 64-frame control step: a steady input from the first frame
// first comes out of the line after 64 × 100 / (64 + 100) ≈ 39 frames. The line's input fades
// in over the first frames and settles where the three voices and their 0.2 feedback give
// 3 × 2 × 0.15 / (1 − 3 × 0.2) = 2.25 times the input at full Mix.
TEST(Ensemble, HeadsStartAHundredFramesBackAndTheLineInputFadesIn)
{
    constexpr double kHeadStartFrames = 100.0;
    constexpr double kFirstRead = 64.0 * kHeadStartFrames / (64.0 + kHeadStartFrames);
    constexpr float kSettledWet = 2.25f;
    ModulationRig rig;
    Ensemble ensemble(nullptr, nullptr);
    prepareSteadyEnsemble(ensemble, rig, 0.0f);
    const ModulationSignal start = rig.render(ensemble, rig.constant(1.0f, 128.0 / rig.rate()));
    EXPECT_NEAR(static_cast<double>(firstAbove(start.left, 1e-4f)), kFirstRead, 1.5);
    EXPECT_GT(start.left.back(), 0.0f);
    EXPECT_LT(start.left.back(), 0.25f * kSettledWet) << "the line's input fades in";
    const ModulationSignal settled = rig.render(ensemble, rig.constant(1.0f, 1.0));
    EXPECT_NEAR(settled.left.back(), kSettledWet, 1e-3f);
    for (int v = 0; v < Ensemble::kNumVoices; ++v)
        EXPECT_LE(ensemble.getHeadIncrement(v), 0.0f) << "a head moved back in time";
}

// Full Depth and Delay (24 ms each) while the slowest LFO barely leaves the start of its cycle
// (a few frames of drift by the echoes): each voice repeats an impulse at its own delay,
// (1 − |q|) q + centre of the depth plus its share of the delay at its phase offset q:
// 0.45 + 1.0, 0.6304 + 0.9 and 0.1529 + 1.1 times 24 ms.
TEST(Ensemble, AtRestTheThreeVoicesRepeatAnImpulseAtTheirOwnDelays)
{
    struct Voice {
        double depthShare;
        double delayShare;
        std::size_t from, to;
    };
    const Voice voices[] = { { 0.45, 1.0, 1450, 1580 }, { 0.6304, 0.9, 1580, 1750 }, { 0.1529, 1.1, 1200, 1450 } };
    ModulationRig rig;
    Ensemble ensemble(nullptr, nullptr);
    prepareSteadyEnsemble(ensemble, rig, 1.0f);
    rig.render(ensemble, rig.constant(0.0f, 0.06)); // the heads wait for their delays and the line fades in
    const ModulationSignal out = rig.render(ensemble, rig.impulse(0.05));
    const double full = 0.024 * rig.rate();
    for (const Voice& v : voices)
        EXPECT_NEAR(static_cast<double>(chorusPeakFrame(out.left, v.from, v.to)),
                    (v.depthShare + v.delayShare) * full, 5.0)
            << v.depthShare;
}

TEST(Ensemble, MixZeroPassesTheInputAndWidthZeroCentresTheVoices)
{
    ModulationRig rig;
    const ModulationSignal in = rig.noise(0.5f, 1.0);
    Ensemble dryOnly(nullptr, nullptr);
    dryOnly.setParameter(Ensemble::kMix, 0.0f);
    dryOnly.prepare(&rig.info);
    // Only the line's denormal offset reaches the output.
    EXPECT_LT(choruslyWorstDifference(rig.render(dryOnly, in), in), 1e-6f);

    Ensemble centred(nullptr, nullptr);
    centred.setParameter(Ensemble::kWidth, 0.0f);
    centred.prepare(&rig.info);
    const ModulationSignal out = rig.render(centred, in);
    const float dry = 1.0f - 0.75f * 0.75f;
    float worst = 0.0f;
    float wet = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float left = out.left[i] - dry * in.left[i];
        const float right = out.right[i] - dry * in.right[i];
        worst = std::max(worst, std::fabs(left - right));
        wet = std::max(wet, std::fabs(left));
    }
    EXPECT_LT(worst, 1e-5f);
    EXPECT_GT(wet, 0.05f);
}


// ---- DimensionChorus

// Full Intensity (10 ms base), Depth (4.5 ms) and Spread (1 ms): once the slowest LFO reaches
// its crest the spread tap repeats an impulse 15.5 ms later, the longest delay the controls reach.
TEST(DimensionChorus, FullSettingsAtTheLfoCrestRepeatAnImpulseFifteenAndAHalfMillisecondsLater)
{
    ModulationRig rig;
    DimensionChorus chorus(nullptr, nullptr);
    chorus.setParameter(DimensionChorus::kSpeed, 0.0f);
    chorus.setParameter(DimensionChorus::kDepth, 1.0f);
    chorus.setParameter(DimensionChorus::kIntensity, 1.0f);
    chorus.setParameter(DimensionChorus::kSpread, 1.0f);
    chorus.prepare(&rig.info);
    // The 0.1 Hz triangle LFO climbs from 0 to its crest in a quarter of its 20 s period.
    rig.render(chorus, rig.constant(0.0f, 5.0));
    const ModulationSignal out = rig.render(chorus, rig.impulse(0.05));
    const double longest = 0.0155 * rig.rate();
    EXPECT_NEAR(static_cast<double>(chorusPeakFrame(out.left, 400, out.size())), longest, 2.0);
    EXPECT_NEAR(static_cast<double>(chorusPeakFrame(out.right, 400, out.size())), longest, 2.0);
}

TEST(DimensionChorus, MixZeroLeavesTheInputAndPrepareSnapsEveryGlide)
{
    ModulationRig rig;
    DimensionChorus chorus(nullptr, nullptr);
    chorus.setParameter(DimensionChorus::kMix, 0.0f);
    chorus.setParameter(DimensionChorus::kDepth, 1.0f);
    chorus.prepare(&rig.info);
    EXPECT_FALSE(chorus.hasPendingRamps());
    const ModulationSignal in = rig.noise(0.5f, 0.5);
    const ModulationSignal out = rig.render(chorus, in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

TEST(DimensionChorus, HalfSpreadGivesEachOutputOnlyTheOppositeTap)
{
    // Intensity 0: base delay 5 ms (220.5 frames); spread 0.5 ms puts the second tap 22 frames later.
    ModulationRig rig;
    DimensionChorus chorus(nullptr, nullptr);
    chorus.setParameter(DimensionChorus::kIntensity, 0.0f);
    chorus.setParameter(DimensionChorus::kSpeed, 0.0f);
    chorus.setParameter(DimensionChorus::kSpread, 0.5f);
    chorus.prepare(&rig.info);
    const ModulationSignal in = rig.impulse(0.05);
    const ModulationSignal out = rig.render(chorus, in);
    EXPECT_NEAR(static_cast<double>(chorusPeakFrame(out.left, 150, 400)), 242.0, 3.0);
    EXPECT_NEAR(static_cast<double>(chorusPeakFrame(out.right, 150, 400)), 220.0, 3.0);
}

// ---- VintageChorus

namespace {

// What an impulse adds to the left output of a Vintage Chorus at Depth 0 (one fixed delay) and
// `feedback`: the frame of the impulse and the sums over its first two echoes, 1.75 ms apart.
std::array<double, 3> vintageImpulseParts(float feedback)
{
    ModulationRig rig;
    VintageChorus chorus(nullptr, nullptr);
    VintageChorus silent(nullptr, nullptr);
    for (VintageChorus* c : { &chorus, &silent }) {
        c->setParameter(VintageChorus::kDepth, 0.0f);
        c->setParameter(VintageChorus::kFeedback, feedback);
        c->prepare(&rig.info);
    }
    const ModulationSignal out = rig.render(chorus, rig.impulse(0.05));
    const ModulationSignal base = rig.render(silent, rig.constant(0.0f, 0.05));
    const double delay = 0.00175 * rig.rate();
    std::array<double, 3> parts { static_cast<double>(out.left[0]) - base.left[0], 0.0, 0.0 };
    for (std::size_t n = 1; n < parts.size(); ++n)
        for (auto i = static_cast<std::size_t>((static_cast<double>(n) - 0.5) * delay);
             i < static_cast<std::size_t>((static_cast<double>(n) + 0.5) * delay); ++i)
            parts[n] += static_cast<double>(out.left[i]) - base.left[i];
    return parts;
}

} // namespace

// The hidden Feedback takes its share from the wet path: at full Feedback (0.44 round the loop)
// the first echo keeps 0.56 of its level, the dry path loses 29 % of the Mix either way, and the
// loop gain follows 2v − v² (a half setting gives three quarters of the full one).
TEST(VintageChorus, HiddenFeedbackScalesTheWetGainsDown)
{
    const std::array<double, 3> plain = vintageImpulseParts(0.0f);
    const std::array<double, 3> half = vintageImpulseParts(0.5f);
    const std::array<double, 3> full = vintageImpulseParts(1.0f);
    constexpr double kTolerance = 1e-4;
    for (const auto* parts : { &plain, &half, &full })
        EXPECT_NEAR((*parts)[0], 1.0 - 0.29 * 0.5, kTolerance) << "the dry path at the default Mix";
    ASSERT_GT(plain[1], 0.0);
    EXPECT_NEAR(full[1] / plain[1], 1.0 - 0.44, kTolerance);
    EXPECT_NEAR(half[1] / plain[1], 1.0 - 0.44 * 0.75, kTolerance);
    EXPECT_NEAR(plain[2] / plain[1], 0.0, kTolerance) << "no feedback, no second echo";
    EXPECT_NEAR((half[2] / half[1]) / (full[2] / full[1]), 0.75, kTolerance);
}

TEST(VintageChorus, TheInputFilterTakesItsSecondPairAbove64Kilohertz)
{
    struct RateCase {
        float rate;
        float coefficient;
    };
    const RateCase cases[] = { { 44100.0f, 19051.0f / 44100.0f + 0.24f }, { 96000.0f, 33290.0f / 96000.0f + 0.029f } };
    for (const RateCase& c : cases) {
        ModulationRig rig(c.rate);
        VintageChorus chorus(nullptr, nullptr);
        chorus.prepare(&rig.info);
        EXPECT_FLOAT_EQ(chorus.getInputFilterCoefficient(), c.coefficient) << c.rate;
    }
}

TEST(VintageChorus, TheLfoKeepsItsPaceThroughSkippedSilence)
{
    ModulationRig rig;
    VintageChorus chorus(nullptr, nullptr);
    chorus.prepare(&rig.info);
    rig.render(chorus, rig.noise(0.5f, 0.1));
    const ModulationSignal silence = rig.constant(0.0f, 128.0 / rig.rate());
    int skipped = 0;
    for (int block = 0; block < 200; ++block) {
        const float before = chorus.getLfoPhase();
        rig.render(chorus, silence, ProcessFlags::kInputSilent);
        if ((rig.lastFlags & ProcessFlags::kOutputSilent) == 0)
            continue;
        ++skipped;
        EXPECT_EQ(chorus.getLfoPhase(), std::fmod(before + 128.0f * chorus.getLfoIncrement(), 2.0f));
    }
    EXPECT_GT(skipped, 100);
}

// ---- MultiChorus

// Six sine voices: while the slowest LFO starts, the outer right voice sits at its crest and
// repeats an impulse Depth + Delay (24 + 24 ms) later; with both at 0 every voice keeps the
// shortest delay and the impulse comes back within a frame.
TEST(MultiChorus, TheRightVoiceReachesFortyEightMillisecondsAndNoneGoesBelowAFrame)
{
    struct Case {
        float setting;
        double delaySeconds;
        std::size_t from;
    };
    const Case cases[] = { { 1.0f, 0.048, 1800 }, { 0.0f, 0.0, 0 } };
    for (const Case& c : cases) {
        ModulationRig rig;
        MultiChorus chorus(nullptr, nullptr);
        chorus.setParameter(MultiChorus::kRate, 0.0f);
        chorus.setParameter(MultiChorus::kDepth, c.setting);
        chorus.setParameter(MultiChorus::kPreDelay, c.setting);
        chorus.setParameter(MultiChorus::kMode, 1.0f);
        chorus.setParameter(MultiChorus::kMix, 1.0f);
        chorus.prepare(&rig.info);
        rig.render(chorus, rig.constant(0.0f, 0.5)); // the heads glide out from their start
        const ModulationSignal out = rig.render(chorus, rig.impulse(0.1));
        EXPECT_NEAR(static_cast<double>(chorusPeakFrame(out.right, c.from, out.size())), c.delaySeconds * rig.rate(), 1.0)
            << c.setting;
    }
}

TEST(MultiChorus, MixZeroPassesTheInputUnchanged)
{
    ModulationRig rig;
    MultiChorus chorus(nullptr, nullptr);
    chorus.setParameter(MultiChorus::kMix, 0.0f);
    chorus.setParameter(MultiChorus::kLowCut, 0.5f);
    chorus.prepare(&rig.info);
    const ModulationSignal in = rig.noise(0.5f, 0.5);
    const ModulationSignal out = rig.render(chorus, in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

// The default four sine voices at full Depth and Delay (24 ms each) while the slowest LFO
// starts: the outer pair, scaled by 20/23, repeats an impulse at 24 ms on the left and
// 24 + 20.9 ms on the right; the inner pair, 0.4 of a cycle on (the smooth step at 0.4 is
// 0.352), at 24 + 0.352 × 24 ms on the left and 24 + 0.648 × 24 ms on the right.
TEST(MultiChorus, FourSineVoicesSpaceTheirDelaysAndScaleTheOuterPair)
{
    struct Echo {
        bool left;
        double depthShare;
        std::size_t from, to;
    };
    const Echo echoes[] = { { true, 0.0, 900, 1250 },
                            { true, 0.352, 1250, 1600 },
                            { false, 1.0 - 0.352, 1600, 1860 },
                            { false, 20.0 / 23.0, 1860, 2200 } };
    ModulationRig rig;
    MultiChorus chorus(nullptr, nullptr);
    chorus.setParameter(MultiChorus::kRate, 0.0f);
    chorus.setParameter(MultiChorus::kDepth, 1.0f);
    chorus.setParameter(MultiChorus::kPreDelay, 1.0f);
    chorus.setParameter(MultiChorus::kMix, 1.0f);
    chorus.prepare(&rig.info);
    rig.render(chorus, rig.constant(0.0f, 0.06)); // the heads glide out from their start
    const ModulationSignal out = rig.render(chorus, rig.impulse(0.1));
    const double full = 0.024 * rig.rate();
    for (const Echo& e : echoes)
        EXPECT_NEAR(static_cast<double>(chorusPeakFrame(e.left ? out.left : out.right, e.from, e.to)),
                    (1.0 + e.depthShare) * full, 5.0)
            << e.depthShare;
}

// ---- The glides at any cut of the stream

namespace {

// The cuts a host may give: single frames, odd and short spans, the prepared size and longer.
constexpr int kChorusCallSizes[] = { 1, 7, 64, 100, 480, 4096 };
constexpr int kChorusPreparedSpan = 512;
constexpr float kChorusSameRender = 1e-6f;

// Noise through a freshly prepared module whose mix moves after a quarter of a second, in
// calls of `span` frames on a record prepared for kChorusPreparedSpan.
template <typename Module>
ModulationSignal chorusInCallsOf(int span, int mixParameter)
{
    ModulationRig rig(44100.0f, kChorusPreparedSpan);
    Module module(nullptr, nullptr);
    module.prepare(&rig.info);
    const ModulationSignal input = rig.noise(0.5f, 0.5);
    rig.span = span;
    const std::size_t half = input.size() / 2;
    ModulationSignal first { { input.left.begin(), input.left.begin() + static_cast<std::ptrdiff_t>(half) },
                             { input.right.begin(), input.right.begin() + static_cast<std::ptrdiff_t>(half) } };
    ModulationSignal second { { input.left.begin() + static_cast<std::ptrdiff_t>(half), input.left.end() },
                              { input.right.begin() + static_cast<std::ptrdiff_t>(half), input.right.end() } };
    ModulationSignal output = rig.render(module, first);
    module.setParameter(mixParameter, 0.2f);
    const ModulationSignal rest = rig.render(module, second);
    output.left.insert(output.left.end(), rest.left.begin(), rest.left.end());
    output.right.insert(output.right.end(), rest.right.begin(), rest.right.end());
    return output;
}

template <typename Module>
void expectTheSameRenderInEveryCall(const char* name, int mixParameter)
{
    const ModulationSignal reference = chorusInCallsOf<Module>(kChorusPreparedSpan, mixParameter);
    for (const int span : kChorusCallSizes)
        EXPECT_LE(choruslyWorstDifference(reference, chorusInCallsOf<Module>(span, mixParameter)), kChorusSameRender)
            << name << " in calls of " << span;
}

} // namespace

// The line's fade-in after prepare and the glide to a new mix move frame by frame, so that
// how the host cuts the stream changes nothing.
TEST(Choruses, GlideAlikeInCallsOfAnySize)
{
    expectTheSameRenderInEveryCall<Chorus>("Chorus", Chorus::kMix);
    expectTheSameRenderInEveryCall<Ensemble>("Ensemble", Ensemble::kMix);
    expectTheSameRenderInEveryCall<MultiChorus>("MultiChorus", MultiChorus::kMix);
}

// The multimode filter voice: glide coefficients and their settle law, the cutoff mapping at
// several rates, the block routine each span takes, the dry path, and every routine against a
// double-precision model of the voice written out here.

#include "engine/modules/filters/XPanderFilterEffect.h"
#include "framework/platform/DenormalGuard.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::XPanderFilterEffect;
using Routine = XPanderFilterEffect::VoiceInfo::Routine;
using Modes = Vudarar::Dsp::XPanderModes;

namespace {

using XPanderFilterVoiceDefaultVoice = XPanderFilterEffect::Voice<XPanderFilterEffect::Kernel<2, 0, 0>>;

// Glides settle at the end of a render call, so the span length affects the result. The tests that
// predict a glide must use the same length as the render.
constexpr int kSpan = 64;

class XPanderFilterVoiceTest : public SingletonFixture {
protected:
    void SetUp() override { rig.start(VorPlugin::kPerVoiceLevel); }

    // Default settings give the class with twofold oversampling, warp 0 and saturator 0. With
    // settings that choose another class the cast would yield null, so tests using this keep those
    // three settings at their defaults.
    XPanderFilterVoiceDefaultVoice& voice() { return *dynamic_cast<XPanderFilterVoiceDefaultVoice*>(rig.noteVoice); }

    // Renders `frames` samples of a quiet stereo sine in spans of kSpan; the left output.
    std::vector<float> renderSine(int frames, int span = kSpan, int phase = 0)
    {
        // The signal is rendered in place, and the last span is shortened when the frame count is
        // no multiple of the span. The sine restarts at the given phase on each call, while the
        // voice keeps its state from the call before.
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        for (int i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = 0.3f * std::sin(0.05f * static_cast<float>(i + phase));
            right[static_cast<std::size_t>(i)] = 0.2f * std::cos(0.031f * static_cast<float>(i + phase));
        }
        float* channels[2] = { left.data(), right.data() };
        for (int start = 0; start < frames; start += span)
            voice().render(channels, channels, start, std::min(span, frames - start));
        return left;
    }

    // Declared before the rig, the guard is in force while the rig is built and until after it is
    // destroyed.
    Vudarar::DenormalGuard guard;
    EffectRig rig { XPanderFilterEffect::kTag };
};

TEST_F(XPanderFilterVoiceTest, GlideCoefficientsComeFromTheSettingsAtTheModuleRate)
{
    ASSERT_NE(rig.noteVoice, nullptr);
    // The coefficient is exp(-2 pi / (seconds x rate)). For 50 ms at 44.1 kHz that is exp(-2 pi /
    // 2205) = 0.99715, and for 20 ms exp(-2 pi / 882) = 0.99290.
    EXPECT_NEAR(voice().cutoff.coefficient, 0.99715f, 1e-5);
    EXPECT_NEAR(voice().resonance.coefficient, 0.99290f, 1e-5);
    EXPECT_NEAR(voice().morph.coefficient, 0.99290f, 1e-5);
    EXPECT_NEAR(voice().getDezipper().coefficient, 0.99290f, 1e-5);

    // A negative or non-finite time glides no more than a time of 0.
    ASSERT_TRUE(rig.setSettings(R"({"cutoffSmoothingTimeMs": -5, "rezSmoothingTimeMs": 1e39,
        "morphSmoothingTimeMs": 0, "dryWetSmoothingTimeMs": -0.5})"));
    // The distance to the target is multiplied by the coefficient once per sample, so 0 means the
    // target is reached on the first one.
    EXPECT_EQ(voice().cutoff.coefficient, 0.0f);
    EXPECT_EQ(voice().resonance.coefficient, 0.0f);
    EXPECT_EQ(voice().morph.coefficient, 0.0f);
    EXPECT_EQ(voice().getDezipper().coefficient, 0.0f);
    // A negative time is stored as given and merely treated as 0 when the coefficient is made.
    // 1e39 is beyond the range of a float, and such a time is stored as 0.
    EXPECT_EQ(rig.settingsState().get("cutoffSmoothingTimeMs").get<double>(), -5.0);
    EXPECT_EQ(rig.settingsState().get("rezSmoothingTimeMs").get<double>(), 0.0);
    rig.set(5, 0.8f);
    renderSine(1);
    EXPECT_EQ(voice().cutoff.currentMix, voice().cutoff.targetMix);
}

TEST_F(XPanderFilterVoiceTest, ARateChangeRecomputesEveryGlideCoefficient)
{
    // The rate is changed in the plugin and in the effect, so both agree when the voice recomputes
    // its coefficients. At 96 kHz, 50 ms are 4800 samples and the coefficient rises to about
    // 0.99869.
    rig.instrument.plugin->setSampleRate(96000.0f);
    rig.effect->setSampleRate(96000.0f);
    EXPECT_NEAR(voice().cutoff.coefficient, std::exp(-2.0 * M_PI / (0.05 * 96000.0)), 1e-6);
    EXPECT_NEAR(voice().resonance.coefficient, std::exp(-2.0 * M_PI / (0.02 * 96000.0)), 1e-6);
    EXPECT_NEAR(voice().morph.coefficient, std::exp(-2.0 * M_PI / (0.02 * 96000.0)), 1e-6);
    EXPECT_NEAR(voice().getDezipper().coefficient, std::exp(-2.0 * M_PI / (0.02 * 96000.0)), 1e-6);
    // The cutoff follows the new period.
    EXPECT_NEAR(voice().cutoff.targetMix, XPanderFilterEffect::cutoffFrequency(0.5f) / 96000.0f, 1e-7);
}

TEST_F(XPanderFilterVoiceTest, TheCutoffIsHeldBelowTheLimitAtEveryRate)
{
    struct Case {
        float rate;
        float value;
        float fc;
    };
    // The limit of 0.49 of the rate is 10804.5 Hz at 22050 Hz. 10900 Hz lies just above and is
    // held, while 10700 Hz lies just below and passes unchanged as about 0.485.
    const float above = rig.effect->normalizeParameterValue(5, 10900.0f);
    const float below = rig.effect->normalizeParameterValue(5, 10700.0f);
    const Case cases[] = {
        { 44100.0f, 1.0f, 18000.0f / 44100.0f }, { 48000.0f, 1.0f, 0.375f },
        { 22050.0f, above, 0.49f },              { 22050.0f, 1.0f, 0.49f },
        { 22050.0f, below, XPanderFilterEffect::cutoffFrequency(below) / 22050.0f },
    };
    for (const Case& c : cases) {
        RatedInstrument instrument(c.rate);
        auto module = makeFilter<XPanderFilterEffect>(instrument, "x");
        module->setParameter(5, c.value);
        auto* v = startFilterVoice<XPanderFilterVoiceDefaultVoice>(*module);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->cutoff.targetMix, c.fc, 1e-6) << c.rate << " " << c.value;
        // A new voice must start at its cutoff and not glide towards it.
        EXPECT_EQ(v->cutoff.currentMix, v->cutoff.targetMix);
    }
    EXPECT_NEAR(18000.0f / 44100.0f, 0.408f, 5e-4);
}

TEST_F(XPanderFilterVoiceTest, ACutoffJumpGlidesAndSnapsAtTheEndOfTheFirstCloseSpan)
{
    rig.set(5, 0.5f);
    renderSine(kSpan);
    const float from = voice().cutoff.currentMix;
    rig.set(5, 0.6f);
    const float to = voice().cutoff.targetMix;
    const float c = voice().cutoff.coefficient;
    // The glide counts as close once 0.2 % of the jump is left. At 50 ms this takes about 2181
    // samples, so it is first true at the end of the 35th span of 64.
    const float threshold = 0.002f * std::fabs(to - from);
    EXPECT_FALSE(voice().cutoff.settled);
    float expected = from;
    int spans = 0;
    // The limit of 1000 spans keeps a glide that never settles from hanging the test.
    for (; spans < 1000 && !voice().cutoff.settled; ++spans) {
        // The same float arithmetic as the voice's glide, in the same order, is what allows the
        // exact comparison below. Rewriting the expression could change the last bit and fail it.
        for (int i = 0; i < kSpan; ++i)
            expected = to + (expected - to) * c;
        renderSine(kSpan);
        // Closeness is examined once per span, after its last sample. If the threshold is passed
        // in mid-span, the glide goes on to the end of that span and then jumps to the target.
        if (std::fabs(to - expected) < threshold) {
            EXPECT_TRUE(voice().cutoff.settled) << spans;
            EXPECT_EQ(voice().cutoff.currentMix, to);
        } else {
            ASSERT_FALSE(voice().cutoff.settled) << spans;
            ASSERT_EQ(voice().cutoff.currentMix, expected) << spans;
            EXPECT_NE(voice().getLastRoutine(), Routine::Steady);
        }
    }
    EXPECT_TRUE(voice().cutoff.settled);
    EXPECT_GT(spans, 10);
    // One more span is rendered because the routine is judged for a span in which the cutoff was
    // at rest from its first sample.
    renderSine(kSpan);
    EXPECT_EQ(voice().getLastRoutine(), Routine::Steady);
}

TEST_F(XPanderFilterVoiceTest, AValueEqualToTheCurrentIsDoneAtOnceAndTheSteadyRoutineRuns)
{
    renderSine(kSpan);
    EXPECT_EQ(voice().getLastRoutine(), Routine::Steady);
    rig.set(6, 0.5f);
    // Writing the value a glide already holds must leave it settled. If it were marked as moving,
    // the span below would take a slower routine for no change in sound.
    voice().setParameter(6, voice().resonance.currentMix);
    voice().setParameter(9, voice().morph.currentMix);
    voice().setParameter(3, voice().getDezipper().currentMix);
    EXPECT_TRUE(voice().resonance.settled);
    EXPECT_TRUE(voice().morph.settled);
    EXPECT_TRUE(voice().getDezipper().settled);
    renderSine(kSpan);
    EXPECT_EQ(voice().getLastRoutine(), Routine::Steady);
}

TEST_F(XPanderFilterVoiceTest, AZeroCutoffTimeActsOnTheNextSample)
{
    // The coefficient becomes 0 for the running voice as well, without a restart, so one rendered
    // sample is enough to reach the target.
    ASSERT_TRUE(rig.setSettings(R"({"cutoffSmoothingTimeMs": 0})"));
    rig.set(5, 0.7f);
    renderSine(1);
    EXPECT_EQ(voice().cutoff.currentMix, voice().cutoff.targetMix);
    // The ladder's gain must follow in the same sample, computed from the new cutoff and not from
    // the one before.
    EXPECT_EQ(voice().filter.g, XPanderFilterVoiceDefaultVoice::KernelType::gainOf(voice().cutoff.targetMix));
}

TEST_F(XPanderFilterVoiceTest, AModeChangeAtRestRecomputesTheWeightsOnceInTheSteadyRoutine)
{
    renderSine(kSpan);
    // 9/11 scales to mode 9. No glide is involved, so the dirty flag is the sole sign that the
    // weights are out of date; the steady routine has to honour it and then clear it.
    rig.set(7, 9.0f / 11.0f);
    EXPECT_TRUE(voice().weightsDirty);
    EXPECT_EQ(voice().modeA, Modes::table[9]);
    renderSine(kSpan);
    EXPECT_EQ(voice().getLastRoutine(), Routine::Steady);
    EXPECT_FALSE(voice().weightsDirty);
    // The morph rests at 0, where A + (B - A) x 0 is A, so the weights must equal the table row
    // exactly.
    for (int i = 0; i < Modes::kNumWeights; ++i)
        EXPECT_EQ(voice().weights[i], Modes::table[9][i]) << i;
    // Out-of-range and NaN mode values stay inside the table.
    voice().setParameter(7, 5.0f);
    // NaN fails ordinary comparisons and could slip past a clamp into an index, so it is tried
    // apart from the plain out-of-range values. It ends at row 0, as -7 does, while 5 ends at row
    // 11.
    voice().setParameter(8, NAN);
    EXPECT_EQ(voice().modeA, Modes::table[11]);
    EXPECT_EQ(voice().modeB, Modes::table[0]);
    voice().setParameter(8, -7.0f);
    EXPECT_EQ(voice().modeB, Modes::table[0]);
}

TEST_F(XPanderFilterVoiceTest, TheBaseParametersOtherThanDryWetChangeNothing)
{
    // A second voice with the same start, which receives none of the writes, serves as the
    // reference for the output.
    EffectRig twin(XPanderFilterEffect::kTag);
    twin.start(VorPlugin::kPerVoiceLevel);
    auto& other = *dynamic_cast<XPanderFilterVoiceDefaultVoice*>(twin.noteVoice);
    // Index 3 is missing because it is Dry/Wet, the one base parameter this voice reacts to.
    for (int index : { 0, 1, 2, 4 })
        voice().setParameter(index, 0.77f);
    EXPECT_TRUE(voice().cutoff.settled && voice().resonance.settled && voice().morph.settled);
    EXPECT_TRUE(voice().getDezipper().settled);
    // A voice may have stale weights straight after its start, so the flag counts as a failure
    // just when the untouched twin does not have it.
    EXPECT_FALSE(voice().weightsDirty && !other.weightsDirty);
    std::vector<float> left(512), right(512), otherLeft(512), otherRight(512);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = otherLeft[i] = otherRight[i] = std::sin(0.2f * static_cast<float>(i));
    float* a[2] = { left.data(), right.data() };
    float* b[2] = { otherLeft.data(), otherRight.data() };
    voice().render(a, a, 0, 512);
    other.render(b, b, 0, 512);
    EXPECT_EQ(left, otherLeft);
    EXPECT_EQ(right, otherRight);
}

TEST_F(XPanderFilterVoiceTest, DryWetZeroPassesTheInputBitForBitWhileTheFilterRuns)
{
    rig.set(3, 0.0f);
    EffectRig fresh(XPanderFilterEffect::kTag);
    // Dry/Wet is set before the start, so the voice begins at 0. Set later, it would glide down
    // and the first samples would still contain filtered signal.
    fresh.effect->setParameter(3, 0.0f);
    fresh.start(VorPlugin::kPerVoiceLevel);
    auto& dry = *dynamic_cast<XPanderFilterVoiceDefaultVoice*>(fresh.noteVoice);
    std::vector<float> left(2048), right(2048);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.1f * static_cast<float>(i));
        right[i] = 0.5f * std::cos(0.3f * static_cast<float>(i));
    }
    // Separate output buffers keep the input intact for the comparison.
    std::vector<float> outL(left.size()), outR(left.size());
    float* ins[2] = { left.data(), right.data() };
    float* outs[2] = { outL.data(), outR.data() };
    for (int start = 0; start < 2048; start += kSpan)
        dry.render(ins, outs, start, kSpan);
    // The mix is (wet - x) x d + x, which returns x exactly for d = 0 as long as the wet signal is
    // finite.
    EXPECT_EQ(outL, left);
    EXPECT_EQ(outR, right);
    // The last stage holds signal, so the ladder was not skipped. Turning Dry/Wet up later
    // therefore meets a filter that has followed the input.
    EXPECT_NE(dry.filter.state.s4[0], 0.0f);
}

TEST_F(XPanderFilterVoiceTest, AStartedVoiceBeginsEmptyWithEveryGlideAtItsTarget)
{
    rig.set(5, 0.3f);
    rig.set(6, 0.9f);
    rig.set(9, 0.6f);
    renderSine(kSpan);
    // The parameters were written while the first voice was sounding. The new voice must take
    // their targets at once and none of that voice's glides or ladder contents.
    auto* started = startFilterVoice<XPanderFilterVoiceDefaultVoice>(*rig.effect);
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(started->cutoff.settled && started->resonance.settled && started->morph.settled);
    EXPECT_EQ(started->cutoff.currentMix, started->cutoff.targetMix);
    EXPECT_NEAR(started->cutoff.targetMix, XPanderFilterEffect::cutoffFrequency(0.3f) / EffectRig::kSampleRate, 1e-7);
    EXPECT_EQ(started->resonance.currentMix, 0.9f);
    EXPECT_EQ(started->morph.currentMix, 0.6f);
    EXPECT_EQ(started->filter.g, XPanderFilterVoiceDefaultVoice::KernelType::gainOf(started->cutoff.targetMix));
    EXPECT_EQ(started->filter.state.s1[0], 0.0f);
    EXPECT_EQ(started->filter.state.s4[1], 0.0f);
    // A started voice's first output is the filter's answer to one sample from silence.
    XPanderFilterVoiceDefaultVoice::KernelType reference = started->filter;
    float w[Modes::kNumWeights];
    Modes::morph(Modes::table[0], Modes::table[0], 0.6f, w);
    const Vudarar::Dsp::Float2 x { 0.5f, 0.25f };
    // The mix is written out even though Dry/Wet is 1, since subtracting and adding x again can
    // round differently from the plain wet value, and the results are compared exactly.
    const Vudarar::Dsp::Float2 expected = (reference.tick(w, x) - x) * 1.0f + x;
    float left = 0.5f, right = 0.25f;
    float* channels[2] = { &left, &right };
    started->render(channels, channels, 0, 1);
    EXPECT_EQ(left, expected[0]);
    EXPECT_EQ(right, expected[1]);
}

TEST_F(XPanderFilterVoiceTest, ARoutineGivenNoSamplesLeavesTheLadderAsItWas)
{
    renderSine(300);
    // The copy takes the whole kernel, state included, at a moment when 300 samples have left it
    // non-empty.
    const XPanderFilterVoiceDefaultVoice::KernelType before = voice().filter;
    float* none[2] = { nullptr, nullptr };
    voice().render(none, none, 0, 0);
    // The two routines are called directly because a render of zero samples need not reach them.
    // Null pointers are acceptable with a count of 0, as no sample is read or written.
    voice().processSteadyBlock(nullptr, nullptr, nullptr, nullptr, 0);
    voice().processBlock<true, true, true>(nullptr, nullptr, nullptr, nullptr, 0, Routine::AllMoving);
    XPanderFilterVoiceDefaultVoice::KernelType after = voice().filter;
    XPanderFilterVoiceDefaultVoice::KernelType expected = before;
    // Both copies are fed the same 16 samples and compared by output, which also reveals a change
    // in memory that the stage states alone would not show.
    for (int i = 0; i < 16; ++i) {
        const Vudarar::Dsp::Float2 x { 0.1f * static_cast<float>(i), 0.0f };
        const auto a = after.tick(voice().weights, x);
        const auto b = expected.tick(voice().weights, x);
        EXPECT_EQ(a[0], b[0]) << i;
        EXPECT_EQ(a[1], b[1]) << i;
    }
    EXPECT_EQ(after.state.s1[0], expected.state.s1[0]);
}

// ---- A double-precision model of one voice: four one-pole glides settled after each span,
// the ladder at twice the rate with the Padé warp and tanh saturator, the half-band decimator.
struct ModelGlide {
    // Here c is the share of the distance kept per sample, and step is the settle threshold, not
    // an increment.
    double c = 0.0, current = 0.0, target = 0.0, step = 1e-6;
    bool done = true;

    void set(double v)
    {
        target = v;
        // The threshold is 0.2 % of the jump with a floor of 1e-6: a jump of 0.01 gives 2e-5,
        // while one of 0.0001 would give 2e-7 and takes the floor. It is measured from where the
        // glide stands now, so a new target in mid-glide gets its own threshold.
        step = std::max(1e-6, 0.002 * std::fabs(v - current));
        done = v == current;
    }
    double next()
    {
        if (!done)
            current = target + (current - target) * c;
        return current;
    }
    void settle()
    {
        // Called once after a span. A glide that is near enough is placed exactly on its target,
        // so later samples see a constant.
        if (done)
            return;
        done = step > std::fabs(target - current);
        if (done)
            current = target;
    }
};

struct ModelVoice {
    // Four integrator states for each of the two channels, then the five delay cells of each
    // channel's decimator. The glides below are shared by both channels.
    double s[2][4] = {};
    double cells[2][5] = {};
    ModelGlide cutoff, rez, morph, dryWet;
    const float* a = Modes::table[0];
    const float* b = Modes::table[0];

    static double gainOf(double fc)
    {
        // The cutoff is a fraction of the input rate, and the factor 0.5 accounts for the ladder
        // running twice as fast. With T as the Padé form of tan(t), t(15 - t^2) / (15 - 6t^2), the
        // result is T / (1 + T). For fc = 0.00889, t is 0.01396 and the gain 0.01377.
        const double t = fc * 0.5 * M_PI;
        return (t * t - 15.0) * t / ((t + 1.0) * -15.0 + (t + 6.0) * t * t);
    }
    static double sat(double v)
    {
        // A Padé form of tanh: 1 gives 0.76159, as tanh does. It has no hard ceiling, because the
        // numerator is one degree higher than the denominator and large inputs grow as v / 28.
        const double v2 = v * v;
        return (((v2 + 378.0) * v2 + 17325.0) * v2 + 135135.0) * v / (((28.0 * v2 + 3150.0) * v2 + 62370.0) * v2 + 135135.0);
    }
    static double decimate(double* c, double x0, double x1)
    {
        // A half-band filter of eleven taps. The first sample of a pair meets c3, c2, c1, c1, c2,
        // c3 over six outputs, and the second meets the centre tap 0.5 alone. The two sets sum to
        // 0.5 each, so a constant input passes at gain 1.
        const double c0 = 0.5, c1 = 52.0 / 173.0, c2 = -11.0 / 173.0, c3 = 9.0 / 692.0;
        const double result = c[4] + c3 * x0;
        // The cells are updated from the last to the first, because each line needs the value its
        // lower neighbour had before this call.
        c[4] = c[3] + c2 * x0;
        c[3] = c[2] + c1 * x0;
        c[2] = c0 * x1 + c1 * x0 + c[1];
        c[1] = c2 * x0 + c[0];
        c[0] = c3 * x0;
        return result;
    }

    void span(const float* inL, const float* inR, double* outL, double* outR, int count)
    {
        // Glides advance once per input sample, and the two ladder steps of that sample share the
        // resulting gain, resonance and weights.
        for (int i = 0; i < count; ++i) {
            const double fc = cutoff.next();
            const double r = rez.next();
            const double m = morph.next();
            const double d = dryWet.next();
            // Resonance from 0 to 1 becomes a feedback amount from 1 to 5.1; 0.5 gives 3.05.
            const double k = r * 4.1 + 1.0;
            const double g = gainOf(fc);
            // This solves the loop without a delay in the feedback: the output of four stages
            // depends on the input through g^4, and dividing by 1 + k g^4 accounts for it.
            const double G = 1.0 / (k * g * g * g * g + 1.0);
            double w[6];
            // Weights 0 to 4 mix the ladder input and the four stage outputs. Weight 5 scales the
            // signal going in.
            for (int j = 0; j < 6; ++j)
                w[j] = a[j] + (static_cast<double>(b[j]) - a[j]) * m;
            const double x[2] = { inL[i], inR[i] };
            double out[2];
            for (int lane = 0; lane < 2; ++lane) {
                // The input is held for both steps, not interpolated. The factor 1.5 drives the
                // saturator harder and is taken back by the 2/3 after the decimator.
                const double held = x[lane] * ((k + 1.0) * 1.5 * w[5]);
                double mixes[2];
                double* st = s[lane];
                for (int step = 0; step < 2; ++step) {
                    // The part of the fourth stage's output that comes from the states alone. It
                    // has to be read before the stages below overwrite them.
                    const double S = (((g * st[0] + st[1]) * g + st[2]) * g + st[3]) * (1.0 - g);
                    const double u = sat(held - k * S) * G;
                    double e = u, y[4];
                    for (int n = 0; n < 4; ++n) {
                        // A trapezoidal integrator: the output moves by delta and the state by
                        // twice that. With a state of 0, an input of 1 and a gain of 0.1, the
                        // output is 0.1 and the new state 0.2.
                        const double delta = (e - st[n]) * g;
                        y[n] = st[n] + delta;
                        st[n] = y[n] + delta;
                        e = y[n];
                    }
                    mixes[step] = w[0] * u + w[1] * y[0] + w[2] * y[1] + w[3] * y[2] + w[4] * y[3];
                }
                const double wet = decimate(cells[lane], mixes[0], mixes[1]) * 0.6666667;
                out[lane] = (wet - x[lane]) * d + x[lane];
            }
            outL[i] = out[0];
            outR[i] = out[1];
        }
        // Settling waits for the end of the span, as in the voice. The model must therefore be
        // called with the same span lengths, or the two snap to their targets at different
        // samples.
        dryWet.settle();
        morph.settle();
        cutoff.settle();
        rez.settle();
    }
};

TEST_F(XPanderFilterVoiceTest, EveryRoutineAgreesWithADoublePrecisionModel)
{
    struct Case {
        Routine routine;
        bool cutoff, morph, dryWet;
    };
    // The flags name the groups set in motion and the routine expected for them. The steady
    // routine appears twice because a moving Dry/Wet on its own is handled there as well.
    const Case cases[] = {
        { Routine::AllMoving, true, true, true },      { Routine::CutoffAndMorph, true, true, false },
        { Routine::CutoffAndDryWet, true, false, true }, { Routine::Cutoff, true, false, false },
        { Routine::MorphAndDryWet, false, true, true }, { Routine::Morph, false, true, false },
        { Routine::Steady, false, false, true },        { Routine::Steady, false, false, false },
    };
    const float rate = EffectRig::kSampleRate;
    for (const Case& c : cases) {
        EffectRig each(XPanderFilterEffect::kTag);
        // Long glides keep the moving groups moving for the whole render.
        ASSERT_TRUE(each.setSettings(R"({"cutoffSmoothingTimeMs": 400, "rezSmoothingTimeMs": 300,
            "morphSmoothingTimeMs": 300, "dryWetSmoothingTimeMs": 300})"));
        const float initial[] = { 1.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.2f };
        // Starting values are written before the start, so the voice begins with its glides at
        // rest and the model can be set to the same point.
        each.effect->setParameter(3, initial[0]);
        each.effect->setParameter(5, initial[1]);
        each.effect->setParameter(6, initial[2]);
        each.effect->setParameter(7, 3.0f / 11.0f);
        each.effect->setParameter(8, 5.0f / 11.0f);
        each.effect->setParameter(9, initial[5]);
        each.start(VorPlugin::kPerVoiceLevel);
        auto& v = *dynamic_cast<XPanderFilterVoiceDefaultVoice*>(each.noteVoice);

        ModelVoice model;
        auto coefficient = [rate](double ms) { return std::exp(-2.0 * M_PI / (ms * 0.001 * rate)); };
        model.cutoff.c = coefficient(400.0);
        model.rez.c = model.morph.c = model.dryWet.c = coefficient(300.0);
        // These rows must match the 3/11 and 5/11 given to the module above.
        model.a = Modes::table[3];
        model.b = Modes::table[5];
        // The model takes the cutoff target from the voice, so a difference in the output comes
        // from the signal path and not from the mapping of the parameter.
        model.cutoff.current = model.cutoff.target = v.cutoff.targetMix;
        model.rez.current = model.rez.target = 0.5;
        model.morph.current = model.morph.target = 0.2;
        model.dryWet.current = model.dryWet.target = 1.0;

        if (c.cutoff) {
            each.set(5, 0.62f);
            model.cutoff.set(v.cutoff.targetMix);
            // The value equals the current one, so the model's resonance stays at rest while the
            // cutoff glides.
            model.rez.set(0.5);
        }
        if (c.morph) {
            each.set(9, 0.9f);
            model.morph.set(0.9f);
        }
        if (c.dryWet) {
            each.set(3, 0.4f);
            model.dryWet.set(0.4f);
        }
        const int frames = 4096;
        std::vector<float> left(frames), right(frames);
        for (int i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = 0.25f * std::sin(0.043f * static_cast<float>(i));
            right[static_cast<std::size_t>(i)] = 0.2f * std::sin(0.011f * static_cast<float>(i) + 1.0f);
        }
        // The voice renders in place and overwrites its input, so the model needs copies taken
        // beforehand.
        const std::vector<float> inL = left, inR = right;
        std::vector<double> modelL(frames), modelR(frames);
        float* channels[2] = { left.data(), right.data() };
        bool sawRoutine = false;
        for (int start = 0; start < frames; start += kSpan) {
            v.render(channels, channels, start, kSpan);
            // It is enough that the expected routine ran in one span; the error below covers the
            // whole render in any case.
            sawRoutine = sawRoutine || v.getLastRoutine() == c.routine;
            model.span(inL.data() + start, inR.data() + start, modelL.data() + start, modelR.data() + start, kSpan);
        }
        EXPECT_TRUE(sawRoutine) << static_cast<int>(c.routine);
        double error = 0.0, energy = 0.0;
        for (int i = 0; i < frames; ++i) {
            const auto n = static_cast<std::size_t>(i);
            error += (left[n] - modelL[n]) * (left[n] - modelL[n]) + (right[n] - modelR[n]) * (right[n] - modelR[n]);
            energy += modelL[n] * modelL[n] + modelR[n] * modelR[n];
        }
        // The root of error over energy, taken across both channels, is independent of the
        // signal's level. The bound of 1e-4, or -80 dB, leaves room for the voice's float
        // arithmetic against the model's doubles but not for a differing coefficient or order of
        // steps.
        const double relative = std::sqrt(error / energy);
        std::printf("routine %d: relative RMS error %.3g\n", static_cast<int>(c.routine), relative);
        EXPECT_LT(relative, 1e-4) << static_cast<int>(c.routine);
    }
}

} // namespace

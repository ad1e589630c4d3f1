/*
 * Checks a two-pole recursion whose output is soft-clipped before it is fed back, along with the
 * cosine and cutoff helpers behind its coefficients. The fixture owns one rated instrument and one
 * module; tests set module parameters, start a voice, and then read its coefficients or render
 * through it. Expected gains, the impulse response and the ringing at radius one all follow from
 * out = softClip((1 - r2) * in + b1 * y1 - r2 * y2). The last test runs this module and its
 * two-zero high-pass counterpart through noise at the parameter ends.
 */
#include "engine/modules/filters/TwoPolesLowpassEffect.h"

#include "engine/modules/filters/TwoPoleDesign.h"
#include "engine/modules/filters/TwoZeroesHighpassEffect.h"
#include "framework/voices/QuarterWave.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::TwoPolesLowpassEffect;

namespace {
namespace TwoPolesLowpassEffectTestHelpers {
constexpr float kRate = 48000.0f;
// The cutoff in hertz at the default value 0.5, shown as 561 Hz; the gain probes are multiples of
// it.
constexpr double kFc = 560.66;
} // namespace TwoPolesLowpassEffectTestHelpers

class TwoPolesTest : public SingletonFixture {
protected:
    TwoPolesLowpassEffect::Voice* play() { return startFilterVoice<TwoPolesLowpassEffect::Voice>(*lp); }

    // The rig is declared before the module made from it, so it is built first and destroyed last.
    RatedInstrument rig { TwoPolesLowpassEffectTestHelpers::kRate };
    ModuleHandle<TwoPolesLowpassEffect> lp = makeFilter<TwoPolesLowpassEffect>(rig, "lp");
};

// Renders `input` on both channels through `voice`, block by block.
std::array<std::vector<float>, 2> renderBoth(Vudarar::IVoice& voice, const std::vector<float>& input)
{
    // render takes non-const sample pointers, so each channel gets its own copy and the caller's
    // input stays as it was.
    std::vector<float> inL = input, inR = input;
    std::array<std::vector<float>, 2> out { std::vector<float>(input.size()), std::vector<float>(input.size()) };
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    // One call covers the whole input, and the voice keeps its state afterwards, so a later call
    // continues the same signal.
    voice.render(ins, outs, 0, static_cast<int>(input.size()));
    return out;
}

} // namespace

TEST(TwoPoleDesign, TheCosineTermFollowsTheCubicWaveAndIsHeldNearMinusOneAboveHalfTheRate)
{
    EXPECT_EQ(Vudarar::cubicQuarterWave(0.0f), 0.0f);
    EXPECT_EQ(Vudarar::cubicQuarterWave(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(Vudarar::cubicQuarterWave(0.5f), 0.6875f);
    EXPECT_EQ(Vor::TwoPoleDesign::cosineTerm(0.0f), 1.0f);
    EXPECT_NEAR(Vor::TwoPoleDesign::cosineTerm(0.25f), 0.0f, 1e-6);
    EXPECT_NEAR(Vor::TwoPoleDesign::cosineTerm(0.1f), Vudarar::cubicQuarterWave(0.6f), 1e-6);
    // The term stops falling near 0.499 of the rate, where 1 - 4f is -0.996, so it never quite
    // reaches -1 for higher frequencies.
    const float held = -Vudarar::cubicQuarterWave(0.996f);
    EXPECT_NEAR(held, -0.99998f, 1e-5);
    for (float f : { 0.4991f, 0.6f, 3.0f })
        EXPECT_NEAR(Vor::TwoPoleDesign::cosineTerm(f), held, 1e-6) << f;
    EXPECT_EQ(Vor::TwoPoleDesign::cosineTerm(-0.3f), 1.0f) << "negative frequencies read as 0";
}

TEST_F(TwoPolesTest, HasCutoffAndAnUnnamedRadiusWithTheirDisplays)
{
    EXPECT_EQ(lp->getNumParameters(), 7);
    EXPECT_EQ(lp->getParameterName(5), "Cutoff");
    EXPECT_EQ(lp->getParameterName(6), "");
    EXPECT_EQ(lp->getParameterDefault(5), 0.5f);
    EXPECT_EQ(lp->getParameterDefault(6), 0.0f);
    EXPECT_FALSE(lp->isParameterBipolar(5));
    EXPECT_FALSE(lp->isParameterBipolar(6));
    EXPECT_EQ(lp->getParameterDisplay(5, 0.5f), "561 Hz");
    EXPECT_EQ(lp->getParameterDisplay(6, 0.5f), "50");
    // The display is the value times 100, rounded: 0.256 gives 25.6 and reads 26.
    EXPECT_EQ(lp->getParameterDisplay(6, 0.256f), "26");
}

// At 0.5 the radius is 0.5 * (2 - 0.5) = 0.75 and its square 0.5625. At 0 the feedback vanishes
// and the input gain is 1, which leaves the soft clip x - 4/27 * x^3 alone: 1 gives 23/27 =
// 0.85185, and anything from 1.5 up gives 1.
TEST_F(TwoPolesTest, TheRadiusIsVTimesTwoMinusVAndTheClipReachesOneAtOneAndAHalf)
{
    auto* voice = play();
    voice->setModulationValue(6, 0.5f);
    EXPECT_EQ(voice->r, 0.75f);
    EXPECT_EQ(voice->r2, 0.5625f);
    EXPECT_FLOAT_EQ(voice->b1, 2.0f * voice->c * 0.75f);

    voice->setModulationValue(6, 0.0f);
    auto out = renderBoth(*voice, { 2.0f });
    EXPECT_EQ(out[0][0], 1.0f);
    voice->clear();
    out = renderBoth(*voice, { 1.0f });
    EXPECT_FLOAT_EQ(out[0][0], 0.85185185f);
    EXPECT_FLOAT_EQ(out[1][0], 0.85185185f);
}

TEST_F(TwoPolesTest, AtRadiusOneAnyRingingStaysWithinOne)
{
    auto* voice = play();
    voice->setModulationValue(6, 0.9f);
    std::vector<float> input(100, 0.0f);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 3.0f * std::sin(0.3f * static_cast<float>(i));
    // This pass only builds up state at radius 0.9 * 1.1 = 0.99. The voice is not cleared before
    // the radius goes to one, because that state is the ringing measured below.
    renderBoth(*voice, input);
    voice->setModulationValue(6, 1.0f);
    EXPECT_EQ(voice->r, 1.0f);
    // At radius one the input gain 1 - r2 is 0, so the constant 0.5 adds nothing and the output is
    // the old ringing alone, bounded by the clip.
    const auto out = renderBoth(*voice, std::vector<float>(48000, 0.5f));
    float peak = 0.0f;
    for (const auto& channel : out)
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.1f) << "the held ringing goes on";
}

TEST_F(TwoPolesTest, DryWetZeroPassesBothChannelsAndInPlaceMatchesSeparateBuffers)
{
    lp->setParameter(6, 0.7f);
    expectDryWetZeroPassesAndInPlaceMatchesSeparateBuffers<TwoPolesLowpassEffect::Voice>(*lp);
}

// The response must equal this recursion bit for bit, so the products are formed in the voice's
// order. The parameter is set before play so that the voice's coefficients belong to the same
// radius as the response.
TEST_F(TwoPolesTest, TheResponseIsTheClippedRecursionOfTheVoiceCoefficients)
{
    lp->setParameter(6, 0.6f);
    std::vector<float> response(VorFilter::kImpulseResponseLength);
    lp->computeImpulseResponse(response.data());
    auto* voice = play();
    const float r2 = voice->r2, b1 = voice->b1;
    EXPECT_EQ(response[0], TwoPolesLowpassEffect::softClip(1.0f - r2));
    float e1 = response[0], e2 = 0.0f;
    for (std::size_t n = 1; n < response.size(); ++n) {
        const float e = TwoPolesLowpassEffect::softClip(b1 * e1 - r2 * e2);
        ASSERT_EQ(response[n], e) << n;
        e2 = e1;
        e1 = e;
    }
}

// At radius value 0.5 the gain near 0 Hz is (1 - r2) / (1 - b1 + r2) = 0.4375 / (1 - 1.4952 +
// 0.5625), about 6.5 or 16.25 dB, which is the first figure of that row. Each probe gets a newly
// started voice, so no ringing carries over from the one before.
TEST_F(TwoPolesTest, GainAtProbeFrequenciesRisesWithTheRadius)
{
    struct Case {
        float radius;
        std::array<double, 5> expected;
    };
    const Case cases[] = {
        { 0.0f, { 0.00, 0.00, 0.00, 0.00, 0.00 } },
        { 0.5f, { 16.25, 16.14, 15.82, 14.59, -0.15 } },
        { 0.9f, { 9.81, 11.66, 20.59, 2.40, -28.06 } },
    };
    const double ratios[] = { 0.1, 0.5, 1.0, 2.0, 10.0 };
    FilterGainMeter meter;
    meter.rate = TwoPolesLowpassEffectTestHelpers::kRate;
    for (const auto& c : cases) {
        lp->setParameter(6, c.radius);
        for (int i = 0; i < 5; ++i) {
            auto* voice = play();
            const double got = meter.gainDb(renderOf(*voice), TwoPolesLowpassEffectTestHelpers::kFc * ratios[i]);
            lp->stopAllVoices(true);
            const double want = c.expected[i];
            EXPECT_NEAR(got, want, want < -40.0 ? 1.0 : 0.2) << c.radius << " at " << ratios[i] << " fc";
        }
    }
}

// With poles at radius 0.99 a plain decay would enter the subnormal range after roughly 8700
// samples, about 0.18 s, so ten seconds of silence leave ample time for it to show.
TEST_F(TwoPolesTest, HoldsNoSubnormalInTenSecondsOfSilenceAfterNoise)
{
    lp->setParameter(6, 0.9f);
    auto* voice = play();
    FilterNoiseRunner runner;
    runner.rate = TwoPolesLowpassEffectTestHelpers::kRate;
    runner.noiseSeconds = 1.0;
    runner.silenceSeconds = 10.0;
    std::size_t subnormalStates = 0;
    // The wrapper looks at the stored states after every render call, since a subnormal could sit
    // there without appearing in the output, and it passes the voice's return value on to the
    // runner.
    auto render = [&](float** in, float** out, int start, int length) {
        const bool alive = voice->render(in, out, start, length);
        for (int ch = 0; ch < 2; ++ch)
            for (float v : { voice->y1[ch], voice->y2[ch] })
                subnormalStates += std::fpclassify(v) == FP_SUBNORMAL ? 1 : 0;
        return alive;
    };
    const FilterNoiseRun run = runner.run(render);
    EXPECT_TRUE(run.allFinite);
    EXPECT_EQ(run.subnormals, 0u);
    EXPECT_EQ(subnormalStates, 0u);
}

class TwoPoleStability : public SingletonFixture {};

TEST_F(TwoPoleStability, BothModulesStayFiniteUnderNoiseAtTheCutoffAndRadiusEnds)
{
    FilterNoiseRunner runner;
    runner.silenceSeconds = 1.0;
    for (float rate : { 44100.0f, 48000.0f }) {
        // Rig and modules are rebuilt for each rate, with the rig first because both modules are
        // made from it.
        RatedInstrument rig(rate);
        runner.rate = rate;
        auto lowPass = makeFilter<TwoPolesLowpassEffect>(rig, "lp");
        auto highPass = makeFilter<Vor::TwoZeroesHighpassEffect>(rig, "hp");
        for (float cutoff : { 0.0f, 1.0f })
            for (float radius : { 0.0f, 1.0f }) {
                for (VorPlugin* m : { static_cast<VorPlugin*>(lowPass.get()), static_cast<VorPlugin*>(highPass.get()) }) {
                    m->setParameter(5, cutoff);
                    m->setParameter(6, radius);
                    Vudarar::IVoice* voice = m->startVoice(60, 100, 0, nullptr);
                    ASSERT_NE(voice, nullptr);
                    const FilterNoiseRun run = runner.run(renderOf(*voice));
                    m->stopAllVoices(true);
                    EXPECT_TRUE(run.allFinite) << m->getPath() << " " << rate << " cutoff " << cutoff << " radius "
                                               << radius << " first at " << run.firstNonFinite;
                }
            }
    }
}

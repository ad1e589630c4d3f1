/*
 * Checks a two-zero filter without feedback, out = x - b1 * x1 + r2 * x2, whose taps come from the
 * cutoff's cosine term and the radius. The fixture owns a rated instrument and one module; tests
 * set parameters, start a voice, and read the taps from its fields, from a rendered impulse, from
 * the module's response and from measured gains.
 */
#include "engine/modules/filters/TwoZeroesHighpassEffect.h"

#include "engine/modules/filters/TwoPoleDesign.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::TwoZeroesHighpassEffect;

namespace {
namespace TwoZeroesHighpassEffectTestHelpers {
constexpr float kRate = 48000.0f;
constexpr double kFc = 560.66;
} // namespace TwoZeroesHighpassEffectTestHelpers

class TwoZeroesTest : public SingletonFixture {
protected:
    TwoZeroesHighpassEffect::Voice* play() { return startFilterVoice<TwoZeroesHighpassEffect::Voice>(*hp); }

    // The module below is made from this rig, so the rig must stay declared first.
    RatedInstrument rig { TwoZeroesHighpassEffectTestHelpers::kRate };
    ModuleHandle<TwoZeroesHighpassEffect> hp = makeFilter<TwoZeroesHighpassEffect>(rig, "hp");
};

} // namespace

TEST_F(TwoZeroesTest, HasCutoffAndAnUnnamedRadiusWithTheirDisplays)
{
    EXPECT_EQ(hp->getNumParameters(), 7);
    EXPECT_EQ(hp->getParameterName(5), "Cutoff");
    EXPECT_EQ(hp->getParameterName(6), "");
    EXPECT_EQ(hp->getParameterDefault(5), 0.5f);
    EXPECT_EQ(hp->getParameterDefault(6), 0.0f);
    EXPECT_FALSE(hp->isParameterBipolar(6));
    EXPECT_EQ(hp->getParameterDisplay(5, 0.5f), "561 Hz");
    EXPECT_EQ(hp->getParameterDisplay(6, 0.5f), "50");
    EXPECT_EQ(hp->getParameterDisplay(6, 0.256f), "26");
}

// Here the radius is the value itself, 0.5 with square 0.25, with no curve applied as in the
// two-pole low-pass. A unit impulse then reads out the taps in order: 1, -b1, r2.
TEST_F(TwoZeroesTest, TheRadiusIsTheValueAndTheTapsFollowTheFirFormula)
{
    auto* voice = play();
    voice->setModulationValue(6, 0.5f);
    EXPECT_EQ(voice->r, 0.5f);
    EXPECT_EQ(voice->r2, 0.25f);
    voice->setModulationValue(5, 1.0f);
    EXPECT_EQ(voice->c, Vor::TwoPoleDesign::cosineTerm(Vor::TwoPoleDesign::cutoffFrequency(1.0f) / TwoZeroesHighpassEffectTestHelpers::kRate));
    EXPECT_FLOAT_EQ(voice->b1, 2.0f * voice->c * 0.5f);

    std::vector<float> inL { 1.0f, 0.0f, 0.0f, 0.0f }, inR = inL, outL(4), outR(4);
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };
    voice->render(ins, outs, 0, 4);
    EXPECT_FLOAT_EQ(outL[0], 1.0f);
    EXPECT_FLOAT_EQ(outL[1], -voice->b1);
    EXPECT_FLOAT_EQ(outL[2], voice->r2);
    // The bound leaves room for a tiny residue after the last tap but not for real feedback.
    EXPECT_NEAR(outL[3], 0.0f, 1e-23f);
    EXPECT_FLOAT_EQ(outR[1], -voice->b1);
}

TEST_F(TwoZeroesTest, DryWetZeroPassesBothChannelsAndInPlaceMatchesSeparateBuffers)
{
    hp->setParameter(6, 0.7f);
    expectDryWetZeroPassesAndInPlaceMatchesSeparateBuffers<TwoZeroesHighpassEffect::Voice>(*hp);
}

TEST_F(TwoZeroesTest, TheResponseHasExactlyTheThreeTaps)
{
    hp->setParameter(6, 0.8f);
    // The buffer starts at 9 so that an entry the module did not write would be counted as nonzero
    // below.
    std::vector<float> response(VorFilter::kImpulseResponseLength, 9.0f);
    hp->computeImpulseResponse(response.data());
    const float c = Vor::TwoPoleDesign::cosineTerm(Vor::TwoPoleDesign::cutoffFrequency(0.5f) / TwoZeroesHighpassEffectTestHelpers::kRate);
    EXPECT_EQ(response[0], 1.0f);
    EXPECT_EQ(response[1], -2.0f * c * 0.8f);
    EXPECT_EQ(response[2], 0.8f * 0.8f);
    std::size_t nonZero = 0;
    for (float v : response)
        nonZero += v != 0.0f ? 1 : 0;
    EXPECT_EQ(nonZero, 3u);
}

TEST_F(TwoZeroesTest, GainAtProbeFrequenciesDeepensTowardsTheZeroes)
{
    struct Case {
        float radius;
        std::array<double, 5> expected;
    };
    const Case cases[] = {
        { 0.5f, { -11.93, -11.91, -11.84, -11.58, -5.90 } },
        { 1.0f, { -43.89, -45.85, -59.47, -36.44, -5.88 } },
    };
    const double ratios[] = { 0.1, 0.5, 1.0, 2.0, 10.0 };
    FilterGainMeter meter;
    meter.rate = TwoZeroesHighpassEffectTestHelpers::kRate;
    for (const auto& c : cases) {
        hp->setParameter(6, c.radius);
        for (int i = 0; i < 5; ++i) {
            auto* voice = play();
            const double got = meter.gainDb(renderOf(*voice), TwoZeroesHighpassEffectTestHelpers::kFc * ratios[i]);
            hp->stopAllVoices(true);
            const double want = c.expected[i];
            // Deep figures get 1 dB of room because a small absolute error is large in decibels
            // there.
            EXPECT_NEAR(got, want, want < -40.0 ? 1.0 : 0.2) << c.radius << " at " << ratios[i] << " fc";
        }
    }
}

#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"
#include "dsp/effects/reverbs/OctaveShifter.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

std::vector<float> plateNoise(std::size_t frames, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> v(frames);
    for (float& x : v)
        x = sample(random);
    return v;
}

} // namespace

TEST(PlateReverbs, LinesTapsAndBuffersFollowTheRate)
{
    DelayKitRig<DattorroReverb> rig(44100.0f);
    const DattorroReverb& plate = *rig.module;
    // Input diffusers; left half A, delay, B, last; right half C, delay, D, last.
    const int sizes[12] = { 210, 158, 561, 410, 995, 6598, 2667, 5512, 1345, 6248, 3935, 4686 };
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(plate.getLineSize(k), sizes[k]) << k;
    EXPECT_EQ(plate.getPreDelaySize(), 11025);
    EXPECT_EQ(plate.getOctaveSize(), 33075);
    const int leftTaps[7] = { 394, 4406, 2834, 2957, 2948, 277, 1579 };
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(plate.getLeftTap(k), leftTaps[k]) << k;
}

TEST(PlateReverbs, DecayAndDiffusionGiveTheirGains)
{
    DelayKitRig<DattorroReverbSimplified> rig;
    DattorroReverbSimplified& plate = *rig.module;
    struct DecayCase {
        float decay;
        float gain;
    };
    for (const DecayCase c : { DecayCase { 0.0f, 0.1f }, DecayCase { 1.0f, 0.999f }, DecayCase { 0.75f, 0.9428125f } }) {
        plate.setParameter(PlateReverbCore::kDecay, c.decay);
        EXPECT_NEAR(plate.getDecayGain(), c.gain, 1e-6f) << c.decay;
    }
    plate.setParameter(PlateReverbCore::kDiffusion, 0.5f);
    const float gains[4] = { 0.76f, 0.666f, 0.707f, 0.571f };
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(plate.getDiffusionGain(k), gains[k]) << k;
}

TEST(PlateReverbs, ThePreDelayShowsTheDelayItApplies)
{
    const vqParameterTypeFloat& type = *PlateReverbCore::typePreDelay();
    char text[32];
    type.formatValue(text, sizeof text, 0.25f);
    EXPECT_STREQ(text, "62");
    EXPECT_FLOAT_EQ(type.parseValue("100", 0.0f), 0.4f);

    DelayKitRig<DattorroReverb> rig(44100.0f);
    EXPECT_EQ(rig.module->getPreDelayLength() - 1, 2756) << "the default 0.25 delays by 2756 samples";
    // The wet onset moves by the pre-delay: 11024 samples at 1, none at 0.
    const auto onset = [](float preDelay) {
        DelayKitRig<DattorroReverb> plate(44100.0f);
        plate.setAtOnce({ { PlateReverbCore::kPreDelay, preDelay }, { DattorroReverb::kMix, 1.0f } });
        std::vector<float> left(20000, 0.0f), right(20000, 0.0f);
        left[0] = right[0] = 1.0f;
        plate.render(left, right);
        return firstAbove(left, 1e-9f);
    };
    EXPECT_EQ(onset(1.0f) - onset(0.0f), 11024u);
}

TEST(PlateReverbs, MixZeroPassesTheInputAndWidthZeroGivesEqualOutputs)
{
    const std::vector<float> inLeft = plateNoise(20000, 1), inRight = plateNoise(20000, 2);
    DelayKitRig<DattorroReverb> full;
    full.setAtOnce({ { DattorroReverb::kMix, 0.0f } });
    std::vector<float> left = inLeft, right = inRight;
    full.render(left, right);
    EXPECT_EQ(std::memcmp(left.data(), inLeft.data(), left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(right.data(), inRight.data(), right.size() * sizeof(float)), 0);

    DelayKitRig<DattorroReverb> wideFull;
    wideFull.setAtOnce({ { DattorroReverb::kMix, 1.0f }, { DattorroReverb::kStereoWidth, 0.0f } });
    DelayKitRig<DattorroReverbSimplified> wideSimple;
    wideSimple.setAtOnce({ { DattorroReverbSimplified::kMix, 1.0f }, { DattorroReverbSimplified::kStereoWidth, 0.0f } });
    // A centred input: the two outputs must then agree to the bit.
    std::vector<float> l1 = inLeft, r1 = inLeft, l2 = inLeft, r2 = inLeft;
    wideFull.render(l1, r1);
    wideSimple.render(l2, r2);
    EXPECT_EQ(l1, r1);
    EXPECT_EQ(l2, r2);
    EXPECT_GT(peakOf(l1), 0.01f);
}

TEST(PlateReverbs, TheGainDataLowersOnlyTheFullPlatesWetGain)
{
    DattorroReverb plate(nullptr, nullptr);
    EXPECT_FLOAT_EQ(plate.getWetGain(), 1.0f);
    EXPECT_FALSE(plate.setData(fourCharCode("gaim"), nullptr, 0));
    EXPECT_FLOAT_EQ(plate.getWetGain(), 1.0f);
    EXPECT_TRUE(plate.setData(fourCharCode("gain"), nullptr, 0));
    EXPECT_FLOAT_EQ(plate.getWetGain(), 0.25f);
    DattorroReverbSimplified simple(nullptr, nullptr);
    EXPECT_FLOAT_EQ(simple.getWetGain(), 0.25f);
}

TEST(PlateReverbs, TheOctaveShifterHasUnityGainAtLowFrequenciesAndFeedsBackOnlyWhenAsked)
{
    OctaveShifter shifter;
    shifter.setSize(33075);
    float y = 0.0f;
    for (int i = 0; i < 3 * 33075; ++i)
        y = shifter.process(0.5f, 0.0f);
    EXPECT_NEAR(y, 0.5f, 0.5f * 0.01f) << "octave(DC) = DC";

    OctaveShifter plain;
    plain.setSize(4000);
    plain.process(1.0f, 0.0f);
    float late = 0.0f;
    for (int i = 0; i < 12000; ++i) {
        const float v = plain.process(0.0f, 0.0f);
        if (i > 8000)
            late = std::max(late, std::fabs(v));
    }
    EXPECT_EQ(late, 0.0f) << "without feedback nothing circulates";
}

TEST(PlateReverbs, TenSecondsAtFullOctaveFeedbackStayBounded)
{
    constexpr float kPlateStabilityBound = 100.0f;
    const std::size_t frames = 10 * 44100;
    for (const float mode : { 0.0f, 1.0f })
        for (const float feedback : { 0.0f, 1.0f }) {
            DelayKitRig<DattorroReverb> rig;
            rig.setAtOnce({ { DattorroReverb::kOctaveMix, 1.0f }, { DattorroReverb::kOctaveMode, mode },
                            { DattorroReverb::kOctaveFeedback, feedback }, { PlateReverbCore::kDecay, 1.0f },
                            { DattorroReverb::kMix, 1.0f } });
            std::vector<float> left = plateNoise(frames, 3), right = plateNoise(frames, 4);
            rig.render(left, right);
            EXPECT_TRUE(allFiniteSamples(left) && allFiniteSamples(right)) << mode << ' ' << feedback;
            EXPECT_LT(peakOf(left), kPlateStabilityBound) << mode << ' ' << feedback;
            EXPECT_LT(peakOf(right), kPlateStabilityBound) << mode << ' ' << feedback;
        }
}

TEST(PlateReverbs, TheTailIsHeardUnderSilenceFlagsAfterTheInputStops)
{
    DelayKitRig<DattorroReverbSimplified> rig;
    rig.setAtOnce({ { DattorroReverbSimplified::kMix, 1.0f }, { PlateReverbCore::kPreDelay, 1.0f } });
    std::vector<float> burst = plateNoise(kDelayKitBlock, 5), burstRight = burst;
    rig.render(burst, burstRight);
    std::vector<float> left(44100, 0.0f), right(44100, 0.0f);
    rig.render(left, right, ProcessFlags::kInputSilent);
    EXPECT_GT(peakOf(left, 22050), 1e-3f) << "the tail half a second on";
}

#include "dsp/effects/reverbs/ModReverb.h"

#include "tests/dsp/effects/reverbs/ReverbImpulseRig.h"
#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using MR = ModReverb;

using ModReverbRig = ReverbImpulseRig<MR>;

// `seconds` of noise on both channels, the same for the same seed.
DspChannels modReverbNoise(float rate, double seconds, std::uint32_t seed = 5)
{
    std::srand(seed);
    DspChannels in(2, std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f));
    for (auto& c : in)
        for (float& s : c)
            s = static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) - 0.5f;
    return in;
}

std::string modReverbText(const vqParameterType* type, float v)
{
    char text[64] = {};
    type->formatValue(text, sizeof text, v);
    return text;
}


} // namespace

// With no pre-delay each side's wet onset is its earliest tap, on the other half's first tank
// delay: 266 and 353 samples at the plate's 29761 Hz, less the frame the write leads the read by.
// Each loop of the figure-of-eight tank passes the Decay gain four times: at Decay 0.25 with the
// damping open the tail falls by 30 dB a second (an RT60 of two seconds) at any rate.
TEST(ModReverb, TheFirstTapsAndTheTankLoopFollowTheRate)
{
    constexpr double kPlateRate = 29761.0;
    constexpr double kLeftTap = 266.0;
    constexpr double kRightTap = 353.0;
    constexpr double kFallPerSecondDb = -30.0;
    constexpr double kFallToleranceDb = 0.8;
    for (const float rate : { 44100.0f, 96000.0f }) {
        ModReverbRig rig(rate, { { MR::kPreDelay, 0.0f }, { MR::kPreLowCut, 0.0f }, { MR::kPreHighCut, 1.0f },
                                 { MR::kDecay, 0.25f }, { MR::kDampingLowCut, 0.0f }, { MR::kDampingHighCut, 1.0f },
                                 { MR::kOctaveMix, 0.0f }, { MR::kStereoWidth, 1.0f }, { MR::kMix, 1.0f } });
        const DspChannels out = rig.impulse(2.0);
        const double scale = rate / kPlateRate;
        EXPECT_EQ(firstAbove(out[0], 1e-9f), static_cast<std::size_t>(kLeftTap * scale) - 1) << rate;
        EXPECT_EQ(firstAbove(out[1], 1e-9f), static_cast<std::size_t>(kRightTap * scale) - 1) << rate;
        const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
        for (const auto& side : out) {
                EXPECT_NEAR(meanPowerDb(side, at(1.5), at(2.0)) - meanPowerDb(side, at(0.5), at(1.0)), kFallPerSecondDb,
                        kFallToleranceDb)
                << rate;
        }
    }
}

TEST(ModReverb, TheDecayLawAndTheOctavesMixText)
{
    EXPECT_NEAR(MR::decayGain(0.75f), 0.94281f, 1e-5f);
    EXPECT_NEAR(MR::decayGain(1.0f), 0.999f, 1e-6f);
    EXPECT_NEAR(MR::decayGain(0.0f), 0.1f, 1e-6f);
    EXPECT_EQ(modReverbText(MR::typeOctavesMix(), 0.25f), "075/025");
    EXPECT_EQ(modReverbText(MR::typeOctavesMix(), 0.0f), "100/000");
}

TEST(ModReverb, ThePreDelayAndSweepTextsShowWhatTheySound)
{
    // The delay made is how far the wet onset of an impulse moves from no pre-delay.
    const auto onset = [](float preDelay) {
        ModReverbRig rig(44100.0f, { { MR::kPreDelay, preDelay }, { MR::kMix, 1.0f } });
        return firstAbove(rig.impulse(0.5)[0], 1e-9f);
    };
    ModReverbRig rig(44100.0f);
    const vqParameterType* preType = rig.reverb.getParameterInfo(MR::kPreDelay)->type;
    const std::string shown = modReverbText(preType, 0.25f);
    const double madeMs = static_cast<double>(onset(0.25f) - onset(0.0f)) * 1000.0 / 44100.0;
    EXPECT_NEAR(std::atof(shown.c_str()), madeMs, 1.0) << shown;
    EXPECT_NEAR(madeMs, 62.5, 0.5);
    EXPECT_NEAR(preType->parseValue(shown.c_str(), 0.0f), 0.25f, 0.005f);

    for (float v : { 0.0f, 0.5f, 1.0f }) {
        ModReverbRig swept(44100.0f, { { MR::kModulationSpeed, v } });
        const vqParameterType* speedType = swept.reverb.getParameterInfo(MR::kModulationSpeed)->type;
        // Half the rate of the 0.01..10 Hz law the sound keeps.
        const double sweep = 0.5 * (0.01 + 9.99 * v * v);
        EXPECT_NEAR(swept.reverb.getSweepRate(), sweep, 1e-4) << v;
        EXPECT_NEAR(std::atof(modReverbText(speedType, v).c_str()), sweep, 0.001) << v;
    }
}

TEST(ModReverb, GrainsWidthAndMixFollowTheirLaws)
{
    // GrainShape 0 silences the grains.
    MR::GrainShifter shifter;
    shifter.setLineLength(33075);
    shifter.setLength(882, 441);
    shifter.setShape(0.0f);
    shifter.reset();
    float loudest = 0.0f;
    for (int i = 0; i < 20000; ++i)
        loudest = std::max(loudest, std::fabs(shifter.process(0.5f * std::sin(0.05f * static_cast<float>(i)), 0.0f)));
    EXPECT_EQ(loudest, 0.0f);
    // Full shape: the shifter sounds.
    shifter.setShape(1.0f);
    shifter.reset();
    for (int i = 0; i < 20000; ++i)
        loudest = std::max(loudest, std::fabs(shifter.process(0.5f * std::sin(0.05f * static_cast<float>(i)), 0.0f)));
    EXPECT_GT(loudest, 0.05f);

    // OctaveMix 0 removes the shifters: their settings change nothing.
    ModReverbRig plain(44100.0f, { { MR::kOctaveMix, 0.0f }, { MR::kMix, 1.0f } });
    ModReverbRig other(44100.0f, { { MR::kOctaveMix, 0.0f }, { MR::kMix, 1.0f }, { MR::kGrainPitch, 0.0f }, { MR::kGrainShape, 1.0f } });
    const DspChannels in = modReverbNoise(44100.0f, 0.3);
    const DspChannels a = plain.rig.rendered(plain.reverb, in);
    const DspChannels b = other.rig.rendered(other.reverb, in);
    EXPECT_EQ(a, b);

    // StereoWidth 0: both outputs 0.25 (L + R).
    ModReverbRig mono(44100.0f, { { MR::kStereoWidth, 0.0f }, { MR::kMix, 1.0f } });
    const DspChannels both = mono.rig.rendered(mono.reverb, in);
    for (std::size_t i = 0; i < both[0].size(); ++i)
        ASSERT_NEAR(both[0][i], both[1][i], 1e-6f) << i;

    // Mix 0 passes the input.
    ModReverbRig dry(44100.0f, { { MR::kMix, 0.0f } });
    EXPECT_EQ(dry.rig.rendered(dry.reverb, in), in);
}

TEST(ModReverb, AnImpulseLeavesATailThatDecays)
{
    ModReverbRig rig(48000.0f, { { MR::kMix, 1.0f }, { MR::kDecay, 0.5f }, { MR::kModulationAmount, 0.5f }, { MR::kModulationSpeed, 0.5f } });
    expectReverbTailDecays(rig.impulse(3.0), 4800, 24000, 24000);
}

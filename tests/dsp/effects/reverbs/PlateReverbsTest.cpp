#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"
#include "dsp/effects/reverbs/OctaveShifter.h"
#include "dsp/host/Z5ModuleFactory.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/Z5EffectConformance.h"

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

// With no pre-delay each side's wet onset is its earliest tap, on the other half's first tank
// delay: 266 and 353 samples at the reference rate, less the frame the write leads the read by.
// Each loop of the figure-of-eight tank passes the Decay gain four times: at Decay 0.25 (a gain
// of 0.4933, −24.6 dB a loop) with the damping open the tail falls by 30 dB a second (an RT60 of
// two seconds), the eight tank lines and the allpasses' dispersion making a loop of 0.82 s.
TEST(PlateReverbs, TheFirstTapsAndTheTankLoopFollowTheRate)
{
    constexpr double kLeftTap = 266.0;
    constexpr double kRightTap = 353.0;
    constexpr double kFallPerSecondDb = -30.0;
    constexpr double kFallToleranceDb = 0.8;
    for (const float rate : { 44100.0f, 96000.0f }) {
        DelayKitRig<DattorroReverb> rig(rate);
        rig.setAtOnce({ { PlateReverbCore::kPreDelay, 0.0f }, { PlateReverbCore::kPreLowCut, 0.0f },
                        { PlateReverbCore::kPreHighCut, 1.0f }, { PlateReverbCore::kDecay, 0.25f },
                        { PlateReverbCore::kDampingLowCut, 0.0f }, { PlateReverbCore::kDampingHighCut, 1.0f },
                        { DattorroReverb::kOctaveMix, 0.0f }, { DattorroReverb::kStereoWidth, 0.5f },
                        { DattorroReverb::kMix, 1.0f } });
        std::vector<float> left(static_cast<std::size_t>(2.0 * rate), 0.0f), right(left.size(), 0.0f);
        left[0] = right[0] = 1.0f;
        rig.render(left, right);
        const double scale = rate / PlateReverbCore::kReferenceRate;
        EXPECT_EQ(firstAbove(left, 1e-9f), static_cast<std::size_t>(kLeftTap * scale) - 1) << rate;
        EXPECT_EQ(firstAbove(right, 1e-9f), static_cast<std::size_t>(kRightTap * scale) - 1) << rate;
        const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
        for (const auto* side : { &left, &right })
            EXPECT_NEAR(meanPowerDb(*side, at(1.5), at(2.0)) - meanPowerDb(*side, at(0.5), at(1.0)), kFallPerSecondDb,
                        kFallToleranceDb)
                << rate;
        EXPECT_EQ(rig.module->getOctaveSize(), static_cast<std::int32_t>(PlateReverbCore::kOctaveSeconds * rate));
    }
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

    // The wet onset moves by the pre-delay: 2756 samples (62.5 ms) at the default 0.25, 11024
    // at 1, none at 0.
    const auto onset = [](float preDelay) {
        DelayKitRig<DattorroReverb> plate(44100.0f);
        plate.setAtOnce({ { PlateReverbCore::kPreDelay, preDelay }, { DattorroReverb::kMix, 1.0f } });
        std::vector<float> left(20000, 0.0f), right(20000, 0.0f);
        left[0] = right[0] = 1.0f;
        plate.render(left, right);
        return firstAbove(left, 1e-9f);
    };
    const std::size_t undelayed = onset(0.0f);
    EXPECT_EQ(onset(0.25f) - undelayed, 2756u) << "the default 0.25 shows 62 ms";
    EXPECT_EQ(onset(1.0f) - undelayed, 11024u);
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
    EXPECT_GT(peakAbs(l1), 0.01f);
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
            EXPECT_LT(peakAbs(left), kPlateStabilityBound) << mode << ' ' << feedback;
            EXPECT_LT(peakAbs(right), kPlateStabilityBound) << mode << ' ' << feedback;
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
    EXPECT_GT(peakAbs(left, 22050), 1e-3f) << "the tail half a second on";
}

namespace {

constexpr float kPlateMeasureRate = 48000.0f;

// The wet output of a plate at 48 kHz for `input` on both sides, with the modulation as given.
template <typename Plate>
std::vector<float> plateWet(const std::vector<float>& input, float speed, float amount)
{
    DelayKitRig<Plate> rig(kPlateMeasureRate);
    rig.setAtOnce({ { Plate::kModulationSpeed, speed }, { Plate::kModulationAmount, amount }, { Plate::kMix, 1.0f },
                    { PlateReverbCore::kPreDelay, 0.0f } });
    std::vector<float> left = input, right = input;
    rig.render(left, right);
    return left;
}

// An impulse's tail with the modulation off and on: the modulation changes the tail (the two
// grow apart as it rings) but not its level; a speed alone, at amount 0, changes nothing.
template <typename Plate>
void checkPlateModulationMovesTheTail(const char* name)
{
    std::vector<float> impulse(static_cast<std::size_t>(1.5 * kPlateMeasureRate), 0.0f);
    impulse[1000] = 1.0f;
    const std::vector<float> still = plateWet<Plate>(impulse, 0.5f, 0.0f);
    const std::vector<float> otherSpeed = plateWet<Plate>(impulse, 1.0f, 0.0f);
    const std::vector<float> moving = plateWet<Plate>(impulse, 0.5f, 1.0f);
    EXPECT_EQ(still, otherSpeed) << name << ": without depth the speed does nothing";
    const auto from = static_cast<std::size_t>(0.3 * kPlateMeasureRate);
    const std::size_t to = impulse.size();
    std::vector<float> difference(impulse.size());
    for (std::size_t i = 0; i < difference.size(); ++i)
        difference[i] = moving[i] - still[i];
    const double tail = meanPowerDb(still, from, to);
    EXPECT_GT(meanPowerDb(difference, from, to) - tail, -6.0) << name << ": the modulated tail differs";
    EXPECT_NEAR(meanPowerDb(moving, from, to), tail, 3.0) << name << ": at the same level";
}

// A held sine through a modulated plate: the triangle LFOs move the allpass lengths up and down
// alike, so the tone spreads around its pitch without drifting. The power's centre stays within
// 1 % of the input frequency, and nearly all the power stays within the deviation the four tank
// allpasses of one round trip can give: each moves its length by at most 0.5 x amount x (size - 1)
// x 2 x its LFO's increment per sample, the largest 1.17 x 0.5 x speed / rate on the longest tank
// allpass of 2656 x rate / 29761 samples.
template <typename Plate>
void checkPlateModulationKeepsThePitch(const char* name)
{
    constexpr double kTone = 1000.0;
    constexpr std::size_t kWindow = 131072;
    constexpr double kAllpasses = 4.0;
    const double bin = kPlateMeasureRate / static_cast<double>(kWindow);
    const double size = std::floor(2656.0 * kPlateMeasureRate / 29761.0);
    std::vector<float> input(static_cast<std::size_t>(kPlateMeasureRate) + kWindow);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(0.3 * std::sin(2.0 * kTestPi * kTone * static_cast<double>(i) / kPlateMeasureRate));
    const std::vector<double> still = powerSpectrum(plateWet<Plate>(input, 0.3f, 0.0f), input.size() - kWindow, kWindow);
    EXPECT_GT(powerShareBetween(still, kPlateMeasureRate, kTone - 5.0, kTone + 5.0), 0.98) << name << ": unmodulated, one tone";
    struct PlateModulationCase {
        float speed;
        float amount;
    };
    const PlateModulationCase cases[] = { { 0.1f, 0.5f }, { 0.3f, 1.0f }, { 0.6f, 0.5f } };
    for (const PlateModulationCase& c : cases) {
        const double speedHz = 0.01 + c.speed * c.speed * (10.0 - 0.01);
        const double deviation = 0.5 * c.amount * (size - 1.0) * 2.0 * 1.17 * 0.5 * speedHz / kPlateMeasureRate;
        const std::vector<double> moving =
            powerSpectrum(plateWet<Plate>(input, c.speed, c.amount), input.size() - kWindow, kWindow);
        double weighted = 0.0, power = 0.0;
        for (std::size_t k = 1; k < moving.size(); ++k) {
            const double hz = static_cast<double>(k) * bin;
            if (hz > 0.5 * kTone && hz < 2.0 * kTone) {
                weighted += hz * moving[k];
                power += moving[k];
            }
        }
        EXPECT_NEAR(weighted / power / kTone, 1.0, 0.01) << name << ", speed " << c.speed << ": no drift";
        const double span = kAllpasses * deviation * kTone + 4.0 * bin;
        EXPECT_GT(powerShareBetween(moving, kPlateMeasureRate, kTone - span, kTone + span), 0.9)
            << name << ", speed " << c.speed << ": within " << span << " Hz";
        EXPECT_LT(powerShareBetween(moving, kPlateMeasureRate, kTone - 5.0, kTone + 5.0), 0.9) << name << ", speed " << c.speed << ": spread";
    }
}

} // namespace

TEST(PlateReverbs, ModulationChangesTheTailButNotItsLevel)
{
    checkPlateModulationMovesTheTail<DattorroReverb>("full");
    checkPlateModulationMovesTheTail<DattorroReverbSimplified>("simplified");
}

TEST(PlateReverbs, ModulationSpreadsAHeldToneWithoutPitchDrift)
{
    checkPlateModulationKeepsThePitch<DattorroReverb>("full");
    checkPlateModulationKeepsThePitch<DattorroReverbSimplified>("simplified");
}

TEST(PlateReverbs, SkippedSilenceLeavesTheSweepsWhereProcessingItWould)
{
    // 31 s: the longest a plate rings on before it sleeps, at the slowest, a middle and the
    // fastest sweep; the noise after it must come out bit for bit as after processed silence.
    constexpr std::int64_t kSilentFrames = 31 * 48000 + 777;
    struct Case {
        const char* name;
        Ysk::Z5M::Z5ModuleCreator create;
        int speed;
        int amount;
    };
    const Case cases[] = {
        { "DattorroReverb", createZ5Module<DattorroReverb>, DattorroReverb::kModulationSpeed,
          DattorroReverb::kModulationAmount },
        { "DattorroReverbSimplified", createZ5Module<DattorroReverbSimplified>,
          DattorroReverbSimplified::kModulationSpeed, DattorroReverbSimplified::kModulationAmount },
    };
    for (const auto& c : cases)
        for (float speed : { 0.0f, 0.41f, 1.0f }) {
            const Z5EffectConformanceRow row { c.name, c.create };
            EXPECT_EQ(Conformance::advanceSilentDifference(row, kSilentFrames, { { c.speed, speed }, { c.amount, 1.0f } }),
                      0.0f)
                << c.name << " " << speed;
        }
}

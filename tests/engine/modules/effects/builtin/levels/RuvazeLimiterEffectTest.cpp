/*
 * Tests a limiter with attack, release and threshold, from its displayed values down to the
 * detector inside a voice. Audio drives the detector, and its level decides how much the voice
 * turns the signal down, scaled by Dry/Wet. The detector remembers earlier audio, so the tests
 * render long blocks to let it settle before they judge a level, and check separately that a new
 * note or a rate change empties it.
 */
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::RuvazeLimiterEffect;

namespace {

class RuvazeLimiterEffectTest : public SingletonFixture {
protected:
    // Started per voice, the rig holds the note's voice itself, and that one is wanted. Otherwise
    // the first active voice is taken through a lease, and the answer is null without one.
    RuvazeLimiterEffect::Voice* voice()
    {
        if (rig.noteVoice != nullptr)
            return static_cast<RuvazeLimiterEffect::Voice*>(rig.noteVoice);
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<RuvazeLimiterEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    EffectRig rig { RuvazeLimiterEffect::kTag };
};

} // namespace

TEST_F(RuvazeLimiterEffectTest, TheFactoryCreatesItWithItsParametersAndNoSettings)
{
    ASSERT_NE(dynamic_cast<RuvazeLimiterEffect*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "Ruvaze Limiter");
    EXPECT_EQ(rig.effect->getSettings(), nullptr);
    ASSERT_EQ(rig.effect->getNumParameters(), 8);
    const char* names[] = { "Attack", "Release", "Threshold" };
    const float defaults[] = { 1.0f, 1.0f, 0.9375f };
    // The limiter's own parameters follow the five shared ones, hence the offset.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.effect->getParameterName(5 + i), names[i]);
        EXPECT_EQ(rig.effect->getParameterDefault(5 + i), defaults[i]);
        EXPECT_EQ(rig.effect->getParameterNumSteps(5 + i), 0);
    }
}

TEST_F(RuvazeLimiterEffectTest, DisplaysTimesAndThreshold)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // The threshold is linear in decibels: 0.9375 gives -24 + 0.9375 * 24 = -1.5.
    const Case cases[] = { { 5, 1.0f, "10.0 ms" }, { 5, 0.0f, "1.0 ms" },    { 6, 0.0f, "5.0 ms" },
                           { 6, 1.0f, "100 ms" },  { 7, 0.0f, "-24.0 dB" }, { 7, 1.0f, "0.0 dB" },
                           { 7, 0.9375f, "-1.5 dB" } };
    for (const auto& c : cases)
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    EXPECT_EQ(RuvazeLimiterEffect::formatTime(1.5f), "1.50 s");
}

TEST_F(RuvazeLimiterEffectTest, CoefficientsFollowTheModuleRate)
{
    rig.start();
    ASSERT_NE(voice(), nullptr);
    // The default attack is 10 ms, or 441 samples, and 1 - exp(-2.2 / 441) = 0.004976. The release
    // of 100 ms gives a tenth of that. The threshold of -1.5 dB is 0.8414 as a gain.
    EXPECT_NEAR(voice()->getDetector().ka, 0.004976f, 2e-6f);
    EXPECT_NEAR(voice()->getDetector().kr, 0.000499f, 1e-6f);
    EXPECT_NEAR(voice()->getThreshold(), 0.8414f, 1e-4f);
}

TEST_F(RuvazeLimiterEffectTest, ConstantFullScaleSettlesAtTheThreshold)
{
    rig.start();
    const std::vector<float> out = rig.process(std::vector<float>(44100, 1.0f));
    // Only the last 100 ms are judged, after the detector has settled. Some ripple remains because
    // it rises and falls around the threshold; the bound allows four attack steps, about 0.02.
    const auto tail = std::minmax_element(out.end() - 4410, out.end());
    EXPECT_NEAR(*tail.first, 0.8414f, 0.01f);
    EXPECT_NEAR(*tail.second, 0.8414f, 0.01f);
    EXPECT_LT(*tail.second - *tail.first, 4.0f * 0.004976f);

    rig.set(RuvazeLimiterEffect::kThreshold, 0.0f);
    const std::vector<float> low = rig.process(std::vector<float>(4410, 1.0f));
    EXPECT_NEAR(low.back(), 0.063f, 0.002f);
}

TEST_F(RuvazeLimiterEffectTest, SideSignalsAndQuietSignalsPassUntouched)
{
    rig.start();
    std::vector<float> left(4096), right(4096);
    // The channels are exact opposites, so their sum is 0 in every frame. Full scale is well above
    // the threshold, yet the limiter must not react to such a signal at all.
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = (i % 2 == 0) ? 1.0f : -1.0f;
        right[i] = -left[i];
    }
    const std::vector<float> leftIn(left), rightIn(right);
    float* channels[2] = { left.data(), right.data() };
    rig.render(channels, 4096);
    EXPECT_EQ(left, leftIn);
    EXPECT_EQ(right, rightIn);

    const std::vector<float> quiet(4096, 0.5f);
    EXPECT_EQ(rig.process(quiet), quiet);
}

TEST_F(RuvazeLimiterEffectTest, DryWetScalesTheGainReduction)
{
    rig.start();
    rig.set(RuvazeLimiterEffect::kThreshold, 0.0f);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    const std::vector<float> input(8192, 1.0f);
    EXPECT_EQ(rig.process(input), input);
    rig.set(VorEffect::kDryWetParameter, 0.5f);
    const float half = rig.process(input).back();
    rig.set(VorEffect::kDryWetParameter, 1.0f);
    const float full = rig.process(input).back();
    // Half the mix takes away half as much: if full limiting leaves about 0.063, a reduction of
    // 0.937, the half mix should leave about 0.53.
    EXPECT_NEAR(1.0f - half, (1.0f - full) * 0.5f, 1e-3f);
}

TEST_F(RuvazeLimiterEffectTest, ANoteAfterALoudNoteStartsUnattenuated)
{
    rig.start(VorPlugin::kPerVoiceLevel);
    ASSERT_NE(rig.noteVoice, nullptr);
    rig.set(RuvazeLimiterEffect::kThreshold, 0.0f);
    rig.process(std::vector<float>(8192, 1.0f));
    EXPECT_GT(voice()->getDetector().level(), 0.5f);

    rig.effect->stopAllVoices(true);
    // The old voice is finished, so the rig's pointer has to be replaced before anything is
    // rendered or inspected. The threshold is then given to the new voice directly.
    rig.noteVoice = static_cast<VorPlugin::VorVoice*>(rig.effect->startVoice(EffectRig::kNote, 100, 0, nullptr));
    ASSERT_NE(rig.noteVoice, nullptr);
    rig.noteVoice->trigger();
    rig.noteVoice->setModulationValue(RuvazeLimiterEffect::kThreshold, 0.0f);
    const std::vector<float> out = rig.process(std::vector<float>(4, 0.5f));
    // 0.5 is far above the threshold of 0.063, so a level left over from the loud note would show
    // in the very first sample.
    EXPECT_EQ(out[0], 0.5f);

    // A rate change starts the detector afresh too.
    rig.process(std::vector<float>(8192, 1.0f));
    rig.noteVoice->setSampleRate(EffectRig::kSampleRate);
    EXPECT_EQ(voice()->getDetector().level(), 0.0f);
    EXPECT_EQ(voice()->getDetector().envelope(), 0.0f);
}

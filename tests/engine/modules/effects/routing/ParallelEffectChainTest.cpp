/*
 * These tests drive a whole chain through a rig: effects are added, the chain is set running, and
 * constant signals are rendered so that the output is a simple multiple of the input. The adding
 * comes before the run, while parameters and settings are changed between renders to check that
 * they act on a running voice. Besides the routings they cover the mix, the bypass fade, Silent
 * Out, saved settings and the splitting of long spans. Where the output can't show enough, the
 * tests look at the active voices of the chain and its effects.
 */
#include "engine/modules/effects/routing/ParallelEffectChain.h"

#include "tests/engine/modules/effects/ChainRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;

namespace {

using Chain = ParallelEffectChain;

// Different sizes and signs for the two channels, so an exchange of channels or a lost sign can't
// go unnoticed.
constexpr float kLeft = 0.5f;
constexpr float kRight = -0.25f;
namespace ParallelEffectChainTestHelpers {
constexpr int kFrames = 256;
} // namespace ParallelEffectChainTestHelpers

class ParallelEffectChainTest : public SingletonFixture {
protected:
    // Renders a constant signal through the chain; answers the buffer.
    StereoBuffer renderConstant(int frames = ParallelEffectChainTestHelpers::kFrames, int span = 64)
    {
        StereoBuffer buffer(frames, kLeft, kRight);
        // Rendered in several spans by default, 256 frames in pieces of 64, so errors at a span's
        // edge are covered as well.
        rig.render(buffer, span);
        return buffer;
    }

    // Checks the full length of both channels. A failing assertion leaves only this helper and the
    // calling test goes on, so the text passed in tells which call failed.
    static void expectScaled(const StereoBuffer& buffer, float factor, const char* what)
    {
        for (std::size_t i = 0; i < buffer.samples[0].size(); ++i) {
            ASSERT_NEAR(buffer.samples[0][i], kLeft * factor, 1e-6f) << what << " sample " << i;
            ASSERT_NEAR(buffer.samples[1][i], kRight * factor, 1e-6f) << what << " sample " << i;
        }
    }

    ChainRig<Chain> rig;
};

} // namespace

TEST_F(ParallelEffectChainTest, HasTheChainParametersWithTheirDefaults)
{
    Chain& chain = *rig.chain;
    struct Case {
        int index;
        const char* name;
        float value;
        bool bipolar;
    };
    // Both feedbacks start at 0, which is the negative end of a bipolar range and not its middle.
    // A test that wants no feedback has to set them to 0.5.
    const Case cases[] = { { 3, "Dry/Wet", 1.0f, false },  { 5, "Mode", 0.0f, false },
                           { 6, "Feedback1", 0.0f, true },  { 7, "Feedback1 Mix", 0.0f, true },
                           { 8, "Feedback2", 0.0f, true },  { 9, "Feedback2 Mix", 1.0f, true },
                           { 10, "FX Mix", 0.5f, true },    { 11, "Silent Out", 0.0f, false } };
    EXPECT_EQ(chain.getNumParameters(), 12);
    for (const auto& c : cases) {
        EXPECT_EQ(chain.getParameterName(c.index), c.name);
        EXPECT_EQ(chain.getParameter(c.index), c.value) << c.name;
        EXPECT_EQ(chain.isParameterBipolar(c.index), c.bipolar) << c.name;
    }
    EXPECT_TRUE(chain.usesBypassFade());
    EXPECT_EQ(std::string(chain.getPluginInfo()->key), "@ParallelChain");

    auto& settings = chain.getChainSettings();
    picojson::value state;
    settings.getState(state);
    EXPECT_FALSE(state.get("preserveDryWetStatus").get<bool>());
    EXPECT_FALSE(state.get("silentMutesOutput").get<bool>());
    EXPECT_EQ(state.get("dryWetDezipperTime").get<double>(), 0.0);
    picojson::object stored;
    stored["silentMutesOutput"] = picojson::value(true);
    stored["dryWetDezipperTime"] = picojson::value(20.0);
    // The members that are absent from this object are allowed to be missing; the load still
    // succeeds.
    ASSERT_TRUE(settings.setState(picojson::value(stored)));
    EXPECT_TRUE(settings.silentMutesOutput);
    // Read through the chain, to show that it takes the time from its settings.
    EXPECT_FLOAT_EQ(chain.getDryWetDezipperTime(), 20.0f);
    // A bare number isn't an object, so the settings refuse it.
    EXPECT_FALSE(settings.setState(picojson::value(2.0)));
}

TEST_F(ParallelEffectChainTest, ASmootherTimeBeyondAFloatLoadsAsTheDefaultAndSavesAgain)
{
    auto& settings = rig.chain->getChainSettings();
    struct Case {
        double stored;
        float loaded;
    };
    // The largest float is about 3.4e38. 1e39 would turn into infinity and is replaced by 0, while
    // 3e38 still fits. A negative time inside the range is kept as it is.
    const Case cases[] = { { 1.0e39, 0.0f }, { -1.0e39, 0.0f }, { 1.0e300, 0.0f }, { -1.5, -1.5f },
                           { 3.0e38, 3.0e38f } };
    for (const auto& c : cases) {
        picojson::object stored;
        stored["dryWetDezipperTime"] = picojson::value(c.stored);
        ASSERT_TRUE(settings.setState(picojson::value(stored))) << c.stored;
        EXPECT_EQ(settings.dryWetDezipperTime, c.loaded) << c.stored;

        picojson::value saved;
        // The JSON library throws when it is given an infinite number, so a time that had
        // overflowed on loading would make saving fail.
        ASSERT_NO_THROW(settings.getState(saved)) << c.stored;
        const std::string text = saved.serialize();
        picojson::value reread;
        ASSERT_TRUE(picojson::parse(reread, text).empty()) << text;
        // Loading the written text again must give the same value, so repeated saving and loading
        // doesn't drift.
        ASSERT_TRUE(settings.setState(reread)) << text;
        EXPECT_EQ(settings.dryWetDezipperTime, c.loaded) << text;
    }
}

TEST_F(ParallelEffectChainTest, ModeValuesSelectTheRoutings)
{
    rig.add(1.0f);
    rig.run();
    struct Case {
        float mode;
        int routing;
    };
    const Case cases[] = { { 0.0f, 0 }, { 0.33f, 1 }, { 0.67f, 2 }, { 1.0f, 3 } };
    for (const auto& c : cases) {
        // Changed while the voice is active, so the voice must take over the new routing without
        // being restarted.
        rig.set(Chain::kModeParameter, c.mode);
        ASSERT_NE(rig.voice(), nullptr);
        EXPECT_EQ(rig.voice()->getRoutingMode(), c.routing) << c.mode;
    }
}

TEST_F(ParallelEffectChainTest, StartsItsEffectsAndGivesThemItsLevel)
{
    GainEffect* a = rig.add(1.0f);
    GainEffect* b = rig.add(1.0f);
    // A level other than the usual one, so the effects can't match it by merely keeping a default.
    rig.run(VorPlugin::kSecondGlobalLevel);
    EXPECT_EQ(a->getProcessingLevel(), VorPlugin::kSecondGlobalLevel);
    EXPECT_EQ(b->getProcessingLevel(), VorPlugin::kSecondGlobalLevel);
    EXPECT_TRUE(a->isStarted());
    ASSERT_NE(rig.voice(), nullptr);
    EXPECT_EQ(rig.voice()->getChildren(MacroVoiceBase::kEffectList).size(), 2u);
    // The child list holds the effects' own active voices in the order they were added, and the
    // serial routing depends on that order.
    EXPECT_EQ(rig.voice()->getChildren(MacroVoiceBase::kEffectList)[0], a->activeVoice());
    EXPECT_GE(rig.chain->getScratchFrames(), Chain::kMinScratchFrames);
}

TEST_F(ParallelEffectChainTest, OneActiveEffectInParallelModeBehavesAsSerial)
{
    rig.add(0.5f);
    GainEffect* off = rig.add(3.0f);
    // With one effect bypassed a single active one remains, so the parallel mode has nothing to
    // add up and the output is 0.5 times the input.
    off->setBypassed(true);
    rig.run();
    expectScaled(renderConstant(), 0.5f, "parallel with one active effect");
    EXPECT_EQ(off->activeVoice()->renders, 0);
}

TEST_F(ParallelEffectChainTest, TwoUnityEffectsInParallelDoubleTheSignal)
{
    rig.add(1.0f);
    rig.add(1.0f);
    rig.run();
    expectScaled(renderConstant(), 2.0f, "parallel sum");
    // The same two effects in a row give 1 × 1 = 1, so the drop from 2 to 1 comes from the routing
    // alone.
    rig.set(Chain::kModeParameter, 1.0f);
    expectScaled(renderConstant(), 1.0f, "serial");
}

TEST_F(ParallelEffectChainTest, AnAnalysisEffectPassesNothingOn)
{
    rig.add(2.0f);
    GainEffect* analysis = rig.add(10.0f, &kAnalysisEffectInfo);
    rig.add(3.0f);
    rig.run();
    rig.set(Chain::kModeParameter, 1.0f);
    expectScaled(renderConstant(), 6.0f, "serial around an analysis effect");
    // The analysis effect sees the output of the first effect, 2 × 0.5 = 1.0, although its own
    // factor of 10 is missing from the 2 × 3 = 6 at the end.
    EXPECT_FLOAT_EQ(analysis->activeVoice()->lastInput, 2.0f * kLeft);

    // A second rig keeps the mode at its default, which is parallel.
    ChainRig<Chain> parallel;
    parallel.add(1.0f);
    parallel.add(10.0f, &kAnalysisEffectInfo);
    parallel.run();
    StereoBuffer buffer(64, kLeft, kRight);
    parallel.render(buffer);
    EXPECT_FLOAT_EQ(buffer.at(0, 10), kLeft) << "the analysis effect adds nothing to the sum";
}

TEST_F(ParallelEffectChainTest, ADualFeedbackRoutingWithThreeEffectsIsDryOnly)
{
    rig.add(1.0f);
    rig.add(1.0f);
    rig.add(1.0f);
    rig.run();
    rig.set(Chain::kModeParameter, 0.33f);
    // With three effects the feedback routing gives a silent wet part, so the output is dry × (1 −
    // 0.25) = 0.75 times the input rather than the untouched input.
    rig.set(VorEffect::kDryWetParameter, 0.25f);
    expectScaled(renderConstant(), 0.75f, "dry × (1 − mix)");
}

TEST_F(ParallelEffectChainTest, SerialFeedbackWithoutFeedbackOrMixIsTheFirstEffect)
{
    rig.add(2.0f);
    rig.add(3.0f);
    rig.run();
    rig.set(Chain::kModeParameter, 0.67f);
    // A value of 0.5 means a feedback gain of 0. Leaving the default of 0 would feed the signal
    // back at gain −1 and change the result.
    rig.set(Chain::kFeedback1Parameter, 0.5f);
    rig.set(Chain::kFeedback2Parameter, 0.5f);
    rig.set(Chain::kFxMixParameter, 0.0f);
    expectScaled(renderConstant(), 2.0f, "FX Mix 0 is A alone");
    rig.set(Chain::kFxMixParameter, 1.0f);
    expectScaled(renderConstant(), 6.0f, "FX Mix 1 is B after A");
}

TEST_F(ParallelEffectChainTest, FeedbackAtFullGainStaysWithinUnityAfterEverySample)
{
    rig.add(1.0f);
    rig.add(1.0f);
    rig.run();
    rig.set(Chain::kModeParameter, 0.33f);
    rig.set(Chain::kFeedback1Parameter, 1.0f);
    rig.set(Chain::kFeedback2Parameter, 1.0f);
    Chain::Voice* voice = rig.voice();
    ASSERT_NE(voice, nullptr);
    StereoBuffer buffer(300, 0.9f, -0.9f);
    float** io = buffer.channels();
    for (int n = 0; n < 300; ++n) {
        // Rendered in place and one sample at a time, moving the start frame along, so the state
        // can be checked after each sample.
        rig.chain->renderSubBlock(io, io, n, 1);
        const auto& state = voice->getFeedbackState();
        for (int c = 0; c < 2; ++c) {
            ASSERT_LE(std::fabs(state.a[c]), 1.0f) << n;
            ASSERT_LE(std::fabs(state.b[c]), 1.0f) << n;
        }
    }
    // The feedback holds the last outputs, so without a reset the next use of the voice would
    // begin with a remainder of this signal.
    voice->clear();
    EXPECT_EQ(voice->getFeedbackState().a[0], 0.0f) << "a reset clears the feedback";
}

TEST_F(ParallelEffectChainTest, SilentOutPassesTheInputOrMutesIt)
{
    rig.add(4.0f);
    rig.run();
    rig.set(Chain::kSilentOutParameter, 1.0f);
    EXPECT_TRUE(rig.voice()->isSilentOut());
    expectScaled(renderConstant(), 1.0f, "silent out passes the input");
    // Changed directly in the settings of the running chain and in force from the next render,
    // with Silent Out still on.
    rig.chain->getChainSettings().silentMutesOutput = true;
    expectScaled(renderConstant(), 0.0f, "silentMutesOutput mutes");
}

TEST_F(ParallelEffectChainTest, AnEmptyChainPassesItsInputUnlessSilent)
{
    rig.run();
    expectScaled(renderConstant(), 1.0f, "empty chain");
    rig.set(Chain::kSilentOutParameter, 1.0f);
    // Here an empty chain differs from one with effects: with Silent Out on, it's silent even
    // while silentMutesOutput is off.
    expectScaled(renderConstant(), 0.0f, "empty chain with Silent Out");
    rig.chain->getChainSettings().silentMutesOutput = true;
    expectScaled(renderConstant(), 0.0f, "empty chain with Silent Out, muting");
}

TEST_F(ParallelEffectChainTest, AnEmptyChainFinishesARunningFadeAtOnce)
{
    rig.run();
    rig.chain->setBypassed(true);
    ASSERT_TRUE(rig.chain->getBypassFade().isRunning());
    // The flag stays false while the fade runs, because the chain has to go on rendering until the
    // wet part is gone.
    ASSERT_FALSE(rig.chain->isBypassed());
    // 64 frames are far fewer than a full fade needs, so the end of the fade must come from the
    // chain being empty.
    expectScaled(renderConstant(64), 1.0f, "empty chain during a fade");
    EXPECT_FALSE(rig.chain->getBypassFade().isRunning());
    EXPECT_TRUE(rig.chain->isBypassed()) << "the fade ended at 0";
}

TEST_F(ParallelEffectChainTest, TheBypassFadeWeighsTheWetPartByTheSquareOfTheRamp)
{
    rig.add(0.0f); // wet silence: the output shows the fade
    rig.run();
    rig.chain->setBypassed(true);
    const int length = static_cast<int>(rig.chain->getBypassFade().getLength());
    ASSERT_EQ(length, 8820);
    StereoBuffer buffer(length + 128, 1.0f, 1.0f);
    // Spans of 100 don't divide the fade's 8820 frames evenly, so the fade ends in the middle of a
    // span, and the extra 128 frames run on past it.
    rig.render(buffer, 100);
    for (const int n : { 0, 1, 2205, 4409, 6615, 8818 }) {
        // The ramp has already moved on by one step at the first sample, hence n + 1. At n = 4409
        // it is exactly 0.5, so the wet weight is 0.25 and the output is 1 − 0.25 = 0.75.
        const float gain = 1.0f - static_cast<float>(n + 1) / static_cast<float>(length);
        EXPECT_NEAR(buffer.at(0, n), 1.0f - gain * gain, 1e-4f) << n;
    }
    EXPECT_FLOAT_EQ(buffer.at(0, length - 1), 1.0f);
    EXPECT_TRUE(rig.chain->isBypassed()) << "set once the fade reached 0";

    rig.chain->setBypassed(false);
    // Switching back on clears the flag at once, while switching off sets it only when the fade is
    // over. Otherwise the rising part wouldn't be rendered.
    EXPECT_FALSE(rig.chain->isBypassed());
    StereoBuffer back(length, 1.0f, 1.0f);
    rig.render(back, 128);
    const float halfway = static_cast<float>(length / 2) / static_cast<float>(length);
    // At index 4409 the rising ramp has made 4410 of 8820 steps, so it is 0.5 and the output is
    // again 0.75.
    EXPECT_NEAR(back.at(0, length / 2 - 1), 1.0f - halfway * halfway, 1e-4f);
    EXPECT_NEAR(back.at(0, length - 1), 0.0f, 1e-6f) << "fully wet again";
}

TEST_F(ParallelEffectChainTest, TheMixGlidesWithTheDezipperTime)
{
    rig.add(0.0f);
    rig.chain->getChainSettings().dryWetDezipperTime = 10.0f;
    rig.run();
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    StereoBuffer buffer(64, 1.0f, 1.0f);
    rig.render(buffer);
    // The time of 10 corresponds to 441 samples, 10 ms at 44100 Hz. The factor per sample is
    // exp(−2π / 441), about 0.9858, and the mix falls towards 0 by that factor.
    const float coefficient = std::exp(-6.2831853f / 441.0f);
    // The mix has already taken one step at the first sample, so the output starts at about 0.014.
    // After ten steps it is 1 − 0.9858 to the power of ten, about 0.133.
    EXPECT_NEAR(buffer.at(0, 0), 1.0f - coefficient, 1e-5f) << "out = dry + (0 − dry) × mix";
    EXPECT_NEAR(buffer.at(0, 9), 1.0f - std::pow(coefficient, 10.0f), 1e-4f);
}

TEST_F(ParallelEffectChainTest, BypassedEffectsProcessedWhileBypassedSeeTheSpan)
{
    GainEffect* meter = rig.add(1.0f, &kBypassedProcessingEffectInfo);
    GainEffect* plain = rig.add(1.0f);
    meter->setBypassed(true);
    plain->setBypassed(true);
    rig.run();
    // With both effects bypassed the signal passes unchanged, yet the effect whose kind asks for
    // it still gets the spans, 2 × 64 = 128 samples.
    expectScaled(renderConstant(128, 64), 1.0f, "no active effect");
    EXPECT_EQ(meter->activeVoice()->bypassedSamples, 128);
    EXPECT_EQ(plain->activeVoice()->bypassedSamples, 0);

    float* inputs[] = { nullptr, nullptr };
    rig.voice()->processWhileBypassed(inputs, 0, 32);
    // The 32 frames are added to the 128 from before, which makes 160.
    EXPECT_EQ(meter->activeVoice()->bypassedSamples, 160) << "the chain's own bypassed hook forwards too";
}

TEST_F(ParallelEffectChainTest, SpansLongerThanTheScratchRenderInPieces)
{
    rig.add(0.5f);
    rig.add(0.5f);
    rig.run();
    // More than three times the scratch size and not a multiple of it, so the pieces end with a
    // short one. Two effects of gain 0.5 add up to 1, so a gap or a doubled piece would break the
    // constant output.
    const int frames = rig.chain->getScratchFrames() * 3 + 17;
    expectScaled(renderConstant(frames, frames), 1.0f, "one long span");
}

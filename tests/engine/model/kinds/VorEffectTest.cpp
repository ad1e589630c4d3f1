/*
 * Checks the rules an effect keeps when it is bypassed, moved to another level, restarted and
 * asked to render. A bypass request, by setter or by parameter, either stores the flag at once or
 * starts a fade; the voice then steps that fade sample by sample, and completing it stores the
 * flag. The later tests follow the dry/wet value from the parameter through the control tick into
 * the voice's smoother, and from there into rendered samples. The voice with latency is checked
 * through the position of an impulse and through the state of its rings.
 */
#include "engine/model/kinds/VorEffect.h"

#include "engine/host/PluginEvents.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestEffects.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Felu::Test;

namespace {

// Levels 1 and 2 only.
const VorPluginInfo kGlobalOnlyEffectInfo { "@TestGlobalFx", "Global Only", "Tests", 0x16, 0, 0.1f };

// Members are built in declaration order, so the manual clock and the UI thread scope exist before
// the instrument and outlive it. Tests keep their effects in local handles, which go away before
// the instrument does.
class VorEffectTest : public SingletonFixture {
protected:
    // A running container with its global voice, which advances the fade.
    ModuleHandle<GainEffect> makeContainer(IVorInstrument* owner)
    {
        auto effect = makeRunningModule<GainEffect>(VorPlugin::kGlobalLevel, owner, "fx");
        // This switch makes the effect fade like a container; the plain effect in the bypass test
        // leaves it alone and switches at once.
        effect->fades = true;
        return effect;
    }

    // Runs the fade of `effect` for `samples` samples the way a container's voice does.
    static void advanceFade(VorEffect& effect, std::uint32_t samples)
    {
        // Only the fade is stepped and no audio is rendered, so a test can stop at an exact
        // sample.
        for (std::uint32_t i = 0; i < samples; ++i)
            effect.getBypassFade().next();
        // Called once after the steps, not per sample. While samples remain it leaves the flag
        // alone, which is why a test can advance in several parts.
        effect.completeBypassFade();
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
};

// A test instrument whose modules run under a plug-in object at `rate`.
class HostedInstrument : public TestInstrument {
public:
    explicit HostedInstrument(float rate)
    {
        // The rig is created without an instrument of its own, since this object takes that role
        // for the modules under test.
        rig.withInstrument = false;
        rig.create();
        rig.plugin()->setSampleRate(rate);
        // Needs the plug-in the rig has just created, so it comes last in the constructor.
        hostedEvents = std::make_unique<PluginEvents>(rig.plugin());
    }
    // Modules learn the sample rate through this override: the fade is 8820 samples long at 44100
    // and 9600 at 48000.
    PluginEvents* getEngineEvents() override { return hostedEvents.get(); }

    VstPluginRig rig;
    // Declared after the rig and therefore destroyed before it, while the plug-in it was given
    // still exists.
    std::unique_ptr<PluginEvents> hostedEvents;
};

// An instrument that is applying a stored state.
class LoadingInstrument : public TestInstrument {
public:
    bool isLoadingState() const override { return loading; }
    // Writable so that a test can end the load halfway and watch fading resume.
    bool loading = true;
};

} // namespace

// The effect is not started here, so names, defaults and current values must be in place after
// construction alone. Dry/Wet and the unused slot take indices 3 and 4, behind the three lower
// ones, which gives five in total.
TEST_F(VorEffectTest, ANewEffectHasDryWetAndAnUnusedParameter)
{
    ModuleHandle<GainEffect> effect(new GainEffect(&instrument, "fx"));
    EXPECT_EQ(effect->getNumParameters(), 5);
    EXPECT_EQ(effect->getParameterCount(), 5u);
    struct Case {
        int index;
        const char* name;
        float value;
    };
    const Case cases[] = { { 3, "Dry/Wet", 1.0f }, { 4, "unused", 0.0f } };
    for (const auto& c : cases) {
        EXPECT_EQ(effect->getParameterName(c.index), c.name);
        EXPECT_EQ(effect->getParameterDefault(c.index), c.value);
        EXPECT_EQ(effect->getParameter(c.index), c.value);
    }
    EXPECT_EQ(effect->getParameterDisplay(3, 0.5f), "50 %");
    EXPECT_EQ(effect->getParameterDisplay(4, 0.25f), "25 %");
    EXPECT_EQ(effect->getParameterName(0), "Bypass");
}

// The bypass parameter runs opposite to the flag: 1 means active and 0 means bypassed. Both routes
// take effect immediately, with no fade started.
TEST_F(VorEffectTest, APlainEffectBypassesAtOnce)
{
    ModuleHandle<GainEffect> effect(new GainEffect(&instrument, "fx"));
    effect->setBypassed(true);
    EXPECT_TRUE(effect->isBypassed());
    EXPECT_FALSE(effect->getBypassFade().isRunning());
    effect->setParameter(VorPlugin::kBypassParameter, 1.0f);
    EXPECT_FALSE(effect->isBypassed());
    effect->setParameter(VorPlugin::kBypassParameter, 0.0f);
    EXPECT_TRUE(effect->isBypassed());
}

// The fade length follows the sample rate: 44100 * 0.2 = 8820 samples and 48000 * 0.2 = 9600.
TEST_F(VorEffectTest, AContainerFadesOutOverAFifthOfASecondBeforeItBypasses)
{
    struct Case {
        float rate;
        std::uint32_t samples;
    };
    for (const Case c : { Case { 44100.0f, 8820 }, Case { 48000.0f, 9600 } }) {
        HostedInstrument hosted(c.rate);
        auto effect = makeContainer(&hosted);
        EXPECT_EQ(effect->getBypassFade().getLength(), c.samples) << c.rate;
        effect->setBypassed(true);
        EXPECT_FALSE(effect->isBypassed()) << "the flag waits for the fade";
        EXPECT_EQ(effect->getBypassFade().getRemaining(), c.samples);
        // One sample short of the end the level is still above zero and the flag unset; the single
        // step below finishes the fade and stores it.
        advanceFade(*effect, c.samples - 1);
        EXPECT_FALSE(effect->isBypassed());
        EXPECT_GT(effect->getBypassFade().getCurrent(), 0.0f);
        advanceFade(*effect, 1);
        EXPECT_TRUE(effect->isBypassed());
        EXPECT_EQ(effect->getBypassFade().getCurrent(), 0.0f);
    }
}

// The flag is handled differently in each direction. Going out it changes after the fade, coming
// back it clears before the fade, so that the container is active while its level rises from 0 to
// 1.
TEST_F(VorEffectTest, AContainerComesBackAtOnceAndFadesIn)
{
    auto effect = makeContainer(&instrument);
    effect->setBypassed(true);
    advanceFade(*effect, 8820);
    ASSERT_TRUE(effect->isBypassed());

    effect->setBypassed(false);
    EXPECT_FALSE(effect->isBypassed());
    EXPECT_EQ(effect->getBypassFade().getTarget(), 1.0f);
    EXPECT_EQ(effect->getBypassFade().getRemaining(), 8820u);
    // Half of the 8820 samples brings the linear ramp to 0.5.
    advanceFade(*effect, 4410);
    EXPECT_NEAR(effect->getBypassFade().getCurrent(), 0.5f, 1e-4f);
    advanceFade(*effect, 4410);
    EXPECT_EQ(effect->getBypassFade().getCurrent(), 1.0f);
}

// A repeated bypass request during the fade-out stores the flag without waiting, yet the running
// fade goes on: 8820 - 100 = 8720 samples remain. The second half shows the same result for two
// parameter writes of 0.
TEST_F(VorEffectTest, BypassingAgainDuringTheFadeOutStoresTheFlagAtOnce)
{
    auto effect = makeContainer(&instrument);
    effect->setBypassed(true);
    advanceFade(*effect, 100);
    effect->setBypassed(true);
    EXPECT_TRUE(effect->isBypassed());
    EXPECT_EQ(effect->getBypassFade().getRemaining(), 8720u) << "the fade is not restarted";

    auto byParameter = makeContainer(&instrument);
    byParameter->setParameter(VorPlugin::kBypassParameter, 0.0f);
    EXPECT_FALSE(byParameter->isBypassed());
    byParameter->setParameter(VorPlugin::kBypassParameter, 0.0f);
    EXPECT_TRUE(byParameter->isBypassed());
}

// After 2205 of 8820 samples the level has dropped by about a quarter. Turning around takes the
// full 8820 samples again, not just the 2205 already spent.
TEST_F(VorEffectTest, ActivatingThroughTheParameterDuringTheFadeOutTurnsTheFadeAround)
{
    auto effect = makeContainer(&instrument);
    effect->setParameter(VorPlugin::kBypassParameter, 0.0f);
    advanceFade(*effect, 2205);
    effect->setParameter(VorPlugin::kBypassParameter, 1.0f);
    EXPECT_EQ(effect->getBypassFade().getTarget(), 1.0f);
    EXPECT_EQ(effect->getBypassFade().getRemaining(), 8820u);
    // Completing a fade whose target is 1 must not store the bypass that was asked for before the
    // turn.
    advanceFade(*effect, 8820);
    EXPECT_FALSE(effect->isBypassed()) << "the finished fade-in leaves the container active";
}

// Two ways of restoring are covered: a state applied to the effect itself, and a setter call while
// the instrument reports that it is loading. Neither may wait for a fade.
TEST_F(VorEffectTest, BypassDuringAStateRestoreIsStoredAtOnce)
{
    auto effect = makeContainer(&instrument);
    picojson::value state;
    effect->getState(state);
    // Entry 0 of the parameter array is the bypass parameter, and 0.0 there means bypassed.
    state.get<picojson::object>()["parameters"].get<picojson::array>()[0] = picojson::value(0.0);
    ASSERT_TRUE(effect->setState(state));
    EXPECT_TRUE(effect->isBypassed());
    EXPECT_FALSE(effect->getBypassFade().isRunning());

    LoadingInstrument loading;
    auto underLoad = makeContainer(&loading);
    underLoad->setBypassed(true);
    EXPECT_TRUE(underLoad->isBypassed());
    EXPECT_EQ(underLoad->getBypassFade().getCurrent(), 0.0f) << "the fade settles with the restored bypass";
    loading.loading = false;
    underLoad->setBypassed(false);
    EXPECT_EQ(underLoad->getBypassFade().getRemaining(), 8820u) << "and fades in again afterwards";
    advanceFade(*underLoad, 8820);
    // With the load over, the same call fades again, so the flag is still unset right after it.
    underLoad->setBypassed(true);
    EXPECT_FALSE(underLoad->isBypassed());
}

// At per-voice level there is no voice until a note starts, so nothing would step the fade and a
// waiting flag would stay unset. The flag switches at once and the fade value jumps to its end, 0
// or 1.
TEST_F(VorEffectTest, AContainerWithoutASoundingVoiceSwitchesAtOnce)
{
    auto effect = makeRunningModule<GainEffect>(VorPlugin::kPerVoiceLevel, &instrument, "fx");
    effect->fades = true;
    effect->setBypassed(true);
    EXPECT_TRUE(effect->isBypassed()) << "no voice would move the fade";
    EXPECT_EQ(effect->getBypassFade().getCurrent(), 0.0f);
    effect->setBypassed(false);
    EXPECT_FALSE(effect->isBypassed());
    EXPECT_EQ(effect->getBypassFade().getCurrent(), 1.0f);

    // Once a note gives the effect a voice, bypassing goes back to the delayed flag.
    effect->noteOn(0, 60, 100);
    effect->setBypassed(true);
    EXPECT_FALSE(effect->isBypassed()) << "a sounding voice fades";
    EXPECT_TRUE(effect->getBypassFade().isRunning());
}

// The setter does not consult canSetProcessingLevel: this effect refuses the per-voice level when
// asked, but takes it when told. Checking first is up to the caller.
TEST_F(VorEffectTest, SetProcessingLevelAcceptsAnyLevelWithoutTellingTheInstrument)
{
    ModuleHandle<GainEffect> effect(new GainEffect(&instrument, "fx", &kGlobalOnlyEffectInfo));
    effect->start();
    ASSERT_FALSE(effect->canSetProcessingLevel(VorPlugin::kPerVoiceLevel));
    // Read after the start, so that only notifications caused by the level changes would alter it.
    const int notifications = instrument.layoutNotifications;
    effect->setProcessingLevel(VorPlugin::kPerVoiceLevel);
    EXPECT_EQ(effect->getProcessingLevel(), VorPlugin::kPerVoiceLevel);
    effect->setProcessingLevel(VorPlugin::kSecondGlobalLevel);
    EXPECT_EQ(effect->getProcessingLevel(), VorPlugin::kSecondGlobalLevel);
    // No note was played, so the one active voice can only be the global one.
    EXPECT_EQ(effect->activeVoiceCount(), 1u) << "the voices were restarted with the global voice";
    EXPECT_EQ(instrument.layoutNotifications, notifications);
}

// Restarts announce the effect when the first argument is true and stay silent when it is false. A
// level change restarts the voices with an announcement, raising the count from one to two.
TEST_F(VorEffectTest, EveryVoiceRestartAnnouncesTheEffectOnce)
{
    ModuleHandle<GainEffect> effect(new GainEffect(&instrument, "fx"));
    effect->start();
    std::vector<VorEffect*> announced;
    auto subscription =
        instrument.events.effectVoicesRestarted.addCallback([&announced](VorEffect* e) { announced.push_back(e); });
    effect->restartVoices(true, true);
    EXPECT_EQ(announced, std::vector<VorEffect*>({ effect.get() }));
    effect->restartVoices(false, true);
    EXPECT_EQ(announced.size(), 1u);
    effect->setProcessingLevel(VorPlugin::kGlobalLevel);
    EXPECT_EQ(announced.size(), 2u);
}

// Input and output are the same arrays. A start of 2 and a length of 4 halve samples 2 to 5 and
// must leave those on both sides untouched.
TEST_F(VorEffectTest, EffectsProcessTheSpanInPlace)
{
    auto effect = makeRunningModule<GainEffect>(VorPlugin::kGlobalLevel, &instrument, "fx", &kGainEffectInfo, 0.5f);
    float left[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    float right[8] = { 2, 2, 2, 2, 2, 2, 2, 2 };
    float* io[] = { left, right };
    effect->renderSubBlockReplacing(io, io, 2, 4);
    const float expectedLeft[8] = { 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1 };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(left[i], expectedLeft[i]) << i;
        EXPECT_EQ(right[i], 2.0f * expectedLeft[i]) << i;
    }
}

// A coefficient of 0 keeps nothing of the previous mix, so one call of next() lands on the target.
TEST_F(VorEffectTest, ADryWetChangeWithoutSmoothingReachesItsTargetOnTheNextSample)
{
    auto effect = makeRunningModule<GainEffect>(VorPlugin::kGlobalLevel, &instrument, "fx");
    GainEffectVoice* voice = effect->activeVoice();
    ASSERT_NE(voice, nullptr);
    DryWetDezipper& mix = voice->getDezipper();
    EXPECT_EQ(mix.coefficient, 0.0f);
    EXPECT_EQ(mix.currentMix, 1.0f);
    EXPECT_TRUE(mix.settled);

    effect->setParameter(VorEffect::kDryWetParameter, 0.0f);
    // The control tick carries the new parameter value into the voice; it sets the target and
    // clears the settled mark.
    effect->processControlRate();
    EXPECT_EQ(mix.targetMix, 0.0f);
    EXPECT_FALSE(mix.settled);
    EXPECT_EQ(mix.next(), 0.0f);
    // Reaching the target is not enough for the settled mark, which returns when the span ends.
    mix.endSpan();
    EXPECT_TRUE(mix.settled);

    effect->setParameter(VorEffect::kDryWetParameter, 1.0f);
    effect->processControlRate();
    EXPECT_EQ(mix.next(), 1.0f);
}

// The coefficient is exp(-2 pi / n), where n is the smoothing time in samples: 10 ms at 44100
// gives 441, so about 0.986.
TEST_F(VorEffectTest, VoicesSmoothWithTheModulesDezipperTimeAndNeverGlideAtStart)
{
    ModuleHandle<GainEffect> effect(new GainEffect(&instrument, "fx"));
    effect->dezipperTimeMs = 10.0f;
    effect->start();
    effect->setParameter(VorEffect::kDryWetParameter, 0.3f);
    effect->assignProcessingLevel(VorPlugin::kGlobalLevel);
    // The parameter and the level are set before this restart, so the voice must begin at 0.3 with
    // nothing to glide towards.
    effect->restartVoices(false, true);
    GainEffectVoice* voice = effect->activeVoice();
    ASSERT_NE(voice, nullptr);
    const DryWetDezipper& mix = voice->getDezipper();
    EXPECT_NEAR(mix.coefficient, std::exp(-6.2831853f / 441.0f), 1e-6f);
    EXPECT_FLOAT_EQ(mix.currentMix, 0.3f);
    EXPECT_FLOAT_EQ(mix.targetMix, 0.3f);
    EXPECT_TRUE(mix.settled);
}

// An impulse at sample 3 goes through a ring of 64 and returns at 67. With compensation the dry
// half is delayed too, and both halves add up to 1 at sample 67.
TEST_F(VorEffectTest, TheLatencyVoiceLagsByOneRingAndCompensatesTheDrySignal)
{
    struct Case {
        bool compensate;
        float mix;
        std::vector<int> nonZero;
        float level;
    };
    const Case cases[] = {
        { false, 1.0f, { 67 }, 1.0f }, // wet only: one ring late
        { false, 0.5f, { 3, 67 }, 0.5f }, // dry now, wet one ring later
        { true, 0.5f, { 67 }, 1.0f }, // both one ring late, summed
    };
    for (const auto& c : cases) {
        auto effect = makeRunningModule<BlockLatencyEffect>(VorPlugin::kGlobalLevel, &instrument, "lat", 64,
                                                            c.compensate);
        effect->setParameter(VorEffect::kDryWetParameter, c.mix);
        effect->processControlRate();
        std::vector<float> left(200, 0.0f);
        std::vector<float> right(200, 0.0f);
        left[3] = 1.0f;
        // The opposite sign on the right exposes swapped or mixed channels.
        right[3] = -1.0f;
        // Spans of 50 do not line up with the ring of 64: the impulse enters in the first span and
        // leaves in the second, so the rings must carry it across calls.
        float* io[] = { left.data(), right.data() };
        for (int start = 0; start < 200; start += 50)
            effect->renderSubBlock(io, io, start, 50);
        std::vector<int> found;
        for (int i = 0; i < 200; ++i) {
            if (left[static_cast<std::size_t>(i)] != 0.0f) {
                found.push_back(i);
                EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(i)], c.level) << i;
                EXPECT_FLOAT_EQ(right[static_cast<std::size_t>(i)], -c.level) << i;
            }
        }
        EXPECT_EQ(found, c.nonZero) << c.compensate << " " << c.mix;
    }
}

// Asking for the current size costs no allocation. A size of 3000 is taken down to the power of
// two below it, 2048, and counts as a new size.
TEST_F(VorEffectTest, TheLatencyVoiceReallocatesOnlyForANewSize)
{
    auto effect = makeRunningModule<BlockLatencyEffect>(VorPlugin::kGlobalLevel, &instrument, "lat", 4096, false);
    CopyBlockVoice* voice = effect->activeVoice();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getRings().getAllocations(), 1u);
    voice->ensureBlockSize(4096);
    EXPECT_EQ(voice->getRings().getAllocations(), 1u);
    voice->ensureBlockSize(3000);
    EXPECT_EQ(voice->getRings().size(), 2048u);
    EXPECT_EQ(voice->getRings().getAllocations(), 2u);
}

// Ring sizes that are tiny or not powers of two meet spans both shorter and longer than the ring,
// so the positions have to wrap within a single span as well as between spans.
TEST(EffectVoiceWithLatencySanitized, SpansOfAnyLengthStayInsideTheRings)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
    for (const std::int64_t size : { 1, 2, 7, 64, 100 }) {
        auto effect = makeRunningModule<BlockLatencyEffect>(VorPlugin::kGlobalLevel, &instrument, "lat", size, true);
        std::vector<float> left(1000, 0.5f);
        std::vector<float> right(1000, -0.5f);
        float* io[] = { left.data(), right.data() };
        int start = 0;
        // The lengths add up to 465, which stays inside the 1000-sample buffers.
        for (const int length : { 1, 3, 17, 64, 129, 250, 1 }) {
            effect->renderSubBlock(io, io, start, length);
            start += length;
        }
        CopyBlockVoice* voice = effect->activeVoice();
        ASSERT_NE(voice, nullptr);
        // The write position must be a valid index. The lower bound of 1 keeps the check
        // meaningful for empty rings, where only position 0 passes.
        EXPECT_LT(voice->getRings().getWritePosition(), std::max<std::size_t>(voice->getRings().size(), 1)) << size;
    }
}

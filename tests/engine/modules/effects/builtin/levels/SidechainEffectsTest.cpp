/*
 * Tests two effects that work as a pair. The compressor measures its input and leaves the audio
 * alone, but fills a buffer with one gain per sample and publishes its level and reduction; the
 * sidechain gain finds a compressor by uid and multiplies its own audio by those gains. The order
 * counts: the gain is restored with a uid, linked by refreshParameterValues, and then rendered
 * after the compressor has processed a span. Further tests cover the static compression law, the
 * drawn curve, the loss of a link, the script call and clearing.
 */
#include "engine/modules/effects/builtin/levels/SidechainCompressorEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"

#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/effects/builtin/levels/SidechainGainScriptApi.h"
#include "framework/script/ScriptBinding.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::SidechainCompressorEffect;
using Vor::SidechainGainEffect;

namespace {
namespace SidechainEffectsTestHelpers {
constexpr int kSpan = 128;
} // namespace SidechainEffectsTestHelpers

// Decibels to gain; the constant is ln(10) / 20, so 4.5 dB gives 1.679.
float dbToLinear(float db) { return std::exp(db * 0.115129255f); }

class SidechainEffectsTest : public SingletonFixture {
protected:
    SidechainCompressorEffect* compressor() { return static_cast<SidechainCompressorEffect*>(rig.effect.get()); }
    // Null when no lease can be had; the compressor must be started before its voice is asked for.
    SidechainCompressorEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<SidechainCompressorEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    // A sidechain gain in the compressor's instrument, started, with "Dry/Wet" at `wet`.
    ModuleHandle<VorEffect> makeGain(const std::string& uid, float wet)
    {
        // Created in the compressor's instrument, because the link is found by uid there. The
        // control-rate pass comes after the parameter is set, so that the first rendered span
        // already uses the wanted mix.
        ModuleHandle<VorEffect> gain(static_cast<VorEffect*>(
            Vudarar::GlobalFactory<VorEffect>::getInstance().create(SidechainGainEffect::kTag, &rig.instrument, uid)));
        gain->start();
        gain->assignProcessingLevel(VorPlugin::kGlobalLevel);
        gain->restartVoices(false, true);
        gain->setParameter(VorEffect::kDryWetParameter, wet);
        gain->processControlRate();
        return gain;
    }

    static void restore(VorEffect& module, const std::string& json)
    {
        // The parse result is not examined, so json must be well formed.
        picojson::value value;
        picojson::parse(value, json);
        module.setState(value);
    }

    static std::string savedSource(VorEffect& module)
    {
        picojson::value state;
        module.getState(state);
        return state.get(SidechainGainEffect::kSourceKey).get<std::string>();
    }

    // One span of constant `value` through `module`; answers the left output.
    static std::vector<float> span(VorEffect& module, float value, int length = SidechainEffectsTestHelpers::kSpan)
    {
        // Input and output are the same buffers. Length 0 is allowed and gives an empty vector,
        // which the tests use for an empty span.
        std::vector<float> left(static_cast<std::size_t>(length), value), right(left);
        float* channels[2] = { left.data(), right.data() };
        module.renderSubBlockReplacing(channels, channels, 0, length);
        return left;
    }

    EffectRig rig { SidechainCompressorEffect::kTag };
};

} // namespace

TEST_F(SidechainEffectsTest, CompressorDefaultDisplays)
{
    const char* expected[] = { "0.0 ms", "155 ms", "5.5 ms", "-18.0 dB", "1.60:1", "100 %", "-100.0 dB", "Downwards", "0.0 dB" };
    ASSERT_EQ(rig.effect->getNumParameters(), 14);
    for (int index = 5; index < 14; ++index)
        EXPECT_EQ(rig.effect->getParameterDisplay(index, rig.effect->getParameterDefault(index)), expected[index - 5])
            << index;
    auto* outputs = dynamic_cast<Vor::VorZmodSource*>(rig.effect.get());
    ASSERT_EQ(outputs->getNumZmodOutputs(), 2u);
    EXPECT_EQ(outputs->getZmodName(0), "RMS");
    EXPECT_EQ(outputs->getZmodName(1), "Gain Reduction");
}

TEST_F(SidechainEffectsTest, CompressorRatioAutogainAndKneeDisplays)
{
    struct Case {
        const char* settings;
        float upwards;
        int index;
        float value;
        const char* text;
    };
    // The knob sets the slope, not the ratio: the slope is 1 - 0.75 * value, so the default 0.5
    // gives 1 / 0.625 = 1.60:1 and full travel 1 / 0.25 = 4:1. Upwards shows the slope itself,
    // hence 0.25:1. A null entry leaves the reset defaults alone, while an empty object is a
    // restore and turns the knob round, so 0 shows 4.00:1.
    const Case cases[] = {
        { nullptr, 0.0f, 9, 0.0f, "1.00:1" },  { nullptr, 0.0f, 9, 1.0f, "4.00:1" },
        { nullptr, 1.0f, 9, 0.0f, "1.00:1" },  { nullptr, 1.0f, 9, 1.0f, "0.25:1" },
        { "{}", 0.0f, 9, 0.0f, "4.00:1" },     { nullptr, 0.0f, 10, 0.0f, "OFF" },
        { nullptr, 0.0f, 10, 0.5f, "50 %" },   { nullptr, 0.0f, 13, 0.001f, "0.0 dB" },
        { nullptr, 0.0f, 13, 0.5f, "15.0 dB" }, { nullptr, 0.0f, 11, 1.0f, "-30.0 dB" },
    };
    for (const auto& c : cases) {
        // Needed for each case, since the turned ratio knob of a restore would otherwise leak into
        // the next one.
        rig.effect->getSettings()->resetToDefaults();
        if (c.settings != nullptr) {
            ASSERT_TRUE(rig.setSettings(c.settings));
        }
        rig.effect->setParameter(SidechainCompressorEffect::kUpwards, c.upwards);
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text)
            << (c.settings ? c.settings : "fresh") << " " << c.index << " " << c.value;
    }
    // A restore without the key turns the knob round; a reset does not.
    ASSERT_TRUE(rig.setSettings("{}"));
    EXPECT_TRUE(rig.settingsState().get("legacyRatio").get<bool>());
    rig.effect->getSettings()->resetToDefaults();
    EXPECT_FALSE(rig.settingsState().get("legacyRatio").get<bool>());
    EXPECT_EQ(rig.settingsState().get<picojson::object>().size(), 21u);
    // Normalising the shown ratio gives the knob value back.
    rig.effect->setParameter(SidechainCompressorEffect::kUpwards, 0.0f);
    EXPECT_NEAR(rig.effect->normalizeParameterValue(9, 1.6f), 0.5f, 1e-5f);
    EXPECT_NEAR(rig.effect->normalizeParameterValue(8, -18.0f), 0.5f, 1e-6f);
}

TEST_F(SidechainEffectsTest, CompressorGainLawAtSteadyEnvelopes)
{
    rig.start();
    auto* v = voice();
    ASSERT_NE(v, nullptr);
    // The slope and the makeup reach the law with the next sample.
    const auto settle = [this] { span(*rig.effect, 0.0f, 1); };
    settle();
    // Defaults: makeup 4.5 dB; a steady -6 dB envelope gives g = -4.5 dB, so the gain is 1.0.
    EXPECT_NEAR(v->getMakeup(), dbToLinear(4.5f), 1e-5f);
    bool changes = false;
    // The envelope lies 12 dB above the threshold of -18, and 12 * (0.625 - 1) = -4.5. The makeup
    // of 4.5 dB cancels exactly this.
    EXPECT_NEAR(Vudarar::Dsp::SidechainGainComputer::staticGain(v->getComputer().getLaw(), -6.0f, changes), -4.5f, 1e-5f);
    EXPECT_FLOAT_EQ(v->getComputer().getAttack(), 0.375f);
    // Upward: -30 dB gives +4.5 dB, silence +49.5 dB.
    rig.set(SidechainCompressorEffect::kUpwards, 1.0f);
    settle();
    // Upwards works below the threshold: -30 dB is 12 dB under it and is lifted by 12 * 0.375 =
    // 4.5 dB, silence at -150 dB by 132 * 0.375 = 49.5 dB.
    EXPECT_NEAR(Vudarar::Dsp::SidechainGainComputer::staticGain(v->getComputer().getLaw(), -30.0f, changes), 4.5f, 1e-4f);
    EXPECT_NEAR(Vudarar::Dsp::SidechainGainComputer::staticGain(v->getComputer().getLaw(), -150.0f, changes), 49.5f, 1e-3f);
    EXPECT_EQ(v->getComputer().getLaw().knee, 0.0f);
    // "Range" limits the reduction.
    rig.set(SidechainCompressorEffect::kUpwards, 0.0f);
    rig.set(SidechainCompressorEffect::kRatio, 1.0f);
    settle();
    // At 4:1 an envelope of 200 dB asks for 218 * -0.75 = -163.5 dB. That is beyond both ends of
    // the range, so each limit must be met exactly.
    for (float range : { 0.0f, 1.0f }) {
        rig.set(SidechainCompressorEffect::kRange, range);
        const float floor = range == 0.0f ? -100.0f : -30.0f;
        EXPECT_GE(Vudarar::Dsp::SidechainGainComputer::staticGain(v->getComputer().getLaw(), 200.0f, changes), floor);
        EXPECT_EQ(Vudarar::Dsp::SidechainGainComputer::staticGain(v->getComputer().getLaw(), 200.0f, changes), floor);
    }
    // "Autogain" 0: no makeup.
    rig.set(SidechainCompressorEffect::kAutogain, 0.0f);
    settle();
    EXPECT_FLOAT_EQ(v->getMakeup(), 1.0f);
}

TEST_F(SidechainEffectsTest, CompressorPassesAudioFillsGainsAndPublishesOutputs)
{
    rig.start();
    // Without makeup the buffer holds the bare reduction, which can be compared with the law. The
    // shortest release lets the level fall quickly for the silent part further down.
    rig.set(SidechainCompressorEffect::kAutogain, 0.0f);
    rig.set(SidechainCompressorEffect::kRelease, 0.0f);
    rig.set(VorEffect::kDryWetParameter, 0.3f);
    EXPECT_EQ(compressor()->getGainCount(), 0);
    for (int i = 0; i < 200; ++i)
        for (float x : span(*rig.effect, 0.25f))
            ASSERT_EQ(x, 0.25f);
    // The count is 0 until something has been processed and then equals the length of the last
    // span, which tells a reader how many gains are valid.
    EXPECT_EQ(compressor()->getGainCount(), SidechainEffectsTestHelpers::kSpan);
    auto* outputs = dynamic_cast<Vor::VorZmodSource*>(rig.effect.get());
    // The squares of both channels are added, not averaged: the root of 2 * 0.0625 is 0.354.
    EXPECT_NEAR(outputs->getZmodValue(0), 0.25f * std::sqrt(2.0f), 1e-4f);
    // Level 0.354 (-9 dB) against -18 dB at 1.6:1: g = (9 × 0.625) − 9 = −3.375 dB.
    const float level = 20.0f * std::log10(0.25f * std::sqrt(2.0f));
    const float g = (level + 18.0f) * 0.625f - 18.0f - level;
    EXPECT_NEAR(compressor()->getGains()[SidechainEffectsTestHelpers::kSpan - 1], dbToLinear(g), 1e-3f);
    // The second output maps -100 dB to 0 and -30 dB to 1 and is limited at 1. Here (-3.4 + 100) /
    // 70 = 1.38 is limited to 1, so only reductions beyond 30 dB would move it.
    EXPECT_NEAR(outputs->getZmodValue(1), (g + 100.0f) / 70.0f > 1.0f ? 1.0f : (g + 100.0f) / 70.0f, 1e-3f);
    // Silence: no reduction reads 1; an empty span publishes 1 too.
    for (int i = 0; i < 400; ++i)
        span(*rig.effect, 0.0f);
    EXPECT_FLOAT_EQ(outputs->getZmodValue(1), 1.0f);
    span(*rig.effect, 0.0f, 0);
    EXPECT_FLOAT_EQ(outputs->getZmodValue(1), 1.0f);
}

TEST_F(SidechainEffectsTest, TransferCurveIsTheIdentityBelowTheThresholdAndBoundedAbove)
{
    rig.effect->setParameter(SidechainCompressorEffect::kRatio, 1.0f);
    const std::uint32_t version = compressor()->getWaveformVersion();
    // 0.5 is -18 dB, the value the default already shows; setting it still has to raise the
    // version.
    rig.effect->setParameter(SidechainCompressorEffect::kThreshold, 0.5f);
    EXPECT_GT(compressor()->getWaveformVersion(), version);
    EXPECT_EQ(compressor()->getName(0), "Sidechain Compressor");
    const std::size_t n = 91;
    auto provider = compressor()->getWaveformProvider(0, n, 1.0f);
    ASSERT_EQ(provider->getNumSamples(), n);
    for (std::size_t i = 0; i < n; ++i) {
        // With 91 points over 91 dB each step is 1 dB, from -90 up to 0. Above the threshold the
        // slope is 0.25, so 0 dB gives -18 + 4.5 = -13.5 dB, drawn at (-13.5 + 90) / 91 = 0.84.
        // The curve contains no makeup, although autogain is on by default.
        const float input = -90.0f + 91.0f * static_cast<float>(i) / static_cast<float>(n);
        const float point = provider->getSample(i);
        ASSERT_GE(point, 0.0f);
        ASSERT_LE(point, 1.0f);
        const float expected = input < -18.0f ? input : -18.0f + (input + 18.0f) * 0.25f;
        EXPECT_NEAR(point, (expected + 90.0f) / 91.0f, 1e-5f) << input;
    }
}

TEST_F(SidechainEffectsTest, GainAppliesTheLinkedCompressorsGains)
{
    rig.start();
    struct Case {
        float wet;
        float gain;
        float factor;
    };
    // The factor is 1 - wet + wet * gain; half wet with a gain of 0.5 gives 0.5 + 0.25 = 0.75.
    const Case cases[] = { { 0.0f, 0.5f, 1.0f }, { 1.0f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.75f } };
    {
        // Linked to a started compressor that has not processed: unchanged.
        ModuleHandle<VorEffect> gain = makeGain("first", 1.0f);
        restore(*gain, R"({"sidechainUid": "fx"})");
        gain->refreshParameterValues(true);
        ASSERT_EQ(static_cast<SidechainGainEffect*>(gain.get())->getSource(), compressor());
        EXPECT_EQ(span(*gain, 0.8f)[5], 0.8f);
    }
    for (const auto& c : cases) {
        ModuleHandle<VorEffect> gain = makeGain("gain", c.wet);
        // Not linked yet: unchanged.
        EXPECT_EQ(span(*gain, 0.8f)[0], 0.8f);
        // A restore only remembers the uid. The pointer is still null afterwards, and the refresh
        // two lines on looks the compressor up.
        restore(*gain, R"({"sidechainUid": "fx"})");
        EXPECT_EQ(static_cast<SidechainGainEffect*>(gain.get())->getSource(), nullptr);
        gain->refreshParameterValues(true);
        ASSERT_EQ(static_cast<SidechainGainEffect*>(gain.get())->getSource(), compressor());
        // The compressor's last span: gains written directly for a known value.
        span(*rig.effect, 0.0f);
        std::fill_n(const_cast<float*>(compressor()->getGains()), SidechainEffectsTestHelpers::kSpan, c.gain);
        const std::vector<float> out = span(*gain, 0.8f);
        EXPECT_NEAR(out[0], 0.8f * c.factor, 1e-6f) << c.wet;
        EXPECT_NEAR(out[SidechainEffectsTestHelpers::kSpan - 1], 0.8f * c.factor, 1e-6f) << c.wet;
        // A longer span than the compressor's last applies nothing past it.
        const std::vector<float> longer = span(*gain, 0.8f, SidechainEffectsTestHelpers::kSpan * 2);
        // Frame 128 is the first without a gain and must pass as it came, not read on in the
        // buffer.
        EXPECT_EQ(longer[SidechainEffectsTestHelpers::kSpan], 0.8f);
    }
}

TEST_F(SidechainEffectsTest, GainLinksOnlyToCompressorsAndForgetsRemovedOnes)
{
    rig.start();
    ModuleHandle<VorEffect> plain(static_cast<VorEffect*>(
        Vudarar::GlobalFactory<VorEffect>::getInstance().create("@Gain", &rig.instrument, "plain")));
    ModuleHandle<VorEffect> gain = makeGain("gain", 1.0f);
    auto* sidechain = static_cast<SidechainGainEffect*>(gain.get());
    // In turn: a uid that belongs to another kind of effect, one that belongs to nothing, a value
    // that is not a string, and no key at all. None of them may leave a link.
    for (const char* state : { R"({"sidechainUid": "plain"})", R"({"sidechainUid": "nowhere"})", R"({"sidechainUid": 5})", "{}" }) {
        restore(*gain, state);
        gain->refreshParameterValues(true);
        EXPECT_EQ(sidechain->getSource(), nullptr) << state;
    }
    EXPECT_EQ(savedSource(*gain), "");
    // A save between the restore and the link keeps the restored uid.
    restore(*gain, R"({"sidechainUid": "fx"})");
    EXPECT_EQ(savedSource(*gain), "fx");
    gain->refreshParameterValues(true);
    EXPECT_EQ(sidechain->getSource(), compressor());
    // An unknown uid leaves the existing link in place, whereas the uid of an effect that is no
    // compressor clears it.
    sidechain->setSource("nowhere");
    EXPECT_EQ(sidechain->getSource(), compressor());
    sidechain->setSource("plain");
    EXPECT_EQ(sidechain->getSource(), nullptr);
    sidechain->setSource("fx");
    ASSERT_EQ(sidechain->getSource(), compressor());
    // Removal while the gain is stopped still unlinks it.
    gain->stop();
    {
        // Processing is held while the compressor goes away. The event is fired before the effect
        // is destroyed, so that the gain drops its pointer while the object still exists.
        ScopedProcessingSuspension suspension(&rig.instrument);
        rig.instrument.getEngineEvents()->pluginRemoved.fire("fx");
        rig.effect.reset();
    }
    EXPECT_EQ(sidechain->getSource(), nullptr);
    EXPECT_EQ(savedSource(*gain), "");
    // The uid was forgotten together with the pointer, so a refresh finds nothing to link again.
    gain->refreshParameterValues(true);
    EXPECT_EQ(sidechain->getSource(), nullptr);
}

TEST_F(SidechainEffectsTest, AScriptLinksTheGainWithSetSource)
{
    rig.start();
    ModuleHandle<VorEffect> gain = makeGain("gain", 1.0f);
    auto heap = Vudarar::Script::Heap::create();
    duk_context* ctx = heap->context();
    VorPluginScriptApi::registerScriptApi(ctx);
    VorPluginScriptApi::registerKindScriptClasses(ctx);
    // The global object goes on the stack first, so the new script object lies above it at -1 and
    // the global at -2 when the property g is written. That call takes the script object off the
    // stack, and the pop removes the global.
    duk_push_global_object(ctx);
    ASSERT_TRUE(Vor::SidechainGainScriptApi::pushScriptObject(ctx, gain.get()));
    duk_put_prop_string(ctx, -2, "g");
    duk_pop(ctx);
    // Another kind of effect is refused, so a script cannot get a setSource that acts on the wrong
    // type.
    EXPECT_FALSE(Vor::SidechainGainScriptApi::pushScriptObject(ctx, rig.effect.get()));
    Vudarar::Script::evaluate(ctx, "g.setSource('fx')");
    EXPECT_EQ(static_cast<SidechainGainEffect*>(gain.get())->getSource(), compressor());
    Vudarar::Script::evaluate(ctx, "g.setSource('nowhere')");
    EXPECT_EQ(static_cast<SidechainGainEffect*>(gain.get())->getSource(), compressor());
}

// Cleared (as when the instance is released), the compressor forgets what it heard: its RMS
// window and its envelope start as in a new one, so the same span reduces alike.
TEST_F(SidechainEffectsTest, ACompressorClearedAfterLoudSpansReducesAsANewOne)
{
    EffectRig fresh { SidechainCompressorEffect::kTag };
    for (EffectRig* each : { &rig, &fresh }) {
        each->start();
        each->set(SidechainCompressorEffect::kAutogain, 0.0f);
        // The longest window keeps the loud spans in memory longest, which makes an incomplete
        // clear most likely to show.
        each->set(SidechainCompressorEffect::kWindow, 1.0f);
    }
    for (int i = 0; i < 50; ++i)
        span(*rig.effect, 0.9f);
    ASSERT_NE(voice(), nullptr);
    voice()->clear();
    EXPECT_EQ(voice()->getComputer().getRms(), 0.0f);
    span(*rig.effect, 0.1f);
    span(*fresh.effect, 0.1f);
    const auto* freshCompressor = static_cast<SidechainCompressorEffect*>(fresh.effect.get());
    // The comparison is exact for every frame; a trace of the loud signal in either the window or
    // the envelope would change some of the gains.
    for (int i = 0; i < SidechainEffectsTestHelpers::kSpan; ++i)
        ASSERT_EQ(compressor()->getGains()[i], freshCompressor->getGains()[i]) << "frame " << i;
}

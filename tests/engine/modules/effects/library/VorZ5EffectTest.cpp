/*
 * Checks how the adapter wraps a module as an effect: what it puts in the stream record, when it
 * prepares the module, how parameters and audio reach it, and how descriptors, text and stored
 * settings are answered. The recording modules write each call into one shared log, and the tests
 * compare counts taken before and after an action. Parameters set on the adapter wait for
 * processControlRate, and audio needs an active voice, so most tests begin with a running module.
 * A test that builds the adapter directly sees it without a started voice.
 */
#include "engine/modules/effects/library/VorZ5Effect.h"

#include "tests/support/InstrumentRig.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingZ5Modules.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

namespace P = Z5TestParameter;
// Adapter indices run through the base parameters first; a module parameter's own index is the
// adapter index minus this offset.
constexpr int kBase = RecordingZ5Effect::kFirstModuleParameter;

class VorZ5EffectTest : public SingletonFixture {
protected:
    // The log is shared by all tests in the process, so it is reset on both sides: counts start at
    // zero and nothing set here leaks into the next test.
    VorZ5EffectTest() { z5ModuleLog().reset(); }
    ~VorZ5EffectTest() override { z5ModuleLog().reset(); }

    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
};

// Two channels of `frames` samples, used as the same array in and out, as the stacks do.
struct InPlaceBuffers {
    explicit InPlaceBuffers(int frames) : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames))
    {
        // Left rises and right falls at twice the slope, so a shifted frame or swapped channels
        // would show in a comparison: frame 10 holds 0.01 and -0.02.
        for (int i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i);
            right[static_cast<std::size_t>(i)] = -0.002f * static_cast<float>(i);
        }
        // The pointers refer into this object's own vectors, so a copy would still point at the
        // original's samples.
        channels[0] = left.data();
        channels[1] = right.data();
    }
    std::vector<float> left, right;
    float* channels[2] = { nullptr, nullptr };
};

} // namespace

// ---- Structure and lifecycle

TEST_F(VorZ5EffectTest, WithoutAHostTheRecordHoldsTheDefaultsAndTheModuleIsPreparedOnceOnIt)
{
    // Nothing has been started, so what the record and the log show comes from construction alone.
    ModuleHandle<RecordingZ5Effect> effect(new RecordingZ5Effect(&instrument, "z5"));
    const Ysk::Z5M::vqStreamInfo& info = effect->getStreamInfo();
    EXPECT_EQ(info.sampleRate, 44100.0f);
    EXPECT_EQ(info.invSampleRate, 1.0f / 44100.0f);
    EXPECT_EQ(info.blockSize, 128);
    EXPECT_EQ(info.numInputs, 2);
    EXPECT_EQ(info.numOutputs, 2);
    EXPECT_EQ(info.tempo, 120.0);
    // 120 beats a minute are 2 a second, spread over 44100 samples.
    EXPECT_DOUBLE_EQ(info.beatsPerSample, 120.0 / (60.0 * 44100.0));
    EXPECT_EQ(info.songPosition, 0.0);
    EXPECT_EQ(info.beatsPerBar, 4.0);
    EXPECT_FALSE(effect->getZ5Settings().clearsOnTransportStart());
    EXPECT_FALSE(effect->getZ5Settings().clearsOnTransportStop());
    EXPECT_EQ(effect->getSettings(), &effect->getZ5Settings());

    const Z5ModuleLog& log = z5ModuleLog();
    EXPECT_EQ(log.constructed, 1);
    // The module is built first and gets its record only with the prepare, so its constructor must
    // not rely on one.
    EXPECT_EQ(log.infoAtConstruction, nullptr) << "built without a record";
    EXPECT_EQ(log.prepares.load(), 1);
    EXPECT_EQ(log.lastPrepared, &info);
}

TEST_F(VorZ5EffectTest, WithAHostTheRecordTakesTheOversampledRateTheControlPeriodAndTheTempo)
{
    // The host is configured before the effect is built, because the record is read right after
    // construction, with no tick or rate change in between.
    InstrumentRig rig(R"({"controlRate":64})", 48000.0f);
    rig.plugin->setNumDecimators(1);
    rig.plugin->setTempo(140.0f);
    ModuleHandle<RecordingZ5Effect> effect(new RecordingZ5Effect(rig.instrument.get(), "z5"));
    const Ysk::Z5M::vqStreamInfo& info = effect->getStreamInfo();
    // One decimator stage doubles the rate the module runs at: 48000 becomes 96000, and the beats
    // per sample halve with it.
    EXPECT_EQ(info.sampleRate, 96000.0f);
    EXPECT_EQ(info.blockSize, 64);
    EXPECT_EQ(info.tempo, 140.0);
    EXPECT_DOUBLE_EQ(info.beatsPerSample, 140.0 / (60.0 * 96000.0));
}

TEST_F(VorZ5EffectTest, AnAlignedModuleLiesOnA32ByteBoundary)
{
    static_assert(alignof(AlignedZ5Effect) == 32);
    for (int i = 0; i < 8; ++i) {
        std::unique_ptr<VorEffect> effect(AlignedZ5Effect::create(&instrument, "z5"));
        // Both addresses are checked, since a member's alignment holds only if the whole object
        // starts on the boundary too. The cast goes back from the base pointer that create returns
        // to the adapter's own type.
        const auto address = reinterpret_cast<std::uintptr_t>(&static_cast<AlignedZ5Effect*>(effect.get())->getWrappedModule());
        EXPECT_EQ(address % 32, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(static_cast<AlignedZ5Effect*>(effect.get())) % 32, 0u);
    }
}

TEST_F(VorZ5EffectTest, EachKindAnswersItsOwnBuiltInRecord)
{
    ModuleHandle<RecordingZ5Effect> a(new RecordingZ5Effect(&instrument, "a"));
    ModuleHandle<RecordingZ5Effect> b(new RecordingZ5Effect(&instrument, "b"));
    ModuleHandle<IdleZ5Effect> c(new IdleZ5Effect(&instrument, "c"));
    // The record belongs to the kind and not to the instance: two adapters of one kind answer the
    // same pointer, and it is the one the built-in lookup finds by name.
    EXPECT_EQ(a->getPluginInfo(), b->getPluginInfo());
    EXPECT_NE(a->getPluginInfo(), c->getPluginInfo());
    EXPECT_EQ(a->getPluginInfo(), Vor::findBuiltInPluginInfo("@Z5Delay"));
    EXPECT_EQ(a->getPluginInfo()->flags, 0x1016u);
    // The two flag values differ in the bit 0x0800 alone.
    EXPECT_EQ(c->getPluginInfo()->flags, 0x1816u);
}

TEST_F(VorZ5EffectTest, AModuleWithAFurtherConstructorFlagGetsTrue)
{
    ModuleHandle<FlaggedZ5Effect> effect(new FlaggedZ5Effect(&instrument, "z5"));
    EXPECT_TRUE(z5ModuleLog().extraFlag);
}

// ---- Voices and audio path

TEST_F(VorZ5EffectTest, TheDefaultLevelGivesOneTwoChannelVoiceWhoseStartSendsEveryValueThenPrepares)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    // The voice manager is reached through a lease, which is tested before use because it may come
    // back empty.
    Vudarar::VoiceManagerLease lease(effect.get());
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->getNumOutputChannels(), 2);
    EXPECT_EQ(lease->getPoolSize(), 1u);
    ASSERT_EQ(lease->getNumActiveVoices(), 1u);
    EXPECT_EQ(lease->getActiveVoice(0)->getNumChannels(), 2);

    const Z5ModuleLog& log = z5ModuleLog();
    // The voice start prepares again although construction already did, so a module has to accept
    // repeated prepares on the same record.
    EXPECT_EQ(log.prepares.load(), 2) << "construction, then the voice start";
    // The values arrive in index order with the module's own numbering, starting at 0 and without
    // the base offset.
    ASSERT_EQ(log.parameterCount, static_cast<std::size_t>(P::kTotal)) << "every module parameter, no base one";
    for (int i = 0; i < P::kTotal; ++i)
        EXPECT_EQ(log.parameter(static_cast<std::size_t>(i)).index, i);
}

TEST_F(VorZ5EffectTest, ALevelTheRecordRefusesBecomesTheDefaultWithOneVoice)
{
    // The per-voice level is asked for and refused without an error; the adapter falls back to the
    // global one.
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kPerVoiceLevel, &instrument, "z5");
    EXPECT_EQ(effect->getProcessingLevel(), VorPlugin::kGlobalLevel);
    {
        // The lease ends with this inner scope, so it is no longer held when the level changes
        // below.
        Vudarar::VoiceManagerLease lease(effect.get());
        EXPECT_EQ(lease->getPoolSize(), 1u);
    }
    // The fallback is not a fixed level: the second global level is accepted and kept.
    effect->setProcessingLevel(VorPlugin::kSecondGlobalLevel);
    EXPECT_EQ(effect->getProcessingLevel(), VorPlugin::kSecondGlobalLevel);
}

TEST_F(VorZ5EffectTest, ModuleParametersReachTheModuleAtTheTickAndBaseParametersNever)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    // Drops the values sent at the voice start, so that entry 0 is the first one this test causes.
    z5ModuleLog().parameterCount = 0;
    effect->setParameter(kBase + 2, 0.625f);
    // Runs over the base parameters from 1 up and leaves out index 0, the bypass.
    for (int index = 1; index < kBase; ++index)
        effect->setParameter(index, 0.3f);
    // Setting only stores the value. The module sees it when the control tick passes it on, so its
    // parameters change between spans and not in the middle of one.
    EXPECT_EQ(z5ModuleLog().parameterCount, 0u) << "not before the tick";
    effect->processControlRate();
    // One entry for all the calls above: the module's own parameter came through, the base ones
    // stayed with the adapter.
    ASSERT_EQ(z5ModuleLog().parameterCount, 1u);
    EXPECT_EQ(z5ModuleLog().parameter(0).index, 2);
    EXPECT_EQ(z5ModuleLog().parameter(0).value, 0.625f);
}

TEST_F(VorZ5EffectTest, ASpanRunsTheModuleInPlaceAtItsOffsetAndDryWetChangesNothing)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    InPlaceBuffers buffers(128);
    const std::vector<float> before = buffers.left;
    // Arguments are the offset and then the length: frames 64 to 95.
    effect->renderSubBlockReplacing(buffers.channels, buffers.channels, 64, 32);
    const Z5ModuleLog& log = z5ModuleLog();
    ASSERT_EQ(log.processCount, 1u);
    EXPECT_EQ(log.process(0).frames, 32);
    EXPECT_EQ(log.process(0).offset, 64);
    EXPECT_EQ(log.process(0).flags, 0u);
    // The channel pointers arrive unmoved together with the offset, so the module has to add the
    // offset itself. An adapter that also advanced the pointers would count it twice.
    EXPECT_EQ(log.process(0).inputs, buffers.channels);
    EXPECT_EQ(log.process(0).outputs, buffers.channels);

    // Base parameters take effect at the tick as well, hence the processControlRate before
    // rendering.
    effect->setParameter(VorEffect::kDryWetParameter, 0.0f);
    effect->processControlRate();
    effect->renderSubBlockReplacing(buffers.channels, buffers.channels, 0, 128);
    // This second call covers the whole buffer, including the span already rendered, so one
    // comparison answers for both calls.
    EXPECT_EQ(buffers.left, before) << "the pass-through module's output replaces the input, unmixed";
}

TEST_F(VorZ5EffectTest, ASpanTheModuleSendsOutNotFiniteReachesTheHostAsSilenceAndClearsTheModule)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    InPlaceBuffers buffers(128);
    const std::vector<float> before = buffers.left;
    Z5ModuleLog& log = z5ModuleLog();
    // Taken after the running module's own prepares, so that the difference below is the clear
    // alone.
    const int prepares = log.prepares.load();
    log.diverges = true;
    effect->renderSubBlockReplacing(buffers.channels, buffers.channels, 64, 32);
    for (int i = 0; i < 128; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Silence covers exactly the rendered span, 64 up to but not including 96. Frame 63 and
        // frame 96 still hold their input.
        EXPECT_EQ(buffers.left[at], i >= 64 && i < 96 ? 0.0f : before[at]) << i;
        EXPECT_TRUE(std::isfinite(buffers.right[at])) << i;
    }
    // The clear is an ordinary prepare, so whatever the module resets there is what recovers it
    // from a diverged state.
    EXPECT_EQ(log.prepares.load(), prepares + 1) << "cleared on its unchanged record";
    EXPECT_EQ(effect->getWrappedModule().getNonFiniteResets(), 1u);

    // The module must behave again before the input case, or its own output would count as a
    // second reset.
    log.diverges = false;
    buffers.left[10] = std::numeric_limits<float>::quiet_NaN();
    effect->renderSubBlockReplacing(buffers.channels, buffers.channels, 0, 32);
    // Only the one bad sample is replaced; its neighbour at 11 passes with its value.
    EXPECT_EQ(buffers.left[10], 0.0f) << "a NaN input sample is silence to the module";
    EXPECT_EQ(buffers.left[11], before[11]);
    EXPECT_EQ(effect->getWrappedModule().getNonFiniteInputs(), 1u);
    // Still the one reset from before: a bad input sample is counted on its own and does not clear
    // the module.
    EXPECT_EQ(effect->getWrappedModule().getNonFiniteResets(), 1u);
}

TEST_F(VorZ5EffectTest, WithoutAnActiveVoiceTheBuffersStayAsTheyWere)
{
    ModuleHandle<RecordingZ5Effect> effect(new RecordingZ5Effect(&instrument, "z5"));
    effect->start();
    // This builds the voice manager but starts no voice, which is the step makeRunningModule adds
    // for the other tests.
    effect->recreateVoiceManager();
    InPlaceBuffers buffers(64);
    const std::vector<float> before = buffers.left;
    effect->renderSubBlockReplacing(buffers.channels, buffers.channels, 0, 64);
    // Leaving the buffers alone passes the input on, since input and output are the same arrays
    // here. Clearing them would mute the signal.
    EXPECT_EQ(buffers.left, before);
    EXPECT_EQ(z5ModuleLog().processCount, 0u);
}

TEST_F(VorZ5EffectTest, MidiNeverReachesTheModuleAndASuspendPreparesOnceMore)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    const int prepares = z5ModuleLog().prepares.load();
    const unsigned char noteOn[] = { 0x90, 60, 100 };
    effect->processMidiEvent(noteOn);
    EXPECT_EQ(z5ModuleLog().prepares.load(), prepares);
    // Suspending clears the module by one more prepare; the note before it caused none.
    effect->suspend();
    EXPECT_EQ(z5ModuleLog().prepares.load(), prepares + 1);
}

// ---- Descriptors

TEST_F(VorZ5EffectTest, DescriptorsListTheBaseParametersThenEveryModuleParameter)
{
    ModuleHandle<RecordingZ5Effect> effect(new RecordingZ5Effect(&instrument, "z5"));
    // The five base parameters come first, then the module's list, which includes entries without
    // a descriptor.
    EXPECT_EQ(effect->getNumParameters(), P::kTotal + 5);
    struct Case {
        int index;
        const char* name;
        float defaultValue;
        int steps;
        int type;
        float low;
        float high;
    };
    const int count = effect->getNumParameters();
    const Case cases[] = {
        { 0, "Bypass", 1.0f, 1, 2, 0.0f, 100.0f },
        { 1, "Tempo sync", 0.0f, 1, 2, 0.0f, 100.0f },
        { 2, "Contextual", 0.0f, 0, 0, 0.0f, 100.0f },
        { 3, "Dry/Wet", 1.0f, 0, 0, 0.0f, 100.0f },
        { 4, "unused", 0.0f, 0, 0, 0.0f, 100.0f },
        { kBase + P::kTime, "Time", 0.5f, 0, 0, 0.0f, 24.0f },
        { kBase + P::kSync, "Sync", 0.0f, 1, 2, 0.0f, 1.0f },
        { kBase + P::kSteps, "Steps", 0.5f, 48, 1, -24.0f, 24.0f },
        { kBase + P::kStereo, "Mode", 1.0f, 0, 0, 0.0f, 100.0f },
        { kBase + P::kShift, "Shift", 0.5f, 0, 0, -24.0f, 24.0f },
        { kBase + P::kHidden, "Hidden", 0.75f, 0, 0, 0.0f, 100.0f },
        { kBase + P::kMissing, "???", 0.0f, 0, 0, 0.0f, 100.0f },
        { -1, "???", 0.0f, 0, 0, 0.0f, 100.0f },
        { -1000, "???", 0.0f, 0, 0, 0.0f, 100.0f },
        { count, "???", 0.0f, 0, 0, 0.0f, 100.0f },
        { count + 100, "???", 0.0f, 0, 0, 0.0f, 100.0f },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effect->getParameterName(c.index), c.name) << c.index;
        EXPECT_EQ(effect->getParameterDefault(c.index), c.defaultValue) << c.index;
        EXPECT_EQ(effect->getParameterNumSteps(c.index), c.steps) << c.index;
        EXPECT_EQ(effect->getParameterType(c.index), c.type) << c.index;
        EXPECT_FALSE(effect->isParameterBipolar(c.index)) << c.index;
        const auto range = effect->getParameterRange(c.index);
        // Ranges are in displayed units, not in the normalized 0 to 1 that parameters are set
        // with.
        EXPECT_FLOAT_EQ(range.first, c.low) << c.index;
        EXPECT_FLOAT_EQ(range.second, c.high) << c.index;
    }
}

TEST_F(VorZ5EffectTest, AModeSwitchedTypeIsSeenAtTheNextQuery)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    const int delay = kBase + P::kDelay;
    EXPECT_EQ(effect->getParameterNumSteps(delay), 0);
    EXPECT_EQ(effect->getParameterType(delay), 0);
    // The sync switch changes what the delay parameter is, so a caller must not keep an earlier
    // answer about its type.
    effect->setParameter(kBase + P::kSync, 1.0f);
    // The tick is needed first, because the module decides the type and learns of the switch only
    // here.
    effect->processControlRate();
    // From 1 to 16 are 15 steps, one fewer than the number of values.
    EXPECT_EQ(effect->getParameterNumSteps(delay), 15);
    EXPECT_EQ(effect->getParameterType(delay), 1);
    EXPECT_FLOAT_EQ(effect->getParameterRange(delay).first, 1.0f);
    EXPECT_FLOAT_EQ(effect->getParameterRange(delay).second, 16.0f);
}

// ---- Text

TEST_F(VorZ5EffectTest, ValuesShowAndReadThroughTheModuleTypesOrTheBaseRules)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    // Sets the value that unreadable text falls back to below. No tick follows, so the fallback
    // does not wait for the module to receive it.
    effect->setParameter(kBase + P::kAmount, 0.4f);
    struct Display {
        int index;
        float value;
        const char* text;
    };
    // Time is not linear: 0.5 of 0 to 24 shows 6, which a square gives, 24 times 0.25. The offset
    // is centred, so 0.75 is a quarter of 360 above zero. Bypass reads inverted, with 1 as OFF.
    // Percentages are cut and not rounded, 0.999 giving 99 %, and are not limited, -0.5 giving -50
    // %.
    const Display displays[] = {
        { kBase + P::kTime, 0.5f, "6.00 ms" },   { kBase + P::kAmount, 0.5f, "50 %" },
        { kBase + P::kOffset, 0.75f, "+90 deg" }, { kBase + P::kOffset, 0.5f, "0 deg" },
        { 0, 1.0f, "OFF" },                        { 0, 0.0f, "ON" },
        { 1, 0.5f, "OFF" },                        { 3, 0.5f, "50 %" },
        { 3, 0.999f, "99 %" },                     { 3, -0.5f, "-50 %" },
        { 4, 0.25f, "25 %" },                      { kBase + P::kMissing, 0.25f, "25 %" },
        { -1, 0.25f, "25 %" },                     { 1000, 0.25f, "25 %" },
    };
    struct Reading {
        int index;
        const char* text;
        float value;
    };
    // The reverse of the display: 6 is a quarter of 24, whose root is 0.5. Text without a number
    // keeps a module parameter at its present value, 0.4, but reads as 0 for a base parameter.
    const Reading readings[] = {
        { kBase + P::kTime, "6", 0.5f },     { kBase + P::kAmount, "25", 0.25f },
        { kBase + P::kAmount, "abc", 0.4f }, { 3, "75", 0.75f },
        { 3, "abc", 0.0f },                   { kBase + P::kMissing, "30", 0.3f },
    };
    struct Plain {
        int index;
        float plain;
        float value;
    };
    // The same mapping from a plain number. A module value past its range is held to it, so 150
    // gives 1.0, and an index without a descriptor divides by 100.
    const Plain plains[] = {
        { kBase + P::kTime, 6.0f, 0.5f }, { kBase + P::kAmount, 150.0f, 1.0f }, { 3, 50.0f, 0.5f },
        { 4, 20.0f, 0.2f },               { kBase + P::kMissing, 40.0f, 0.4f }, { -3, 40.0f, 0.4f },
    };

    // The whole table is run once per locale, since the C library's number functions follow the
    // decimal sign in LC_NUMERIC.
    const auto check = [&](const char* locale) {
        for (const auto& d : displays)
            EXPECT_EQ(effect->getParameterDisplay(d.index, d.value), d.text) << locale << " " << d.index << " " << d.value;
        for (const auto& r : readings)
            EXPECT_FLOAT_EQ(effect->getNormalizedValueFromText(r.index, r.text), r.value) << locale << " " << r.text;
        for (const auto& p : plains)
            EXPECT_FLOAT_EQ(effect->normalizeParameterValue(p.index, p.plain), p.value) << locale << " " << p.plain;
    };
    check("C");
    // Copied into a string, because a later setlocale call may overwrite the buffer this pointer
    // refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Systems name these locales differently or lack them, so the first one that can be set is
    // used. With none installed, only the C locale is checked.
    for (const char* comma : { "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE" }) {
        if (std::setlocale(LC_NUMERIC, comma) != nullptr) {
            check(comma);
            // A point still separates decimals here, although the locale in force writes a comma.
            EXPECT_FLOAT_EQ(effect->getNormalizedValueFromText(kBase + P::kTime, "6.0"), 0.5f) << comma;
            break;
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

// ---- Settings in the module's stored state

TEST_F(VorZ5EffectTest, TheTransportSettingsTravelUnderPluginSettingsAndResetWithoutThem)
{
    ModuleHandle<RecordingZ5Effect> effect(new RecordingZ5Effect(&instrument, "z5"));
    effect->getZ5Settings().clearOnTransportStart.store(true);
    picojson::value state(picojson::object {});
    effect->getProgramState(state, true);
    // The settings lie in their own object inside the state. at throws on a missing key, so an
    // absent entry fails the test instead of reading as false.
    const auto& stored = state.get<picojson::object>().at(VorPlugin::kPluginSettingsKey).get<picojson::object>();
    EXPECT_TRUE(stored.at(VorZ5Settings::kClearOnStartKey).get<bool>());
    EXPECT_FALSE(stored.at(VorZ5Settings::kClearOnStopKey).get<bool>());

    // Turned off again, so that the true seen after loading can only come from the state.
    effect->getZ5Settings().clearOnTransportStart.store(false);
    EXPECT_TRUE(effect->setProgramStateFromJson(state, true));
    EXPECT_TRUE(effect->shouldClearOnTransportStart());
    EXPECT_FALSE(effect->shouldClearOnTransportStop());

    // A state without the settings object puts them back to off. The true loaded just before must
    // not survive it, or one program's choice would carry over into the next.
    state.get<picojson::object>().erase(VorPlugin::kPluginSettingsKey);
    EXPECT_TRUE(effect->setProgramStateFromJson(state, true));
    EXPECT_FALSE(effect->shouldClearOnTransportStart());
}

// ---- The value gate into the module

TEST_F(VorZ5EffectTest, ValuesOutsideTheRangeReachTheModuleHeldToItAtTheTickAndAtAVoiceStart)
{
    struct Case {
        float sent;
        float received;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // Infinities are held to the nearer end like any other value outside 0 to 1, and 0.25 passes
    // unchanged.
    const Case cases[] = { { -0.5f, 0.0f }, { 1.5f, 1.0f }, { infinity, 1.0f }, { -infinity, 0.0f }, { 0.25f, 0.25f } };
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    for (const Case& c : cases) {
        z5ModuleLog().parameterCount = 0;
        effect->setParameter(kBase + P::kAmount, c.sent);
        effect->processControlRate();
        ASSERT_EQ(z5ModuleLog().parameterCount, 1u) << c.sent;
        EXPECT_EQ(z5ModuleLog().parameter(0).index, P::kAmount);
        EXPECT_EQ(z5ModuleLog().parameter(0).value, c.received) << c.sent;

        z5ModuleLog().parameterCount = 0;
        // Second way into the module: a voice start sends the full list again, outside the tick,
        // so the limit has to hold there as well.
        effect->restartVoices(false, true);
        bool seen = false;
        for (std::size_t i = 0; i < z5ModuleLog().parameterCount; ++i) {
            // The voice start logs all the module's parameters; only the one under test matters
            // here.
            if (z5ModuleLog().parameter(i).index != P::kAmount)
                continue;
            seen = true;
            EXPECT_EQ(z5ModuleLog().parameter(i).value, c.received) << c.sent << " at the voice start";
        }
        // Without this, a voice start that sent nothing would leave the loop empty and pass.
        EXPECT_TRUE(seen) << c.sent;
    }
}

TEST_F(VorZ5EffectTest, ANaNOrAnIndexBeyondTheModulesListReachesNothing)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    effect->setParameter(kBase + P::kAmount, 0.75f);
    effect->processControlRate();
    // Puts a known value in the module first, so that keeping it can be told from falling back to
    // a default.
    ASSERT_FLOAT_EQ(effect->getWrappedModule().getParameter(P::kAmount), 0.75f);

    z5ModuleLog().parameterCount = 0;
    effect->setParameter(kBase + P::kAmount, std::numeric_limits<float>::quiet_NaN());
    effect->processControlRate();
    // A NaN cannot be held to a range by comparison, so it is dropped whole: no call is made and
    // the module keeps 0.75.
    EXPECT_EQ(z5ModuleLog().parameterCount, 0u);
    EXPECT_FLOAT_EQ(effect->getWrappedModule().getParameter(P::kAmount), 0.75f);

    Vudarar::VoiceManagerLease lease(effect.get());
    ASSERT_TRUE(lease);
    auto* voice = static_cast<VorPlugin::VorVoice*>(lease->getActiveVoice(0));
    ASSERT_NE(voice, nullptr);
    // Goes to the voice directly, past the adapter's own setter. kBase + kTotal is the first index
    // after the list; the highest valid one is one below it.
    for (int index : { kBase + P::kTotal, kBase + P::kTotal + 1, 1000, -1 })
        voice->setParameter(index, 0.5f);
    EXPECT_EQ(z5ModuleLog().parameterCount, 0u);
}

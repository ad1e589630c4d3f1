/*
 * Checks the engine's effect kinds whose keys begin with "@Z5", from their records and
 * registration to the sound they give. The first tests compare the tag list with the built-in
 * records and try creation by tag, with a recording fake standing in the row "@Z5Delay". The later
 * ones walk the registered kinds, build a rig for each, start it where sound matters, set
 * parameters, run a control-rate tick and render noise or a tone through it. What is particular to
 * a kind comes from a table of expectations, in which marker values mean that a field is not
 * checked.
 */
#include "engine/modules/effects/library/VorZ5Kinds.h"

#include "dsp/base/math/RandomGenerators.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/registry/VorPluginRacks.h"
#include "framework/events/PicoEvents.h"
#include "tests/engine/modules/effects/library/VorZ5KindsTable.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FactoryPresetModules.h"
#include "tests/support/JsonText.h"
#include "tests/support/RecordingZ5Modules.h"
#include "tests/support/ScriptedInstrumentRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr float kRates[] = { 44100.0f, 48000.0f };
// Frames per render span. The noise lengths below are mostly multiples of it, so 8 * kKindSpan is
// 1024 frames per channel.
constexpr int kKindSpan = 128;
// The key of a real record, so creation finds a true row, but the tests that use it register the
// recording fake as its creator.
constexpr const char* kFakeRow = "@Z5Delay";

// The seed fixes the sequence, so two calls with the same seed and length give equal input and two
// renders can be compared sample by sample. Values lie in [-0.5, 0.5).
std::vector<float> whiteNoise(std::size_t frames, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> noise(frames);
    for (float& value : noise)
        value = sample(random);
    return noise;
}

// True for an empty vector, so callers must pass what was really rendered.
bool allFinite(const std::vector<float>& samples)
{
    for (float value : samples)
        if (!std::isfinite(value))
            return false;
    return true;
}

// Every module parameter of the rig's effect set to `value` and carried to the voice.
void setEveryModuleParameter(Z5KindRig& rig, float value)
{
    // Starts behind the parameters that all effects share, so those keep their values and the
    // noise still passes through the effect under its default shared settings.
    for (int index = VorEffect::kNumEffectParameters; index < rig.effect->getNumParameters(); ++index)
        rig.effect->setParameter(index, value);
    // Setting a parameter is not enough by itself: this tick carries the new values to the voice,
    // so it must come before the next render.
    rig.effect->processControlRate();
}

// Stereo noise through the rig in 128-frame spans; both outputs, left then right.
std::vector<float> renderNoise(Z5KindRig& rig, std::size_t frames, std::uint32_t seed = 7)
{
    // The channels get neighbouring seeds, 7 and 8 by default, so left and right differ and a kind
    // that treats them differently has something to show.
    std::vector<float> left = whiteNoise(frames, seed);
    std::vector<float> right = whiteNoise(frames, seed + 1);
    float* channels[2] = { left.data(), right.data() };
    // Renders in place: the input vectors hold the output afterwards.
    rig.render(channels, static_cast<int>(frames), kKindSpan);
    // Joins the channels into one vector of 2 * frames samples, so that one comparison or one
    // finiteness check covers both.
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// A display without the blank that an empty unit leaves after a list entry's name.
std::string withoutTrailingBlank(std::string text)
{
    // Removes spaces at the end and no other character; a text of nothing but spaces becomes
    // empty.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Splits at '|' and keeps empty parts: "Off|On" gives two names, "Off|" gives "Off" and an empty
// name, and an empty list gives one empty name. The result has one entry more than there are
// separators.
std::vector<std::string> splitNames(const char* list)
{
    std::vector<std::string> names;
    std::string current;
    for (const char* c = list; *c != '\0'; ++c) {
        if (*c == '|') {
            names.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    // The last name has no separator behind it, so it is added here and not in the loop.
    names.push_back(current);
    return names;
}

// The creation a rack makes, over a test instrument; the recording fake under a real row.
class VorZ5KindsTest : public SingletonFixture {
protected:
    VorZ5KindsTest()
    {
        // The log is shared by the whole process, so it is emptied before this test's modules can
        // write to it.
        z5ModuleLog().reset();
        // Before the built-in registration, so that this entry stays for its row.
        Vudarar::GlobalFactory<VorEffect>::getInstance().registerCreator(
            kFakeRow, &createZ5TestEffect<RecordingZ5Effect>, Vor::findBuiltInPluginInfo(kFakeRow));
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    }
    // Handles local to a test body are already gone here, so what their modules logged on the way
    // out is cleared too.
    ~VorZ5KindsTest() override { z5ModuleLog().reset(); }

    // Must stay above the effects stack, which takes its address: members are built in this order
    // and destroyed in reverse, so the instrument outlives the stack.
    RatedInstrument instrument { 44100.0f };
    EffectsStack effects { &instrument, nullptr };
};

// The per-kind suite: every registered kind at both rates.
class VorZ5KindsEveryKindTest : public SingletonFixture {};

class VorZ5KindsScriptTest : public SingletonFixture {
protected:
    // The constructor does no registration here, unlike in the fixture above; the test body does
    // it after its script rig exists.
    ~VorZ5KindsScriptTest() override { z5ModuleLog().reset(); }
};

} // namespace

// ---- The kind list and the records

TEST(VorZ5KindList, TagsAreTheKeysOfTheZ5RecordsInTheirOrder)
{
    std::vector<std::string> recorded;
    for (std::size_t i = 0; i < Vor::numBuiltInPluginRecords(); ++i) {
        const VorPluginInfo& info = Vor::builtInPluginRecords()[i].info;
        // Compares three characters only, so "@Z5Delay" is taken and "@Delay" is not.
        if (std::strncmp(info.key, "@Z5", 3) == 0)
            recorded.emplace_back(info.key);
    }
    ASSERT_EQ(Vor::kNumZ5Kinds, 77u);
    // Comparing vectors checks the order as well as the names. It is fatal because the loop below
    // reads through the record pointer of each tag, which this equality shows to exist.
    ASSERT_EQ(recorded, std::vector<std::string>(Vor::kZ5Tags.begin(), Vor::kZ5Tags.end()));

    for (std::size_t i = 0; i < Vor::kNumZ5Kinds; ++i) {
        EXPECT_EQ(Vor::z5KindIndex(Vor::kZ5Tags[i]), i);
        EXPECT_STREQ(Vor::findBuiltInPluginInfo(Vor::kZ5Tags[i])->key, Vor::kZ5Tags[i]);
    }
    // An unknown tag gives the number of kinds, one past the last valid index, so callers test for
    // "less than kNumZ5Kinds" before they index.
    EXPECT_EQ(Vor::z5KindIndex("@Z5Nothing"), Vor::kNumZ5Kinds);
}

TEST(VorZ5KindList, TraitsTakeTheTagFromTheClassAndTheFlagOnlyForThreeKinds)
{
    EXPECT_STREQ(VorZ5ModuleTraits<Ysk::Z5M::AmpSimulator>::kTag, "@Z5AmpSimulator");
    EXPECT_STREQ(VorZ5ModuleTraits<Ysk::Z5M::DattorroReverbSimplified>::kTag, "@Z5DattorroReverbSimplified");
    EXPECT_STREQ(VorZ5ModuleTraits<Ysk::Z5M::VolumeMods>::kTag, "@Z5VolumeMods");
    // Checked while compiling: a wrong flag stops the build of this test rather than failing a
    // run.
    static_assert(VorZ5ModuleTraits<Ysk::Z5M::MultiTapDelay>::kTakesExtraFlag);
    static_assert(VorZ5ModuleTraits<Ysk::Z5M::TapeDelay>::kTakesExtraFlag);
    static_assert(VorZ5ModuleTraits<Ysk::Z5M::VintageFlanger>::kTakesExtraFlag);
    static_assert(!VorZ5ModuleTraits<Ysk::Z5M::Delay>::kTakesExtraFlag);
    static_assert(!VorZ5ModuleTraits<Ysk::Z5M::VintageChorus>::kTakesExtraFlag);
// Turns each entry of the kind list into "+1" or "+0", so the list expands to a sum such as 0 +0
// +1 +0 and so on. The total must be 3, which rules out a flag set on a kind that the lines above
// do not name.
#define VOR_Z5_TEST_FLAG(Class, TakesExtraFlag) +(TakesExtraFlag ? 1 : 0)
    static_assert(0 VOR_Z5_KINDS(VOR_Z5_TEST_FLAG) == 3, "three kinds take the further flag");
#undef VOR_Z5_TEST_FLAG
}

// ---- Registration

TEST_F(VorZ5KindsTest, TheFactoryRegistersEveryRowWithZ5DelayAKindOfItsOwn)
{
    const std::vector<std::string> tags = Vor::PluginFactory::getRegisteredTags();
    // A set holds each tag once, so a count of 1 below means that the tag is present, not that it
    // was registered a single time.
    const std::set<std::string> registered(tags.begin(), tags.end());
    for (const char* tag : Vor::kZ5Tags) {
        EXPECT_EQ(registered.count(tag), 1u) << tag;
        // Compares pointers: the factory must hand out the built-in record itself, and a copy with
        // equal contents would fail.
        EXPECT_EQ(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Effect, tag), Vor::findBuiltInPluginInfo(tag))
            << tag;
    }
    const VorPluginInfo* z5Delay = Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Effect, "@Z5Delay");
    const VorPluginInfo* delay = Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Effect, "@Delay");
    ASSERT_NE(z5Delay, nullptr);
    ASSERT_NE(delay, nullptr);
    // Two rows with similar names must stay two records. The display names then show that neither
    // tag was led to the other's row.
    EXPECT_NE(z5Delay, delay);
    EXPECT_STREQ(z5Delay->displayName, "Delay");
    EXPECT_STREQ(delay->displayName, "Stereo Delay");
    EXPECT_NE(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Effect, "@Z5Vinyl"), nullptr);
}

// Every kind a user can add is heard in a factory preset: each row with its own creator is the
// path of a module in at least one preset of the factory content.
TEST_F(VorZ5KindsTest, EveryAvailableKindIsUsedByAFactoryPreset)
{
    const auto presets =
        readPresetFiles(std::filesystem::path(FELU_FACTORY_CONTENT_DIR) / "data.mvcz" / "presets");
    // Without this check a wrong or empty content folder would show up as a missing preset for
    // each available kind, which hides the real cause.
    ASSERT_GT(presets.size(), 0u);
    std::set<std::string> used;
    for (const auto& [name, preset] : presets)
        collectPresetModuleKinds(preset, used);
    for (std::size_t i = 0; i < Vor::kNumZ5Kinds; ++i) {
        // The flags run parallel to kZ5Tags, so index i means the same kind in both. Kinds without
        // a creator are passed over, as no preset could load them.
        if (Vor::z5KindsWithCreator()[i]) {
            EXPECT_EQ(used.count(Vor::kZ5Tags[i]), 1u)
                << Vor::kZ5Tags[i] << " is available but no factory preset uses it: add an \"FX - ...\" preset";
        }
    }
}

TEST_F(VorZ5KindsTest, ExactlyTheAwaitingRowsAndUnknownSpellingsCreateNothing)
{
    // Each awaiting name must be a known tag. A misspelt or removed one would otherwise stay on
    // the list unnoticed, since the loop below walks the tags and not the list.
    for (const std::string& tag : awaitingZ5Kinds())
        EXPECT_LT(Vor::z5KindIndex(tag), Vor::kNumZ5Kinds) << "stale name on the awaiting list: " << tag;

    for (const char* tag : Vor::kZ5Tags) {
        // The fixture has put the fake under this row, so creating it would tell nothing about the
        // row's own creator.
        if (std::string(tag) == kFakeRow)
            continue;
        ModuleHandle<VorEffect> created(effects.createPlugin(tag, "z5"));
        // Compares two truth values, so it fails both ways: when a kind off the awaiting list
        // creates nothing, and when a kind still on the list creates a module. Giving a kind its
        // creator therefore means taking its name off the list.
        EXPECT_EQ(created.get() == nullptr, awaitingZ5Kinds().count(tag) == 1) << tag;
    }
    auto& creation = Vudarar::GlobalPluginFactory<VorEffect>::get();
    // Wrong case, a trailing blank and a missing '@': the lookup must match the tag exactly,
    // without trimming or folding. A miss returns null and does not throw.
    for (const char* tag : { "@z5chorus", "@Z5Chorus ", "Z5Chorus" }) {
        VorEffect* created = nullptr;
        EXPECT_NO_THROW(created = effects.createPlugin(tag, "z5")) << '"' << tag << '"';
        EXPECT_EQ(created, nullptr) << '"' << tag << '"';
        // Read straight after each attempt, because it reports the last one. The text is the fixed
        // message followed directly by the tag as it was asked for.
        EXPECT_EQ(creation.getLastDiagnostic(), std::string(creation.kNotRegisteredMessage) + tag);
    }
}

TEST_F(VorZ5KindsTest, AModuleUnderARealRowRunsAtTheGlobalLevelAndShowsTheRowsRecord)
{
    ModuleHandle<VorEffect> created(effects.createPlugin(kFakeRow, "z5"));
    ASSERT_NE(created.get(), nullptr);
    // Shows that the fake really took the row; if the built-in creator had won, the checks below
    // would be about another module.
    ASSERT_NE(dynamic_cast<RecordingZ5Effect*>(created.get()), nullptr);
    EXPECT_TRUE(created->isStarted());
    EXPECT_EQ(created->getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_FALSE(created->canSetProcessingLevel(VorPlugin::kPerVoiceLevel));
    EXPECT_TRUE(created->canSetProcessingLevel(VorPlugin::kGlobalLevel));
    EXPECT_TRUE(created->canSetProcessingLevel(VorPlugin::kSecondGlobalLevel));
    EXPECT_EQ(created->getPluginInfo(), Vor::findBuiltInPluginInfo(kFakeRow));

    picojson::value saved;
    created->getProgramState(saved, true);
    ASSERT_TRUE(saved.is<picojson::object>());
    // A saved state carries no "panelVersion", so a state that has this key, as the one loaded
    // below does, can be told from one saved here.
    EXPECT_EQ(saved.get<picojson::object>().count("panelVersion"), 0u) << saved.serialize();

    std::vector<std::string> announced;
    // Declared after the vector its callback writes to, so it is destroyed first and no callback
    // can reach a vector that is gone.
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.getEngineEvents()->presetRequiresUpdate,
                     [&announced](const std::string& name) { announced.push_back(name); });
    const int firstModuleParameter = RecordingZ5Effect::kFirstModuleParameter;
    // The sixth value, 0.875, belongs to the first module parameter. It differs from the five
    // before it, so a load shifted by one place could not pass, and a float holds it exactly.
    ASSERT_TRUE(created->setProgramStateFromJson(parseJson(R"({"panelVersion":1,"parameters":[1,0,0,1,0,0.875]})"), false));
    EXPECT_EQ(announced, std::vector<std::string> { "Delay" });
    EXPECT_FLOAT_EQ(created->getParameter(firstModuleParameter), 0.875f) << "the state loads after the notice";
}

TEST_F(VorZ5KindsScriptTest, ScriptsSeeTheRowsTagAndDisplayName)
{
    ScriptedInstrumentRig scripted;
    Vudarar::GlobalFactory<VorEffect>::getInstance().registerCreator(
        kFakeRow, &createZ5TestEffect<RecordingZ5Effect>, Vor::findBuiltInPluginInfo(kFakeRow));
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    VorEffect* created = scripted.rig.instrument->addEffect(kFakeRow, "z5");
    ASSERT_NE(created, nullptr);
    // The cast matters: the script binding is chosen by the static type, and the properties read
    // below are asked of the general plugin type, not of the effect type.
    Vudarar::Script::setGlobal(scripted.ctx, "m", static_cast<VorPlugin*>(created));
    EXPECT_EQ(scripted.eval("m.pluginKey + '|' + m.pluginName"), "@Z5Delay|Delay");
    EXPECT_EQ(scripted.eval("m.processingLevel"), "1");
}

// ---- Every registered kind

TEST_F(VorZ5KindsEveryKindTest, TheRecordAndTheParameterListAgreeWithTheTable)
{
    for (const std::string& tag : registeredZ5Kinds()) {
        for (float rate : kRates) {
            Z5KindRig rig(tag, rate);
            ASSERT_NE(rig.effect.get(), nullptr) << tag;
            EXPECT_EQ(rig.effect->getPluginInfo(), Vor::findBuiltInPluginInfo(tag)) << tag;
            const int count = rig.effect->getNumParameters();
            // Strictly more than the shared parameters, so each kind must bring at least one of
            // its own; that also makes the name read below a valid index.
            EXPECT_GT(count, VorEffect::kNumEffectParameters) << tag;
            EXPECT_LE(count, Vudarar::InternalPlugin::kMaxTrackedParameters) << tag;
            const std::string first = rig.effect->getParameterName(VorEffect::kNumEffectParameters);
            EXPECT_FALSE(first.empty()) << tag;
            EXPECT_NE(first, "???") << tag;
            // A kind without a table row still passes through the general checks above, so a newly
            // registered kind is covered before its row is written.
            const Z5KindExpectation* row = z5KindExpectation(tag);
            if (row == nullptr)
                continue;
            if (row->engineParameters != kUncheckedCount) {
                EXPECT_EQ(count, row->engineParameters) << tag;
            }
            for (const Z5ParameterExpectation& p : row->parameters) {
                EXPECT_EQ(rig.effect->getParameterName(p.index), p.name) << tag << ' ' << p.index;
                // NaN marks a float that is not checked. It must be found with isnan, because NaN
                // is unequal even to itself. Whole numbers use kUncheckedCount for the same
                // purpose.
                if (!std::isnan(p.defaultValue)) {
                    EXPECT_FLOAT_EQ(rig.effect->getParameterDefault(p.index), p.defaultValue) << tag << ' ' << p.index;
                }
                const auto range = rig.effect->getParameterRange(p.index);
                if (!std::isnan(p.low)) {
                    EXPECT_NEAR(range.first, p.low, 1e-4) << tag << ' ' << p.index;
                }
                if (!std::isnan(p.high)) {
                    EXPECT_NEAR(range.second, p.high, 1e-4) << tag << ' ' << p.index;
                }
                if (p.steps != kUncheckedCount) {
                    EXPECT_EQ(rig.effect->getParameterNumSteps(p.index), p.steps) << tag << ' ' << p.index;
                }
                if (p.type != kUncheckedCount) {
                    EXPECT_EQ(rig.effect->getParameterType(p.index), p.type) << tag << ' ' << p.index;
                }
                EXPECT_FALSE(rig.effect->isParameterBipolar(p.index)) << tag << ' ' << p.index;
            }
        }
    }
}

TEST_F(VorZ5KindsEveryKindTest, NoiseAtDefaultsAtTheEndsAndAtBadValuesGivesOnlyFiniteSamples)
{
    const float bad = std::numeric_limits<float>::quiet_NaN();
    for (const std::string& tag : registeredZ5Kinds()) {
        for (float rate : kRates) {
            Z5KindRig rig(tag, rate);
            ASSERT_NE(rig.effect.get(), nullptr) << tag;
            rig.start();
            // One second of audio at either rate: 44100 or 48000 frames per channel.
            const auto second = static_cast<std::size_t>(rate);
            EXPECT_TRUE(allFinite(renderNoise(rig, second))) << tag << " at the defaults, " << rate;
            // The same rig takes the values in turn, so each meets the delay lines and filters as
            // the last one left them. -0.5 and 1.5 lie outside the normalized range, and NaN comes
            // last.
            for (float value : { 0.0f, 1.0f, -0.5f, 1.5f, bad }) {
                setEveryModuleParameter(rig, value);
                EXPECT_TRUE(allFinite(renderNoise(rig, second))) << tag << " at " << value << ", " << rate;
            }
        }
    }
}

// A 1 kHz tone at −12 dBFS with a NaN and an infinity in it: the host never receives a sample
// that is not finite, and a quarter of a second on every kind plays as its twin fed clean audio does.
TEST_F(VorZ5KindsEveryKindTest, NonFiniteInputSamplesNeverReachTheHostAndEveryKindPlaysOn)
{
    constexpr float kRate = 48000.0f;
    constexpr double kToneHz = 1000.0;
    constexpr float kToneLevel = 0.25118864f;
    constexpr std::size_t kFrames = 48000;
    // A quarter of a second in, so the effect is already running. The infinity follows on the next
    // frame, 12001.
    constexpr std::size_t kNaNFrame = 12000;
    // The compared part starts at frame 43904, about 0.66 seconds after the bad samples, which
    // leaves an effect time to recover.
    constexpr std::size_t kTailFrames = 4096; // the last part, compared for level
    // An RMS of 1e-4 is -80 dBFS; anything below counts as silence.
    constexpr double kSilentRms = 1e-4;
    const auto tone = [&](bool poisoned) {
        std::vector<float> samples(kFrames);
        for (std::size_t i = 0; i < kFrames; ++i)
            samples[i] = static_cast<float>(kToneLevel * std::sin(2.0 * 3.14159265358979323846 * kToneHz *
                                                                   static_cast<double>(i) / kRate));
        if (poisoned) {
            samples[kNaNFrame] = std::numeric_limits<float>::quiet_NaN();
            samples[kNaNFrame + 1] = std::numeric_limits<float>::infinity();
        }
        return samples;
    };
    const auto tailRms = [&](const std::vector<float>& left, const std::vector<float>& right) {
        double sum = 0.0;
        // Sums in double over both channels, 2 * 4096 = 8192 samples, and the division below uses
        // the same number. One live channel is enough to lift the result above silence.
        for (std::size_t i = kFrames - kTailFrames; i < kFrames; ++i)
            sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        return std::sqrt(sum / (2.0 * kTailFrames));
    };
    for (const std::string& tag : registeredZ5Kinds()) {
        double rms[2] = {};
        for (const bool poisoned : { false, true }) {
            // Seeded again before each rig is built, so the clean and the poisoned twin draw the
            // same random values and differ in their input alone.
            Ysk::Z5M::RandomTesting::seedThisThread(5);
            Z5KindRig rig(tag, kRate);
            ASSERT_NE(rig.effect.get(), nullptr) << tag;
            rig.start();
            std::vector<float> left = tone(poisoned), right = tone(poisoned);
            float* channels[2] = { left.data(), right.data() };
            rig.render(channels, static_cast<int>(kFrames), kKindSpan);
            EXPECT_TRUE(allFinite(left) && allFinite(right)) << tag;
            rms[poisoned ? 1 : 0] = tailRms(left, right);
        }
        // A kind that is silent even on clean input has nothing to lose and is not judged. The
        // others need only stay above the silence limit; the two levels may differ.
        if (rms[0] > kSilentRms) {
            EXPECT_GT(rms[1], kSilentRms) << tag << " fell silent after a NaN, its twin plays at RMS " << rms[0];
        }
    }
}

TEST_F(VorZ5KindsEveryKindTest, RenderingValuesTicksTempoAndClearsAllocateNothing)
{
    for (const std::string& tag : registeredZ5Kinds()) {
        Z5KindRig rig(tag, 48000.0f);
        ASSERT_NE(rig.effect.get(), nullptr) << tag;
        rig.start();
        std::vector<float> left = whiteNoise(4 * kKindSpan, 3), right = whiteNoise(4 * kKindSpan, 4);
        float* channels[2] = { left.data(), right.data() };
        // A first render before the counting begins, so that memory taken once on first use is not
        // counted.
        rig.render(channels, 4 * kKindSpan);
        const int count = rig.effect->getNumParameters();
        // Fetched before the scope opens, because filling this vector would itself allocate.
        const std::vector<VorPlugin::VorVoice*> voices = rig.activeVoices();

        // Counting starts here. Anything added to the loop below, a string or a vector for
        // instance, would count against the effect.
        CountingAllocator::Scope scope;
        // The rounds set 0, 0.25, 0.5 and 0.75, and the tempo goes 140, 120, 140, 120, so both
        // change from round to round and the tick has new values to carry.
        for (int round = 0; round < 4; ++round) {
            for (int index = 0; index < count; ++index)
                rig.effect->setParameter(index, 0.25f * static_cast<float>(round));
            rig.setTempo(round % 2 == 0 ? 140.0f : 120.0f);
            rig.effect->processControlRate();
            rig.render(channels, 4 * kKindSpan);
            for (VorPlugin::VorVoice* voice : voices)
                voice->clear(); // the transport clear: one prepare on the unchanged record
        }
        EXPECT_EQ(scope.allocations(), 0u) << tag;
    }
}

TEST_F(VorZ5KindsEveryKindTest, EachInstanceAnswersDescriptorQueriesFromItsOwnSettings)
{
    // Joins step count, type, range and mid-position display into one text, so a single comparison
    // covers them all and a failure prints them side by side.
    const auto answers = [](VorEffect& effect, int index) {
        return std::to_string(effect.getParameterNumSteps(index)) + '|' + std::to_string(effect.getParameterType(index))
            + '|' + std::to_string(effect.getParameterRange(index).first) + '|'
            + std::to_string(effect.getParameterRange(index).second) + '|' + effect.getParameterDisplay(index, 0.5f);
    };
    for (const std::string& tag : registeredZ5Kinds()) {
        // Low and fresh get the same values and must answer alike; high sits at the other end and
        // is the one whose settings could leak into them.
        Z5KindRig low(tag, 48000.0f), high(tag, 48000.0f), fresh(tag, 48000.0f);
        ASSERT_NE(low.effect.get(), nullptr) << tag;
        low.start();
        high.start();
        fresh.start();
        setEveryModuleParameter(low, 0.0f);
        setEveryModuleParameter(high, 1.0f);
        setEveryModuleParameter(fresh, 0.0f);
        // Each instance asked in turn, so that a table shared by the class shows the last one asked.
        for (int index = VorEffect::kNumEffectParameters; index < low.effect->getNumParameters(); ++index) {
            (void)answers(*high.effect, index);
            EXPECT_EQ(answers(*low.effect, index), answers(*fresh.effect, index)) << tag << ' ' << index;
        }
    }
}

TEST_F(VorZ5KindsEveryKindTest, MidiSentToTheEffectNeverChangesItsOutput)
{
    // Two note-ons, for keys 60 and 64, then the controllers 120 (all sound off) and 123 (all
    // notes off), all on the first MIDI channel. An effect must neither start nor cut anything on
    // them.
    const unsigned char messages[][3] = { { 0x90, 60, 100 }, { 0x90, 64, 100 }, { 0xB0, 120, 0 }, { 0xB0, 123, 0 } };
    // Both instances draw the same random values (kinds that make noise draw from the thread's
    // generator when they start and while they render).
    constexpr std::uint32_t kStartSeed = 11;
    constexpr std::uint32_t kRenderSeed = 12;
    for (const std::string& tag : registeredZ5Kinds()) {
        Ysk::Z5M::RandomTesting::seedThisThread(kStartSeed);
        Z5KindRig quiet(tag, 48000.0f);
        ASSERT_NE(quiet.effect.get(), nullptr) << tag;
        quiet.start();
        Ysk::Z5M::RandomTesting::seedThisThread(kStartSeed);
        Z5KindRig played(tag, 48000.0f);
        played.start();
        for (const auto& message : messages)
            played.effect->processMidiEvent(message);
        // The renders run one after the other on this thread, so the generator is set back before
        // each; otherwise the second would go on where the first stopped.
        Ysk::Z5M::RandomTesting::seedThisThread(kRenderSeed);
        const std::vector<float> quietOutput = renderNoise(quiet, 8 * kKindSpan);
        Ysk::Z5M::RandomTesting::seedThisThread(kRenderSeed);
        // Exact equality is meant here, with no tolerance: input, settings and random values are
        // the same, so the MIDI messages are the one thing that differs.
        EXPECT_EQ(quietOutput, renderNoise(played, 8 * kKindSpan)) << tag;
    }
}

// ---- Member rows, each once its kind is registered

TEST_F(VorZ5KindsEveryKindTest, SwitchedValueTypesFollowTheirOwnControllingSetting)
{
    for (const Z5KindExpectation& row : z5KindExpectations()) {
        if (!isRegisteredZ5Kind(row.tag) || row.switches.empty())
            continue;
        for (const Z5SwitchExpectation& s : row.switches) {
            // A new rig for each expectation, so a controlling setting changed for one cannot
            // linger and alter the next.
            Z5KindRig rig(row.tag, 48000.0f);
            ASSERT_NE(rig.effect.get(), nullptr) << row.tag;
            rig.start();
            // Must precede the queries below, since the step count, range and texts of the
            // parameter depend on this setting.
            rig.set(s.controlling, s.controllingValue);
            const std::string where = std::string(row.tag) + ' ' + std::to_string(s.index) + " by "
                + std::to_string(s.controlling) + " at " + std::to_string(s.controllingValue);
            const int steps = rig.effect->getParameterNumSteps(s.index);
            if (s.steps != kUncheckedCount) {
                EXPECT_EQ(steps, s.steps) << where;
            }
            const auto range = rig.effect->getParameterRange(s.index);
            if (!std::isnan(s.low)) {
                EXPECT_NEAR(range.first, s.low, 1e-3) << where;
            }
            if (!std::isnan(s.high)) {
                EXPECT_NEAR(range.second, s.high, 1e-3) << where;
            }
            if (s.unit != nullptr) {
                EXPECT_NE(rig.effect->getParameterDisplay(s.index, 0.5f).find(s.unit), std::string::npos) << where;
            }
            if (s.firstText != nullptr) {
                EXPECT_EQ(withoutTrailingBlank(rig.effect->getParameterDisplay(s.index, 0.0f)), s.firstText) << where;
            }
            if (s.lastText != nullptr) {
                EXPECT_EQ(withoutTrailingBlank(rig.effect->getParameterDisplay(s.index, 1.0f)), s.lastText) << where;
            }
            if (s.names != nullptr) {
                const std::vector<std::string> names = splitNames(s.names);
                // Steps count the intervals, so there is one name more than steps: four names mean
                // 3 steps, shown at 0, 1/3, 2/3 and 1. It is fatal because the loop indexes the
                // names by step.
                ASSERT_EQ(steps + 1, static_cast<int>(names.size())) << where;
                // A list has no unit: its display keeps the one space a unit would follow.
                for (int step = 0; step <= steps; ++step)
                    EXPECT_EQ(withoutTrailingBlank(rig.effect->getParameterDisplay(
                                  s.index, static_cast<float>(step) / static_cast<float>(steps))),
                              names[static_cast<std::size_t>(step)])
                        << where << " step " << step;
            }
        }
    }
}

TEST_F(VorZ5KindsEveryKindTest, SyncedKindsChangeTheirTimingAtTheTickAfterATempoChange)
{
    // Counts the rows that were really compared, so a run without any registered synced kind is
    // reported as skipped and not as passed.
    int checked = 0;
    for (const Z5KindExpectation& row : z5KindExpectations()) {
        if (!isRegisteredZ5Kind(row.tag) || row.tempoSync.empty())
            continue;
        ++checked;
        Z5KindRig steady(row.tag, 48000.0f), moved(row.tag, 48000.0f);
        ASSERT_NE(steady.effect.get(), nullptr) << row.tag;
        // Both rigs get the same synced settings and the same 2048 frames of noise first, so they
        // reach the tempo change with the same history.
        for (Z5KindRig* rig : { &steady, &moved }) {
            rig->start();
            for (const auto& value : row.tempoSync)
                rig->set(value.first, value.second);
            (void)renderNoise(*rig, 16 * kKindSpan);
        }
        moved.setTempo(140.0f);
        // The new tempo takes effect at this tick; the following render, on noise from the same
        // seed 11 for both, must then differ from the steady one.
        moved.effect->processControlRate();
        EXPECT_NE(renderNoise(steady, 64 * kKindSpan, 11), renderNoise(moved, 64 * kKindSpan, 11)) << row.tag;
    }
    if (checked == 0)
        GTEST_SKIP() << "no synced kind is registered yet";
}

TEST_F(VorZ5KindsEveryKindTest, TheVocoderTakesModulatorAndCarrierFromTheChannelsModulatorNames)
{
    if (!isRegisteredZ5Kind("@Z5Vocoder"))
        GTEST_SKIP() << "@Z5Vocoder is not registered yet";
    constexpr int kModulator = 5;
    const std::size_t frames = 64 * kKindSpan;
    const std::vector<float> a = whiteNoise(frames, 21), b = whiteNoise(frames, 22);
    // Builds a new vocoder for each call, so no filter state passes between the runs. The inputs
    // are copied because the render overwrites its buffers.
    const auto run = [&](const std::vector<float>& leftIn, const std::vector<float>& rightIn, float modulator) {
        Z5KindRig rig("@Z5Vocoder", 48000.0f);
        rig.start();
        rig.set(kModulator, modulator);
        std::vector<float> left(leftIn), right(rightIn);
        float* channels[2] = { left.data(), right.data() };
        rig.render(channels, static_cast<int>(frames));
        // Not fatal, as the fatal checks can be used only in functions that return nothing, and
        // this one returns the samples.
        EXPECT_EQ(left, right) << "one result on both outputs";
        return left;
    };
    // With the setting at 0 the roles fall one way and at 1 the other, so swapping the inputs as
    // well must give back the identical output.
    EXPECT_EQ(run(a, b, 0.0f), run(b, a, 1.0f)) << "\"Right\" swaps the roles of the channels";
    EXPECT_TRUE(allFinite(run(a, a, 0.0f))) << "one signal as modulator and carrier";
}

TEST_F(VorZ5KindsEveryKindTest, TheSimplifiedStereoReverbShowsItsInnerReverbsFirstDescriptors)
{
    if (!isRegisteredZ5Kind("@Z5StereoReverbSimplified") || !isRegisteredZ5Kind("@Z5StereoReverb"))
        GTEST_SKIP() << "the stereo reverbs are not registered yet";
    Z5KindRig simplified("@Z5StereoReverbSimplified", 48000.0f), full("@Z5StereoReverb", 48000.0f);
    // Engine indices 5..8 of the simplified reverb show the full reverb's Low Cut, Time, High Cut and Mix.
    const int fullIndices[] = { 5, 9, 12, 13 };
    for (int index = 5; index <= 8; ++index) {
        const int inner = fullIndices[index - 5];
        EXPECT_EQ(simplified.effect->getParameterName(index), full.effect->getParameterName(inner)) << index;
        EXPECT_EQ(simplified.effect->getParameterDisplay(index, 0.5f), full.effect->getParameterDisplay(inner, 0.5f))
            << index;
        EXPECT_FLOAT_EQ(simplified.effect->getParameterDefault(index), full.effect->getParameterDefault(inner)) << index;
    }
}

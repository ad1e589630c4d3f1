/*
 * Covers the wavetable module on one thread, apart from the selection and allocation tests:
 * parameters, settings, lane levels, crossfades, list changes and voice reuse. Most tests publish
 * a list, start a note through the fixture, render it and compare samples or the voice's fields
 * with values worked out by hand. Constant tables make that possible, since table j sounds at (j +
 * 1) / 16 and the output level names the table. Level tests call settle first, because smoothed
 * gains would still be moving. Settings and crossfade length have to be set before the note that
 * is meant to use them.
 */
#include "engine/modules/oscillators/WavetableOsc.h"

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "engine/content/VorProject.h"
#include "framework/voices/QuarterWave.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/WavetableFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::Osc::WavetableList;
using Vor::Osc::WavetableListPtr;
using Vor::Osc::WavetableOsc;

namespace {
namespace WavetableOscTestHelpers {
constexpr float kRate = 48000.0f;
} // namespace WavetableOscTestHelpers

// A list whose definition j holds the constant (j + 1) / 16 in a table of `length`.
WavetableListPtr constantList(std::size_t count, std::uint64_t length = 512)
{
    auto list = std::make_shared<WavetableList>();
    for (std::size_t j = 0; j < count; ++j) {
        // Table 0 holds 1/16 and table 15 holds 1, so up to sixteen tables stay within full scale.
        // The level does not depend on the phase, which lets a test check a single sample.
        const float value = static_cast<float>(j + 1) / 16.0f;
        list->push_back(makeFilledDefinition(length, [value](std::uint64_t) { return value; }));
    }
    return list;
}

WavetableListPtr sineList(std::size_t count, std::uint64_t length = 2048)
{
    auto list = std::make_shared<WavetableList>();
    for (std::size_t j = 0; j < count; ++j)
        list->push_back(makeSineDefinition(length));
    return list;
}

class WavetableOscTest : public SingletonFixture {
protected:
    // The rate is a parameter so a derived fixture can run the same module at another one; the rig
    // must have it before the module is made.
    explicit WavetableOscTest(float rate = WavetableOscTestHelpers::kRate) : rig(rate) {}

    WavetableOsc::Voice* play(std::uint8_t note) { return startNote<WavetableOsc::Voice>(*osc, note); }
    void set(int index, float value) { setModuleParameter(*osc, index, value); }
    // Index value of table t among the module's N tables.
    float indexValue(std::uint32_t t) const
    {
        // Divides by the table count from the settings, not by the size of the published list.
        // With the default 128 tables, table 3 is 3 / 127, and this still means table 3 when the
        // list holds fewer than 128.
        return static_cast<float>(t) / static_cast<float>(osc->getNumTables() - 1);
    }

    ScopedUiThread uiThread;
    RatedInstrument rig;
    ModuleHandle<WavetableOsc> osc = makeOscillator<WavetableOsc>(rig, "wavetable");
};

class WavetableOscAt44100 : public WavetableOscTest {
protected:
    WavetableOscAt44100() : WavetableOscTest(44100.0f) {}
};

// The full level of one voice: Level 0.5 through the pan law's centre, as the voice sees it.
float centreGain(WavetableOsc::Voice& voice)
{
    float left = 0.0f;
    float right = 0.0f;
    voice.getPanGains(left, right);
    // The left gain suffices, as the expectations built on it look at the left channel.
    return left;
}

// Lets the level smoothers take the note's levels, then snaps them there.
void settle(WavetableOsc::Voice& voice)
{
    // One frame is rendered first because the smoothers take their targets while rendering; a
    // reset before that would snap them to older values. The frame also moves the phase on by one
    // sample.
    renderVoice(voice, 1, 1);
    voice.resetSmoothers();
}

} // namespace

TEST_F(WavetableOscTest, TheFactoryCreatesItByTagWithItsRecord)
{
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    ModuleHandle<VorPlugin> created(Vudarar::GlobalFactory<VorOsc>::getInstance().create("@WTOSC", &rig, "osc"));
    ASSERT_NE(dynamic_cast<WavetableOsc*>(created.get()), nullptr);
    const VorPluginInfo* info = created->getPluginInfo();
    EXPECT_STREQ(info->key, "@WTOSC");
    EXPECT_STREQ(info->displayName, "Wavetable Osc");
    EXPECT_EQ(info->flags, 0xau);
    EXPECT_EQ(info->loadWeight, 0.35f);
    // Compares pointers: the record found in the registry must be the very one the instance
    // reports, not an equal copy.
    EXPECT_EQ(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Oscillator, "@WTOSC"), info);
}

TEST_F(WavetableOscTest, HasThirtyParametersWithTheirNamesDefaultsAndPolarity)
{
    ASSERT_EQ(osc->getNumParameters(), 30);
    struct Case {
        int index;
        const char* name;
        float value;
    };
    const Case cases[] = {
        { 11, "Index", 0.0f },      { 12, "Detune1", 0.5f },  { 13, "Detune2", 0.25f },    { 14, "Detune3", 0.4f },
        { 15, "Detune4", 0.75f },   { 16, "Pan1", 0.5f },     { 19, "Pan4", 0.5f },        { 20, "Volume1", 1.0f },
        { 21, "Volume2", 0.0f },    { 23, "Volume4", 0.0f },  { 24, "XFade", 0.31622776f }, { 25, "WavetableSelect", 0.0f },
        { 26, "Phase1", 0.0f },     { 29, "Phase4", 0.0f },   { 2, "Fadein", 0.0f },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(osc->getParameterName(c.index), c.name) << c.index;
        EXPECT_EQ(osc->getParameterDefault(c.index), c.value) << c.index;
    }
    for (int index = 0; index < 30; ++index) {
        // 12 to 15 are the detunes and 16 to 19 the pans, which are neutral at 0.5. Volumes,
        // phases, index and crossfade start at 0 and are unipolar.
        const bool bipolar = (index >= 4 && index <= 7) || (index >= 12 && index <= 19);
        EXPECT_EQ(osc->isParameterBipolar(index), bipolar) << index;
    }
}

TEST_F(WavetableOscTest, ShowsTablesCrossfadeTimesAndPercent)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Crossfade time follows 100 ms times the value squared: 0.5 gives 25 ms, and 4 gives 1600 ms,
    // shown in seconds. Index 0.5 is 63.5 of 127 and is shown as 64. A bipolar 0.25 lies halfway
    // below the centre, hence -50 %. This fixture adds no wavetable files, so the selection has no
    // name to show.
    const Case cases[] = {
        { 24, 0.0f, "0.0 ms" }, { 24, 0.31622776f, "10.0 ms" }, { 24, 0.5f, "25 ms" }, { 24, 1.0f, "100 ms" },
        { 24, 4.0f, "1.60 s" }, { 11, 0.5f, "64" },             { 11, 1.0f, "127" },   { 11, 0.0f, "0" },
        { 12, 0.25f, "-50 %" }, { 20, 0.5f, "50 %" },           { 25, 0.0f, "---" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST_F(WavetableOscTest, SettingsWriteNineKeysWithTheirDefaults)
{
    picojson::value state;
    osc->getWavetableSettings().getState(state);
    ASSERT_TRUE(state.is<picojson::object>());
    const auto& members = state.get<picojson::object>();
    EXPECT_EQ(members.size(), 9u);
    EXPECT_EQ(members.at("oversampleAmount").get<std::int64_t>(), 0);
    EXPECT_EQ(members.at("tablesPerOctave").get<std::int64_t>(), 5);
    EXPECT_EQ(members.at("numWavetablesIdx").get<std::int64_t>(), 3);
    EXPECT_EQ(members.at("wavetableLengthIdx").get<std::int64_t>(), 2);
    EXPECT_EQ(members.at("interpolation").get<std::int64_t>(), 0);
    EXPECT_TRUE(members.at("removeRipples").get<bool>());
    EXPECT_TRUE(members.at("fixedTableSize").get<bool>());
    EXPECT_EQ(members.at("levelsDezipTimeMillis").get<double>(), 20.0);
    EXPECT_EQ(members.at("phaseDezipTimeMillis").get<double>(), 20.0);
    // The stored members are indices, not sizes: 3 stands for 128 tables and 2 for a length of
    // 2048.
    EXPECT_EQ(osc->getNumTables(), 128u);
    EXPECT_EQ(osc->getTableLength(), 2048u);
}

TEST_F(WavetableOscTest, SettingsReadTruncateAndHoldTheirValues)
{
    struct Case {
        const char* json;
        std::int64_t oversample, interpolation, perOctave;
        std::uint64_t tables, length;
    };
    // Fractions are cut, so 3.7 acts as 3. Numbers out of range are held to the nearest end: 40
    // gives 256 tables and -3 gives length 512. A text in place of a number yields the default.
    const Case cases[] = {
        { R"({"numWavetablesIdx":4,"wavetableLengthIdx":1})", 0, 0, 5, 256, 1024 },
        { R"({"numWavetablesIdx":3.7,"wavetableLengthIdx":0.2})", 0, 0, 5, 128, 512 },
        { R"({"numWavetablesIdx":"many","interpolation":"cubic"})", 0, 0, 5, 128, 2048 },
        { R"({"numWavetablesIdx":40,"wavetableLengthIdx":-3})", 0, 0, 5, 256, 512 },
        { R"({"oversampleAmount":7,"interpolation":3,"tablesPerOctave":9})", 2, 2, 5, 128, 2048 },
        { R"({"oversampleAmount":-1,"interpolation":-4,"tablesPerOctave":-2})", 0, 0, 0, 128, 2048 },
        { R"({"oversampleAmount":1,"interpolation":2,"tablesPerOctave":1e300})", 1, 2, 5, 128, 2048 },
    };
    for (const auto& c : cases) {
        picojson::value json;
        ASSERT_TRUE(picojson::parse(json, c.json).empty());
        // All cases use the same settings object, so they also show that a missing key returns to
        // its default. The third case names no length and expects 2048, although the second left
        // it at 512.
        auto& settings = osc->getWavetableSettings();
        EXPECT_TRUE(settings.setState(json));
        EXPECT_EQ(settings.oversampleAmount, c.oversample) << c.json;
        EXPECT_EQ(settings.interpolation, c.interpolation) << c.json;
        EXPECT_EQ(settings.tablesPerOctave, c.perOctave) << c.json;
        EXPECT_EQ(osc->getNumTables(), c.tables) << c.json;
        EXPECT_EQ(osc->getTableLength(), c.length) << c.json;

        // The held values are what gets written, so reading them back must give the same sizes
        // even where the input was out of range.
        picojson::value saved;
        settings.getState(saved);
        EXPECT_TRUE(settings.setState(saved));
        EXPECT_EQ(osc->getNumTables(), c.tables) << "round trip of " << c.json;
        EXPECT_EQ(osc->getTableLength(), c.length) << "round trip of " << c.json;
    }
}

TEST_F(WavetableOscTest, DezipTimesBeyondAFloatKeepTheirDefaults)
{
    // 1e300 is a valid double but lies outside the range of a float, so it has to be caught before
    // the conversion. Both signs are tried.
    for (const char* text : { R"({"levelsDezipTimeMillis":1e300,"phaseDezipTimeMillis":1e300})",
                              R"({"levelsDezipTimeMillis":-1e300,"phaseDezipTimeMillis":-1e300})" }) {
        picojson::value json;
        ASSERT_TRUE(picojson::parse(json, text).empty());
        auto& settings = osc->getWavetableSettings();
        EXPECT_TRUE(settings.setState(json));
        EXPECT_EQ(settings.levelsDezipTimeMillis, 20.0f) << text;
        EXPECT_EQ(settings.phaseDezipTimeMillis, 20.0f) << text;
    }
}

TEST_F(WavetableOscTest, DetuneGivesTheLaneRatios)
{
    // The values equal 1 + x + x * x / 2 with x running from -0.025 to 0.025. At the top this is 1
    // + 0.025 + 0.0003125, which is why the two ends are not equally far from 1.
    EXPECT_EQ(WavetableOsc::detuneRatioOf(0.0f), 0.9753125f);
    EXPECT_EQ(WavetableOsc::detuneRatioOf(0.5f), 1.0f);
    EXPECT_EQ(WavetableOsc::detuneRatioOf(1.0f), 1.0253125f);
}

TEST_F(WavetableOscTest, ByDefaultOnlyTheFirstLaneSoundsAtAQuarter)
{
    osc->publishWavetableList(constantList(1));
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    // Each of the four lanes carries a quarter of its volume, so Volume1 at 1.0 gives 0.25 and the
    // other volumes, at 0, give nothing.
    EXPECT_EQ(voice->laneGains[0], 0.25f);
    EXPECT_EQ(voice->laneGains[1], 0.0f);
    settle(*voice);
    const float gain = centreGain(*voice) * voice->lanePanLeft[0];
    const StereoRender out = renderVoice(*voice, 64);
    // The four factors are the lane's quarter, the voice gain, the lane's pan gain and the
    // constant 1/16 of table 0.
    EXPECT_FLOAT_EQ(out.left[63], 0.25f * gain * (1.0f / 16.0f));
}

TEST_F(WavetableOscTest, FourLanesAtFullVolumeGiveTheFullLevel)
{
    for (int lane = 0; lane < 4; ++lane) {
        set(WavetableOsc::kFirstVolume + lane, 1.0f);
        set(WavetableOsc::kFirstPan + lane, 0.5f);
        set(WavetableOsc::kFirstDetune + lane, 0.5f);
    }
    osc->publishWavetableList(constantList(1));
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    settle(*voice);
    const float gain = centreGain(*voice);
    float laneLeft = 1.0f;
    float laneRight = 1.0f;
    // Both outputs are needed for the call although just the left is compared. The lane pan is
    // worked out here rather than read from the voice, so the voice's own value is tested too.
    Vudarar::computePanGains(0.5f, VorProject::kDefaultGain, laneLeft, laneRight);
    const StereoRender out = renderVoice(*voice, 64);
    // Four lanes of a quarter each add up to 1. Equal constants at ratio 1 make the sum exact
    // apart from rounding.
    EXPECT_NEAR(out.left[63], 4.0f * 0.25f * gain * laneLeft / 16.0f, 1e-6f);
}

TEST_F(WavetableOscTest, XFadeGivesTheCrossfadeLength)
{
    struct Case {
        float value;
        std::int32_t samples;
    };
    // At 48 kHz, 10 ms is 480 samples and 100 ms is 4800. Value 0 still gives 48 samples: the fade
    // has a floor of 1 ms, even though the display reads 0.0 ms.
    for (const Case& c : { Case { 0.31622776f, 480 }, Case { 0.0f, 48 }, Case { 1.0f, 4800 } }) {
        set(WavetableOsc::kXFadeParameter, c.value);
        auto* voice = play(60);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->crossfadeLength, c.samples) << c.value;
        osc->stopAllVoices(true);
    }
}

TEST_F(WavetableOscAt44100, XFadeGivesTheCrossfadeLength)
{
    struct Case {
        float value;
        std::int32_t samples;
    };
    // The same times at the other rate: 10 ms is 441 samples, and the 1 ms floor of 44.1 becomes
    // 44.
    for (const Case& c : { Case { 0.31622776f, 441 }, Case { 0.0f, 44 }, Case { 1.0f, 4410 } }) {
        set(WavetableOsc::kXFadeParameter, c.value);
        auto* voice = play(60);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->crossfadeLength, c.samples) << c.value;
        osc->stopAllVoices(true);
    }
}

TEST_F(WavetableOscTest, AnIndexMoveCrossfadesToTheLastRequestedTable)
{
    set(WavetableOsc::kIndexParameter, indexValue(3));
    osc->publishWavetableList(constantList(128));
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    voice->trigger();
    settle(*voice);
    const float gain = centreGain(*voice) * 0.25f * voice->lanePanLeft[0];
    renderVoice(*voice, 64);
    EXPECT_EQ(voice->currentIndex, 3u);

    voice->setParameter(WavetableOsc::kIndexParameter, indexValue(7));
    EXPECT_EQ(voice->crossfadeRemaining, 480);
    // currentIndex names the table being faded to, so it changes when the fade starts and not when
    // it ends.
    EXPECT_EQ(voice->currentIndex, 7u);
    voice->setParameter(WavetableOsc::kIndexParameter, indexValue(9));
    voice->setParameter(WavetableOsc::kIndexParameter, indexValue(10));
    EXPECT_EQ(voice->pendingIndex, 10u) << "changes during a fade only set the pending index";
    EXPECT_EQ(voice->currentIndex, 7u);

    // 100 samples into the fade: g = (480 - 1 - i) / 480 on the old table.
    const StereoRender first = renderVoice(*voice, 100, 100);
    // Table 3 holds 4/16 and table 7 holds 8/16. At i = 0 the old table still has 479/480 of the
    // weight; at i = 99 it has 380/480.
    for (int i : { 0, 50, 99 }) {
        const float g = static_cast<float>(480 - 1 - i) / 480.0f;
        EXPECT_NEAR(first.left[i], gain * (g * 4.0f / 16.0f + (1.0f - g) * 8.0f / 16.0f), 1e-5f) << i;
    }
    // The rest of the fade ends mid-block: then the new table sounds without gain, and the
    // pending index starts the next fade.
    renderVoice(*voice, 400, 400);
    // After 100 frames 380 remain, so this block of 400 ends the first fade and has 20 frames left
    // for the next, hence 480 - 20. That fade goes straight to table 10; table 9, requested in
    // between, is passed over.
    EXPECT_EQ(voice->currentIndex, 10u);
    EXPECT_EQ(voice->crossfadeRemaining, 480 - 20);
}

TEST_F(WavetableOscTest, AFadeLongerThanTheScratchRendersInChunks)
{
    set(WavetableOsc::kXFadeParameter, 1.0f);
    osc->publishWavetableList(constantList(16));
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    voice->trigger();
    settle(*voice);
    renderVoice(*voice, 16);
    voice->setParameter(WavetableOsc::kIndexParameter, 1.0f);
    ASSERT_EQ(voice->crossfadeRemaining, 4800);
    // Guards the premise of the test: the fade must not fit into the scratch buffer, or rendering
    // in chunks would not be exercised.
    ASSERT_LT(osc->getScratch().getBlockSize(), 4800);
    const StereoRender out = renderVoice(*voice, 4800, 1200);
    EXPECT_EQ(voice->crossfadeRemaining, 0);
    EXPECT_TRUE(allFiniteAndNormal(out.left));
    const float gain = centreGain(*voice) * 0.25f * voice->lanePanLeft[0];
    // At the last frame the old table's weight is (4800 - 1 - 4799) / 4800 = 0. Index 1.0 asks for
    // table 127, which is held to the last of the 16, whose constant is 16/16.
    EXPECT_NEAR(out.left[4799], gain * 16.0f / 16.0f, 1e-5f) << "the last table sounds at the end";
}

TEST_F(WavetableOscTest, AListPublishedDuringANoteIsBoundAtTheNextBlockWithoutFade)
{
    set(WavetableOsc::kIndexParameter, indexValue(2));
    osc->publishWavetableList(constantList(4));
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    voice->trigger();
    renderVoice(*voice, 64);
    const std::uint32_t version = osc->getWaveformVersion();
    // Kept in a local so the addresses compared below stay valid. The tables are 256 long instead
    // of 512, so the voice has to take over the new length as well.
    const WavetableListPtr next = sineList(4, 256);
    osc->publishWavetableList(next);
    EXPECT_EQ(osc->getWaveformVersion(), version + 1);
    renderVoice(*voice, 1, 1);
    EXPECT_EQ(voice->boundList, next.get());
    EXPECT_EQ(voice->crossfadeRemaining, 0);
    // The selected position carries over to the new list: index 2 of it, not its first table.
    EXPECT_EQ(voice->currentCore->definition, (*next)[2].get());
}

TEST_F(WavetableOscTest, AListRepublishedAtTheSameAddressIsBoundAgain)
{
    const WavetableListPtr list = constantList(4);
    osc->publishWavetableList(list);
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    renderVoice(*voice, 100);
    const float phaseBefore = voice->currentCore->phase[0];
    // Note 60 is about 261.6 Hz, so 100 frames at 48 kHz cover roughly 0.55 of a cycle. The phase
    // has not wrapped, and one frame after a restart must lie below it.
    EXPECT_GT(phaseBefore, 0.0f);
    osc->publishWavetableList(list); // same address, new generation
    renderVoice(*voice, 1, 1);
    EXPECT_LT(voice->currentCore->phase[0], phaseBefore) << "rebound at phase 0";
}

TEST_F(WavetableOscTest, AnIndexBeyondTheListPlaysItsLastTable)
{
    osc->publishWavetableList(constantList(3));
    set(WavetableOsc::kIndexParameter, 1.5f);
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    voice->trigger();
    settle(*voice);
    const float gain = centreGain(*voice) * 0.25f * voice->lanePanLeft[0];
    const StereoRender out = renderVoice(*voice, 256);
    // 1.5 lies beyond both the parameter's usual top and a list of 3. The voice stores the held
    // position, 2, and not the one requested.
    EXPECT_EQ(voice->currentIndex, 2u);
    EXPECT_NEAR(out.left[255], gain * 3.0f / 16.0f, 1e-6f);
}

TEST_F(WavetableOscTest, WithoutAListTheVoiceIsSilentAndAddsNothing)
{
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    const StereoRender out = renderVoice(*voice, 128, 64, 0.5f);
    // The buffer starts at 0.5, so a voice that wrote zeros instead of leaving it alone would be
    // noticed.
    for (float sample : out.left)
        ASSERT_EQ(sample, 0.5f);
    float* channels[2] = { nullptr, nullptr };
    // A block of no frames must return before either channel pointer is read.
    EXPECT_TRUE(voice->render(nullptr, channels, 0, 0));
}

TEST_F(WavetableOscTest, TheVoiceAddsIntoABufferHoldingASignal)
{
    osc->publishWavetableList(constantList(1));
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    voice->trigger();
    settle(*voice);
    const float gain = centreGain(*voice) * 0.25f * voice->lanePanLeft[0];
    const StereoRender out = renderVoice(*voice, 64, 64, 0.5f);
    // The 0.5 already in the buffer must remain under the voice's own sample; overwriting would
    // leave gain / 16 alone.
    EXPECT_NEAR(out.left[63], 0.5f + gain / 16.0f, 1e-6f);
}

TEST_F(WavetableOscTest, ASineTablePlaysItsPitchForEveryKernel)
{
    osc->publishWavetableList(sineList(1));
    for (int interpolation = 0; interpolation <= 2; ++interpolation) {
        for (int amount = 0; amount <= 2; ++amount) {
            auto& settings = osc->getWavetableSettings();
            settings.interpolation = interpolation;
            settings.oversampleAmount = amount;
            auto* voice = play(69);
            ASSERT_NE(voice, nullptr);
            voice->trigger();
            // Settings are read when a note starts, so they are set before play, and each pass of
            // the loops should land on a different one of the nine kernels.
            EXPECT_EQ(voice->currentCore->kernel, WavetableOsc::RenderCore::dispatcherFor(interpolation, amount));
            const StereoRender out = renderVoice(*voice, 16384);
            // 2.2 Hz is half a percent of 440. A bin is 48000 / 16384, about 2.93 Hz wide, and the
            // nearest, number 150, lies at 439.45 Hz, so even the plain bin frequency passes.
            EXPECT_NEAR(peakFrequency(out.left, WavetableOscTestHelpers::kRate, 16384), 440.0, 2.2)
                << "interpolation " << interpolation << " oversampling " << (1 << amount);
            osc->stopAllVoices(true);
        }
    }
}

TEST_F(WavetableOscTest, SettingsChangesReachOnlyLaterNotes)
{
    osc->publishWavetableList(sineList(1, 512));
    auto* first = play(60);
    ASSERT_NE(first, nullptr);
    osc->getWavetableSettings().interpolation = 2;
    renderVoice(*first, 64);
    // The sounding note keeps the kernel for interpolation 0 it started with; the note started
    // after the change gets the one for 2.
    EXPECT_EQ(first->currentCore->kernel, WavetableOsc::RenderCore::dispatcherFor(0, 0));
    auto* second = play(64);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->currentCore->kernel, WavetableOsc::RenderCore::dispatcherFor(2, 0));
}

TEST_F(WavetableOscTest, TheWaveformVersionRisesPerPublicationAndIndexSet)
{
    const std::uint32_t start = osc->getWaveformVersion();
    osc->publishWavetableList(constantList(2));
    EXPECT_EQ(osc->getWaveformVersion(), start + 1);
    osc->setParameter(WavetableOsc::kIndexParameter, 0.5f);
    EXPECT_EQ(osc->getWaveformVersion(), start + 2);
}

TEST_F(WavetableOscTest, AnOldListDiesOnceNoModuleHoldsIt)
{
    // Observes the list without owning it. Once the inner scope ends, the module holds the last
    // reference, so the next publication must release the old list.
    std::weak_ptr<const WavetableList> old;
    {
        const WavetableListPtr list = constantList(2);
        old = list;
        osc->publishWavetableList(list);
    }
    EXPECT_FALSE(old.expired());
    osc->publishWavetableList(constantList(2));
    EXPECT_TRUE(old.expired());
}

TEST_F(WavetableOscTest, TheWaveformProviderReadsTheSelectedTable)
{
    const auto provider = osc->getWaveformProvider(0, 100, 1.0f);
    // Without a list the length comes from the settings, 2048. The provider is fetched before the
    // publication and still sees the new list and index afterwards, so it reads the module at each
    // call.
    EXPECT_EQ(provider->getNumSamples(), 2048u);
    EXPECT_EQ(provider->getSample(5), 0.0f) << "zeros without a list";
    osc->publishWavetableList(constantList(3));
    osc->setParameter(WavetableOsc::kIndexParameter, 1.0f);
    EXPECT_EQ(provider->getSample(5), 3.0f / 16.0f) << "the position held to the list";
    EXPECT_EQ(osc->getTotalTableSamples(), 3u * 512u);
}

TEST_F(WavetableOscTest, AnEmptyOrMissingSampleKeepsTheList)
{
    const WavetableListPtr list = constantList(2);
    osc->publishWavetableList(list);
    picojson::value state;
    osc->getProgramState(state, true);
    ASSERT_TRUE(state.is<picojson::object>());
    // The key is present even though the list was published directly and not loaded from a file.
    // Restoring that state must not drop the list, nor must a state without the key.
    EXPECT_TRUE(state.get<picojson::object>().count("sample"));
    EXPECT_TRUE(osc->setProgramStateFromJson(state, true));
    EXPECT_EQ(osc->getListOwner(), list);
    state.get<picojson::object>().erase("sample");
    osc->setProgramStateFromJson(state, true);
    EXPECT_EQ(osc->getListOwner(), list);
}

TEST_F(WavetableOscTest, ASelectionOffTheUiThreadOnlySetsAFlag)
{
    std::thread host([this] { osc->setParameter(WavetableOsc::kSelectParameter, 0.5f); });
    host.join();
    EXPECT_TRUE(osc->isSelectionPending());
}

TEST_F(WavetableOscTest, TheAudioPathAllocatesNothing)
{
    osc->publishWavetableList(sineList(8, 512));
    std::vector<float> left(512, 0.0f);
    std::vector<float> right(512, 0.0f);
    float* channels[2] = { left.data(), right.data() };
    std::size_t allocations = 0;
    std::thread audio([&] {
        // Opened after the buffers exist, so the count covers starting the note, parameter
        // changes, fades, rendering and stopping, but not the test's own vectors.
        CountingAllocator::Scope scope;
        auto* voice = play(60);
        if (voice == nullptr)
            return;
        voice->trigger();
        for (int block = 0; block < 8; ++block) {
            voice->setParameter(WavetableOsc::kIndexParameter, static_cast<float>(block) / 7.0f);
            osc->setParameter(WavetableOsc::kIndexParameter, static_cast<float>(block) / 7.0f);
            osc->setParameter(WavetableOsc::kXFadeParameter, 0.1f);
            // Off the UI thread a selection just sets a flag, so it too must cost no allocation.
            osc->setParameter(WavetableOsc::kSelectParameter, 0.5f);
            voice->render(nullptr, channels, 0, 512);
        }
        osc->stopAllVoices(true);
        allocations = scope.allocations();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
}

TEST_F(WavetableOscTest, TriggerDuringAFadeExchangesTheCoresAtOnce)
{
    osc->publishWavetableList(constantList(8));
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    voice->trigger();
    voice->setParameter(WavetableOsc::kIndexParameter, indexValue(5));
    ASSERT_GT(voice->crossfadeRemaining, 0);
    // Remembered before the second trigger, which is expected to make this core the current one
    // instead of copying its contents.
    const auto* incoming = voice->incomingCore;
    voice->trigger();
    EXPECT_EQ(voice->crossfadeRemaining, 0);
    EXPECT_EQ(voice->currentCore, incoming);
    EXPECT_EQ(voice->currentIndex, 5u);
}

TEST_F(WavetableOscTest, ANoteStartedDuringAFadeClearsIt)
{
    osc->publishWavetableList(constantList(8));
    auto* voice = play(60);
    ASSERT_NE(voice, nullptr);
    voice->trigger();
    voice->setParameter(WavetableOsc::kIndexParameter, indexValue(5));
    ASSERT_GT(voice->crossfadeRemaining, 0);
    // The same voice object is started again by hand, since a note started through the module
    // could be given to another voice.
    voice->detachListener(); // the note ends
    voice->start();
    voice->noteOn(0, 62, 100);
    EXPECT_EQ(voice->crossfadeRemaining, 0);
    // The incoming core must let go of its table, or the new note would begin with a leftover of
    // the old fade.
    EXPECT_EQ(voice->incomingCore->definition, nullptr);
    EXPECT_NE(voice->currentCore->definition, nullptr);
}

TEST_F(WavetableOscTest, AHostRateThatGivesNoPositiveFiniteCountGivesNoCrossfade)
{
    // Multiplied by 100 ms these rates give a negative count, no number, or infinity. None is
    // usable as an integer length, so 0 is expected, which means a change without a fade.
    for (const float rate : { -48000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() }) {
        rig.plugin->setSampleRate(rate);
        set(WavetableOsc::kXFadeParameter, 1.0f);
        auto* voice = play(60);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->crossfadeLength, 0) << rate;
        osc->stopAllVoices(true);
    }
}

// Released (the instance deactivated) and prepared again, the module plays its next note as a
// new module does, whichever voice takes it: no voice keeps the rate or the levels of the notes
// before, from which a new note would otherwise glide.
TEST_F(WavetableOscTest, AfterASuspendTheNextNotePlaysAsOnANewModule)
{
    constexpr std::size_t kFrames = 4096;
    const WavetableListPtr list = sineList(1);
    osc->publishWavetableList(list);
    // The notes are not stopped in between, so they occupy voices side by side, and their pitches
    // differ from the later note 60. 4096 frames let each voice move well away from its starting
    // state.
    for (std::uint8_t note : { 84, 72, 96 }) {
        auto* voice = play(note);
        ASSERT_NE(voice, nullptr);
        renderVoice(*voice, kFrames);
    }
    osc->stopAllVoices(true);
    osc->suspend();
    osc->resume();
    auto* again = play(60);
    ASSERT_NE(again, nullptr);
    const StereoRender played = renderVoice(*again, kFrames);

    ModuleHandle<WavetableOsc> fresh = makeOscillator<WavetableOsc>(rig, "wavetable2");
    fresh->publishWavetableList(list);
    auto* first = startNote<WavetableOsc::Voice>(*fresh, 60);
    ASSERT_NE(first, nullptr);
    const StereoRender alone = renderVoice(*first, kFrames);
    // Compared sample for sample without tolerance, since any leftover rate or level would show as
    // a small difference in the first frames.
    EXPECT_EQ(played.left, alone.left);
    EXPECT_EQ(played.right, alone.right);
}

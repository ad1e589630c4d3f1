/*
 * Checks how the settings of a layer are read from JSON, limited and written back. Text goes
 * through parseVorLayerSettings into setState, and the result is looked at either in the fields or
 * as the text that getState leads to. Reading starts from defaults and does not merge with earlier
 * values, so a key left out goes back to its default. Most tests need only a settings object; the
 * clamp test needs a layer with an instrument, because the voice limit comes from the project.
 */
#include "engine/instrument/VorLayer.h"
#include "framework/state/StateJsonWriter.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace Felu::Test;

namespace {

using Settings = VorLayer::LayerSettings;

picojson::value parseVorLayerSettings(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    // A parse error marks the test as failed but does not stop it, and the value is returned all
    // the same.
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

// Gives the whole state as one text, so two settings can be compared with number formats included.
std::string written(Settings& settings)
{
    picojson::value value;
    settings.getState(value);
    return Vudarar::StateJsonWriter::toText(value);
}

struct Row {
    const char* key;
    // The written form is compared and not the number: a float field reads 10.0, an integer field
    // 16.
    const char* text;
};

// Every key with its default as the writer writes it; "fineTuneRange50" is checked apart.
const Row kDefaults[] = {
    { "useParametersForPolyAndTrueLegato", "false" },
    { "numClones", "0" },
    { "polyphony", "16" },
    { "polyphonyLinux", "16" },
    { "monoBehavior", "true" },
    { "trueLegato", "false" },
    { "portamentoRestoredVoices", "false" },
    { "portamentoIsLegato", "false" },
    { "exclusiveZone", "0" },
    { "useParameterForExclusiveZone", "false" },
    { "maxExclusiveZones", "64" },
    { "globalPitchShiftRange", "12" },
    { "globalTransposeRange", "12" },
    { "quantizeGlobalPitch", "false" },
    { "quantizeGlobalTranspose", "false" },
    { "alwaysPlaying", "false" },
    { "dontMixIntoOutput", "false" },
    { "levelDezipperTimeMs", "10.0" },
    { "noEnvFadeoutTimeMs", "3.0" },
    { "restoredVoiceFadeinTimeMs", "3.0" },
    { "stealVoiceFadeOutTimeMs", "3.0" },
    { "stealRepeatedVoices", "false" },
    { "fastVoiceStealing", "false" },
    { "dbMode", "false" },
    { "dbMin", "-96.0" },
    { "dbMax", "0.0" },
    { "passMidiToGlobalEffects", "false" },
    { "passMidiToGlobalModulators", "false" },
    { "autoTriggerNoteNum", "-1" },
    { "autoTriggerNoteNumChannel", "0" },
    { "autoTriggerNoteNumSkipMidiPlayers", "false" },
};

// Checks the written state against the defaults, with `fineTune` for "fineTuneRange50".
void expectDefaultsWritten(Settings& settings, const char* fineTune)
{
    picojson::value value;
    settings.getState(value);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(value.is<picojson::object>());
    const auto& members = value.get<picojson::object>();
    // The loop below looks only for keys it knows, so the count is what catches an extra one.
    EXPECT_EQ(members.size(), Settings::kNumKeys);
    for (const Row& row : kDefaults) {
        const auto found = members.find(row.key);
        ASSERT_NE(found, members.end()) << row.key;
        EXPECT_EQ(Vudarar::StateJsonWriter::scalarText(found->second), row.text) << row.key;
    }
    ASSERT_EQ(members.count("fineTuneRange50"), 1u);
    EXPECT_EQ(Vudarar::StateJsonWriter::scalarText(members.at("fineTuneRange50")), fineTune);
    // The inverses are derived from the times, 3 ms giving 1/3, and are not among the keys. They
    // have to follow on each of the paths that set defaults.
    EXPECT_FLOAT_EQ(settings.noEnvFadeoutInverse, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(settings.restoredVoiceFadeinInverse, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(settings.stealVoiceFadeOutInverse, 1.0f / 3.0f);
}

} // namespace

TEST(VorLayerSettings, DefaultsComeFromConstructionResetAndAnEmptyObjectWhichAloneTurnsTheNarrowTuneOff)
{
    Settings settings;
    expectDefaultsWritten(settings, "true");

    // A missing fineTuneRange50 is read as false, whereas construction and reset give true. For
    // the other keys, leaving them out gives the same value as a new object.
    ASSERT_TRUE(settings.setState(parseVorLayerSettings("{}")));
    expectDefaultsWritten(settings, "false");

    settings.resetToDefaults();
    expectDefaultsWritten(settings, "true");
}

TEST(VorLayerSettings, ReadsEveryKeyAndWritesTheSameTextBack)
{
    // The values differ from what a missing key would give, so a field that was not read shows up
    // as its default in the checks below. The last key is unknown to the reader: it is accepted
    // and then dropped.
    const std::string stored = R"({"useParametersForPolyAndTrueLegato": true, "numClones": 2, "polyphony": 8,
        "polyphonyLinux": 4, "monoBehavior": false, "trueLegato": true, "portamentoRestoredVoices": true,
        "portamentoIsLegato": true, "exclusiveZone": 3, "useParameterForExclusiveZone": true,
        "maxExclusiveZones": 5, "globalPitchShiftRange": 24, "globalTransposeRange": 36, "fineTuneRange50": true,
        "quantizeGlobalPitch": true, "quantizeGlobalTranspose": true, "alwaysPlaying": true,
        "dontMixIntoOutput": true, "levelDezipperTimeMs": 20.5, "noEnvFadeoutTimeMs": 4.0,
        "restoredVoiceFadeinTimeMs": 5.0, "stealVoiceFadeOutTimeMs": 8.0, "stealRepeatedVoices": true,
        "fastVoiceStealing": true, "dbMode": true, "dbMin": -60.0, "dbMax": 6.0, "passMidiToGlobalEffects": true,
        "passMidiToGlobalModulators": true, "autoTriggerNoteNum": 0, "autoTriggerNoteNumChannel": 9,
        "autoTriggerNoteNumSkipMidiPlayers": true, "someFutureKey": 7})";
    Settings settings;
    ASSERT_TRUE(settings.setState(parseVorLayerSettings(stored)));

    EXPECT_EQ(settings.polyphony.load(), 8);
    EXPECT_EQ(settings.autoTriggerNoteNum.load(), 0);
    EXPECT_EQ(settings.autoTriggerNoteNumChannel.load(), 9);
    EXPECT_FALSE(settings.monoBehavior);
    EXPECT_TRUE(settings.trueLegato.load());
    EXPECT_FLOAT_EQ(settings.levelDezipperTimeMs, 20.5f);
    EXPECT_FLOAT_EQ(settings.dbMin, -60.0f);
    // The inverses come from the times just read: 1 / 4 ms is 0.25 and 1 / 8 ms is 0.125.
    EXPECT_FLOAT_EQ(settings.noEnvFadeoutInverse, 0.25f);
    EXPECT_FLOAT_EQ(settings.stealVoiceFadeOutInverse, 0.125f);

    const std::string first = written(settings);
    EXPECT_EQ(first.find("someFutureKey"), std::string::npos);
    Settings reread;
    ASSERT_TRUE(reread.setState(parseVorLayerSettings(first)));
    // Reading the written text and writing it again must change nothing, so no value may lose
    // digits on the way.
    EXPECT_EQ(written(reread), first);
}

TEST(VorLayerSettings, NumbersAreReadWhateverTheirWrittenForm)
{
    Settings settings;
    // An integer is given for a float field and a fraction form for an integer field. The time of
    // 0 must give an inverse of 0, not a division by zero.
    ASSERT_TRUE(settings.setState(parseVorLayerSettings(R"({"levelDezipperTimeMs": 10, "noEnvFadeoutTimeMs": 0, "polyphony": 8.0})")));
    EXPECT_FLOAT_EQ(settings.levelDezipperTimeMs, 10.0f);
    EXPECT_EQ(settings.polyphony.load(), 8);
    EXPECT_EQ(settings.noEnvFadeoutInverse, 0.0f);
    picojson::value value;
    settings.getState(value);
    // The form written follows the type of the field, not the form that was read.
    EXPECT_EQ(Vudarar::StateJsonWriter::scalarText(value.get("levelDezipperTimeMs")), "10.0");
    EXPECT_EQ(Vudarar::StateJsonWriter::scalarText(value.get("polyphony")), "8");
}

TEST(VorLayerSettings, IntegersTruncateAFractionAndSaturateAtTheTypesEnds)
{
    Settings settings;
    ASSERT_TRUE(settings.setState(parseVorLayerSettings(
        R"({"numClones": 2.9, "exclusiveZone": -2.9, "globalPitchShiftRange": 1e30, "globalTransposeRange": -1e30})")));
    // Truncation goes towards zero, so -2.9 gives -2 and not -3. 1e30 does not fit 64 bits, where
    // a plain cast would be undefined in C++, so the value stops at the end of the range.
    EXPECT_EQ(settings.numClones, 2);
    EXPECT_EQ(settings.exclusiveZone.load(), -2);
    EXPECT_EQ(settings.globalPitchShiftRange, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(settings.globalTransposeRange, std::numeric_limits<std::int64_t>::min());
}

TEST(VorLayerSettings, ValuesOfTheWrongTypeKeepTheirDefaultsAndANonObjectChangesNothing)
{
    Settings settings;
    // A number is not taken for a boolean: the 0 does not turn monoBehavior off.
    ASSERT_TRUE(settings.setState(parseVorLayerSettings(R"({"polyphony": "many", "monoBehavior": 0, "dbMin": null})")));
    EXPECT_EQ(settings.polyphony.load(), Settings::kDefaultPolyphony);
    EXPECT_TRUE(settings.monoBehavior);
    EXPECT_FLOAT_EQ(settings.dbMin, Settings::kDefaultDbMin);

    // 3 is not the default, so the check below can tell untouched settings from ones that were
    // reset.
    settings.numClones = 3;
    EXPECT_FALSE(settings.setState(parseVorLayerSettings("[1, 2]")));
    EXPECT_FALSE(settings.setState(parseVorLayerSettings("16")));
    EXPECT_EQ(settings.numClones, 3);
}

// Members are built in this order and destroyed in reverse, so the manual time and the UI thread
// scope are there before the instrument and outlast it.
class VorLayerSettingsClamp : public SingletonFixture {
protected:
    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
};

TEST_F(VorLayerSettingsClamp, PolyphonyIsClampedToTheVoicePoolAndZonesToAtLeastOne)
{
    ModuleHandle<VorLayer> layer(new VorLayer(&instrument, "layer"));
    Settings& settings = layer->getLayerSettings();
    struct Case {
        const char* text;
        std::int64_t polyphony;
        std::int64_t zones;
    };
    // The default project allows 256 voices. The same settings object serves all cases, so the 16
    // in the last one also shows that the 256 before it was not kept.
    const Case cases[] = {
        { R"({"polyphony": 0})", 1, 64 },
        { R"({"polyphony": -5})", 1, 64 },
        { R"({"polyphony": 100000})", 256, 64 },
        { R"({"polyphony": 256, "maxExclusiveZones": 0})", 256, 1 },
        { R"({"maxExclusiveZones": -3})", 16, 1 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(settings.setState(parseVorLayerSettings(c.text))) << c.text;
        EXPECT_EQ(settings.polyphony.load(), c.polyphony) << c.text;
        EXPECT_EQ(settings.maxExclusiveZones, c.zones) << c.text;
    }
    // One zone: the zone parameter never selects one.
    for (float value : { 0.0f, 0.5f, 1.0f })
        EXPECT_EQ(layer->getParameterDisplay(VorLayer::kExclusiveZoneParameter, value), "None") << value;

    // The pool follows the project: 8 × 2 voices.
    instrument.project->maxPolyphony = 8;
    instrument.project->voiceManagerPolyphonyScaling = 2;
    // The limit is looked up when setState runs, so the same layer now cuts 100 down to 16 without
    // being built again.
    ASSERT_TRUE(settings.setState(parseVorLayerSettings(R"({"polyphony": 100})")));
    EXPECT_EQ(settings.polyphony.load(), 16);
}

/*
 * Tests how WavetableLoader turns a path into a list of wavetable definitions and hands it to its
 * owner. The fixture sets up two content expansions and an instrument, and makeLoader builds
 * loaders that read the fixture's settings and record each list they publish. Tests write a file,
 * call setWavetable and look at the recorded lists, the current path and the alerts right after
 * the call. Lists are shared between loaders through the WavetableDataRegistry singleton, so
 * holding or dropping a recorded list decides whether a later load can reuse it.
 */
#include "engine/modules/oscillators/WavetableLoader.h"

#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "framework/threading/Executionner.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"
#include "tests/support/WavetableContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::Osc::WavetableDataRegistry;
using Vor::Osc::WavetableList;
using Vor::Osc::WavetableListPtr;
using Vor::Osc::WavetableLoader;
using Vor::Osc::WavetableLoadSettings;
using Vudarar::Dsp::WavetableDefinition;

namespace {

constexpr double kTwoPi = 6.283185307179586;
// WAVE format tag 3 marks IEEE float samples.
constexpr std::uint16_t kFloatFormat = 3;

// A sample value of table `table` at `frame` of `length`: a few harmonics that move with the table.
float tableValue(std::size_t table, std::size_t frame, std::size_t length)
{
    const double t = kTwoPi * static_cast<double>(frame) / static_cast<double>(length);
    // The mix repeats every seven tables, but the cosine term keeps them apart: tables 0 and 7
    // both have mix 0, yet their cosines run 2 and 9 cycles per table. The constant 0.2 puts a DC
    // offset in every table.
    const double mix = static_cast<double>(table % 7) / 7.0;
    return static_cast<float>(0.2 + (1.0 - mix) * std::sin(t) + mix * std::sin(3.0 * t + 0.5) + 0.1 * std::cos(static_cast<double>(table + 2) * t));
}

std::vector<float> wavetableFrames(std::size_t tables, std::size_t length, std::size_t frames)
{
    std::vector<float> values(frames, 0.0f);
    // With a length of 512, sample 513 is frame 1 of table 1. `frames` sets the size on its own,
    // so a caller can ask for a wavetable that ends one sample early.
    for (std::size_t i = 0; i < frames; ++i)
        values[i] = tableValue(i / length, i % length, length);
    return values;
}

std::string floatWav(std::uint16_t channels, const std::vector<float>& interleaved)
{
    // Float samples keep values beyond 1.0, which tableValue does produce: table 0 a quarter of
    // the way in is 0.2 + 1 - 0.1 = 1.1.
    return Riff::wave({ Riff::fmt(kFloatFormat, channels, 44100, 32), Riff::chunk("data", floatBytes(interleaved)) });
}

// An instrument whose current preset came from a chosen expansion.
class PresetInstrument : public TestInstrument {
public:
    PresetInstrument() : TestInstrument("{}") {}
    VorExpansion* getCurrentPresetExpansion() const override { return presetExpansion; }
    // Not owned. It stays null, meaning no preset expansion, until a test points it at one of the
    // project's expansions.
    VorExpansion* presetExpansion = nullptr;
};

class WavetableLoading : public SingletonFixture {
protected:
    static constexpr std::size_t kSmallTables = 16;
    static constexpr std::size_t kSmallLength = 512;

    void SetUp() override
    {
        Vor::SampleMetaDataRegistry::clearAll();
        // The second argument is the name that paths put in angle brackets, as in
        // "<ABCD>/wavetables/x.mvcs".
        writeExpansionFolder(dir / "main", "MAIN");
        writeExpansionFolder(dir / "other", "ABCD");
        // The expansion added first is the one that paths without a prefix resolve to.
        main = instrument.project->addExpansion((dir / "main").string(), "");
        other = instrument.project->addExpansion((dir / "other").string(), "");
        settings.numWavetablesIdx = 0;    // 16 tables
        settings.wavetableLengthIdx = 0;  // of 512 samples
        settings.tablesPerOctaveIdx = 2;  // 3 per octave
    }

    void TearDown() override
    {
        // Each loader was built on a module, so the loaders go first, then the modules, and the
        // base fixture last.
        loaders.clear();
        modules.clear();
        SingletonFixture::TearDown();
    }

    // A loader over a module of the test instrument, recording what it publishes.
    WavetableLoader& makeLoader()
    {
        modules.push_back(std::make_unique<TestModule>(&instrument, ""));
        published.emplace_back();
        // The callback captures an index and not a reference, because a later makeLoader call may
        // move the elements of `published`. The returned loader reference stays valid, as the
        // vector holds loaders by pointer.
        const std::size_t index = published.size() - 1;
        loaders.push_back(std::make_unique<WavetableLoader>(
            *modules.back(), [this] { return settings; },
            [this, index](const WavetableListPtr& list) { published[index].push_back(list); }));
        return *loaders.back();
    }

    std::vector<float> smallWavetable() const
    {
        return wavetableFrames(kSmallTables, kSmallLength, kSmallTables * kSmallLength);
    }

    ScopedUiThread uiThread;
    ScopedAlertSink alerts;
    TempDir dir;
    PresetInstrument instrument;
    VorExpansion* main = nullptr;
    VorExpansion* other = nullptr;
    // Loaders get a copy through their callback whenever they ask, so a change made here by a test
    // reaches loaders that already exist.
    WavetableLoadSettings settings;
    std::vector<std::unique_ptr<TestModule>> modules;
    std::vector<std::unique_ptr<WavetableLoader>> loaders;
    // One inner list per loader, in the order of the makeLoader calls. These are strong
    // references: a wavetable list stays alive, and its registry entry live, as long as it is
    // recorded here.
    std::vector<std::vector<WavetableListPtr>> published;
};

// Adds nothing to the fixture; the separate name puts its test into a suite of its own.
class WavetableLoadingSanitized : public WavetableLoading {};
class WavetableLoaderWithoutExpansions : public SingletonFixture {};

} // namespace

// Checks the defaults, each density index, and that indexes outside the range are pulled to the
// nearest end: 99 gives the highest density, -3 the smallest number of tables and 70 the greatest
// length.
TEST(WavetableLoadSettings, ShapeAndDensityFollowTheIndexes)
{
    WavetableLoadSettings settings;
    EXPECT_EQ(settings.numTables(), 128u);
    EXPECT_EQ(settings.tableLength(), 2048u);
    EXPECT_EQ(settings.tablesPerOctave(), 12u);
    const std::uint32_t densities[] = { 1, 2, 3, 4, 6, 12 };
    for (std::int64_t i = 0; i < 6; ++i) {
        settings.tablesPerOctaveIdx = i;
        EXPECT_EQ(settings.tablesPerOctave(), densities[i]) << i;
    }
    settings.tablesPerOctaveIdx = 99;
    settings.numWavetablesIdx = -3;
    settings.wavetableLengthIdx = 70;
    EXPECT_EQ(settings.tablesPerOctave(), 12u);
    EXPECT_EQ(settings.numTables(), 16u);
    EXPECT_EQ(settings.tableLength(), 512u << WavetableLoadSettings::kMaxWavetableLengthIdx);
}

TEST_F(WavetableLoading, CompatibleSampleBuildsOneDefinitionPerTable)
{
    const std::vector<float> frames = smallWavetable();
    writeContentSample(dir / "main", "wavetables/Rich.mvcs", 1, frames);
    WavetableLoader& loader = makeLoader();
    loader.setWavetable("wavetables/Rich.mvcs");

    ASSERT_EQ(published[0].size(), 1u);
    const WavetableList& list = *published[0][0];
    ASSERT_EQ(list.size(), kSmallTables);
    for (std::size_t j = 0; j < kSmallTables; ++j) {
        const WavetableDefinition& definition = *list[j];
        EXPECT_EQ(definition.tableLength, kSmallLength);
        // The loader asks for 1024 harmonics even though a table of 512 samples can hold only 256.
        EXPECT_EQ(definition.harmonicCount, 1024u);
        EXPECT_TRUE(definition.removeDC);
        EXPECT_FALSE(definition.singleTable);
        EXPECT_EQ(definition.tablesPerOctave, 3u);
        EXPECT_TRUE(definition.fixedTableSize);
        EXPECT_TRUE(definition.removeRipples);
        // Levels and phases are compared exactly, because both sides analyse the same frames.
        // Table j starts at frame j * 512, so table 3 starts at 1536.
        WavetableDefinition expected(kSmallLength, 1024, 0);
        expected.setWaveform(frames.data() + j * kSmallLength, kSmallLength);
        ASSERT_EQ(definition.levels, expected.levels) << "table " << j;
        ASSERT_EQ(definition.phases, expected.phases) << "table " << j;
    }
    Vor::SampleMetaData* record = loader.findSampleMetaData("wavetables/Rich.mvcs");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getRootKey(), WavetableLoader::kWavetableRootKey);
    // The load itself gives the record its root key and marks it as modified.
    EXPECT_TRUE(record->modified);
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(WavetableLoading, TableOptionsComeFromTheSettings)
{
    writeContentSample(dir / "main", "wavetables/Rich.mvcs", 1, smallWavetable());
    // These differ from the values the previous test expects: index 0 stands for one table per
    // octave, and both flags are turned off.
    settings.tablesPerOctaveIdx = 0;
    settings.fixedTableSize = false;
    settings.removeRipples = false;
    WavetableLoader& loader = makeLoader();
    loader.setWavetable("wavetables/Rich.mvcs");
    ASSERT_EQ(published[0].size(), 1u);
    const WavetableDefinition& definition = *(*published[0][0])[0];
    EXPECT_EQ(definition.tablesPerOctave, 1u);
    EXPECT_FALSE(definition.fixedTableSize);
    EXPECT_FALSE(definition.removeRipples);
}

TEST_F(WavetableLoadingSanitized, ShortTablesKeepToTheHarmonicsTheyHold)
{
    // 1024 harmonics asked of 512-sample tables: the low table equals a 256-harmonic render.
    const std::vector<float> frames = smallWavetable();
    writeContentSample(dir / "main", "wavetables/Rich.mvcs", 1, frames);
    makeLoader().setWavetable("wavetables/Rich.mvcs");
    ASSERT_EQ(published[0].size(), 1u);
    const WavetableDefinition& definition = *(*published[0][0])[0];
    // Built with 512 / 2 = 256 harmonics and otherwise the loader's options, where 3 tables per
    // octave matches index 2 from SetUp. Equal samples show that asking for more harmonics than
    // the table holds adds nothing to it.
    WavetableDefinition bounded(kSmallLength, kSmallLength / 2, 0);
    bounded.setBandLimited(true, false);
    bounded.setTableOptions(3, true, true, true);
    bounded.setWaveform(frames.data(), kSmallLength);
    bounded.buildTables();
    // Guards the indexing of the first table below.
    ASSERT_FALSE(definition.tables.empty());
    for (std::size_t i = 0; i < kSmallLength; ++i)
        ASSERT_EQ(definition.tables[0]->data[i], bounded.tables[0]->data[i]) << i;
}

TEST_F(WavetableLoading, SamePathTwiceLoadsOnce)
{
    writeContentSample(dir / "main", "wavetables/Rich.mvcs", 1, smallWavetable());
    WavetableLoader& loader = makeLoader();
    loader.setWavetable("wavetables/Rich.mvcs");
    loader.setWavetable("wavetables/Rich.mvcs");
    EXPECT_EQ(published[0].size(), 1u);
    EXPECT_EQ(loader.getCurrentPath(), "wavetables/Rich.mvcs");
}

TEST_F(WavetableLoading, FailedPathIsRetriedOnlyAfterAnotherPath)
{
    const std::string late = (dir / "user/Late.wav").string();
    WavetableLoader& loader = makeLoader();
    loader.setWavetable(late);
    EXPECT_TRUE(published[0].empty());
    // A failed load still becomes the current path, and that is why the next call with the same
    // path is ignored even though the file exists by then.
    EXPECT_EQ(loader.getCurrentPath(), late);
    dir.write("user/Late.wav", floatWav(1, smallWavetable()));
    loader.setWavetable(late);
    EXPECT_TRUE(published[0].empty()) << "the same path again does nothing";
    // Another path, although it fails too, replaces the current one, so `late` counts as new again
    // in the next call.
    loader.setWavetable((dir / "user/Missing.wav").string());
    loader.setWavetable(late);
    EXPECT_EQ(published[0].size(), 1u);
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(WavetableLoading, LoadersAskingForOneWavetableShareOneList)
{
    writeContentSample(dir / "other", "wavetables/x.mvcs", 1, smallWavetable());
    makeLoader().setWavetable("<ABCD>/wavetables/x.mvcs");
    // Backslashes are turned into slashes before the lookup, so both spellings lead to one
    // registry key.
    makeLoader().setWavetable("<ABCD>\\wavetables\\x.mvcs");
    ASSERT_EQ(published[0].size(), 1u);
    ASSERT_EQ(published[1].size(), 1u);
    // Compares pointers: both loaders must hold the same list, not two equal ones.
    EXPECT_EQ(published[0][0], published[1][0]);
    EXPECT_EQ(WavetableLoader::registryKey(other, "wavetables\\x.mvcs"), "<ABCD>/wavetables/x.mvcs");
    EXPECT_EQ(Vudarar::Executionner<WavetableDataRegistry>::getInstance()->findLive("<ABCD>/wavetables/x.mvcs"),
              published[0][0]);
}

TEST_F(WavetableLoading, DroppedListIsLoadedAgainAndReplacesTheExpiredEntry)
{
    writeContentSample(dir / "main", "wavetables/Rich.mvcs", 1, smallWavetable());
    makeLoader().setWavetable("wavetables/Rich.mvcs");
    ASSERT_EQ(published[0].size(), 1u);
    std::weak_ptr<const WavetableList> first = published[0][0];
    published[0].clear();
    // The recorded pointer was the only owner, so neither the loader nor the registry keeps a list
    // alive.
    ASSERT_TRUE(first.expired());
    auto* registry = Vudarar::Executionner<WavetableDataRegistry>::getInstance();
    const std::string key = WavetableLoader::registryKey(main, "wavetables/Rich.mvcs");
    EXPECT_EQ(registry->findLive(key), nullptr);

    // The new loader has no current path yet, so it really loads, and its list takes over the key
    // of the expired entry.
    makeLoader().setWavetable("wavetables/Rich.mvcs");
    ASSERT_EQ(published[1].size(), 1u);
    ASSERT_NE(published[1][0], nullptr);
    EXPECT_EQ(published[1][0]->size(), kSmallTables);
    EXPECT_EQ(registry->findLive(key), published[1][0]);
}

TEST_F(WavetableLoading, UserFileOfTheWrongShapeRaisesOneAlert)
{
    // The default settings ask for 128 tables of 2048 samples, 262144 in all.
    settings = WavetableLoadSettings();
    const std::size_t full = 128 * 2048;
    // One sample short of a full wavetable.
    const std::vector<float> mono = wavetableFrames(128, 2048, full - 1);
    // Holds the full 262144 frames in each channel, so only the number of channels is wrong.
    std::vector<float> stereo(full * 2, 0.25f);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = { { "stereo.wav", floatWav(2, stereo) }, { "short.wav", floatWav(1, mono) } };
    for (const Case& c : cases) {
        // Alerts add up across loads, so they are cleared to let each case count its own.
        alerts->clear();
        const auto path = dir.write(std::string("user/") + c.name, c.bytes);
        WavetableLoader& loader = makeLoader();
        loader.setWavetable(path.string());
        EXPECT_TRUE(published.back().empty()) << c.name;
        ASSERT_EQ(alerts->count(), 1u) << c.name;
        EXPECT_EQ(alerts->requests()[0].title, "Error") << c.name;
        EXPECT_EQ(alerts->requests()[0].message, "This file is not a wavetable") << c.name;
    }
}

// A content sample with two channels fails without an alert, unlike the stereo user file in the
// test above. Files that can't be read as audio and missing samples are just as quiet.
TEST_F(WavetableLoading, UnfitContentSamplesAndUnreadableFilesAreSilent)
{
    std::vector<float> stereo(kSmallTables * kSmallLength * 2, 0.5f);
    writeContentSample(dir / "main", "wavetables/Stereo.mvcs", 2, stereo);
    const auto text = dir.write("user/notes.txt", "not audio");
    for (const std::string& path : { std::string("wavetables/Stereo.mvcs"), text.string(),
                                     std::string("wavetables/Missing.mvcs") }) {
        makeLoader().setWavetable(path);
        EXPECT_TRUE(published.back().empty()) << path;
    }
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(WavetableLoading, LargerShapeAppliesToLaterLoadsOnly)
{
    const auto first = dir.write("user/First.wav", floatWav(1, smallWavetable()));
    const auto second = dir.write("user/Second.wav", floatWav(1, smallWavetable()));
    WavetableLoader& loader = makeLoader();
    loader.setWavetable(first.string());
    ASSERT_EQ(published[0].size(), 1u);
    // Both files hold 16 * 512 = 8192 samples, which no longer fits the shape asked for from here
    // on.
    settings.numWavetablesIdx = 1;
    EXPECT_EQ(published[0][0]->size(), kSmallTables) << "the published list keeps its shape";
    loader.setWavetable(second.string());
    EXPECT_EQ(published[0].size(), 1u);
    EXPECT_EQ(alerts->count(), 1u);
    // The first file no longer fits either, though its list is still registered and held.
    loader.setWavetable(first.string());
    EXPECT_EQ(published[0].size(), 1u);
    EXPECT_EQ(alerts->count(), 2u);
    // A new loader has no current path, so the refusal comes from the shape of the registered list
    // and not from a repeated path.
    WavetableLoader& another = makeLoader();
    another.setWavetable(first.string());
    EXPECT_TRUE(published[1].empty()) << "a list of another shape is not shared";
    settings.numWavetablesIdx = 0;
    // Loading the second file first is needed: `another` still has the first path as its current
    // one after the failed try and would ignore it.
    another.setWavetable(second.string());
    another.setWavetable(first.string());
    ASSERT_EQ(published[1].size(), 2u);
    // The list is still registered because published[0] has held it since the first load.
    EXPECT_EQ(published[1][1], published[0][0]) << "with the shape back, the registered list is shared again";
}

TEST_F(WavetableLoading, EmptyPathOnlyClearsTheCurrentPath)
{
    writeContentSample(dir / "main", "wavetables/Rich.mvcs", 1, smallWavetable());
    WavetableLoader& loader = makeLoader();
    loader.setWavetable("wavetables/Rich.mvcs");
    // Nothing is published for the empty path, and the list already handed out is kept. With the
    // current path cleared, the same wavetable can be asked for again.
    loader.setWavetable("");
    EXPECT_EQ(loader.getCurrentPath(), "");
    ASSERT_EQ(published[0].size(), 1u);
    loader.setWavetable("wavetables/Rich.mvcs");
    ASSERT_EQ(published[0].size(), 2u);
    EXPECT_EQ(published[0][1], published[0][0]) << "the registered list is published again";
}

TEST_F(WavetableLoading, ContentPathsResolveToTheirExpansion)
{
    writeContentSample(dir / "other", "wavetables/x.mvcs", 1, smallWavetable());
    WavetableLoader& loader = makeLoader();
    const auto prefixed = loader.resolveContentPath("<ABCD>/wavetables/x.mvcs");
    ASSERT_TRUE(prefixed.has_value());
    EXPECT_EQ(prefixed->expansion, other);
    EXPECT_EQ(prefixed->path, "wavetables/x.mvcs");
    const auto plain = loader.resolveContentPath("wavetables/y.mvcs");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->expansion, main);
    EXPECT_FALSE(loader.resolveContentPath("<ZZZZ>/x.mvcs").has_value());
    // A prefix without its closing bracket resolves to nothing; it isn't taken as a plain path in
    // the main expansion.
    EXPECT_FALSE(loader.resolveContentPath("<AB").has_value());

    loader.setWavetable("<ABCD>/wavetables/x.mvcs");
    EXPECT_EQ(published[0].size(), 1u);
    // An unknown expansion, an unclosed prefix and a prefix with no path after it are all refused
    // without an alert.
    for (const char* path : { "<ZZZZ>/x.mvcs", "<AB", "<ABCD>" }) {
        WavetableLoader& refused = makeLoader();
        refused.setWavetable(path);
        EXPECT_TRUE(published.back().empty()) << path;
    }
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(WavetableLoading, PathTheMainExpansionLacksFallsBackToThePresetExpansion)
{
    // The sample exists only in the other expansion, so the main one can't supply it.
    writeContentSample(dir / "other", "wavetables/x.mvcs", 1, smallWavetable());
    makeLoader().setWavetable("wavetables/x.mvcs");
    EXPECT_TRUE(published[0].empty()) << "without a preset expansion the main one is asked";
    instrument.presetExpansion = other;
    WavetableLoader& loader = makeLoader();
    // The path has no prefix, yet it resolves to the preset's expansion, because the main one has
    // no such sample.
    EXPECT_EQ(loader.resolveContentPath("wavetables/x.mvcs")->expansion, other);
    loader.setWavetable("wavetables/x.mvcs");
    EXPECT_EQ(published[1].size(), 1u);
}

TEST_F(WavetableLoading, SystemWavetablesAreTheContentSamplesUnderTheFolderInByteOrder)
{
    // The listing goes by name and place alone, so a stub of "{}" is enough for a file to appear.
    for (const char* name : { "B.mvcs", "a.mvcs", "A.mvcs", "Basic/Saw.mvcs", "x.MVCS" })
        dir.write(std::string("main/wavetables/") + name, "{}");
    dir.write("main/elsewhere/C.mvcs", "{}");
    WavetableLoader& loader = makeLoader();
    loader.reloadSystemWavetables();
    // Capitals sort before small letters, and "B.mvcs" comes before "Basic/Saw.mvcs" because a dot
    // sorts below a letter. "x.MVCS" is missing because the extension must match in case, and
    // "C.mvcs" because it lies outside the folder.
    EXPECT_EQ(loader.getSystemWavetableNames(), (std::vector<std::string> { "A.mvcs", "B.mvcs", "Basic/Saw.mvcs", "a.mvcs" }));
}

TEST_F(WavetableLoading, SelectionValuesMapToSystemWavetableNames)
{
    for (const char* name : { "One.mvcs", "Three.mvcs", "Two.mvcs" })
        dir.write(std::string("main/wavetables/") + name, "{}");
    WavetableLoader& loader = makeLoader();
    loader.reloadSystemWavetables();
    struct Case {
        float value;
        const char* name;
    };
    // The names sort as One, Three, Two. The value 0.25 lies in the first third of the range, 0.5
    // in the second and 0.75 in the last. Values past either end select the last or first name,
    // and NaN selects the first.
    const Case three[] = { { 0.0f, "One.mvcs" }, { 0.25f, "One.mvcs" }, { 0.5f, "Three.mvcs" }, { 0.75f, "Two.mvcs" },
        { 1.0f, "Two.mvcs" }, { 1.5f, "Two.mvcs" }, { -0.5f, "One.mvcs" }, { 1e9f, "Two.mvcs" }, { NAN, "One.mvcs" } };
    for (const Case& c : three)
        EXPECT_EQ(loader.getSystemWavetableName(c.value), c.name) << c.value;
    // Going back, a name's value is its position divided by the last position: 1 / 2 for Three and
    // 2 / 2 for Two. Unknown names, including ones that differ only in case, give -1.
    EXPECT_FLOAT_EQ(loader.getSystemWavetableValue("Three.mvcs"), 0.5f);
    EXPECT_FLOAT_EQ(loader.getSystemWavetableValue("Two.mvcs"), 1.0f);
    EXPECT_EQ(loader.getSystemWavetableValue("three.mvcs"), -1.0f);
    EXPECT_EQ(loader.getSystemWavetableValue("Four.mvcs"), -1.0f);

    std::filesystem::remove(dir / "main/wavetables/Three.mvcs");
    std::filesystem::remove(dir / "main/wavetables/Two.mvcs");
    // The names are read from disk by this call, so it has to follow the removals.
    loader.reloadSystemWavetables();
    for (float value : { 0.0f, 0.5f, 1.0f, 7.0f, -7.0f })
        EXPECT_EQ(loader.getSystemWavetableName(value), "One.mvcs") << value;
    // With a single name the last position is 0, so this case must give 0 and not the result of a
    // division by zero.
    EXPECT_EQ(loader.getSystemWavetableValue("One.mvcs"), 0.0f);

    std::filesystem::remove(dir / "main/wavetables/One.mvcs");
    loader.reloadSystemWavetables();
    // With no wavetables each selection shows the placeholder "---", which isn't a name itself and
    // so maps back to -1.
    for (float value : { 0.0f, 0.5f, 1.0f })
        EXPECT_EQ(loader.getSystemWavetableName(value), "---") << value;
    EXPECT_EQ(loader.getSystemWavetableValue("One.mvcs"), -1.0f);
    EXPECT_EQ(loader.getSystemWavetableValue("---"), -1.0f);
}

TEST_F(WavetableLoaderWithoutExpansions, ProjectWithoutExpansionsHasNoSystemWavetables)
{
    ScopedUiThread uiThread;
    TestInstrument instrument("{}");
    TestModule module(&instrument, "");
    // The publish callback ignores its argument, as this test looks only at names and paths.
    WavetableLoader loader(module, [] { return WavetableLoadSettings(); }, [](const WavetableListPtr&) {});
    loader.reloadSystemWavetables();
    EXPECT_TRUE(loader.getSystemWavetableNames().empty());
    EXPECT_EQ(loader.getSystemWavetableName(0.5f), "---");
    EXPECT_FALSE(loader.resolveContentPath("wavetables/x.mvcs").has_value());
    loader.setWavetable("wavetables/x.mvcs");
    // The path is remembered even though there is no expansion to load it from.
    EXPECT_EQ(loader.getCurrentPath(), "wavetables/x.mvcs");
}

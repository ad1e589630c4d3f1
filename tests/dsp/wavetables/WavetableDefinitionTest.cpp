/*
 * Checks the path from a spectrum to the tables that notes play. Levels and phases come from
 * setWaveform, the harmonic setters, the processors, setState or copySettingsFrom; a build renders
 * them into one table or a band-limited set, and noteToTable gives each note its table index.
 * Expected band limits come from a separate calculation here, and the taper is checked by
 * analysing a rendered table again. Further tests cover saved state and the providers that expose
 * tables as display samples.
 */
#include "dsp/wavetables/WavetableDefinition.h"
#include "dsp/wavetables/WavetableObserver.h"
#include "framework/ui/SampleDisplayAdapter.h"
#include "framework/voices/TuningScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using Vudarar::Dsp::WavetableDefinition;
using Vudarar::Dsp::Wavetable;

namespace {
namespace WavetableDefinitionTestHelpers {
constexpr std::uint64_t kLength = 2048;
constexpr std::uint64_t kHarmonics = 1024;
constexpr double kTwoPi = 6.283185307179586;
} // namespace WavetableDefinitionTestHelpers

// One period without its end point: sample length would repeat sample 0, so the table loops
// without a doubled value.
std::vector<float> sineCycle(std::size_t length)
{
    std::vector<float> cycle(length);
    for (std::size_t i = 0; i < length; ++i)
        cycle[i] = static_cast<float>(std::sin(WavetableDefinitionTestHelpers::kTwoPi * static_cast<double>(i) / static_cast<double>(length)));
    return cycle;
}

// A cycle with a DC offset and three harmonics.
std::vector<float> richCycle(std::size_t length)
{
    std::vector<float> cycle(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = WavetableDefinitionTestHelpers::kTwoPi * static_cast<double>(i) / static_cast<double>(length);
        // The 0.3 offset gives the DC removal tests something to remove.
        cycle[i] = static_cast<float>(0.3 + 0.5 * std::sin(t) + 0.25 * std::cos(3.0 * t + 0.4) + 0.1 * std::sin(7.0 * t));
    }
    return cycle;
}

float largestMagnitude(const float* values, std::size_t count)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(values[i]));
    return peak;
}

// The rule for band-limited tables written out: harmonics per note, starting notes and counts.
struct ExpectedTables {
    // Parallel arrays: entry t of both describes table t.
    std::vector<int> startNotes;
    std::vector<std::uint64_t> harmonics;
};

// Walks the notes upward and opens a table where the rule asks for one. perOctave must divide 12
// and not be 0, so that step is a whole number of semitones: 12 gives 1, 4 gives 3, 1 gives 12.
ExpectedTables expectedTables(std::uint32_t perOctave, std::uint64_t harmonicCount)
{
    ExpectedTables expected;
    const int step = 12 / static_cast<int>(perOctave);
    // Far enough below note 0 that even a step of 12 is met there, so table 0 starts at note 0 at
    // every density.
    int lastNote = -12;
    // No count is negative, so the first comparison below can't match.
    long long lastH = -1;
    for (int note = 0; note < 128; ++note) {
        const double f = Vudarar::TuningScale::getDefault().getNoteFrequencyByte(static_cast<std::uint8_t>(note));
        // Harmonic indexes below 22.05 kHz, counting DC; never fewer than DC and the fundamental.
        const auto fitting = std::max<std::uint64_t>(static_cast<std::uint64_t>(22050.0 / f + 0.05), 2);
        // The spectrum's own size is the upper cap. At note 127, about 12544 Hz, 22050 / f is
        // 1.76, which truncates to 1 and is raised to 2.
        const auto h = std::min<std::uint64_t>(harmonicCount, fitting);
        // The distance is counted from the last table opened, not from a fixed grid. With one
        // table per octave, note 12 is far enough from note 0 but still has the capped 1024
        // harmonics, so the second table opens at note 17, where the count first drops.
        if (note - lastNote >= step && static_cast<long long>(h) != lastH) {
            expected.startNotes.push_back(note);
            expected.harmonics.push_back(h);
            lastH = static_cast<long long>(h);
            lastNote = note;
        }
    }
    return expected;
}

// Reads the starting notes back from the map: a table starts wherever a note's index differs from
// that of the note below. Note 0 is listed in any case, even for an empty map.
std::vector<int> startNotesOf(const WavetableDefinition& definition)
{
    std::vector<int> notes { 0 };
    for (int note = 1; note < 128; ++note) {
        if (definition.noteToTable[note] != definition.noteToTable[note - 1])
            notes.push_back(note);
    }
    return notes;
}

// Shared setup for the band-limited tests: options first, then the cycle, then the build, so the
// tables reflect all of them. DC removal is on and the ripple taper off; only density, size policy
// and length vary.
std::unique_ptr<WavetableDefinition> bandLimited(std::uint32_t perOctave, bool fixedSize, std::uint64_t length = WavetableDefinitionTestHelpers::kLength)
{
    auto definition = std::make_unique<WavetableDefinition>(length, WavetableDefinitionTestHelpers::kHarmonics, 0);
    // The second argument decides whether tables are built at once; false holds that back until
    // the cycle has been set.
    definition->setBandLimited(true, false);
    definition->setTableOptions(perOctave, fixedSize, false, true);
    const std::vector<float> cycle = richCycle(length);
    definition->setWaveform(cycle.data(), static_cast<std::uint32_t>(length));
    definition->buildTables();
    return definition;
}

} // namespace

TEST(WavetableDefinition, StartsFlatWithoutTables)
{
    WavetableDefinition definition(WavetableDefinitionTestHelpers::kLength, WavetableDefinitionTestHelpers::kHarmonics, 7);
    EXPECT_TRUE(definition.tables.empty());
    // All levels 0 and all phases 0.5 is the flat state that later tests expect after a clear.
    EXPECT_EQ(definition.levels, std::vector<float>(WavetableDefinitionTestHelpers::kHarmonics, 0.0f));
    EXPECT_EQ(definition.phases, std::vector<float>(WavetableDefinitionTestHelpers::kHarmonics, 0.5f));
    EXPECT_TRUE(definition.singleTable);
    EXPECT_TRUE(definition.fixedTableSize);
    EXPECT_EQ(definition.tablesPerOctave, 12u);
    EXPECT_EQ(definition.userValue, 7u);
    EXPECT_EQ(definition.getWaveformVersion(), 1u);
    EXPECT_EQ(definition.getNumWaveforms(), 1);
    EXPECT_EQ(definition.getName(), "");
}

TEST(WavetableDefinition, SineCycleAnalysesToTheFundamentalAlone)
{
    WavetableDefinition definition(WavetableDefinitionTestHelpers::kLength, WavetableDefinitionTestHelpers::kHarmonics, 0);
    const std::vector<float> cycle = sineCycle(WavetableDefinitionTestHelpers::kLength);
    definition.setWaveform(cycle.data(), WavetableDefinitionTestHelpers::kLength);
    EXPECT_NEAR(definition.levels[1], 1.0f, 1e-6f);
    // Starts at 0, so a stray DC level would fail as well.
    for (std::uint64_t k = 0; k < WavetableDefinitionTestHelpers::kHarmonics; ++k) {
        if (k != 1) {
            EXPECT_LT(definition.levels[k], 1e-4f) << "harmonic " << k;
        }
    }
}

TEST(WavetableDefinition, AnalysedCycleRendersBackWithoutItsMeanAtPeakOne)
{
    WavetableDefinition definition(WavetableDefinitionTestHelpers::kLength, WavetableDefinitionTestHelpers::kHarmonics, 0);
    definition.setTableOptions(12, true, false, true);
    const std::vector<float> cycle = richCycle(WavetableDefinitionTestHelpers::kLength);
    definition.setWaveform(Wavetable<float>(WavetableDefinitionTestHelpers::kLength)); // replaced below; a table record is accepted too
    definition.setWaveform(cycle.data(), WavetableDefinitionTestHelpers::kLength);
    definition.buildTables();
    ASSERT_EQ(definition.tables.size(), 1u);
    const double mean = std::accumulate(cycle.begin(), cycle.end(), 0.0) / static_cast<double>(WavetableDefinitionTestHelpers::kLength);
    // The table should be the cycle less its mean, scaled to a peak of one. Comparing sample by
    // sample also catches phase errors, which a look at the levels alone would miss.
    std::vector<float> expected(WavetableDefinitionTestHelpers::kLength);
    for (std::size_t i = 0; i < WavetableDefinitionTestHelpers::kLength; ++i)
        expected[i] = static_cast<float>(cycle[i] - mean);
    const float peak = largestMagnitude(expected.data(), WavetableDefinitionTestHelpers::kLength);
    float worst = 0.0f;
    for (std::size_t i = 0; i < WavetableDefinitionTestHelpers::kLength; ++i)
        worst = std::max(worst, std::fabs(definition.tables[0]->data[i] - expected[i] / peak));
    EXPECT_LT(worst, 1e-4f);
}

TEST(WavetableDefinition, SingleTableServesEveryNote)
{
    WavetableDefinition definition(WavetableDefinitionTestHelpers::kLength, WavetableDefinitionTestHelpers::kHarmonics, 0);
    const std::vector<float> cycle = richCycle(WavetableDefinitionTestHelpers::kLength);
    definition.setWaveform(cycle.data(), WavetableDefinitionTestHelpers::kLength);
    // Passing true builds the table within this call, so no buildTables follows.
    definition.setBandLimited(false, true);
    ASSERT_EQ(definition.tables.size(), 1u);
    EXPECT_EQ(definition.tables[0]->length, WavetableDefinitionTestHelpers::kLength);
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ(definition.noteToTable[note], 0u) << note;
}

TEST(WavetableDefinition, BandLimitsAtTwelveTablesPerOctave)
{
    const auto definition = bandLimited(12, true);
    // Note 16 is about 20.6 Hz and would fit 1070 harmonics, so it is still capped at 1024. Note
    // 17, about 21.8 Hz, fits 1010 and is the first to need a table of its own.
    for (int note = 0; note <= 16; ++note)
        EXPECT_EQ(definition->noteToTable[note], 0u) << note;
    EXPECT_EQ(definition->tableHarmonics[0], 1024u);
    EXPECT_EQ(definition->noteToTable[17], 1u);
    EXPECT_EQ(definition->tableHarmonics[1], 1010u);
    EXPECT_EQ(definition->tableHarmonics[definition->noteToTable[127]], 2u) << "DC and the fundamental";
    // A table for each note from 17 to 127 plus table 0 would make 112. High neighbours often fit
    // the same count and share a table, which keeps the number lower.
    EXPECT_GE(definition->tables.size(), 80u);
    EXPECT_LE(definition->tables.size(), 96u);
}

TEST(WavetableDefinition, TablesFollowTheHarmonicRuleAtEveryDensity)
{
    for (std::uint32_t perOctave : { 1u, 2u, 3u, 4u, 6u, 12u }) {
        const auto definition = bandLimited(perOctave, true);
        const ExpectedTables expected = expectedTables(perOctave, WavetableDefinitionTestHelpers::kHarmonics);
        EXPECT_EQ(startNotesOf(*definition), expected.startNotes) << perOctave << " per octave";
        EXPECT_EQ(definition->tableHarmonics, expected.harmonics) << perOctave << " per octave";
        EXPECT_EQ(definition->tables.size(), expected.startNotes.size()) << perOctave << " per octave";
    }
}

TEST(WavetableDefinition, ZeroTablesPerOctaveCountsAsOne)
{
    // Compared with a density of 1 directly, because expectedTables would divide by zero here.
    const auto zero = bandLimited(0, true);
    const auto one = bandLimited(1, true);
    EXPECT_EQ(zero->tablesPerOctave, 1u);
    EXPECT_EQ(startNotesOf(*zero), startNotesOf(*one));
}

TEST(WavetableDefinition, HighTablesAreShorterUnlessTheSizeIsFixed)
{
    struct Case {
        int note;
        std::uint64_t length;
    };
    // Note 47 is the last at full length; from note 48 on, the length halves with each octave.
    const Case cases[] = { { 47, 2048 }, { 48, 1024 }, { 60, 512 }, { 72, 256 } };
    const auto variable = bandLimited(12, false);
    const auto fixed = bandLimited(12, true);
    for (const Case& c : cases) {
        // The length tells something only at a note that opens a table; otherwise it would belong
        // to a lower note's table.
        ASSERT_NE(variable->noteToTable[c.note], variable->noteToTable[c.note - 1]) << "no table made for " << c.note;
        EXPECT_EQ(variable->tables[variable->noteToTable[c.note]]->length, c.length) << c.note;
    }
    for (const auto& table : fixed->tables)
        EXPECT_EQ(table->length, WavetableDefinitionTestHelpers::kLength);
}

TEST(WavetableDefinition, RippleTaperRunsFromOneAtTheMiddleToLowAtTheTop)
{
    constexpr std::uint64_t length = 64, harmonics = 16;
    WavetableDefinition tapered(length, harmonics, 0);
    // Starts at 1, so DC stays at its initial 0.
    for (std::uint64_t k = 1; k < harmonics; ++k)
        tapered.setHarmonicLevel(k, 1.0f);
    // The third option is the taper under test.
    tapered.setTableOptions(12, true, true, true);
    tapered.buildTables();
    // Room for 32 harmonics, twice what the table was rendered from, so that the entry just past
    // the top can be read too.
    WavetableDefinition analysis(length, length / 2, 0);
    analysis.setWaveform(*tapered.tables[0]);
    EXPECT_NEAR(analysis.levels[1], 1.0f, 1e-5f);
    // The taper still passes harmonic 8, half the count, in full and falls to 0.08 at 15, the last
    // one rendered. Harmonic 16 lies outside the spectrum and must stay silent.
    EXPECT_NEAR(analysis.levels[harmonics / 2], 1.0f, 1e-5f);
    EXPECT_NEAR(analysis.levels[harmonics - 1], 0.08f, 1e-5f);
    EXPECT_NEAR(analysis.levels[harmonics], 0.0f, 1e-5f);
}

TEST(WavetableDefinition, RippleTaperLeavesFewerThanFiveHarmonicsAlone)
{
    constexpr std::uint64_t length = 64, harmonics = 4;
    // Indexed by the taper flag: 0 holds the render without it, 1 the one with it.
    std::vector<float> rendered[2];
    for (bool taper : { false, true }) {
        WavetableDefinition definition(length, harmonics, 0);
        for (std::uint64_t k = 1; k < harmonics; ++k)
            definition.setHarmonicLevel(k, 1.0f / static_cast<float>(k));
        definition.setTableOptions(12, true, taper, true);
        definition.buildTables();
        rendered[taper].assign(definition.tables[0]->data, definition.tables[0]->data + length);
    }
    // Exact equality, since a taper that is skipped must not change a single bit.
    EXPECT_EQ(rendered[0], rendered[1]);
}

TEST(WavetableDefinition, RemovedDcLeavesEveryTableWithMeanZero)
{
    auto definition = bandLimited(3, false);
    // Without DC in the spectrum, the zero means below would prove nothing.
    ASSERT_GT(definition->levels[0], 0.1f);
    // Variable sizes are used, so the scaling to peak one and the derived fields are checked on
    // short tables as well as full ones.
    for (std::size_t t = 0; t < definition->tables.size(); ++t) {
        const auto& table = definition->tables[t];
        const double mean = std::accumulate(table->data, table->data + table->length, 0.0) / table->lengthAsDouble;
        EXPECT_NEAR(mean, 0.0, 1e-6) << "table of " << table->length;
        EXPECT_NEAR(largestMagnitude(table->data, table->length), 1.0f, 1e-6f) << "table " << t;
        // For a power-of-two length, index & mask wraps to the start of the table, which holds
        // only if mask is length - 1.
        EXPECT_EQ(table->mask, table->length - 1);
        EXPECT_DOUBLE_EQ(table->inverseLength, 1.0 / table->lengthAsDouble);
    }
}

TEST(WavetableDefinition, TheHighestNotesKeepTheirFundamental)
{
    // Above about 11 kHz only the fundamental fits under the limit; with DC removed it is all
    // the table holds: one sine cycle at full scale, never silence.
    const auto definition = bandLimited(12, true);
    for (int note : { 124, 125, 126, 127 }) {
        const auto& table = *definition->tables[definition->noteToTable[static_cast<std::size_t>(note)]];
        EXPECT_NEAR(largestMagnitude(table.data, table.length), 1.0f, 1e-6f) << note;
        int crossings = 0;
        // Counts sign changes inside the table, not across its seam. One sine cycle gives one or
        // two depending on phase; a second harmonic alone would give three or four.
        for (std::uint64_t i = 1; i < table.length; ++i)
            crossings += (table.data[i - 1] < 0.0f) != (table.data[i] < 0.0f) ? 1 : 0;
        EXPECT_LE(crossings, 2) << note << ": the fundamental alone";
    }
}

TEST(WavetableDefinition, HarmonicSettersIgnoreIndexesPastTheCount)
{
    WavetableDefinition definition(64, 8, 0);
    // With 8 harmonics the valid indexes are 0 to 7, so 8 is the first one ignored; the arrays
    // must not grow to take it.
    definition.setHarmonicLevel(8, 3.0f);
    definition.setHarmonicPhase(100, 3.0f);
    definition.setHarmonicLevel(7, 0.5f);
    definition.setHarmonicPhase(7, 0.75f);
    EXPECT_EQ(definition.levels.size(), 8u);
    EXPECT_FLOAT_EQ(definition.levels[7], 0.5f);
    EXPECT_FLOAT_EQ(definition.phases[7], 0.75f);
}

TEST(WavetableDefinition, ClearTablesEmptiesTheMap)
{
    auto definition = bandLimited(12, true);
    // The map has to be reset along with the tables, or its entries would index into an empty
    // list.
    definition->clearTables();
    EXPECT_TRUE(definition->tables.empty());
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ(definition->noteToTable[note], 0u);
}

TEST(WavetableDefinition, ObserverRebuildsTheDefinition)
{
    WavetableDefinition definition(64, 8, 0);
    definition.setHarmonicLevel(1, 1.0f);
    Vudarar::Dsp::WavetableObserver observer;
    // The callback does the build itself, as the table checked below shows.
    observer.wavetableChanged(definition);
    ASSERT_EQ(definition.tables.size(), 1u);
    EXPECT_NEAR(largestMagnitude(definition.tables[0]->data, 64), 1.0f, 1e-6f);
}

TEST(WavetableDefinition, CopySettingsTakesTheCommonHarmonicsAndLeavesTheRestFlat)
{
    WavetableDefinition source(64, 8, 42);
    for (std::uint64_t k = 0; k < 8; ++k) {
        // A different level for each harmonic, so a copy shifted by one would be noticed.
        source.setHarmonicLevel(k, 0.1f * static_cast<float>(k + 1));
        source.setHarmonicPhase(k, 0.3f);
    }
    source.setTableOptions(4, false, true, true);
    source.setBandLimited(true, false);

    WavetableDefinition wider(64, 16, 0);
    // Lies past the source's 8 harmonics, so the copy has to reset it to 0 instead of leaving it
    // at 9.
    wider.setHarmonicLevel(12, 9.0f);
    wider.copySettingsFrom(source);
    EXPECT_EQ(wider.tablesPerOctave, 4u);
    EXPECT_FALSE(wider.fixedTableSize);
    EXPECT_TRUE(wider.removeRipples);
    EXPECT_TRUE(wider.removeDC);
    EXPECT_FALSE(wider.singleTable);
    EXPECT_EQ(wider.userValue, 42u);
    for (std::uint64_t k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(wider.levels[k], k < 8 ? source.levels[k] : 0.0f) << k;
        EXPECT_FLOAT_EQ(wider.phases[k], k < 8 ? 0.3f : 0.5f) << k;
    }
    // No buildTables was called on wider, so the copy made them.
    EXPECT_FALSE(wider.tables.empty());

    // The opposite case: only the first 4 of the source's 8 harmonics fit.
    WavetableDefinition narrower(64, 4, 0);
    narrower.copySettingsFrom(source);
    for (std::uint64_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(narrower.levels[k], source.levels[k]) << k;
}

TEST(WavetableDefinitionProcessors, SpectralProcessorsClearTheirRange)
{
    struct Case {
        const char* name;
        // A half-open range: first is included, end is not.
        std::uint64_t first, end;
        std::vector<std::uint64_t> cleared;
    };
    // Beyond the plain cases, an empty range (5 to 5) and a reversed one (4 to 1) change nothing,
    // and an end past the spectrum (100) is cut to its 8 harmonics, which leaves 6 and 7.
    const Case cases[] = {
        { "Clear odds", 1, 4, { 1, 3 } },
        { "Clear evens", 0, 4, { 0, 2 } },
        { "Clear all", 2, 5, { 2, 3, 4 } },
        { "Clear all", 5, 5, {} },
        { "Clear odds", 4, 1, {} },
        { "Remove ripples", 6, 6, {} },
        { "Clear all", 6, 100, { 6, 7 } },
    };
    const WavetableDefinition::SpectralProcessors processors;
    for (const Case& c : cases) {
        WavetableDefinition definition(16, 8, 0);
        for (std::uint64_t k = 0; k < 8; ++k) {
            definition.setHarmonicLevel(k, 1.0f);
            definition.setHarmonicPhase(k, 0.2f);
        }
        // The lookup gives an optional pointer to member, which is then called on the definition;
        // an unknown name gives an empty one.
        const auto processor = processors.find(c.name);
        ASSERT_TRUE(processor.has_value()) << c.name;
        (definition.*(*processor))(c.first, c.end);
        for (std::uint64_t k = 0; k < 8; ++k) {
            const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), k) != c.cleared.end();
            EXPECT_FLOAT_EQ(definition.levels[k], cleared ? 0.0f : 1.0f) << c.name << " " << c.first << ".." << c.end << " at " << k;
            // A cleared harmonic loses its phase as well, which goes back to 0.5.
            EXPECT_FLOAT_EQ(definition.phases[k], cleared ? 0.5f : 0.2f) << c.name << " " << c.first << ".." << c.end << " at " << k;
        }
    }
}

TEST(WavetableDefinitionProcessors, RemoveRipplesFadesTheRangeAndKeepsPhases)
{
    WavetableDefinition definition(64, 32, 0);
    for (std::uint64_t k = 0; k < 32; ++k) {
        definition.setHarmonicLevel(k, 2.0f);
        definition.setHarmonicPhase(k, 0.3f);
    }
    const WavetableDefinition::SpectralProcessors processors;
    (definition.*(*processors.find("Remove ripples")))(10, 20);
    // Harmonics 9 and 20 lie just outside the range and keep their level. Inside, the fade starts
    // at full level on 10 and is at half by the middle: 15 goes from 2 to 1.
    EXPECT_FLOAT_EQ(definition.levels[9], 2.0f);
    EXPECT_FLOAT_EQ(definition.levels[10], 2.0f);
    EXPECT_NEAR(definition.levels[15], 1.0f, 1e-5f);
    EXPECT_LT(definition.levels[19], 0.1f);
    EXPECT_FLOAT_EQ(definition.levels[20], 2.0f);
    // Starts at 11, as each level is compared with the one below it and 10 is the first in the
    // range.
    for (std::uint64_t k = 11; k < 20; ++k)
        EXPECT_LT(definition.levels[k], definition.levels[k - 1]) << k;
    for (std::uint64_t k = 0; k < 32; ++k)
        EXPECT_FLOAT_EQ(definition.phases[k], 0.3f) << k;
}

TEST(WavetableDefinitionProcessors, RegistriesHoldTheirNamesAndKeepTheFirstOfTwins)
{
    WavetableDefinition::SpectralProcessors spectral;
    EXPECT_EQ(spectral.size(), 4u);
    // A name already taken is refused with false, and the first entry stays in place.
    EXPECT_FALSE(spectral.add("Clear all", &WavetableDefinition::clearOdds));
    EXPECT_EQ(*spectral.find("Clear all"), &WavetableDefinition::clearAll);

    WavetableDefinition::WaveformProcessors waveform;
    ASSERT_TRUE(waveform.find("WarpX").has_value());
    ASSERT_TRUE(waveform.find("WarpY").has_value());
    EXPECT_FALSE(waveform.add("WarpX", &WavetableDefinition::warpY));
    EXPECT_EQ(*waveform.find("WarpX"), &WavetableDefinition::warpX);

    auto definition = bandLimited(12, true);
    const std::vector<float> before = definition->levels;
    const float firstSample = definition->tables[0]->data[1];
    for (const char* name : { "WarpX", "WarpY" })
        (definition.get()->*(*waveform.find(name)))(definition->tables[0].get(), 0.5f, 0.5f);
    EXPECT_EQ(definition->levels, before);
    EXPECT_EQ(definition->tables[0]->data[1], firstSample);
}

TEST(WavetableDefinitionState, RoundTripRestoresLevelsAndPhasesExactly)
{
    auto source = bandLimited(12, true);
    picojson::object state;
    source->getState(state);
    ASSERT_EQ(state["levels"].get<picojson::array>().size(), WavetableDefinitionTestHelpers::kHarmonics);
    WavetableDefinition restored(WavetableDefinitionTestHelpers::kLength, WavetableDefinitionTestHelpers::kHarmonics, 0);
    // The true builds the tables right after the values are read, which the last check relies on.
    restored.setState(picojson::value(state), true);
    // Exact equality is possible because the state stays in picojson values, which hold doubles
    // and so keep each float's value; no text is written and parsed.
    EXPECT_EQ(restored.levels, source->levels);
    EXPECT_EQ(restored.phases, source->phases);
    EXPECT_FALSE(restored.tables.empty());
}

TEST(WavetableDefinitionState, MissingKeysShortArraysAndNonNumbersKeepTheirEntries)
{
    WavetableDefinition definition(16, 4, 0);
    // Values other than the defaults 0 and 0.5, so an entry that is kept can be told from one that
    // is reset.
    for (std::uint64_t k = 0; k < 4; ++k) {
        definition.setHarmonicLevel(k, 0.25f);
        definition.setHarmonicPhase(k, 0.75f);
    }
    picojson::value state;
    // The string at index 1 leaves 0.25 in place, the values 5, 6 and 7 have no harmonic among the
    // four and are dropped, and the single phase changes only entry 0.
    std::string error = picojson::parse(state, R"({"levels": [1, "x", 3, 4, 5, 6, 7], "phases": [0.1]})");
    ASSERT_TRUE(error.empty()) << error;
    definition.setState(state, false);
    EXPECT_EQ(definition.levels, (std::vector<float> { 1.0f, 0.25f, 3.0f, 4.0f }));
    EXPECT_EQ(definition.phases, (std::vector<float> { 0.1f, 0.75f, 0.75f, 0.75f }));
    // With false as the second argument, setState builds no tables.
    EXPECT_TRUE(definition.tables.empty());

    // An absent levels key and a phases entry that is no array must both leave the values from the
    // previous call.
    error = picojson::parse(state, R"({"phases": "x"})");
    ASSERT_TRUE(error.empty()) << error;
    definition.setState(state, false);
    EXPECT_EQ(definition.levels, (std::vector<float> { 1.0f, 0.25f, 3.0f, 4.0f }));
    EXPECT_EQ(definition.phases, (std::vector<float> { 0.1f, 0.75f, 0.75f, 0.75f }));
}

TEST(WavetableDefinitionProviders, ProviderReadsTheFirstTableAtTheTableLength)
{
    auto definition = bandLimited(12, true);
    // Asks for as many points as the table has samples, so each point is one sample and the step
    // below is 1.
    auto provider = definition->getWaveformProvider(3, WavetableDefinitionTestHelpers::kLength, 2.0f);
    auto* adapter = dynamic_cast<Vudarar::SampleDisplayAdapter*>(provider.get());
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->getInner().getNumSamples(), WavetableDefinitionTestHelpers::kLength);
    EXPECT_EQ(adapter->getNumSamples(), WavetableDefinitionTestHelpers::kLength);
    EXPECT_FLOAT_EQ(adapter->getSamplesPerPoint(), 1.0f);
    // 97 shares no factor with 2048, so the 22 samples read don't line up with the table's
    // power-of-two structure.
    for (std::size_t i = 0; i < WavetableDefinitionTestHelpers::kLength; i += 97) {
        EXPECT_EQ(adapter->getInner().getSample(i), definition->tables[0]->data[i]) << i;
        EXPECT_EQ(adapter->getSample(i), definition->tables[0]->data[i]) << i;
    }
}

TEST(WavetableDefinitionProviders, StepIsTableLengthOverPoints)
{
    auto definition = bandLimited(12, false);
    struct Case {
        std::size_t points;
        float step;
    };
    // 2048 / 512 is 4 and 2048 / 4096 is 0.5. With no points the division has no meaning, and the
    // step is 1.
    const Case cases[] = { { 512, 4.0f }, { 4096, 0.5f }, { 0, 1.0f } };
    for (const Case& c : cases) {
        auto provider = WavetableDefinition::getWaveformIndirectProvider(*definition, c.points, 0);
        EXPECT_FLOAT_EQ(static_cast<Vudarar::SampleDisplayAdapter&>(*provider).getSamplesPerPoint(), c.step) << c.points;
        EXPECT_EQ(provider->getNumSamples(), c.points);
    }
    // With variable sizes the last table is shorter than the first, which shows that the step
    // comes from the table passed in, not from the definition's length.
    const Wavetable<float>& shortTable = *definition->tables.back();
    auto tableProvider = WavetableDefinition::getWavetableWaveformProvider(shortTable, 8, 0);
    auto& adapter = static_cast<Vudarar::SampleDisplayAdapter&>(*tableProvider);
    EXPECT_EQ(adapter.getInner().getNumSamples(), shortTable.length);
    EXPECT_FLOAT_EQ(adapter.getSamplesPerPoint(), static_cast<float>(shortTable.length) / 8.0f);
    EXPECT_EQ(adapter.getInner().getSample(1), shortTable.data[1]);
}

TEST(WavetableDefinitionProviders, ProviderBeforeAnyBuildReadsZeros)
{
    WavetableDefinition definition(WavetableDefinitionTestHelpers::kLength, WavetableDefinitionTestHelpers::kHarmonics, 0);
    // Nothing has been built, so there is no table to read. The provider still reports the full
    // table length and gives zeros.
    auto provider = definition.getWaveformProvider(0, 64, 1.0f);
    auto& adapter = static_cast<Vudarar::SampleDisplayAdapter&>(*provider);
    EXPECT_EQ(adapter.getInner().getNumSamples(), WavetableDefinitionTestHelpers::kLength);
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(provider->getSample(i), 0.0f);
}

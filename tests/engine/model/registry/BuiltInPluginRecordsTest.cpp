/*
 * Checks the built-in table of plugin records against totals, sample rows and ordering rules. The
 * tests walk the table by index or look a row up by its tag, and both routes must lead to the same
 * array. Totals catch a lost or doubled row, sample rows catch altered fields, and the position
 * checks catch reordering. Adding, removing or moving a plugin therefore means changing the
 * expected numbers here as well.
 */
#include "engine/model/registry/BuiltInPluginRecords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using Vor::builtInPluginRecords;
using Vor::findBuiltInPluginInfo;
using Vor::findBuiltInPluginRecord;
using Vor::numBuiltInPluginRecords;

} // namespace

// The five family counts add up to the total: 5 + 118 + 17 + 2 + 4 = 146. A new record needs both
// its family count and the total raised, and the adapter or per-voice count too where it applies.
TEST(BuiltInPluginRecords, HoldEveryKindOnceWithItsFamilyCounts)
{
    ASSERT_EQ(numBuiltInPluginRecords(), 146u);
    std::set<std::string> tags;
    std::map<VorPluginKind, int> perFamily;
    int adapters = 0;
    int perVoiceCapable = 0;
    for (std::size_t i = 0; i < numBuiltInPluginRecords(); ++i) {
        const auto& record = builtInPluginRecords()[i];
        // insert reports false for a key already present, which is how a repeated tag is noticed.
        EXPECT_TRUE(tags.insert(record.info.key).second) << "duplicate tag " << record.info.key;
        ++perFamily[record.kind];
        // rfind with start position 0 can match only at the beginning, so this is a prefix test
        // that never scans the rest of the tag.
        if (std::string(record.info.key).rfind("@Z5", 0) == 0)
            ++adapters;
        if (record.info.hasFlag(VorPluginFlags::kPerVoiceLevel))
            ++perVoiceCapable;
    }
    EXPECT_EQ(perFamily[VorPluginKind::Oscillator], 5);
    EXPECT_EQ(perFamily[VorPluginKind::Effect], 118);
    EXPECT_EQ(perFamily[VorPluginKind::Modulator], 17);
    EXPECT_EQ(perFamily[VorPluginKind::Utility], 2);
    EXPECT_EQ(perFamily[VorPluginKind::MidiPlayer], 4);
    EXPECT_EQ(adapters, 77);
    EXPECT_EQ(perVoiceCapable, 55);
}

TEST(BuiltInPluginRecords, SpotRowsCarryTheirTabledValues)
{
    struct Row {
        const char* tag;
        VorPluginKind kind;
        const char* displayName;
        const char* category;
        std::uint64_t flags;
        std::int64_t panelVersion;
        float loadWeight;
    };
    // Display names are compared letter for letter and need not follow the tag: DiffuserDelay is
    // shown as DiffusorDelay. The category of the filter row holds a single backslash, which is
    // doubled here only for the C++ literal.
    const Row rows[] = {
        { "@Delay", VorPluginKind::Effect, "Stereo Delay", "Effects", 0x111e, 258, 0.1f },
        { "lFreeDrawStepper", VorPluginKind::Modulator, "Freedraw", "LFOs", 0x1e, 1, 0.1f },
        { "@Convolver", VorPluginKind::Effect, "Convolver", "Reverb", 0x101e, 0, 1.5f },
        { "@FxBus", VorPluginKind::Effect, "FX Bus", "Routing", 0xd4, 0, 0.1f },
        { "@Z5AnimatedReverb", VorPluginKind::Effect, "Animated Reverb", "Z5", 0x1816, 0, 0.1f },
        { "@Z5PitchShifter", VorPluginKind::Effect, "PitchShifter", "Z5", 0x1816, 0, 0.1f },
        { "@Z5DiffuserDelay", VorPluginKind::Effect, "DiffusorDelay", "Z5", 0x1016, 0, 0.1f },
        { "@Z5DattorroReverbSimplified", VorPluginKind::Effect, "Dattoro Reverb (no octaves)", "Z5", 0x1016, 0, 0.1f },
        { "@Sampler", VorPluginKind::Oscillator, "Sampler", "", 0x80a, 0, 0.2f },
        { "@SH101F", VorPluginKind::Effect, "SH101 Filter", "Filters\\LP", 0x1e, 0, 0.25f },
        { "lppres", VorPluginKind::Utility, "Panel Preset", "Utility", 0x16, 0, 0.1f },
        { "@ModMatrixSlot", VorPluginKind::Utility, "Mod Matrix Slot", "Utility", 0x16, 0, 0.1f },
        { "@MidiPadPlayer", VorPluginKind::MidiPlayer, "Midi Pad", "", 0x16, 0, 0.1f },
    };
    for (const Row& row : rows) {
        const auto* record = findBuiltInPluginRecord(row.tag);
        // Stops the test on a missing row, since the checks below read through the pointer.
        ASSERT_NE(record, nullptr) << row.tag;
        EXPECT_EQ(record->kind, row.kind) << row.tag;
        EXPECT_STREQ(record->info.displayName, row.displayName) << row.tag;
        EXPECT_STREQ(record->info.category, row.category) << row.tag;
        EXPECT_EQ(record->info.flags, row.flags) << row.tag;
        EXPECT_EQ(record->info.panelVersion, row.panelVersion) << row.tag;
        EXPECT_FLOAT_EQ(record->info.loadWeight, row.loadWeight) << row.tag;
    }
}

TEST(BuiltInPluginRecords, AreFoundByTheExactTagOnly)
{
    EXPECT_NE(findBuiltInPluginInfo("@Gain"), nullptr);
    // Each tag misses by one detail: letter case, a trailing space, the leading sign, or
    // everything.
    for (const char* tag : { "@gain", "@Gain ", "Gain", "" })
        EXPECT_EQ(findBuiltInPluginInfo(tag), nullptr) << '"' << tag << '"';
}

// Most checks are relative to a neighbour, so they go on holding when rows are added further up.
// The first, sixth and last places are fixed outright.
TEST(BuiltInPluginRecords, KeepRegistrationOrderWithTheUtilitiesBetweenSnapshotsAndSmoother)
{
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < numBuiltInPluginRecords(); ++i)
        position[builtInPluginRecords()[i].info.key] = i;
    EXPECT_EQ(position["@Sampler"], 0u);
    EXPECT_EQ(position["@BusSend"], 5u);
    EXPECT_EQ(position["@Z5AmpSimulator"], position["@Convolver"] + 1);
    EXPECT_EQ(position["lppres"], position["lSNAP"] + 1);
    EXPECT_EQ(position["@ModMatrixSlot"], position["lSNAP"] + 2);
    EXPECT_EQ(position["@SMO"], position["lSNAP"] + 3);
    EXPECT_EQ(position["@MidiPadPlayer"], numBuiltInPluginRecords() - 1);
}

// Walks the adapter block row by row and derives each expected record from its tag, with short
// lists for the exceptions. A new adapter changes the block length and may shift the row numbers
// in both lists.
TEST(BuiltInPluginRecords, AdapterRowsFollowOneRuleSaveTheirRenamedAndIdleRows)
{
    constexpr std::size_t kAdapterRows = 77;
    struct Renamed {
        std::size_t row; // 1-based among the adapter rows
        const char* displayName;
    };
    const Renamed renamed[] = {
        { 2, "Animated Reverb" }, { 6, "Dattoro Reverb" }, { 7, "Dattoro Reverb (no octaves)" }, { 11, "DiffusorDelay" }
    };
    // These rows carry 0x1816 instead of 0x1016. Numbers are 1-based like those in the renamed
    // list, and row 2 appears in both.
    const std::set<std::size_t> idleRows { 2, 28, 48 };
    const auto* first = findBuiltInPluginRecord("@Z5AmpSimulator");
    ASSERT_NE(first, nullptr);
    // Subtracting pointers gives an index only if the lookup returns an element of the table
    // itself and not a copy.
    const std::size_t start = static_cast<std::size_t>(first - builtInPluginRecords());
    // Keeps the loop below from indexing past the end if the block starts later than expected.
    ASSERT_LE(start + kAdapterRows, numBuiltInPluginRecords());
    for (std::size_t i = 0; i < kAdapterRows; ++i) {
        const std::size_t row = i + 1;
        const auto& record = builtInPluginRecords()[start + i];
        const std::string tag = record.info.key;
        ASSERT_EQ(tag.rfind("@Z5", 0), 0u) << "row " << row << " " << tag;
        EXPECT_EQ(record.kind, VorPluginKind::Effect) << tag;
        EXPECT_STREQ(record.info.category, "Z5") << tag;
        EXPECT_EQ(record.info.panelVersion, 0) << tag;
        EXPECT_EQ(record.info.loadWeight, 0.1f) << tag;
        EXPECT_EQ(record.info.flags, idleRows.count(row) == 1 ? 0x1816u : 0x1016u) << tag;
        // Dropping the three characters of the prefix turns @Z5AmpSimulator into AmpSimulator, the
        // shown name unless the renamed list has an entry for this row.
        std::string displayName = tag.substr(3);
        for (const Renamed& r : renamed)
            if (r.row == row)
                displayName = r.displayName;
        EXPECT_EQ(record.info.displayName, displayName) << tag;
    }
    EXPECT_EQ(std::string(builtInPluginRecords()[start + kAdapterRows].info.key).rfind("@Z5", 0), std::string::npos)
        << "the adapter rows are the 77 after the other effects";
}

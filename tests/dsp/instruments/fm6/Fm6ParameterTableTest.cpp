/*
 * Checks the parameter table that buildFm6ParameterTable fills: ids, names, hints and defaults of
 * the rows, the value lists behind them, and how values turn into text. Most tests build a fresh
 * table through the fixture and read it by row number, while the types come from the set that
 * fm6ParameterTypes() shares between tables. The last test compares the effect lists with the
 * table of effect kinds they name.
 */
#include "dsp/instruments/fm6/Fm6ParameterTable.h"

#include "dsp/instruments/fm6/Fm6EffectKinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

using namespace Ysk::Z5M;
using namespace Ysk::Z5M::FM6;

namespace {

struct Fm6TableFixture {
    // Kept beside the rows so that whatever they point to in the store lives as long as they do.
    ParameterNameStore store;
    // The trailing parentheses value-initialise the array before the build writes to it.
    std::unique_ptr<vqParameterInfo[]> rows{new vqParameterInfo[Fm6Row::kCount]()};
    // Null means this instance has no attack sample list of its own.
    Fm6TableFixture() { buildFm6ParameterTable(store, rows.get(), nullptr); }
};

std::string fm6Formatted(const vqParameterType* type, float value, bool withUnit)
{
    // The text is copied into the returned string, as the buffer ends with the call.
    char text[64] = {};
    if (withUnit)
        type->formatValueWithUnit(text, sizeof text, value);
    else
        type->formatValue(text, sizeof text, value);
    return text;
}

struct Fm6RowCase {
    int row;
    const char* id;
    const char* name;
    // The number of the row's group. In the cases below 0 to 3 go with the four operators, 14 to
    // 45 with the 32 matrix slots (slot 32 is 14 + 31) and 48 to 52 with the five effects.
    unsigned hint;
    float defaultValue;
};

} // namespace

TEST(Fm6ParameterTable, RowsCarryTheirIdsNamesGroupsAndDefaults)
{
    const Fm6TableFixture table;
    // Many ids are simply the row number as text, so moving such a row changes its id as well.
    // Defaults are normalised to 0..1: Polyphony has nine entries, so 0.75 is step 0.75 × 8 = 6,
    // and an operator offset of 0.5 is the centre, meaning no offset.
    const Fm6RowCase cases[] = {
        {0, "MasterLevel", "Global Level", 53, 0.25f},
        {6, "Bus3Pan", "Bus3 Pan", 53, 0.5f},
        {15, "15", "Macro 8", 53, 0.0f},
        {19, "Filter2Cutoff", "Cutoff2", 11, 1.0f},
        {22, "22", "Ratio1", 0, 0.015625f},
        {37, "37", "Offset2", 1, 0.5f},
        {44, "44", "FM21", 1, 0.5f},
        {47, "47", "FM24", 1, 0.5f},
        {49, "49", "FM Filtering-2", 1, 0.5f},
        {77, "77", "FM Filtering-4", 3, 0.5f},
        {78, "78", "LFO1 Speed", 12, 0.5f},
        {87, "87", "LFO2 Fadein", 12, 0.0f},
        {95, "GlobalEnvDecay1Level", "Env Decay1 Level Scale", 53, 1.0f},
        {99, "99", "Delay1", 4, 0.0f},
        {170, "170", "Time Scale6", 9, 1.0f},
        {171, "171", "Effect1 Mod", 48, 0.0f},
        {175, "175", "Global Effect2 Mod", 52, 0.0f},
        {176, "176", "Modulation Amount1", 14, 1.0f},
        {207, "207", "Modulation Amount32", 45, 1.0f},
        {212, "212", "Ramp2 Curve", 13, 0.5f},
        {220, "SampleDecay", "Sample Decay/Release", 47, 1.0f},
        {222, "222", "Source1", 14, 0.0f},
        {413, "413", "Type32", 45, 0.0f},
        {425, "425", "TempoSync6", 9, 0.0f},
        {433, "433", "LFO2 Global", 12, 0.0f},
        {435, "VelocityScaling2", "VelCurve2", 53, 0.75f},
        {436, "SampleLayerSample", "Sample", 47, 0.0f},
        {440, "440", "Effect3", 50, 0.0f},
        {442, "442", "Global Effect2", 52, 0.0f},
        {443, "--", "--", 48, 0.0f},
        {622, "--", "--", 52, 0.0f},
        {624, "NoteCounterRange2", "NoteCounter2 Range", 53, 0.2f},
        {627, "Polyphony", "Polyphony", 53, 0.75f},
        {628, "628", "OpEnabled1", 0, 1.0f},
        {631, "631", "OpEnabled4", 3, 0.0f},
        {663, "663", "Shaper32", 45, 0.0f},
        {664, "664", "Shaping Amount1", 14, 1.0f},
        {696, "GlobalEnvelopeTimeStretch", "Env Time Stretch", 53, 0.0f},
        {701, "701", "FX5 Enable", 52, 1.0f},
    };
    for (const auto& c : cases) {
        const vqParameterInfo& info = table.rows[c.row];
        EXPECT_STREQ(info.id, c.id) << c.row;
        EXPECT_STREQ(info.name, c.name) << c.row;
        EXPECT_EQ(info.hint, c.hint) << c.row;
        EXPECT_FLOAT_EQ(info.defaultValue, c.defaultValue) << c.row;
    }
    EXPECT_STREQ(table.rows[Fm6Row::kEnvelopeTimeStretch].help, "%");
}

TEST(Fm6ParameterTable, EveryRowIsItselfWithAUniqueIdOutsideThePlaceholders)
{
    const Fm6TableFixture table;
    std::set<std::string> ids;
    for (int r = 0; r < Fm6Row::kCount; ++r) {
        const vqParameterInfo& info = table.rows[r];
        ASSERT_EQ(info.index, static_cast<std::uint32_t>(r));
        ASSERT_NE(info.type, nullptr) << r;
        ASSERT_NE(info.id, nullptr) << r;
        ASSERT_NE(info.name, nullptr) << r;
        EXPECT_EQ(info.flags, 0u) << r;
        // These rows all carry the id "--", so they are kept out of the uniqueness check.
        const bool placeholder = r >= Fm6Row::kEffectParameters && r < Fm6Row::kNoteCounterRange;
        if (placeholder) {
            EXPECT_STREQ(info.id, "--") << r;
            // The block gives each of five effects 36 rows: row 443 is (443 − 443) / 36 = 0 and
            // has hint 48, row 622 is 179 / 36 = 4 and has hint 52.
            EXPECT_EQ(info.hint, 48u + static_cast<unsigned>((r - Fm6Row::kEffectParameters) / 36)) << r;
            EXPECT_EQ(info.type, &fm6ParameterTypes().percent) << r;
        } else {
            // insert reports false in `second` when an earlier row already used the id.
            EXPECT_TRUE(ids.insert(info.id).second) << "duplicate id " << info.id << " at row " << r;
        }
        if (r != Fm6Row::kEnvelopeTimeStretch) {
            EXPECT_STREQ(info.help, "") << r;
        }
    }
}

TEST(Fm6ParameterTable, MatrixTargetsAreTheNamesOfTheFirstRows)
{
    const Fm6TableFixture table;
    const vqParameterType* targets = table.rows[Fm6Row::kMatrix + Fm6Row::kMatrixTarget].type;
    int count = 0;
    const char* const* names = targets->getValueNames(&count);
    ASSERT_EQ(count, Fm6Row::kMatrixTargetCount);
    // Step r of the list stands for row r, and a matrix slot stores that number as its target, so
    // the names have to follow the rows one for one.
    for (int r = 0; r < Fm6Row::kMatrixTargetCount; ++r)
        EXPECT_STREQ(names[r], table.rows[r].name) << r;
    const float byDefault = table.rows[Fm6Row::kMatrix + Fm6Row::kMatrixTarget].defaultValue;
    EXPECT_EQ(fm6Formatted(targets, byDefault, false), "FM Scaling");
}

TEST(Fm6ParameterTable, ValueListsHaveTheirEntriesInOrder)
{
    const Fm6ParameterTypes& types = fm6ParameterTypes();
    struct ListCase {
        const vqParameterType* type;
        int count;
        int step;
        const char* name;
    };
    // A list value is stored as step / (count − 1): Lfo1 is 27 / 35. Inserting or moving an entry
    // would therefore make an existing value select something else, which is why both count and
    // position are pinned. The empty name at step 15 is an effect the second global slot does not
    // offer; it keeps its place so later steps do not shift.
    const ListCase cases[] = {
        {&types.matrixSources, 36, 11, "Env1"},
        {&types.matrixSources, 36, 19, "Macro1"},
        {&types.matrixSources, 36, 27, "Lfo1"},
        {&types.matrixSources, 36, 29, "Note"},
        {&types.matrixSources, 36, 35, "NoteCount2"},
        {&types.shapes, 15, 14, "Quantize75100"},
        {&types.matrixTypes, 4, 3, "Unipolar (reverse)"},
        {&types.filterModes, 24, 1, "LP4"},
        {&types.filterModes, 24, 23, "HP1+AP3"},
        {&types.syncWithOff, 18, 0, "OFF"},
        {&types.syncDivisions, 17, 0, "8/4"},
        {&types.lfoWaves, 7, 6, "RND2"},
        {&types.polyphony, 9, 8, "Poly"},
        {&types.counterModes, 3, 2, "Ping Pong"},
        {&types.envelopeModes, 3, 1, "LOOP"},
        {&types.busEffects, 28, 14, "Flanger (vintage)"},
        {&types.fullEffects, 28, 27, "Gated Reverb"},
        {&types.secondGlobalEffects, 28, 15, ""},
    };
    for (const auto& c : cases) {
        int count = 0;
        const char* const* names = c.type->getValueNames(&count);
        // Checked with ASSERT because c.step indexes the names next.
        ASSERT_EQ(count, c.count) << c.name;
        EXPECT_STREQ(names[c.step], c.name);
    }
}

TEST(Fm6ParameterTable, SampleDecayShowsOffAtItsTopUntilTheSampleLoops)
{
    const Fm6TableFixture table;
    const vqParameterType* unlooped = table.rows[Fm6Row::kSampleDecay].type;
    EXPECT_EQ(fm6Formatted(unlooped, 1.0f, false), "OFF");
    EXPECT_EQ(fm6Formatted(unlooped, 1.0f, true), "OFF");
    // The text has to parse back to the top it was formatted from, and not to the 0.3 passed with
    // it.
    EXPECT_EQ(unlooped->parseValue("OFF", 0.3f), 1.0f);
    EXPECT_EQ(fm6Formatted(unlooped, 0.0f, true), "10.00 ms");
    // Looped, the row takes the plain release time: its top is 5000 ms.
    const vqParameterType* looped = &fm6ParameterTypes().releaseTime;
    EXPECT_EQ(fm6Formatted(looped, 1.0f, true), "5000.00 ms");
    // Both types map 1 to the same time, so swapping them changes the label at the top and not the
    // length.
    EXPECT_NEAR(looped->toPlain(1.0f), unlooped->toPlain(1.0f), 1e-3f);
}

TEST(Fm6ParameterTable, InstancesShareTheTypesButNotTheirAttackList)
{
    const Fm6TableFixture first;
    // Declared before the rows because the table keeps its address rather than a copy.
    const vqParameterTypeString ownList("None|Kick|Snap", -1);
    ParameterNameStore store;
    std::unique_ptr<vqParameterInfo[]> second(new vqParameterInfo[Fm6Row::kCount]());
    buildFm6ParameterTable(store, second.get(), &ownList);
    for (int r = 0; r < Fm6Row::kCount; ++r) {
        // The one row whose type belongs to the instance.
        if (r == Fm6Row::kAttackSample)
            continue;
        // Types have to be the same objects, while ids need only read the same, hence a pointer
        // comparison and a string comparison.
        ASSERT_EQ(first.rows[r].type, second[r].type) << r;
        ASSERT_STREQ(first.rows[r].id, second[r].id) << r;
    }
    EXPECT_EQ(second[Fm6Row::kAttackSample].type, &ownList);
    int count = -1;
    first.rows[Fm6Row::kAttackSample].type->getValueNames(&count);
    EXPECT_LE(count, 1); // no list yet: nothing to choose
}

TEST(Fm6EffectKinds, ListsNameTheKindsAtTheirSteps)
{
    const vqParameterTypeString lists[] = {
        vqParameterTypeString(Fm6EffectKinds::busList(), -1),
        vqParameterTypeString(Fm6EffectKinds::fullList(), -1),
        vqParameterTypeString(Fm6EffectKinds::secondGlobalList(), -1),
    };
    for (const auto& list : lists) {
        int count = 0;
        const char* const* names = list.getValueNames(&count);
        ASSERT_EQ(count, Fm6EffectKinds::kCount);
        for (int kind = 0; kind < count; ++kind) {
            // An empty name is a kind this list leaves out. The step still equals the kind number
            // in all three lists, so a single lookup by step serves them all.
            if (names[kind][0] != '\0') {
                EXPECT_STREQ(names[kind], Fm6EffectKinds::find(kind)->name) << kind;
            }
        }
    }
    // Numbers just off either end give null, so a caller has to test the result before using it.
    EXPECT_EQ(Fm6EffectKinds::find(-1), nullptr);
    EXPECT_EQ(Fm6EffectKinds::find(Fm6EffectKinds::kCount), nullptr);
    // Kind 0 has −1 here, which is no valid index.
    EXPECT_EQ(Fm6EffectKinds::find(0)->modulatedIndex, -1);
}

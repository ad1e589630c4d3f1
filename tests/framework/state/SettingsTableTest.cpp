/*
 * Checks how single settings are read under number and integer rules, and how a table of rows
 * resets, writes and reads a whole struct. In both, a missing key, a value of another type or one
 * that the rule refuses leaves the field as it was. The reader tests show this with a marker value
 * placed in the field beforehand. The table test runs as one sequence on one struct, so each step
 * starts from the state the previous one left.
 */
#include "framework/state/SettingsReader.h"
#include "framework/state/SettingsTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

using Vudarar::IntegerRule;
using Vudarar::NumberRule;
using Vudarar::SettingsReader;

namespace {

// A parse failure is reported here but does not stop the caller, since a function that returns a
// value cannot use ASSERT.
picojson::value settingsJson(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

// No case below expects -7 as a converted result, so finding it afterwards means the field was not
// written.
constexpr float kSettingsKept = -7.0f;
constexpr std::int64_t kSettingsKeptInteger = -7;

// The bool, integer and float fields come both plain and atomic, so that the table is tried with
// each. The initial values all differ from the table's defaults, otherwise the reset test could
// pass without a reset.
struct TableFields {
    bool flag = false;
    std::atomic<bool> atomicFlag { false };
    std::int64_t count = 0;
    std::atomic<std::int64_t> mode { 0 };
    float time = 0.0f;
    std::atomic<float> gain { 0.0f };
    std::string name;
    picojson::array items;
};

picojson::array defaultItems() { return settingsJson(R"([1, "a"])").get<picojson::array>(); }

using FieldsTable = Vudarar::SettingsTable<TableFields>;

const FieldsTable& fieldsTable()
{
    // Built on the first call and then shared. It holds member pointers and defaults but no field
    // values, so one const table can serve many TableFields objects.
    static const FieldsTable table = {
        FieldsTable::flag("flag", &TableFields::flag, true),
        FieldsTable::flag("atomicFlag", &TableFields::atomicFlag, true),
        FieldsTable::integer("count", &TableFields::count, 3, IntegerRule::Exact),
        FieldsTable::integer("mode", &TableFields::mode, 2, IntegerRule::Whole),
        FieldsTable::time("time", &TableFields::time, 5.0f),
        FieldsTable::number("gain", &TableFields::gain, 6.0f, NumberRule::Finite),
        FieldsTable::text("name", &TableFields::name, "default"),
        FieldsTable::list("items", &TableFields::items, &defaultItems),
    };
    return table;
}

} // namespace

TEST(SettingsReader, ReadsANumberByItsRuleOrKeepsTheField)
{
    struct Case {
        const char* json;
        NumberRule rule;
        float expected;
    };
    // The rules differ mainly in what they do with 1e39, which is above the largest float of about
    // 3.4e38. Finite keeps the field, Time stops at the largest float, and FloatOrZero and
    // PositiveOrZero give 0; FloatRange keeps the field for -1e39. Negative input becomes 0 under
    // Time and PositiveOrZero only. A string, bool or null is not converted under the rules tried
    // with one.
    const Case cases[] = {
        { "2", NumberRule::Finite, 2.0f },           { "2.5", NumberRule::Finite, 2.5f },
        { "1e39", NumberRule::Finite, kSettingsKept },       { "\"2\"", NumberRule::Finite, kSettingsKept },
        { "-1e39", NumberRule::FloatRange, kSettingsKept },  { "-2.5", NumberRule::FloatRange, -2.5f },
        { "-3", NumberRule::Time, 0.0f },            { "1e39", NumberRule::Time, std::numeric_limits<float>::max() },
        { "12.5", NumberRule::Time, 12.5f },         { "true", NumberRule::Time, kSettingsKept },
        { "-2.5", NumberRule::FloatOrZero, -2.5f },  { "3.4028234663852886e38", NumberRule::FloatOrZero, std::numeric_limits<float>::max() },
        { "1e39", NumberRule::FloatOrZero, 0.0f },   { "-1e39", NumberRule::FloatOrZero, 0.0f },
        { "null", NumberRule::FloatOrZero, kSettingsKept },
        { "12.5", NumberRule::PositiveOrZero, 12.5f }, { "-2.5", NumberRule::PositiveOrZero, 0.0f },
        { "1e39", NumberRule::PositiveOrZero, 0.0f },  { "\"1\"", NumberRule::PositiveOrZero, kSettingsKept },
    };
    for (const Case& c : cases) {
        float field = kSettingsKept;
        // The reader and its JSON value are temporaries that live until the end of this statement,
        // which covers the read.
        SettingsReader(settingsJson(std::string("{\"k\": ") + c.json + "}")).readNumber("k", field, c.rule);
        EXPECT_EQ(field, c.expected) << c.json;
    }
    float field = kSettingsKept;
    // An absent key and a root that is not an object both answer false and leave the field alone.
    EXPECT_FALSE(SettingsReader(settingsJson("{}")).readNumber("k", field, NumberRule::Finite));
    EXPECT_FALSE(SettingsReader(settingsJson("[1]")).readNumber("k", field, NumberRule::Finite));
    EXPECT_EQ(field, kSettingsKept);
}

TEST(SettingsReader, ReadsAnIntegerByItsRuleOrKeepsTheField)
{
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* json;
        IntegerRule rule;
        std::int64_t expected;
    };
    // Exact wants a number written as an integer, so 4.0 is refused, while Whole takes 4.0 but not
    // 4.5. Truncated and Small cut towards zero, so -4.5 becomes -4. Small and WholeSmall refuse
    // values beyond 32 bits: 2147483647 passes and 2147483648 does not. For -1e30, Truncated stops
    // at -9000000000000000000, whereas Saturated goes to the very end of the 64-bit range.
    const Case cases[] = {
        { "4", IntegerRule::Exact, 4 },              { "4.0", IntegerRule::Exact, kSettingsKeptInteger },
        { "4.0", IntegerRule::Whole, 4 },            { "4.5", IntegerRule::Whole, kSettingsKeptInteger },
        { "1e19", IntegerRule::Whole, kSettingsKeptInteger },
        { "4.5", IntegerRule::Truncated, 4 },        { "-1e30", IntegerRule::Truncated, -9000000000000000000 },
        { "-4.5", IntegerRule::Small, -4 },          { "3000000000", IntegerRule::Small, kSettingsKeptInteger },
        { "2147483647", IntegerRule::WholeSmall, 2147483647 },
        { "2147483648", IntegerRule::WholeSmall, kSettingsKeptInteger },
        { "4.5", IntegerRule::WholeSmall, kSettingsKeptInteger },
        { "true", IntegerRule::Truncated, kSettingsKeptInteger },
        { "-4.5", IntegerRule::Saturated, -4 },      { "9223372036854775807", IntegerRule::Saturated, kLargest },
        { "1e30", IntegerRule::Saturated, kLargest }, { "-1e30", IntegerRule::Saturated, kSmallest },
        { "9.3e18", IntegerRule::Saturated, kLargest }, { "\"4\"", IntegerRule::Saturated, kSettingsKeptInteger },
    };
    for (const Case& c : cases) {
        // The marker is set again for every case, so an earlier result cannot pass for a kept
        // field.
        std::int64_t field = kSettingsKeptInteger;
        SettingsReader(settingsJson(std::string("{\"k\": ") + c.json + "}")).readInteger("k", field, c.rule);
        EXPECT_EQ(field, c.expected) << c.json;
    }
}

TEST(SettingsTable, ResetsWritesAndReadsEveryRow)
{
    TableFields fields;
    fieldsTable().reset(fields);
    EXPECT_TRUE(fields.flag);
    EXPECT_TRUE(fields.atomicFlag.load());
    EXPECT_EQ(fields.count, 3);
    EXPECT_EQ(fields.mode.load(), 2);
    EXPECT_EQ(fields.time, 5.0f);
    EXPECT_EQ(fields.gain.load(), 6.0f);
    EXPECT_EQ(fields.name, "default");
    // A picojson array has no serialize of its own, so it is wrapped in a value to compare it as
    // text.
    EXPECT_EQ(picojson::value(fields.items).serialize(), R"([1,"a"])");

    // Written into the members already there, each row as its JSON type.
    picojson::value written = settingsJson(R"({"other": 1})");
    fieldsTable().write(fields, written);
    // "other" survives because the write adds to the object and does not replace it. The keys come
    // out sorted, not in row order, since picojson keeps objects in a std::map.
    EXPECT_EQ(written.serialize(),
              R"({"atomicFlag":true,"count":3,"flag":true,"gain":6,"items":[1,"a"],"mode":2,"name":"default","other":1,"time":5})");

    // Present keys by their rules; a key of another type, or that its rule refuses, keeps the field.
    fieldsTable().read(fields, settingsJson(R"({"flag": false, "atomicFlag": 0, "count": 8.0, "mode": 9.0, "time": -4,
                                         "gain": 1e40, "name": "n", "items": [true, [2]]})"));
    // Of the values just read, atomicFlag got a number and not a bool, count got 8.0 under Exact,
    // and gain got 1e40, which no float holds. Those three fields keep their defaults. Mode takes
    // 9.0 under Whole, and time turns -4 into 0.
    EXPECT_FALSE(fields.flag);
    EXPECT_TRUE(fields.atomicFlag.load());
    EXPECT_EQ(fields.count, 3);
    EXPECT_EQ(fields.mode.load(), 9);
    EXPECT_EQ(fields.time, 0.0f);
    EXPECT_EQ(fields.gain.load(), 6.0f);
    EXPECT_EQ(fields.name, "n");
    // The new list replaces the old one and is not appended to it. Its elements may be of any JSON
    // type, here a bool and a nested array.
    EXPECT_EQ(picojson::value(fields.items).serialize(), "[true,[2]]");
    fieldsTable().read(fields, settingsJson(R"({"items": {"0": 1}})"));
    EXPECT_EQ(picojson::value(fields.items).serialize(), "[true,[2]]") << "another type keeps the list";
}

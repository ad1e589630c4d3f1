/*
 * Checks the helpers that look up one member of a picojson object and either test its type or copy
 * it into a variable. Small documents are parsed and the helpers run over their keys, mostly from
 * tables of expected answers. The common rule is that a missing member, a member of an unsuitable
 * type or a document that is not an object answers false and leaves the destination as it was.
 */
#include "framework/state/JsonHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

picojson::value parse(const std::string& text)
{
    picojson::value value;
    // picojson returns an empty text on success. A failure is recorded but does not stop the test,
    // which goes on with whatever value was parsed.
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

} // namespace

TEST(JsonHelpers, TestTheTypeOfOneMemberOfAnObject)
{
    const picojson::value object =
        parse(R"({"int": 3, "real": 3.0, "text": "t", "list": [], "map": {}, "flag": true, "none": null})");
    struct Case {
        const char* key;
        bool int64, array, string, isObject;
    };
    // 3 and 3.0 differ here: a number written without a fraction is kept as an integer and 3.0 as
    // a double, so only the first counts as int64. A null member matches none of the types, just
    // like an absent one.
    const Case cases[] = {
        { "int", true, false, false, false },   { "real", false, false, false, false },
        { "text", false, false, true, false },  { "list", false, true, false, false },
        { "map", false, false, false, true },   { "flag", false, false, false, false },
        { "none", false, false, false, false }, { "absent", false, false, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vudarar::jsonHasInt64(object, c.key), c.int64) << c.key;
        EXPECT_EQ(Vudarar::jsonHasArray(object, c.key), c.array) << c.key;
        EXPECT_EQ(Vudarar::jsonHasString(object, c.key), c.string) << c.key;
        EXPECT_EQ(Vudarar::jsonHasObject(object, c.key), c.isObject) << c.key;
    }
}

TEST(JsonHelpers, AnswerFalseForValuesThatAreNotObjects)
{
    // The string equals the key that is looked up, which must not be taken for a member of that
    // name.
    for (const char* text : { "[1, 2]", "\"int\"", "7", "null" }) {
        const picojson::value value = parse(text);
        EXPECT_FALSE(Vudarar::jsonHasInt64(value, "int")) << text;
        EXPECT_FALSE(Vudarar::jsonHasArray(value, "int")) << text;
        EXPECT_FALSE(Vudarar::jsonHasString(value, "int")) << text;
        EXPECT_FALSE(Vudarar::jsonHasObject(value, "int")) << text;
        EXPECT_EQ(Vudarar::jsonMember(value, "int"), nullptr) << text;
    }
}

TEST(JsonHelpers, LeaveAnIntegerMemberAnInteger)
{
    const picojson::value object = parse(R"({"n": 5})");
    // picojson can turn a stored integer into a double when it is read as one, even through a
    // const value. Repeated type tests must not trigger that, or the member would stop being an
    // int64.
    for (int i = 0; i < 3; ++i) {
        Vudarar::jsonHasArray(object, "n");
        Vudarar::jsonHasString(object, "n");
        Vudarar::jsonHasObject(object, "n");
    }
    EXPECT_TRUE(Vudarar::jsonHasInt64(object, "n"));
}

TEST(JsonHelpers, ReadAStringMemberOnlyWhenItIsPresentAndAString)
{
    const picojson::value object = parse(R"({"s1": "text", "e": "", "n": 4, "l": ["x"], "z": null})");
    struct Case {
        const char* key;
        bool read;
        const char* expected;
    };
    // An empty string is a valid value and replaces the old one, while null does not clear it.
    const Case cases[] = {
        { "s1", true, "text" }, { "e", true, "" },       { "n", false, "old" },
        { "l", false, "old" },  { "z", false, "old" }, { "absent", false, "old" },
    };
    for (const auto& c : cases) {
        std::string destination = "old";
        EXPECT_EQ(Vudarar::readStringIfPresent(destination, object, c.key), c.read) << c.key;
        EXPECT_EQ(destination, c.expected) << c.key;
    }
    for (const char* text : { "[\"s1\"]", "\"s1\"", "null" }) {
        std::string destination = "old";
        EXPECT_FALSE(Vudarar::readStringIfPresent(destination, parse(text), "s1")) << text;
        EXPECT_EQ(destination, "old") << text;
    }
}

TEST(JsonHelpers, ReadBooleanFloatAndIntegerMembersOnlyWhenPresentAndOfTheirType)
{
    const picojson::value object =
        parse(R"({"t": true, "f": false, "i": 7, "d": 2.75, "neg": -3.9, "big": 1e300, "s": "1", "z": null, "l": [1]})");
    struct Case {
        const char* key;
        bool boolRead;
        bool boolValue;
        bool floatRead;
        float floatValue;
        bool integerRead;
        std::int64_t integerValue;
    };
    // The destinations start at true, -1 and -1, so a read that is refused expects those back.
    // Fractions are cut toward zero: 2.75 gives 2 and -3.9 gives -3. 1e300 is beyond a float's
    // range, about 3.4e38, and is refused there, while the integer read accepts it and stops at
    // 9000000000000000000. Booleans do not read as numbers, nor numbers as booleans.
    const Case cases[] = {
        { "t", true, true, false, -1.0f, false, -1 },
        { "f", true, false, false, -1.0f, false, -1 },
        { "i", false, true, true, 7.0f, true, 7 },
        { "d", false, true, true, 2.75f, true, 2 },
        { "neg", false, true, true, -3.9f, true, -3 },
        { "big", false, true, false, -1.0f, true, 9000000000000000000 },
        { "s", false, true, false, -1.0f, false, -1 },
        { "z", false, true, false, -1.0f, false, -1 },
        { "l", false, true, false, -1.0f, false, -1 },
        { "absent", false, true, false, -1.0f, false, -1 },
    };
    for (const auto& c : cases) {
        bool flag = true;
        float number = -1.0f;
        std::int64_t integer = -1;
        EXPECT_EQ(Vudarar::readBoolIfPresent(flag, object, c.key), c.boolRead) << c.key;
        EXPECT_EQ(flag, c.boolValue) << c.key;
        EXPECT_EQ(Vudarar::readFloatIfPresent(number, object, c.key), c.floatRead) << c.key;
        EXPECT_FLOAT_EQ(number, c.floatValue) << c.key;
        EXPECT_EQ(Vudarar::readIntegerIfPresent(integer, object, c.key), c.integerRead) << c.key;
        EXPECT_EQ(integer, c.integerValue) << c.key;
    }
    // The integer stays exact beyond a double's precision.
    std::int64_t exact = 0;
    // The number is 2 to the power 53 plus 1, which a double cannot hold; going through one would
    // give 9007199254740992.
    EXPECT_TRUE(Vudarar::readIntegerIfPresent(exact, parse(R"({"n": 9007199254740993})"), "n"));
    EXPECT_EQ(exact, 9007199254740993);
    for (const char* text : { "[true]", "true", "null" }) {
        bool flag = false;
        EXPECT_FALSE(Vudarar::readBoolIfPresent(flag, parse(text), "t")) << text;
        EXPECT_FALSE(flag) << text;
    }
}

/*
 * Exercises JsonObject from text, from files and through its typed getters and setters, and
 * compares results as the text StateJsonWriter makes of them. A refused load or set must leave
 * both a reason in getLastError and the earlier members in place, so many tests plant a "kept"
 * member first and look for it afterwards. The save tests count the entries of a temporary folder
 * to show that a failed save leaves nothing behind. The last two tests run saves on two threads
 * and feed the parser cut and altered texts.
 */
#include "framework/state/JsonObject.h"
#include "framework/state/JsonParser.h"
#include "framework/state/StateJsonWriter.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <sys/resource.h>
#include <thread>

using Felu::Test::ScopedFileSizeLimit;

using Felu::Test::TempDir;
using Vudarar::JsonObject;

namespace {

// Uses EXPECT because ASSERT can only return from a void function. A refused text is therefore
// reported, but the calling test goes on with an object that lacks the wanted members.
JsonObject objectFrom(const std::string& text)
{
    JsonObject object;
    EXPECT_TRUE(object.setFromText(text)) << text << ": " << object.getLastError();
    return object;
}

// Comparing through the writer makes key order and spacing of the source text irrelevant, since
// the writer sorts keys and lays out the lines itself.
std::string textOf(const JsonObject& object) { return Vudarar::StateJsonWriter::toText(object.getJson()); }

// The iterator does not descend, so a subfolder counts as one entry whatever it holds.
int entriesIn(const std::filesystem::path& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

TEST(JsonObject, RefusedFilesGiveTheirReasonAndKeepTheObject)
{
    TempDir dir;
    std::string parserMessage;
    {
        picojson::value ignored;
        // The expected syntax message is taken from picojson itself, so the test does not depend
        // on its wording. parse returns an empty string on success, which is why the message must
        // be non-empty before it is used below.
        parserMessage = picojson::parse(ignored, std::string("{\"a\":}"));
        ASSERT_FALSE(parserMessage.empty());
    }
    struct Case {
        const char* name;
        const char* contents; // null: no file at all
        std::string expectedError;
    };
    const Case cases[] = {
        { "array.json", "[1, 2]", JsonObject::kFileNotObject },
        { "string.json", "\"text\"", JsonObject::kFileNotObject },
        { "missing.json", nullptr, JsonObject::kFileNotFound },
        { "syntax.json", "{\"a\":}", parserMessage },
        { "trailing.json", "{\"a\":1} {", Vudarar::JsonParser::kTrailingText },
        { "overflow.json", "{\"a\":1e999}", Vudarar::JsonParser::kNumberOutOfRange },
        { "folder", nullptr, JsonObject::kReadError },
    };
    // The path exists but is a folder, which separates kReadError from the kFileNotFound expected
    // for missing.json.
    std::filesystem::create_directory(dir / "folder");
    for (const auto& c : cases) {
        // Cases with null contents write nothing: missing.json stays absent and "folder" stays the
        // directory made above.
        if (c.contents != nullptr)
            dir.write(c.name, c.contents);
        // A new object for each case keeps the error of one case from satisfying the next.
        JsonObject object = objectFrom(R"({"kept":1})");
        EXPECT_FALSE(object.loadFromFile((dir / c.name).string())) << c.name;
        EXPECT_EQ(object.getLastError(), c.expectedError) << c.name;
        ASSERT_TRUE(object.getJson().is<picojson::object>()) << c.name;
        EXPECT_EQ(object.getInt("kept", 0), 1) << c.name;
    }
}

TEST(JsonObject, LoadsAnObjectFileAndClearsTheError)
{
    TempDir dir;
    dir.write("good.json", " {\"a\":[1,2.5],\"b\":\"x\"}\n");
    JsonObject object;
    // This load fails on purpose, so that there is an error for the successful load to clear.
    EXPECT_FALSE(object.loadFromFile((dir / "missing.json").string()));
    ASSERT_TRUE(object.loadFromFile((dir / "good.json").string()));
    EXPECT_EQ(object.getLastError(), "");
    EXPECT_EQ(textOf(object), "{\n\t\"a\":[1,2.5],\n\t\"b\":\"x\"\n}");
}

TEST(JsonObject, SetFromTextAcceptsOnlyObjects)
{
    JsonObject object = objectFrom(R"({"kept":true})");
    // "{} x" has to stay last, because the check after the loop expects the error of the last
    // refused text.
    for (const char* refused : { "[1,2]", "3", "null", "", "{", "{} x" }) {
        EXPECT_FALSE(object.setFromText(refused)) << refused;
        EXPECT_FALSE(object.getLastError().empty()) << refused;
        ASSERT_TRUE(object.getJson().is<picojson::object>()) << refused;
        EXPECT_TRUE(object.getBool("kept", false)) << refused;
    }
    EXPECT_EQ(object.getLastError(), Vudarar::JsonParser::kTrailingText);
    // Well-formed JSON of another type gets its own reason, distinct from the parser's messages
    // and from kFileNotObject, which the file loads give.
    EXPECT_FALSE(object.setFromText("[1,2]"));
    EXPECT_EQ(object.getLastError(), JsonObject::kTextNotObject);

    EXPECT_TRUE(object.setFromText(R"({"x":2})"));
    EXPECT_EQ(object.getLastError(), "");
    // A successful set replaces the whole object and does not merge, so the earlier member is
    // gone.
    EXPECT_FALSE(object.has("kept"));
    EXPECT_EQ(object.getInt("x", 0), 2);
}

TEST(JsonObject, SavesNestedObjectsOnIndentedLinesByteForByte)
{
    TempDir dir;
    const JsonObject object = objectFrom(R"({"b":[1,2],"a":{"c":true}})");
    ASSERT_TRUE(object.saveToFile((dir / "out.json").string()));
    // The source text has "b" first, yet "a" is written first because keys are sorted. The file
    // ends at the closing brace, with no newline after it.
    EXPECT_EQ(dir.read("out.json"), "{\n\t\"a\":{\n\t\t\"c\":true\n\t},\n\t\"b\":[1,2]\n}");

    JsonObject reloaded;
    ASSERT_TRUE(reloaded.loadFromFile((dir / "out.json").string()));
    EXPECT_EQ(textOf(reloaded), textOf(object));
}

TEST(JsonObject, FailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    const std::string old = "{\"old\":1}";
    dir.write("config.json", old);
    JsonObject big;
    big.setString("payload", std::string(4096, 'x'));
    {
        // The write itself fails part-way: the file-size limit is far below the text.
        ScopedFileSizeLimit limit(64);
        // The payload alone is 4096 bytes against a limit of 64. The limit sits in its own block
        // so that it ends before the larger save at the end of this test, which has to succeed.
        EXPECT_FALSE(big.saveToFile((dir / "config.json").string()));
    }
    EXPECT_EQ(big.getLastError(), JsonObject::kFileNotFound);
    EXPECT_EQ(dir.read("config.json"), old);
    // Only config.json may remain; a leftover temporary file would make the count two.
    EXPECT_EQ(entriesIn(dir.path()), 1);

    // A target that cannot be replaced, and a folder that does not exist.
    dir.write("taken/keep", "k");
    // The folder holds a file, so a plain file cannot be moved over it.
    EXPECT_FALSE(big.saveToFile((dir / "taken").string()));
    EXPECT_EQ(dir.read("taken/keep"), "k");
    EXPECT_FALSE(big.saveToFile((dir / "nowhere/config.json").string()));
    // The two entries are config.json and "taken". The count also shows that the save did not
    // create "nowhere".
    EXPECT_EQ(entriesIn(dir.path()), 2);

    // The same object saves after three failures, so a failed save neither damages it nor leaves
    // its error standing.
    ASSERT_TRUE(big.saveToFile((dir / "config.json").string()));
    EXPECT_EQ(big.getLastError(), "");
}

TEST(JsonObject, TypedGettersAnswerTheDefaultForAbsentOrOtherTypes)
{
    const JsonObject object = objectFrom(R"({"int":7,"big":8589934592,"whole":3.0,"real":2.5,
        "flag":true,"text":"hi","list":[1],"nested":{"a":1},"nothing":null})");
    struct IntCase {
        const char* key;
        std::int64_t expected;
    };
    // The default 18 equals no stored value, so a result of 18 means the default was used. A real
    // with no fraction is accepted, 3.0 giving 3, while 2.5 gives 18 instead of being cut to 2.
    // The value 8589934592 is 2^33 and would not survive a 32-bit step.
    const IntCase ints[] = {
        { "samplerVoiceStreamingBufferBits", 18 }, { "int", 7 }, { "big", 8589934592LL }, { "whole", 3 },
        { "real", 18 }, { "flag", 18 }, { "text", 18 }, { "list", 18 }, { "nested", 18 }, { "nothing", 18 },
    };
    for (const auto& c : ints)
        EXPECT_EQ(object.getInt(c.key, 18), c.expected) << c.key;

    struct FloatCase {
        const char* key;
        float expected;
    };
    const FloatCase floats[] = {
        { "absent", -1.0f }, { "int", 7.0f }, { "real", 2.5f }, { "flag", -1.0f }, { "text", -1.0f }, { "list", -1.0f },
    };
    for (const auto& c : floats)
        EXPECT_EQ(object.getFloat(c.key, -1.0f), c.expected) << c.key;

    EXPECT_TRUE(object.getBool("flag", false));
    // The stored 7 must not count as true, and the false default would expose such a conversion.
    for (const char* key : { "absent", "int", "text", "nothing" })
        EXPECT_FALSE(object.getBool(key, false)) << key;
    EXPECT_EQ(object.getString("text", "d"), "hi");
    for (const char* key : { "absent", "int", "flag", "list" })
        EXPECT_EQ(object.getString(key, "d"), "d") << key;
}

TEST(JsonObject, ReadingAnIntegerAsAFloatKeepsItAnInteger)
{
    const JsonObject object = objectFrom(R"({"n":18})");
    // This read has to come before the type check below: picojson's get<double>() turns a stored
    // integer into a double in place, even on a const value. If the getter let that happen, the
    // text would become 18.0.
    EXPECT_EQ(object.getFloat("n", 0.0f), 18.0f);
    EXPECT_TRUE(object.getJson().get("n").is<std::int64_t>());
    EXPECT_EQ(textOf(object), "{\n\t\"n\":18\n}");
}

TEST(JsonObject, SettersReplaceAMemberOfAnyType)
{
    JsonObject object = objectFrom(R"({"a":1,"b":[1,2],"c":{"x":true},"d":"s","e":null})");
    // The keys cover a number, an array, an object, a string, a null and an absent member.
    for (const char* key : { "a", "b", "c", "d", "e", "new" })
        object.setString(key, std::string("v-") + key);
    for (const char* key : { "a", "b", "c", "d", "e", "new" })
        EXPECT_EQ(object.getString(key, ""), std::string("v-") + key) << key;

    // These calls overwrite members that are strings by now, so each one changes the type again.
    // The integer lies below the 32-bit range, and 0.25 is exact in binary, so its text has no
    // rounding.
    object.setInt("a", -5000000000LL);
    object.setFloat("b", 0.25f);
    object.setBool("c", true);
    EXPECT_EQ(textOf(object),
              "{\n\t\"a\":-5000000000,\n\t\"b\":0.25,\n\t\"c\":true,\n\t\"d\":\"v-d\",\n\t\"e\":\"v-e\",\n\t\"new\":\"v-new\"\n}");

    EXPECT_TRUE(object.remove("new"));
    EXPECT_FALSE(object.remove("new"));
    EXPECT_FALSE(object.has("new"));
}

TEST(JsonObject, NonFiniteFloatsAreStoredAsZero)
{
    JsonObject object;
    for (float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity() }) {
        object.setFloat("f", value);
        // The default is 1, so a result of 0 can only come from the stored member.
        EXPECT_EQ(object.getFloat("f", 1.0f), 0.0f);
    }
}

TEST(JsonObjectConcurrency, TwoThreadsSavingAtOnceEachWriteTheirOwnText)
{
    TempDir dir;
    // Different depths, so an indentation shared between the calls would show.
    const JsonObject deep = objectFrom(R"({"a":{"b":{"c":{"d":1}}},"z":[1,{"y":2}]})");
    const JsonObject flat = objectFrom(R"({"k":1,"l":{"m":2}})");
    // The expected texts are made before a second thread exists, so they cannot be affected by
    // what is being tested.
    const std::string deepText = textOf(deep);
    const std::string flatText = textOf(flat);
    ASSERT_EQ(flatText, "{\n\t\"k\":1,\n\t\"l\":{\n\t\t\"m\":2\n\t}\n}");
    constexpr int kRounds = 200;

    auto printer = [&](const JsonObject& object, const std::string& file, std::string& firstBad) {
        for (int i = 0; i < kRounds; ++i) {
            std::ostringstream stream;
            Vudarar::prettyPrint(object.getJson(), stream);
            // A failed save and a differing text both end the loop and leave the printed text in
            // firstBad, which is never empty for these objects. An empty string after the join
            // therefore means all 200 rounds passed.
            if (!object.saveToFile((dir / file).string()) || stream.str() != textOf(object)) {
                firstBad = stream.str();
                return;
            }
        }
    };
    std::string deepBad, flatBad;
    // std::thread copies its arguments, so std::ref is needed for the result to reach this
    // function's string, and std::cref makes the thread use the same object.
    std::thread first(printer, std::cref(deep), "deep.json", std::ref(deepBad));
    std::thread second(printer, std::cref(flat), "flat.json", std::ref(flatBad));
    first.join();
    second.join();
    EXPECT_EQ(deepBad, "");
    EXPECT_EQ(flatBad, "");
    EXPECT_EQ(dir.read("deep.json"), deepText);
    EXPECT_EQ(dir.read("flat.json"), flatText);
}

TEST(JsonObjectSanitized, TruncatedAndCorruptedTextsAreRefusedCleanly)
{
    const std::string valid = "{\"a\":[1,2.5,-3e2,{\"b\":\"x\\u00e9\\n\"}],\"c\":{\"d\":null,\"e\":true},\"f\":\"\\/\"}";
    const char corruptions[] = { '\0', '"', '\\', '{', '[', ']', '}', ',', ':', 'e', '-', '\x80', '\xff' };
    auto check = [](const std::string& text) {
        JsonObject object;
        object.setInt("kept", 1);
        // Both outcomes are allowed, because an altered byte can still give valid JSON, as when
        // the x inside the string becomes a brace. What must hold is that acceptance leaves no
        // error, and refusal leaves a reason and the old member.
        if (object.setFromText(text)) {
            EXPECT_EQ(object.getLastError(), "") << text;
        } else {
            EXPECT_FALSE(object.getLastError().empty()) << text;
            EXPECT_EQ(object.getInt("kept", 0), 1) << text;
        }
        ASSERT_TRUE(object.getJson().is<picojson::object>()) << text;
    };
    // The lengths run from the empty text to one byte short of the full one, so the outer object
    // is never closed.
    for (std::size_t length = 0; length < valid.size(); ++length)
        check(valid.substr(0, length));
    for (std::size_t position = 0; position < valid.size(); ++position)
        for (const char replacement : corruptions) {
            // Starting from the valid text each time means that at most one byte differs in each
            // case.
            std::string corrupted = valid;
            corrupted[position] = replacement;
            check(corrupted);
        }
}

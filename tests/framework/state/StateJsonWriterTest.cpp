/*
 * Pins down the exact text StateJsonWriter produces: layout, key order, number format and escapes.
 * Most tests build a picojson value by hand and compare the output byte for byte, so a change in
 * spacing counts as a failure. Others parse the output again to show that nothing is lost, and the
 * last one prints a shared value from two threads through prettyPrint.
 */
#include "framework/state/StateJsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

using Vudarar::StateJsonWriter;

namespace {

picojson::value parseStateJsonWriter(const std::string& text)
{
    picojson::value v;
    const std::string err = picojson::parse(v, text);
    EXPECT_EQ(err, "") << text;
    return v;
}

// picojson refuses NaN and infinities in its constructor; state can still hold
// them when a number is written in place, so build them that way.
picojson::value number(double d)
{
    // Starting from 0.0 gives the value the double type, and get<double>() returns a reference
    // through which any double can be stored unchecked. Values made here are doubles even when
    // whole, so 1.0 is written as "1.0" while an int64_t 1 is written as "1".
    picojson::value v(0.0);
    v.get<double>() = d;
    return v;
}

} // namespace

TEST(StateJsonWriter, LaysObjectsOnTabbedLinesAndArraysOnOneLine)
{
    picojson::object root;
    root["b"] = picojson::value(int64_t(1));
    root["a"] = picojson::value(picojson::array { picojson::value(int64_t(1)), number(2.5) });
    EXPECT_EQ(StateJsonWriter::toText(picojson::value(root)), "{\n\t\"a\":[1,2.5],\n\t\"b\":1\n}");

    picojson::object inner;
    inner["c"] = picojson::value(true);
    picojson::object outer;
    outer["a"] = picojson::value(inner);
    outer["b"] = picojson::value(picojson::array { number(1.0), number(2.0) });
    EXPECT_EQ(StateJsonWriter::toText(picojson::value(outer)),
              "{\n\t\"a\":{\n\t\t\"c\":true\n\t},\n\t\"b\":[1.0,2.0]\n}");

    // An empty object still gets both line breaks, one after the opening brace and one before the
    // closing one, whereas an empty array is just the two brackets.
    EXPECT_EQ(StateJsonWriter::toText(picojson::value(picojson::object())), "{\n\n}");
    EXPECT_EQ(StateJsonWriter::toText(picojson::value(picojson::array())), "[]");

    // An array adds no indentation, so an object inside a top-level array has its members at one
    // tab, as if it stood alone.
    picojson::object inArray;
    inArray["k"] = picojson::value(int64_t(2));
    EXPECT_EQ(StateJsonWriter::toText(picojson::value(picojson::array { picojson::value(inArray) })),
              "[{\n\t\"k\":2\n}]");
}

TEST(StateJsonWriter, OrdersKeysByUnsignedBytes)
{
    picojson::object root;
    for (const char* key : { "\xC3\xA9", "ab", "a", "B" })
        root[key] = picojson::value(int64_t(0));
    // The bytes run 0x42, 0x61, 0xC3, with "a" before the longer "ab". Where char is signed, 0xC3
    // is negative, and a signed comparison would put that key first.
    EXPECT_EQ(StateJsonWriter::toText(picojson::value(root)),
              "{\n\t\"B\":0,\n\t\"a\":0,\n\t\"ab\":0,\n\t\"\xC3\xA9\":0\n}");
}

TEST(StateJsonWriter, WritesScalarsWithEightDecimalsAndNoNaN)
{
    struct Case {
        picojson::value value;
        const char* text;
    };
    // Doubles are rounded to eight decimals and lose trailing zeros, but keep at least one digit
    // after the point. So 2/3 ends in 7, and 1e-9 becomes 0.0, while -1e-9 keeps its sign as -0.0.
    // NaN and infinities have no JSON form and become 0.0 whatever their sign.
    const Case cases[] = {
        { number(0.5), "0.5" },
        { number(1.0), "1.0" },
        { number(100.0), "100.0" },
        { number(0.1), "0.1" },
        { number(1.0 / 3.0), "0.33333333" },
        { number(2.0 / 3.0), "0.66666667" },
        { number(-0.25), "-0.25" },
        { number(0.000000001), "0.0" },
        { number(-1e-9), "-0.0" },
        { number(1e20), "100000000000000000000.0" },
        { number(std::nan("")), "0.0" },
        { number(-std::nan("")), "0.0" },
        { number(std::numeric_limits<double>::infinity()), "0.0" },
        { number(-std::numeric_limits<double>::infinity()), "0.0" },
        { picojson::value(int64_t(3)), "3" },
        { picojson::value(int64_t(-7)), "-7" },
        { picojson::value(std::numeric_limits<int64_t>::min()), "-9223372036854775808" },
        { picojson::value(true), "true" },
        { picojson::value(false), "false" },
        { picojson::value(), "null" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StateJsonWriter::scalarText(c.value), c.text);
}

TEST(StateJsonWriter, WritesHugeNumbersInFullSoTheyReadBackEqual)
{
    const std::string text = StateJsonWriter::toText(number(1e300));
    // 1e300 has 301 digits before the point, so a text longer than 300 characters and without an
    // "e" shows that no exponent form was used.
    EXPECT_GT(text.size(), 300u);
    EXPECT_EQ(text.find('e'), std::string::npos);
    const picojson::value back = parseStateJsonWriter(text);
    ASSERT_TRUE(back.is<double>());
    EXPECT_EQ(back.get<double>(), 1e300);

    // The largest double with a minus sign gives 309 digits and the sign, the longest whole part a
    // double can need.
    const std::string largest = StateJsonWriter::toText(number(-std::numeric_limits<double>::max()));
    EXPECT_EQ(parseStateJsonWriter(largest).get<double>(), -std::numeric_limits<double>::max());
}

TEST(StateJsonWriter, EscapesControlBytesSlashAndDelete)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The explicit length matters for "\0", which would otherwise make an empty string. The slash
    // and 0x7F are escaped although JSON does not ask for it. Bytes from 0x80 up pass through
    // unchanged, even 0xFF, which is not valid UTF-8.
    const Case cases[] = {
        { "a/b", "\"a\\/b\"" },
        { "</", "\"<\\/\"" },
        { "\"\\", "\"\\\"\\\\\"" },
        { "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"" },
        { std::string("\x01", 1), "\"\\u0001\"" },
        { "\x1F", "\"\\u001f\"" },
        { "\x7F", "\"\\u007f\"" },
        { std::string("\0", 1), "\"\\u0000\"" },
        { "\xC3\xA9\xFF", "\"\xC3\xA9\xFF\"" },
    };
    for (const auto& c : cases) {
        std::string out;
        StateJsonWriter::serializeString(c.in, out);
        EXPECT_EQ(out, c.out);
    }
}

TEST(StateJsonWriter, RoundTripsEveryJsonTypeToIdenticalText)
{
    const std::string fixture = R"({"null":null,"t":true,"f":false,"int":42,"neg":-5,"big":9007199254740993,)"
                                R"("num":0.125,"third":0.33333333,"str":"x\/y\n\u0001\u007f\u00e9",)"
                                R"("arr":[1,2.5,"s",[],{},{"deep":{"deeper":[null,false]}}],"obj":{"k":"v","e":{}}})";
    // The first output is the reference, not the fixture, because the writer changes key order,
    // spacing and escapes. Writing its own output again must then change nothing.
    const std::string first = StateJsonWriter::toText(parseStateJsonWriter(fixture));
    const std::string second = StateJsonWriter::toText(parseStateJsonWriter(first));
    EXPECT_EQ(first, second);
    // 9007199254740993 is 2^53 + 1, which no double can hold, so the digits survive only if the
    // number stays an integer throughout.
    EXPECT_NE(first.find("\"big\":9007199254740993"), std::string::npos);
}

TEST(StateJsonWriter, PrettyPrintWritesTheSameTextToAStreamFromManyThreads)
{
    picojson::object inner;
    inner["c"] = picojson::value(true);
    picojson::object outer;
    outer["a"] = picojson::value(inner);
    outer["b"] = picojson::value(picojson::array { number(1.0), number(2.0) });
    const picojson::value value(outer);
    const std::string expected = StateJsonWriter::toText(value);

    // Each thread writes only its own slot, and the slots are read after both joins, so no lock is
    // needed. The printed value is const and shared by both.
    std::string results[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            for (int i = 0; i < 500; ++i) {
                std::ostringstream out;
                Vudarar::prettyPrint(value, out);
                if (out.str() != expected) {
                    results[t] = out.str();
                    return;
                }
            }
            // Reached only when all 500 rounds matched. A mismatch leaves the wrong text in the
            // slot instead, so the failure message shows it.
            results[t] = expected;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

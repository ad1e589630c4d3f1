/*
 * Checks byte swapping and the containers that hold raw bytes or text. ByteBuffer appends at its
 * end and reads through a position that the caller keeps, so the tests follow both the stored
 * bytes and that position. A size of 0 passed with a text asks for it to be measured, and the
 * containers differ in whether the terminator then counts. The number formatting is also run under
 * a decimal-comma locale, which changes state shared by the whole process and has to be restored.
 */
#include "dsp/base/files/ByteBuffer.h"
#include "dsp/base/files/ByteOrder.h"
#include "dsp/base/files/DataBlock.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

using namespace Ysk::Z5M;

namespace {

std::string textOf(ByteBuffer& buffer) { return std::string(buffer.c_str(), static_cast<std::size_t>(buffer.getLength())); }

std::string floatText(int precision, float value)
{
    ByteBuffer buffer;
    buffer.appendFloatText(precision, value);
    return textOf(buffer);
}

// Sets a locale for the scope when the system has it; restores the previous one.
class ScopedNumericLocale {
public:
    explicit ScopedNumericLocale(const char* name)
        : previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    bool isActive() const { return active; }

private:
    // Kept as a copy, because the text that setlocale returns may be overwritten by a later call.
    std::string previous;
    bool active = false;
};

} // namespace

TEST(ByteOrder, ReversesFieldsAndArrays)
{
    std::uint8_t bytes[] = { 1, 2, 3, 4, 5 };
    reverseByteOrder(bytes, 5);
    EXPECT_EQ(std::memcmp(bytes, "\x05\x04\x03\x02\x01", 5), 0);
    reverseByteOrder(bytes, 1);
    EXPECT_EQ(bytes[0], 5);

    std::uint16_t halves[] = { 0x1234, 0xABCD };
    swapBytes16(halves, 2);
    EXPECT_EQ(halves[0], 0x3412);
    EXPECT_EQ(halves[1], 0xCDAB);
    swapBytes16(halves, static_cast<std::int64_t>(0));
    EXPECT_EQ(halves[0], 0x3412);

    std::uint32_t words[] = { 0x11223344u, 0xA1B2C3D4u };
    swapBytes32(words, static_cast<std::int64_t>(2));
    EXPECT_EQ(words[0], 0x44332211u);
    EXPECT_EQ(words[1], 0xD4C3B2A1u);

    std::uint16_t one = 0x00FF;
    EXPECT_EQ(swap16(&one), static_cast<std::int16_t>(0xFF00));
    std::uint32_t word = 0x01020304u;
    EXPECT_EQ(swap32(&word), 0x04030201u);
    EXPECT_EQ(word, 0x04030201u);
}

TEST(ByteOrder, StringDataCountsTheTerminator)
{
    // Starting at -1 shows that the calls really set the size: 4 for "abc" with its terminator,
    // then 0 for null.
    std::int64_t size = -1;
    EXPECT_STREQ(stringData("abc", &size), "abc");
    EXPECT_EQ(size, 4);
    EXPECT_EQ(stringData(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(ByteBuffer, FormatsFloatsWithTheirShortestFixedOrScientificText)
{
    struct Case {
        float value;
        const char* text;
    };
    // The fixed form drops trailing zeros but keeps one digit after the point, so 2.000 becomes
    // 2.0. The scientific form keeps all three decimals. It is used for 0.0, 0.0005 and 2.5e8,
    // while 1e8 still comes out fixed.
    const Case cases[] = {
        { 1.5f, "1.5" }, { 2.0f, "2.0" }, { 0.0f, "0.000e+00" }, { 2.5e8f, "2.500e+08" },
        { -0.25f, "-0.25" }, { 0.0005f, "5.000e-04" }, { 1e8f, "100000000.0" }, { 12.0f, "12.0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(floatText(3, c.value), c.text) << c.value;
}

TEST(ByteBuffer, CutsAFloatTextAtFifteenCharactersAndKeepsItTerminated)
{
    // The full text has 18 characters, and the 15 that remain end just before its three trailing
    // zeros.
    const std::string text = floatText(12, 12345.678f); // "12345.677734375000" before the cut
    EXPECT_EQ(text.size(), 15u);
    EXPECT_EQ(text, std::string("12345.677734375"));
}

TEST(ByteBuffer, WritesAPointUnderADecimalCommaLocale)
{
    // Built into a temporary folder when the system has no such locale installed.
    Felu::Test::TempDir folder;
    std::optional<Felu::Test::ScopedEnv> localePath;
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        const std::string build = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(build.c_str()); // warnings give 1; the locale below decides
        // The C library searches LOCPATH for locales, so it has to point at the folder before
        // de_DE.UTF-8 is requested again.
        localePath.emplace("LOCPATH", folder.str());
    }
    // The first setlocale call has already switched the locale if it succeeded. Going back to "C"
    // makes that the one ScopedNumericLocale saves and restores.
    std::setlocale(LC_NUMERIC, "C");
    ScopedNumericLocale locale("de_DE.UTF-8");
    if (!locale.isActive())
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    // Confirms that printf now writes a comma; otherwise the checks below could pass without
    // testing anything.
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");
    EXPECT_EQ(floatText(3, 1.5f), "1.5");
    EXPECT_EQ(floatText(3, 2.5e8f), "2.500e+08");
}

TEST(ByteBuffer, SwappedBufferStoresAndReadsTheOtherByteOrder)
{
    ByteBuffer buffer;
    buffer.setSwap(true);
    buffer.appendU16(0x1234);
    ASSERT_EQ(buffer.getLength(), 2);
    EXPECT_EQ(buffer.getData()[0], 0x12);
    EXPECT_EQ(buffer.getData()[1], 0x34);

    int position = 0;
    EXPECT_EQ(buffer.readI16(&position), 0x1234);
    EXPECT_EQ(position, 2);

    // Both bytes are used up, so these reads answer zero and leave the position at 2. The reads
    // after the next appends go on from there.
    EXPECT_EQ(buffer.readI16(&position), 0);
    EXPECT_EQ(buffer.readI32(&position), 0);
    EXPECT_EQ(buffer.readF32(&position), 0.0f);
    EXPECT_EQ(position, 2);

    buffer.appendU32(0x01020304u);
    buffer.appendF32(1.0f); // 0x3F800000
    EXPECT_EQ(buffer.getData()[2], 0x01);
    EXPECT_EQ(buffer.getData()[6], 0x3F);
    EXPECT_EQ(buffer.readI32(&position), 0x01020304);
    EXPECT_EQ(buffer.readF32(&position), 1.0f);
    EXPECT_EQ(position, 10);
}

TEST(ByteBuffer, ReadElementsNeedsAllTheirBytes)
{
    ByteBuffer buffer;
    const std::uint16_t values[] = { 1, 2, 3 };
    buffer.appendElements(values, 2, 3);
    std::uint16_t out[4] = {};
    int position = 0;
    // Four elements need 8 bytes and only 6 are stored. The position stays at 0, so the smaller
    // request below still starts at the first element.
    EXPECT_FALSE(buffer.readElements(out, &position, 2, 4));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(buffer.readElements(out, &position, 2, 3));
    EXPECT_EQ(position, 6);
    EXPECT_EQ(out[2], 3);
}

TEST(ByteBuffer, AppendedTextCountsWithoutItsTerminatorAndIsTakenWhole)
{
    ByteBuffer buffer;
    buffer.append("abc", 0);
    EXPECT_EQ(buffer.getLength(), 3);
    buffer.appendIntText(-42);
    EXPECT_EQ(buffer.getLength(), 6);

    std::int32_t length = 0;
    // takeData hands the array to the caller, who must free it with delete[], and leaves the
    // buffer empty with a null pointer. A terminator follows the 6 counted bytes.
    std::unique_ptr<std::uint8_t[]> taken(buffer.takeData(&length));
    EXPECT_EQ(length, 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(taken.get()), "abc-42");
    EXPECT_EQ(buffer.getLength(), 0);
    EXPECT_EQ(buffer.getCapacity(), 0);
    EXPECT_EQ(buffer.getData(), nullptr);
}

TEST(ByteBuffer, GrowsByHalfAgainAndKeepsItsBytes)
{
    ByteBuffer buffer(2);
    buffer.append("\x01\x02\x03", 3);
    EXPECT_EQ(buffer.getCapacity(), 4); // (0 + 3) × 3 / 2
    // Growing through setLength gives exactly the 10 bytes asked for, not half again as much.
    buffer.setLength(10);
    EXPECT_EQ(buffer.getCapacity(), 10);
    EXPECT_EQ(buffer.getData()[2], 3);
    EXPECT_EQ(buffer.getData()[9], 0);

    ByteBuffer copy("hello", 0);
    EXPECT_EQ(copy.getLength(), 5);
    EXPECT_STREQ(copy.c_str(), "hello");

    // The array is handed over, so the test does not delete it. The text is measured as 3 bytes,
    // and the capacity of 4 includes its terminator.
    char* text = new char[4] { 'x', 'y', 'z', 0 };
    copy.adopt(text, 0);
    EXPECT_EQ(copy.getLength(), 3);
    EXPECT_EQ(copy.getCapacity(), 4);
    EXPECT_STREQ(copy.c_str(), "xyz");
}

TEST(DataBlock, KeepsTheOldBlockForANullSourceAndCopiesATextWithItsTerminator)
{
    DataBlock block;
    // Unlike ByteBuffer, a measured text counts its terminator here, so "hi" has size 3.
    EXPECT_TRUE(block.assign("hi", 0));
    std::int32_t size = 0;
    EXPECT_STREQ(static_cast<const char*>(block.data(&size)), "hi");
    EXPECT_EQ(size, 3);

    EXPECT_FALSE(block.assign(nullptr, 5));
    EXPECT_STREQ(static_cast<const char*>(block.data()), "hi");

    const std::uint8_t bytes[] = { 9, 8, 7, 6 };
    EXPECT_TRUE(block.assign(bytes, 4));
    EXPECT_EQ(block.getSize(), 4);
    EXPECT_EQ(std::memcmp(block.data(), bytes, 4), 0);
}

TEST(TextHolder, HoldsATextOfTwoOrMoreBytesOnly)
{
    TextHolder holder;
    holder.assign("name", 5);
    std::int64_t size = 0;
    EXPECT_STREQ(holder.text(&size), "name");
    EXPECT_EQ(size, 5);

    // A single byte leaves no text besides the terminator, so "name" is dropped and the holder
    // answers null with size 0.
    holder.assign("", 1);
    EXPECT_EQ(holder.text(&size), nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_TRUE(holder.assignText("abcd", 3)); // a block without its terminator still ends
    EXPECT_STREQ(holder.text(), "ab");
}

/*
 * Runs copyBoundedText and utf8PrefixLength over a table of texts and capacities, and checks that
 * a cut keeps only whole UTF-8 characters. The two are tied together: the count the copy returns
 * must equal the prefix length for one byte less than the capacity, because that byte holds the
 * terminator. Buffers start out filled with a marker, so a write in the wrong place shows up.
 */
#include "framework/platform/BoundedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kUntouched = 'x';

TEST(BoundedText, CopiesWithinTheCapacityAndNeverSplitsACharacter)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t capacity;
        std::string expected;
    };
    const std::string twoByte = "\xC3\xA9";           // é
    const std::string threeByte = "\xE2\x82\xAC";     // €
    const std::string fourByte = "\xF0\x9F\x8E\xB9";  // a keyboard emoji
    // Capacity includes the terminator, so 8 leaves seven bytes for text. "abcde" plus the
    // three-byte character needs eight, and the result falls back to the five bytes of "abcde"
    // instead of keeping two bytes of the character.
    const Case cases[] = {
        { "fits", "abc", 8, "abc" },
        { "exactly fills", "abcdefg", 8, "abcdefg" },
        { "ascii cut", "abcdefghij", 8, "abcdefg" },
        { "cut after a whole two-byte character", "abcde" + twoByte + "z", 8, "abcde" + twoByte },
        { "cut inside a two-byte character", "abcdef" + twoByte, 8, "abcdef" },
        { "cut inside a three-byte character", "abcde" + threeByte, 8, "abcde" },
        { "cut inside a four-byte character", "abc" + fourByte + "z", 6, "abc" },
        { "only a partial character fits", fourByte, 4, "" },
        { "room for the terminator only", "abc", 1, "" },
        { "empty text", "", 4, "" },
    };
    for (const Case& c : cases) {
        // Four spare bytes follow the stated capacity: for 8 the vector holds 12, and bytes 8 to
        // 11 must keep the marker.
        std::vector<char> buffer(c.capacity + 4, kUntouched);
        const std::size_t written = Vudarar::copyBoundedText(buffer.data(), c.text, c.capacity);
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.name;
        EXPECT_EQ(written, c.expected.size()) << c.name;
        EXPECT_EQ(Vudarar::utf8PrefixLength(c.text, c.capacity - 1), c.expected.size()) << c.name;
        for (std::size_t i = c.capacity; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], kUntouched) << c.name << " byte " << i;
    }
}

TEST(BoundedText, ANullOrEmptyBufferIsLeftAlone)
{
    EXPECT_EQ(Vudarar::copyBoundedText(nullptr, "abc", 8), 0u);
    char one = kUntouched;
    EXPECT_EQ(Vudarar::copyBoundedText(&one, "abc", 0), 0u);
    EXPECT_EQ(one, kUntouched);
}

// An empty view with no storage behind it (a defaulted std::string_view) still
// writes just the terminator; UBSan flags a null pointer reaching memcpy.
TEST(BoundedText, AnEmptyViewWithoutStorageWritesOnlyTheTerminator)
{
    char buffer[4] = { kUntouched, kUntouched, kUntouched, kUntouched };
    EXPECT_EQ(Vudarar::copyBoundedText(buffer, std::string_view{}, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], kUntouched);
}

} // namespace

/*
 * Feeds tuning text to readTun and readScl and checks the block that both return: a period, 128
 * offsets in semitones from equal temperament, and a name. The helpers pass in the length of the
 * text, check that it has been replaced by the block size, and own the returned block through a
 * unique_ptr. Most checks go through period, offset and name, while the layout test reads the raw
 * bytes. The last tests use oversized and malformed text, which must still give a well-formed
 * block.
 */
#include "dsp/content/Z5TuningTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace Ysk::Z5M;

namespace {

using Block = std::unique_ptr<char[]>;

// The extra byte copies the terminating zero. The copy is passed on to a reader, and the code here
// does not free it afterwards.
char* copyText(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size() + 1);
    return copy;
}

Block readTun(const std::string& text)
{
    // Goes in as the text length without the terminating zero and comes back as the size of the
    // block.
    std::int64_t size = static_cast<std::int64_t>(text.size());
    Block block(Z5TuningTable::readTun(copyText(text), &size));
    EXPECT_EQ(size, Z5TuningTable::kBlockSize);
    return block;
}

Block readScl(const std::string& text)
{
    std::int64_t size = static_cast<std::int64_t>(text.size());
    Block block(Z5TuningTable::readScl(copyText(text), &size));
    EXPECT_EQ(size, Z5TuningTable::kBlockSize);
    return block;
}

// Notes 0..12 of a table whose note n lies n × 0.05 semitones above equal temperament.
std::string stretchedNotes(int count)
{
    std::string text;
    // Values are in cents: note 3 becomes 315, which is 15 cents or 0.15 semitones above its
    // equal-tempered 300.
    for (int n = 0; n < count; ++n)
        text += "note " + std::to_string(n) + "=" + std::to_string(n * 100 + n * 5) + "\n";
    return text;
}

} // namespace

// Thirteen notes make 12 the highest, and that becomes the period. Note 12 is given as 1260 cents,
// an offset of 0.6, but it reads as 0 because it repeats note 0.
TEST(Z5TuningTable, TunNotesRepeatEveryHighestNote)
{
    const Block block = readTun(stretchedNotes(13));
    EXPECT_EQ(Z5TuningTable::period(block.get()), 12);
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(Z5TuningTable::offset(block.get(), k), k * 0.05, 1e-5) << k;
    // From note 12 on (its own entry included) the first twelve repeat.
    for (int k = 12; k < 128; ++k)
        EXPECT_FLOAT_EQ(Z5TuningTable::offset(block.get(), k), Z5TuningTable::offset(block.get(), k % 12)) << k;
}

TEST(Z5TuningTable, TunWithoutNotesKeepsAllNotes)
{
    const Block block = readTun("; nothing but a name\n");
    EXPECT_EQ(Z5TuningTable::period(block.get()), 128);
    EXPECT_EQ(Z5TuningTable::offset(block.get(), 60), 0.0f);
}

// 16.351598 Hz is an octave above the equal-tempered note 0 of about 8.1758 Hz, so each offset
// rises by 12. Note 1 at 150 cents is 0.5 above its place and ends at 12.5.
TEST(Z5TuningTable, TunBaseFrequencyShiftsEveryNote)
{
    const Block block = readTun("basefreq=16.351598\nnote 0=0\nnote 1=150\nnote 2=200\n");
    EXPECT_NEAR(Z5TuningTable::offset(block.get(), 0), 12.0, 1e-4);
    EXPECT_NEAR(Z5TuningTable::offset(block.get(), 1), 12.5, 1e-4);
    EXPECT_NEAR(Z5TuningTable::offset(block.get(), 2), 12.0, 1e-4); // repeats note 0
    EXPECT_EQ(Z5TuningTable::period(block.get()), 2);
}

TEST(Z5TuningTable, TunIgnoresNotesOutOfRangeOrTooFarOff)
{
    const char* const lines[] = {
        "note -1=-100\n",  // outside 0..127
        "note 128=12800\n",
        "note 5=10500\n",  // exactly 100 semitones off
        "note 5=-9600\n",  // 101 semitones below
        "note 5=nan\n",
    };
    // Each bad line sits between two good ones. Note 100 at 10000 cents sets the period to 100
    // with offsets of 0, so a bad line that was accepted would show in the period or in an offset.
    for (const char* line : lines) {
        const Block block = readTun(std::string("note 0=0\n") + line + "note 100=10000\n");
        EXPECT_EQ(Z5TuningTable::period(block.get()), 100) << line;
        for (int k = 0; k < 100; ++k)
            EXPECT_EQ(Z5TuningTable::offset(block.get(), k), 0.0f) << line << k;
    }
    // For note 1 the value is -9850 - 100 = -9950 cents, or -99.5 semitones, and the limit lies at
    // 100.
    const Block close = readTun("note 0=0\nnote 1=-9850\nnote 2=200\n");
    EXPECT_NEAR(Z5TuningTable::offset(close.get(), 1), -99.5, 1e-4); // just inside the limit
}

TEST(Z5TuningTable, TunNameFollowsTheCommentRules)
{
    struct Case { const char* text; const char* name; };
    const Case cases[] = {
        { ";First name\n;Second name\n", "First name" },       // the first long comment names the table
        { ";First name\n;\n;Second name\n;Third name\n", "Second name" }, // a short comment lets one more rename
        { ";First name\n;\n;Second name\n;\n;Third name\n", "Second name" }, // once renamed after a mark it stays
        { ";\n;Only name\n", "Only name" },
        { ";abc\n", "abc" },
        { ";ab\n", "" },
        { ";Name with CRLF\r\n", "Name with CRLF" },
        { ";No line feed", "" },                                // a last line without a line feed is ignored
    };
    for (const auto& c : cases) {
        const Block block = readTun(c.text);
        EXPECT_STREQ(Z5TuningTable::name(block.get()), c.name) << c.text;
    }

    // Without its line feed the second note is dropped. Note 0 alone gives no usable period, so
    // the table keeps all 128 notes.
    const Block unterminated = readTun("note 0=0\nnote 1=150");
    EXPECT_EQ(Z5TuningTable::offset(unterminated.get(), 1), 0.0f);
    EXPECT_EQ(Z5TuningTable::period(unterminated.get()), 128);

    // A long name is cut to 126 characters, although the name field has 128 bytes.
    const Block longName = readTun(";" + std::string(300, 'x') + "\n");
    EXPECT_EQ(std::strlen(Z5TuningTable::name(longName.get())), 126u);
}

TEST(Z5TuningTable, SclRatiosAndCentsGiveOffsetsFromEqualTemperament)
{
    std::string text = "! equal.scl\n!\nTwelve equal steps\n 12\n!\n";
    for (int k = 1; k < 12; ++k)
        text += std::to_string(k * 100) + ".0\n";
    // The octave is written as a ratio, the other degrees as cents with a decimal point. Both
    // forms must give an offset of 0 here.
    text += "2/1\n";
    const Block block = readScl(text);
    EXPECT_EQ(Z5TuningTable::period(block.get()), 12);
    EXPECT_STREQ(Z5TuningTable::name(block.get()), "Twelve equal steps");
    for (int k = 0; k <= 12; ++k)
        EXPECT_NEAR(Z5TuningTable::offset(block.get(), k), 0.0, 1e-5) << k;

    // The 0 is skipped and the 2 gives the period. Degree 1 is 3/2, about 7.02 semitones, less its
    // equal-tempered 1. Degree 2 is 12 - 2 = 10. Entries past the period stay 0, unlike in
    // readTun, where the notes repeat.
    const Block just = readScl("Just fifth\n0\n2\n3/2\n2/1\n");
    EXPECT_EQ(Z5TuningTable::period(just.get()), 2);
    EXPECT_NEAR(Z5TuningTable::offset(just.get(), 1), 12.0 * std::log2(1.5) - 1.0, 1e-5);
    EXPECT_NEAR(Z5TuningTable::offset(just.get(), 2), 10.0, 1e-5); // one octave as degree 2
    EXPECT_EQ(Z5TuningTable::offset(just.get(), 3), 0.0f);

    // A line that is not a number still uses up its degree, so 150.0 belongs to degree 2: 1.5 - 2
    // = -0.5.
    const Block blank = readScl("Blank degree\n2\nno number\n150.0\n");
    EXPECT_EQ(Z5TuningTable::offset(blank.get(), 1), 0.0f);
    EXPECT_NEAR(Z5TuningTable::offset(blank.get(), 2), -0.5, 1e-5);
}

// The period takes bytes 0 to 3 and zeros fill 4 to 7. The 128 floats run from 8 to 519 and the
// name from 520 to 647, which makes 648 bytes. Code that reads the block by position depends on
// these offsets.
TEST(Z5TuningTable, TheBlockLayoutIsFixed)
{
    const Block block = readScl("Layout\n1\n150.0\n");
    std::int32_t period = 0;
    std::memcpy(&period, block.get(), 4);
    EXPECT_EQ(period, 1);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(block[i], 0) << i;
    float degreeOne = 0.0f;
    std::memcpy(&degreeOne, block.get() + 8 + 4, 4);
    EXPECT_NEAR(degreeOne, 0.5, 1e-6);
    EXPECT_STREQ(block.get() + 520, "Layout");
    EXPECT_EQ(block[647], 0);
}

TEST(Z5TuningTableSanitized, SclPeriodsOutsideTheTableWriteInsideIt)
{
    std::string text = "Many degrees\n200\n";
    for (int k = 1; k <= 200; ++k)
        text += std::to_string(k * 100 + 10) + ".0\n";
    // The period is held to 127, the last index of the table, and further degrees are dropped.
    // Degree 127 is 12710 cents, so its offset is 127.1 - 127 = 0.1.
    const Block block = readScl(text); // ASan checks the 648 bytes
    EXPECT_EQ(Z5TuningTable::period(block.get()), 127);
    EXPECT_NEAR(Z5TuningTable::offset(block.get(), 127), 0.1, 1e-4);
    EXPECT_STREQ(Z5TuningTable::name(block.get()), "Many degrees");

    // A negative period is skipped like 0: the next line gives it.
    const Block negative = readScl("Negative\n-5\n1\n50.0\n");
    EXPECT_EQ(Z5TuningTable::period(negative.get()), 1);
    EXPECT_NEAR(Z5TuningTable::offset(negative.get(), 1), -0.5, 1e-5);
}

TEST(Z5TuningTableSanitized, HostileTextStaysInsideTheBlock)
{
    // The text with an embedded zero byte is given its length, 9, because the string constructor
    // would otherwise stop at that byte.
    const std::string cases[] = {
        std::string(),
        std::string("\n\n\n"),
        std::string("note 99999999999=1\n"),
        std::string("basefreq=0\nbasefreq=-5\nbasefreq=inf\nnote 0=0\nnote 1=100\n"),
        std::string(";\0hidden\n", 9),
        std::string(5000, ';') + "\n",
        std::string("a\n2147483647\n1/0\n0/1\n-3/2\n"),
    };
    // Both readers get each text, whichever format it resembles, and every offset must stay
    // finite.
    for (const auto& text : cases) {
        const Block tun = readTun(text);
        const Block scl = readScl(text);
        for (int k = 0; k < 128; ++k) {
            EXPECT_TRUE(std::isfinite(Z5TuningTable::offset(tun.get(), k))) << k;
            EXPECT_TRUE(std::isfinite(Z5TuningTable::offset(scl.get(), k))) << k;
        }
        EXPECT_LE(std::strlen(Z5TuningTable::name(tun.get())), 127u);
        EXPECT_LE(std::strlen(Z5TuningTable::name(scl.get())), 127u);
    }
    std::int64_t size = 0;
    Block none(Z5TuningTable::readTun(nullptr, &size));
    EXPECT_EQ(size, Z5TuningTable::kBlockSize);
}

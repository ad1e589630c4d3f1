/*
 * Runs file reads, buffer reads and file naming across the sizes where they switch from fitting to
 * not fitting. Each loop computes the expected answer from the size, so both sides of the limit
 * are covered while the heap blocks leave no slack for a stray byte.
 */
#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/base/files/ByteBuffer.h"
#include "dsp/base/files/Z5File.h"

#include "tests/support/MemoryZ5File.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Ysk::Z5M;

// Reads and texts at the edges of their buffers stay inside them (run under
// AddressSanitizer): every destination here is a heap block of exactly the size asked.
TEST(Z5FileSanitized, ReadsPastTheEndTouchNoByteOfTheBuffer)
{
    Felu::Test::TempDir folder;
    const auto path = folder.write("eight.bin", "abcdefgh");
    std::unique_ptr<Z5File> file(Z5File::open(path.c_str(), false));
    ASSERT_NE(file, nullptr);
    const std::int64_t positions[] = { 0, 5, 8, 9, 1000, std::int64_t(1) << 40 };
    for (std::int64_t position : positions) {
        ASSERT_TRUE(file->seek(position));
        auto buffer = std::make_unique<char[]>(4);
        const std::int64_t got = file->read(buffer.get(), 4);
        // The expected count is what remains of the 8 bytes, held between 0 and 4: position 5
        // gives 3, and position 9 gives 0 rather than -1.
        EXPECT_EQ(got, std::max<std::int64_t>(0, std::min<std::int64_t>(4, 8 - position))) << position;
    }
    const std::int64_t sizes[] = { 1, 7, 8, 9, 64 };
    for (std::int64_t size : sizes) {
        // readBlock writes the size back, so it gets a copy and the check below still sees the
        // requested one.
        std::int64_t asked = size;
        std::unique_ptr<std::uint8_t[]> block(Z5File::readBlock(file.get(), &asked, 0));
        EXPECT_EQ(block != nullptr, size <= 8) << size;
    }
}

TEST(Z5FileSanitized, BufferReadsAndFileNamesStayWithinTheirCapacity)
{
    ByteBuffer buffer;
    const std::uint32_t words[] = { 1, 2, 3 };
    buffer.appendElements(words, 4, 3);
    for (int count = 0; count <= 4; ++count) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(count));
        int position = 4;
        // Starting at byte 4 of 12 leaves 8 bytes, or two words. Counts 0 to 2 succeed, and 3 and
        // 4 are refused.
        EXPECT_EQ(buffer.readElements(out.data(), &position, 4, count), count <= 2) << count;
    }

    Felu::Test::MemoryZ5Files files;
    files.put("a.wav", "");
    for (int capacity = 1; capacity <= 8; ++capacity) {
        auto path = std::make_unique<char[]>(static_cast<std::size_t>(capacity));
        std::memcpy(path.get(), "a.wav", static_cast<std::size_t>(std::min(capacity, 6)));
        path[static_cast<std::size_t>(capacity - 1)] = 0;
        // "a.wav" takes 6 bytes with its terminator and its numbered form takes 8. At capacities 6
        // and 7 the name is therefore taken but cannot be numbered, and only those two answer
        // false.
        const bool fits = capacity >= 8; // "a.1.wav" and its terminator
        const bool exists = capacity >= 6; // shorter buffers hold a cut, free name
        EXPECT_EQ(makeUniqueFileName(path.get(), capacity), !exists || fits) << capacity;
    }
}

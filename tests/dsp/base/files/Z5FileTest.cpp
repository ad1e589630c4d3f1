/*
 * Checks how files are opened, read, written and replaced by other implementations. The fixture
 * tests use a real ten-byte file, while the opener tests put MemoryZ5Files behind Z5File::open and
 * see the same interface. Whole blocks come from readBlock, whose size argument carries the
 * request in and the result out. The path handler test covers the layer above, where a factory
 * decides which handler is made.
 */
#include "dsp/base/files/Z5File.h"
#include "dsp/base/files/Z5FileStdio.h"
#include "dsp/base/files/Z5PathHandler.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/MemoryZ5File.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;
using Felu::Test::MemoryZ5Files;
using Felu::Test::TempDir;

namespace {

using FilePtr = std::unique_ptr<Z5File>;
using Block = std::unique_ptr<std::uint8_t[]>;

constexpr const char* kTenBytes = "0123456789";

FilePtr openFile(const std::filesystem::path& path, bool forWrite) { return FilePtr(Z5File::open(path.c_str(), forWrite)); }

class Z5FileTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with its own folder and
    // an untouched file.
    void SetUp() override { path = folder.write("ten.bin", kTenBytes); }

    TempDir folder;
    std::filesystem::path path;
};

// A path handler whose factory counts what it makes.
struct CountingHandler : DefaultZ5PathHandler {
    static Z5PathHandler* make()
    {
        ++made;
        return new CountingHandler();
    }
    // Nothing resets this count, so the expected 1 holds only while a single handler is made
    // through this factory in the process.
    static inline int made = 0;
};

} // namespace

TEST_F(Z5FileTest, AMissingFileOpensOnlyForWritingWhichCreatesIt)
{
    const auto missing = folder / "new.bin";
    EXPECT_EQ(openFile(missing, false), nullptr);
    {
        FilePtr file = openFile(missing, true);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->getSize(), 0);
        EXPECT_TRUE(file->write("abc", 3));
        EXPECT_EQ(file->getPosition(), 3);
        // The size still reads 0 although three bytes were written, so it cannot serve to count
        // output; the position can. The block then closes the file before its content is checked.
        EXPECT_EQ(file->getSize(), 0);
    }
    EXPECT_EQ(Felu::Test::readFileBytes(missing), "abc");
}

TEST_F(Z5FileTest, AFolderAndAFifoOpenAsNullWithoutBlocking)
{
    const auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing opens the other end of the pipe, so an ordinary blocking open would hang the test
    // here.
    EXPECT_EQ(openFile(folder.path(), false), nullptr);
    EXPECT_EQ(openFile(fifo, false), nullptr);
    EXPECT_EQ(openFile(fifo, true), nullptr);
}

TEST_F(Z5FileTest, ReadStopsAtTheEndAndNeverPastIt)
{
    FilePtr file = openFile(path, false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), 10);

    char buffer[16] = {};
    EXPECT_EQ(file->read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // The request is larger than the 16-byte buffer. It works only because read limits itself to
    // the 6 bytes left in the file.
    EXPECT_EQ(file->read(buffer, 100), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(file->getPosition(), 10);
    EXPECT_EQ(file->read(buffer, 4), 0);

    // After a seek past the end nothing is read and the buffer stays as it was.
    EXPECT_TRUE(file->seek(25));
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(file->read(buffer, 4), 0);
    for (char c : buffer)
        EXPECT_EQ(c, 'x');
    EXPECT_FALSE(file->seek(-3));
}

TEST_F(Z5FileTest, ReadBlockGivesWholeBlocksOrNothing)
{
    struct Case {
        const char* name;
        std::int64_t size, offset, expectedSize;
        const char* expected;
    };
    // A size of 0 means everything from the offset to the end, so offset 6 gives 4 bytes. A block
    // that is not fully there gives null and size 0, even when some bytes remain: 5 bytes at
    // offset 8 would find only 2.
    const Case cases[] = {
        { "whole file", 0, 0, 10, kTenBytes },
        { "from an offset", 3, 4, 3, "456" },
        { "to the end from an offset", 0, 6, 4, "6789" },
        { "offset at the length", 0, 10, 0, nullptr },
        { "short read", 5, 8, 0, nullptr },
        { "size far beyond the file", std::int64_t(1) << 40, 0, 0, nullptr },
        { "offset below -1", 2, -2, 0, nullptr },
    };
    for (const Case& c : cases) {
        FilePtr file = openFile(path, false);
        ASSERT_NE(file, nullptr);
        std::int64_t size = c.size;
        Block block(Z5File::readBlock(file.get(), &size, c.offset));
        EXPECT_EQ(size, c.expectedSize) << c.name;
        if (c.expected == nullptr)
            EXPECT_EQ(block, nullptr) << c.name;
        else
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), static_cast<std::size_t>(size)), c.expected)
                << c.name;
    }
}

TEST_F(Z5FileTest, ReadBlockFromTheCurrentPositionContinuesThere)
{
    FilePtr file = openFile(path, false);
    ASSERT_TRUE(file->seek(2));
    std::int64_t size = 3;
    // An offset of -1 reads from where the file stands, here 2, and leaves it at 5.
    Block block(Z5File::readBlock(file.get(), &size, -1));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), 3), "234");
    EXPECT_EQ(file->getPosition(), 5);
}

TEST_F(Z5FileTest, ReadBlockAllocatesNothingForASizeBeyondTheFile)
{
    FilePtr file = openFile(path, false);
    ASSERT_NE(file, nullptr);
    std::int64_t size = std::int64_t(1) << 40;
    // The scope opens after the file does, so that only readBlock is counted. Its count is checked
    // first, before other checks could allocate.
    CountingAllocator::Scope scope;
    std::uint8_t* block = Z5File::readBlock(file.get(), &size, 0);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
}

TEST(Z5FileOpener, AReplacedOpenerServesEveryOpen)
{
    MemoryZ5Files files;
    files.put("memory/a.bin", "abcdef");
    FilePtr file(Z5File::open("memory/a.bin", false));
    ASSERT_NE(file, nullptr);
    std::int64_t size = 0;
    Block block(Z5File::readBlock(file.get(), &size, 0));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(Z5File::open("memory/none.bin", false), nullptr);
    // The log keeps the order of the calls and includes the path whose open failed.
    EXPECT_EQ(files.openedPaths(), (std::vector<std::string> { "memory/a.bin", "memory/none.bin" }));
}

TEST(Z5FileOpener, AMemoryFileRefusesWritesPastItsLimit)
{
    MemoryZ5Files files;
    files.refuseWritesAfter(4);
    FilePtr file(Z5File::open("out.bin", true));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->write("abc", 3));
    // One byte of "def" still fits under the limit of 4. It is kept, although the write as a whole
    // answers false.
    EXPECT_FALSE(file->write("def", 3));
    EXPECT_EQ(files.get("out.bin"), std::optional<std::string>("abcd"));
}

TEST(Z5PathHandler, TheDefaultUsesNamesAsTheyAreAndAReplacedFactoryIsUsed)
{
    std::unique_ptr<Z5PathHandler> handler(Z5PathHandler::create());
    ASSERT_NE(dynamic_cast<DefaultZ5PathHandler*>(handler.get()), nullptr);
    char name[32] = "/some/where/x.wav";
    EXPECT_EQ(handler->normalisePath(name, sizeof name), 0);
    EXPECT_STREQ(name, "/some/where/x.wav");
    EXPECT_EQ(handler->resolveName(name), nullptr);

    MemoryZ5Files files;
    files.put("x.wav", "RIFF");
    // The handler opens through the replaced opener as well, so it finds the file in memory.
    FilePtr file(handler->openFile("x.wav"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), 4);

    const Z5PathHandler::Factory previous = Z5PathHandler::getFactory();
    Z5PathHandler::setFactory(&CountingHandler::make);
    std::unique_ptr<Z5PathHandler> replaced(Z5PathHandler::create());
    // Put back before the checks, so that the counting factory does not stay in place for later
    // tests.
    Z5PathHandler::setFactory(previous);
    EXPECT_EQ(CountingHandler::made, 1);
    EXPECT_NE(dynamic_cast<CountingHandler*>(replaced.get()), nullptr);
}

/*
 * Tests a file system kept in a zip archive: name lookup, seeking, writing, size limits, handle
 * lifetime and reading from two threads. Each test works in its own temporary folder and passes
 * false to read an existing archive or true to write a new one. A writer does not show its own
 * entries, so written content is checked by opening the same path again with a reader after the
 * writer is gone. File content is reached through handles, which keep the archive open even after
 * the file system object is destroyed.
 */
#include "engine/content/ZipFileSystem.h"
#include "framework/state/ZlibCodec.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Felu::Test::ContentFile;
using Felu::Test::MemoryHandle;
using Felu::Test::TempDir;

namespace {

// Returns the path as text, so the caller's TempDir has to outlive every use of it. A failed write
// is recorded by EXPECT and the test goes on, because ASSERT cannot be used in a function that
// returns a value.
std::string makeZip(const TempDir& dir, const std::vector<ContentFile>& files, const char* name = "content.zip")
{
    const std::string path = (dir / name).string();
    EXPECT_TRUE(Felu::Test::writeZipArchive(path, files));
    return path;
}

} // namespace

TEST(ZipFileSystem, FindsEntriesWhateverTheLetterCase)
{
    TempDir dir;
    ZipFileSystem zip(makeZip(dir, { { "a/b.txt", "lower" }, { "Docs/Read.me", "mixed" } }), false);
    EXPECT_TRUE(zip.fileExists("A/B.TXT"));
    EXPECT_EQ(zip.readFile("A/B.TXT"), "lower");
    EXPECT_EQ(zip.readFile("docs/read.ME"), "mixed");
    // "a" exists only as the folder part of "a/b.txt", and a folder does not count as a file with
    // or without the slash.
    EXPECT_FALSE(zip.fileExists("a"));
    EXPECT_FALSE(zip.fileExists("a/"));
    EXPECT_FALSE(zip.isHidden("a/b.txt"));
}

TEST(ZipFileSystem, KeepsNamesThatDifferOnlyInCaseApart)
{
    TempDir dir;
    ZipFileSystem zip(makeZip(dir, { { "a.mvcp", "lower" }, { "a.MVCP", "upper" } }), false);
    // An exact spelling has to win over the case-insensitive match, or both reads would give the
    // same entry.
    EXPECT_EQ(zip.readFile("a.mvcp"), "lower");
    EXPECT_EQ(zip.readFile("a.MVCP"), "upper");
}

TEST(ZipFileSystem, SeeksWithinTheEntryAndAnswersFalseAtItsEnd)
{
    TempDir dir;
    ZipFileSystem zip(makeZip(dir, { { "data.bin", "0123456789" } }), false);
    auto handle = zip.openHandle("data.bin", FileSystem::kModeRead);
    ASSERT_NE(handle, nullptr);

    struct Case {
        std::int64_t offset;
        int whence;
        bool result;
        std::int64_t position;
    };
    // The rows share one handle and run in order, so a kSeekCurrent row starts where the row
    // before it ended: 4 + 2 gives 6, and 6 + 50 is clamped to 10. kSeekEnd counts backwards from
    // the 10 bytes, so 3 gives 7 and 11 is clamped to 0. The answer is false when the target was
    // clamped and also when it lands exactly on the end.
    const Case cases[] = {
        { 0, FileSystem::kSeekEnd, false, 10 },    { 3, FileSystem::kSeekEnd, true, 7 },
        { -1, FileSystem::kSeekStart, false, 0 },  { 4, FileSystem::kSeekStart, true, 4 },
        { 2, FileSystem::kSeekCurrent, true, 6 },  { 50, FileSystem::kSeekCurrent, false, 10 },
        { 99, FileSystem::kSeekStart, false, 10 }, { -20, FileSystem::kSeekCurrent, false, 0 },
        { 11, FileSystem::kSeekEnd, false, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handle->seek(c.offset, c.whence), c.result) << c.offset << "/" << c.whence;
        EXPECT_EQ(handle->tell(), c.position) << c.offset << "/" << c.whence;
    }
    ASSERT_TRUE(handle->seek(8, FileSystem::kSeekStart));
    std::uint16_t pair[4];
    // Two bytes are left after position 8, which makes one whole 2-byte item out of the four
    // requested.
    EXPECT_EQ(handle->read(pair, 2, 4), 1u);
    EXPECT_TRUE(handle->eof());
    // An item size of zero has to give a count of zero.
    EXPECT_EQ(handle->read(pair, 0, 4), 0u);
    EXPECT_EQ(handle->write("x", 1, 1), 0u);
}

TEST(ZipFileSystem, StoresCompressedSourcesInflatedAndRefusesEmptyOnes)
{
    TempDir dir;
    const std::string path = (dir / "written.zip").string();
    {
        // The inner scope destroys the writer before the reader opens the same path.
        ZipFileSystem writer(path, true);
        MemoryHandle packed(*Vudarar::ZlibCodec::deflateFast(std::string("inflated text")));
        // The source holds deflated bytes while the reader below expects plain text, so the
        // inflating has to happen on the way in.
        EXPECT_TRUE(writer.addFile(packed, "sub/packed.txt", 0, nullptr));
        MemoryHandle empty;
        EXPECT_FALSE(writer.addFile(empty, "empty.txt", 0, nullptr));
        MemoryHandle escaping("x");
        // A path that climbs out of the archive root is refused.
        EXPECT_FALSE(writer.addFile(escaping, "../escape.txt", 0, nullptr));
    }
    ZipFileSystem reader(path, false);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(reader.readFile("sub/packed.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "inflated text");
    EXPECT_FALSE(reader.fileExists("empty.txt"));
    std::vector<std::string> listed;
    // Depth -1 descends into "sub". The exact comparison also shows that neither refused file left
    // an entry behind.
    reader.enumerate([&](const std::string& p) { listed.push_back(p); }, "", -1);
    EXPECT_EQ(listed, std::vector<std::string>({ "sub/packed.txt" })); // folder entries are never reported
}

TEST(ZipFileSystem, AWriterListsNothingAndGivesNoHandles)
{
    TempDir dir;
    ZipFileSystem writer((dir / "new.zip").string(), true);
    MemoryHandle source("content");
    ASSERT_TRUE(writer.addFile(source, "a.txt", 0, nullptr));
    EXPECT_EQ(writer.createHandle(), nullptr);
    EXPECT_FALSE(writer.fileExists("a.txt"));
    int listed = 0;
    writer.enumerate([&](const std::string&) { ++listed; }, "", -1);
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(writer.readFile("a.txt"), "");
    EXPECT_FALSE(writer.remove("a.txt"));
    EXPECT_FALSE(writer.rename("a.txt", "b.txt"));
    // Unlike remove and rename, creating folders is answered with success by a writer.
    EXPECT_TRUE(writer.createDirectories("x/y"));
}

TEST(ZipFileSystem, AFailedHandleReadsNothingAndIsAtItsEnd)
{
    TempDir dir;
    ZipFileSystem zip(makeZip(dir, { { "a.txt", "a" } }), false);
    auto handle = zip.createHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->open("missing.txt", FileSystem::kModeRead));
    char buffer[4];
    EXPECT_EQ(handle->read(buffer, 1, 4), 0u);
    EXPECT_TRUE(handle->eof());
    // A failed open does not spoil the handle: the same one can open an existing entry afterwards,
    // and closing it brings back the empty, at-end state.
    EXPECT_TRUE(handle->open("a.txt", FileSystem::kModeRead));
    handle->close();
    EXPECT_EQ(handle->read(buffer, 1, 4), 0u);
    EXPECT_TRUE(handle->eof());
}

TEST(ZipFileSystem, AFileThatIsNotAZipReadsAsEmpty)
{
    TempDir dir;
    // The text starts with the letters that open a zip signature, so looking at those two alone
    // would not be enough to reject it.
    const auto path = dir.write("fake.zip", "PK but not really an archive");
    ZipFileSystem zip(path.string(), false);
    EXPECT_FALSE(zip.fileExists("anything"));
    int listed = 0;
    zip.enumerate([&](const std::string&) { ++listed; }, "", -1);
    EXPECT_EQ(listed, 0);
    // A handle is still handed out for an unreadable archive; it is the open that fails.
    ASSERT_NE(zip.createHandle(), nullptr);
    EXPECT_FALSE(zip.createHandle()->open("anything", FileSystem::kModeRead));
}

TEST(ZipFileSystem, DoesNotOpenEntriesLargerThanItsLimit)
{
    TempDir dir;
    ZipFileSystem zip(makeZip(dir, { { "big.bin", std::string(5000, 'b') }, { "small.bin", "s" } }), false);
    // The limits change after the archive was opened, so they must be consulted when an entry is
    // opened. Of the three, only 4096 is below the 5000 bytes of big.bin.
    Felu::Test::ScopedContentLimits limits({ 1 << 20, 1 << 20, 4096 });
    EXPECT_EQ(zip.openHandle("big.bin", FileSystem::kModeRead), nullptr);
    EXPECT_NE(zip.openHandle("small.bin", FileSystem::kModeRead), nullptr);
}

TEST(ZipFileSystem, AHandleOutlivesItsFileSystem)
{
    TempDir dir;
    auto zip = std::make_unique<ZipFileSystem>(makeZip(dir, { { "a.txt", "survives" } }), false);
    auto open = zip->openHandle("a.txt", FileSystem::kModeRead);
    auto closed = zip->createHandle();
    // One handle already has an entry open at this point, the other has not opened anything yet;
    // both have to work without the file system object.
    zip.reset();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(FileSystem::readAll(*open, false), "survives");
    ASSERT_TRUE(closed->open("a.txt", FileSystem::kModeRead)); // the archive stays open for its handles
    EXPECT_EQ(FileSystem::readAll(*closed, false), "survives");
}

TEST(ZipFileSystemConcurrency, TwoThreadsReadEntriesOfOneArchive)
{
    TempDir dir;
    std::vector<ContentFile> files;
    // Large, poorly compressible entries, so that every read takes many steps through the archive file.
    std::uint32_t noise = 12345;
    for (int i = 0; i < 16; ++i) {
        std::string bytes(96 * 1024 + static_cast<std::size_t>(i), '\0');
        for (auto& c : bytes) {
            // The fixed seed and the wrapping unsigned arithmetic give the same bytes on every
            // run. The top byte is used because the low bits of such a generator repeat after
            // short periods.
            noise = noise * 1664525u + 1013904223u;
            c = static_cast<char>(noise >> 24);
        }
        files.push_back({ "entries/" + std::to_string(i) + ".bin", std::move(bytes) });
    }
    ZipFileSystem zip(makeZip(dir, files), false);

    std::atomic<int> mismatches { 0 };
    // Each thread has its own handle but shares the archive object. The offsets 0 and 7 keep the
    // threads on different entries, so a file position shared without locking would show up as
    // wrong bytes.
    auto reader = [&](int offset) {
        auto handle = zip.createHandle();
        for (int round = 0; round < 20; ++round) {
            for (std::size_t i = 0; i < files.size(); ++i) {
                const auto& file = files[(i + static_cast<std::size_t>(offset)) % files.size()];
                if (!zip.fileExists(file.path) || !handle->open(file.path, FileSystem::kModeRead)
                    || FileSystem::readAll(*handle, false) != file.bytes)
                    ++mismatches;
            }
            // Mixes listing into the other thread's reads.
            zip.enumerate([](const std::string&) {}, "entries", 0);
        }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 7);
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}

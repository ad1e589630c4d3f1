#include "engine/content/ContentConfig.h"
#include "engine/content/PhysicalFileSystem.h"
#include "engine/content/VirtualFileSystem.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <string>
#include <vector>

using Felu::Test::ContentFile;
using Felu::Test::MemoryHandle;
using Felu::Test::TempDir;

namespace {

std::string allBytes()
{
    std::string bytes(512, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

std::vector<std::string> names(const FileSystem& fileSystem)
{
    std::vector<std::string> listed;
    fileSystem.enumerate([&](const std::string& p) { listed.push_back(p); }, "", -1);
    return listed;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(VirtualFileSystem, RoundTripsEveryFlagAfterReopening)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    const std::string data = allBytes();
    std::vector<ContentFile> files;
    for (unsigned char flags = 0; flags < 4; ++flags)
        files.push_back({ "flag" + std::to_string(flags) + ".bin", data, flags });
    ASSERT_TRUE(Felu::Test::writeContainer(path, files));

    VirtualFileSystem container(path);
    const std::string raw = dir.read("c.mvcz");
    for (const auto& file : files) {
        EXPECT_EQ(container.readFile(file.path, false), data) << file.path;
        VirtualFileSystem::Entry entry;
        ASSERT_TRUE(container.findEntry(file.path, entry));
        EXPECT_EQ(entry.flags, file.flags);
        const std::string stored = raw.substr(entry.start, entry.size);
        if (file.flags == 0)
            EXPECT_EQ(stored, data);
        else
            EXPECT_NE(stored, data) << file.path;
        if (file.flags & 1) {
            std::string expected = data;
            for (auto& c : expected)
                c = static_cast<char>(c ^ ContentConfig::kContainerXorByte);
            EXPECT_EQ(stored, expected) << file.path;
        }
    }
}

TEST(VirtualFileSystem, WritesRecordsWithTheCheckWordAndTheScrambledName)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    const std::vector<std::string> entryNames = { "presets/a.mvcp", "x", "samples/long/name/of/a/sample.wav" };
    std::vector<ContentFile> files;
    for (const auto& name : entryNames)
        files.push_back({ name, "data of " + name });
    ASSERT_TRUE(Felu::Test::writeContainer(path, files));

    const std::string raw = dir.read("c.mvcz");
    EXPECT_EQ(raw.substr(0, 4), "!VOR");
    std::size_t offset = ContentConfig::kContainerHeaderSize;
    for (const auto& file : files) {
        const std::uint32_t key = Felu::Test::wordAt(raw, offset);
        EXPECT_EQ(Felu::Test::wordAt(raw, offset + 4), 0u);
        EXPECT_EQ(Felu::Test::wordAt(raw, offset + 8) ^ key, ContentConfig::kContainerCheck);
        const std::size_t length
            = static_cast<std::uint8_t>(raw[offset + 12]) | (static_cast<std::uint8_t>(raw[offset + 13]) << 8);
        ASSERT_EQ(length, file.path.size());
        for (std::size_t i = 0; i < length; ++i) {
            const auto keyByte = static_cast<std::uint8_t>(key >> (8 * (i % 4)));
            EXPECT_EQ(static_cast<std::uint8_t>(raw[offset + 14 + i]),
                      static_cast<std::uint8_t>(file.path[i]) ^ keyByte)
                << file.path << " byte " << i;
        }
        EXPECT_EQ(raw[offset + 14 + length], 0); // flags
        EXPECT_EQ(Felu::Test::wordAt(raw, offset + 15 + length), file.bytes.size());
        EXPECT_EQ(raw.substr(offset + 19 + length, file.bytes.size()), file.bytes);
        offset += 19 + length + file.bytes.size();
    }
    EXPECT_EQ(offset, raw.size());
}

TEST(VirtualFileSystem, TheLaterOfTwoEqualNamesWinsAndAnEmptyEntryEndsAtOnce)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    ASSERT_TRUE(Felu::Test::writeContainer(
        path, { { "a.txt", "first" }, { "empty.txt", "" }, { "a.txt", "second", 2 } }));
    VirtualFileSystem container(path);
    EXPECT_EQ(container.readFile("a.txt"), "second");
    EXPECT_EQ(names(container), std::vector<std::string>({ "a.txt", "empty.txt" }));

    auto handle = container.openHandle("empty.txt", FileSystem::kModeRead);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->eof());
    char buffer[4];
    EXPECT_EQ(handle->read(buffer, 1, 4), 0u);
}

TEST(VirtualFileSystem, LooksNamesUpExactly)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    ASSERT_TRUE(Felu::Test::writeContainer(path, { { "presets/a.mvcp", "a" } }));
    VirtualFileSystem container(path);
    EXPECT_TRUE(container.fileExists("presets/a.mvcp"));
    EXPECT_FALSE(container.fileExists("Presets/a.mvcp"));
    EXPECT_FALSE(container.fileExists("presets"));
    EXPECT_FALSE(container.isHidden("presets/a.mvcp"));
    EXPECT_TRUE(container.createDirectories("any/folder"));
    EXPECT_FALSE(container.remove("presets/a.mvcp"));
    EXPECT_FALSE(container.rename("presets/a.mvcp", "b"));
}

TEST(VirtualFileSystem, SeeksAreClampedToTheEntry)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    ASSERT_TRUE(Felu::Test::writeContainer(path, { { "four.bin", "abcd", 1 } }));
    VirtualFileSystem container(path);
    auto handle = container.openHandle("four.bin", FileSystem::kModeRead);
    ASSERT_NE(handle, nullptr);
    struct Case {
        std::int64_t offset;
        int whence;
        bool result;
        std::int64_t position;
    };
    const Case cases[] = {
        { 10, FileSystem::kSeekStart, true, 4 },  { 0, FileSystem::kSeekEnd, true, 4 },
        { 1, FileSystem::kSeekEnd, true, 3 },     { 7, FileSystem::kSeekCurrent, true, 4 },
        { 9, FileSystem::kSeekEnd, false, 0 },    { 2, FileSystem::kSeekCurrent, true, 2 },
        { -1, FileSystem::kSeekStart, false, 0 }, { 1, 7, false, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handle->seek(c.offset, c.whence), c.result) << c.offset << "/" << c.whence;
        EXPECT_EQ(handle->tell(), c.position) << c.offset << "/" << c.whence;
    }
    ASSERT_TRUE(handle->seek(1, FileSystem::kSeekStart));
    char buffer[8] = {};
    EXPECT_EQ(handle->read(buffer, 1, 8), 3u);
    EXPECT_EQ(std::string(buffer, 3), "bcd");
    EXPECT_TRUE(handle->eof());
}

TEST(VirtualFileSystem, WritesThroughTheContainerChangeNothing)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    ASSERT_TRUE(Felu::Test::writeContainer(path, { { "a.txt", "original" } }));
    const std::string before = dir.read("c.mvcz");
    VirtualFileSystem container(path);

    EXPECT_FALSE(container.saveFile("a.txt", "replaced", true));
    EXPECT_FALSE(container.saveFile("a.txt", "replaced", false));
    container.writeFile("a.txt", "replaced");
    for (int mode : { FileSystem::kModeCreate, FileSystem::kModeUpdate, FileSystem::kModeAddFile })
        EXPECT_EQ(container.openHandle("a.txt", mode), nullptr) << mode;
    EXPECT_EQ(dir.read("c.mvcz"), before);
    EXPECT_EQ(container.readFile("a.txt"), "original");
}

TEST(VirtualFileSystem, AnAppendThatFailsLeavesTheContainerAsItWas)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    ASSERT_TRUE(Felu::Test::writeContainer(path, { { "a.txt", "kept" } }));
    const std::string before = dir.read("c.mvcz");
    VirtualFileSystem container(path);

    MemoryHandle dry(std::string(100000, 'd'));
    dry.deliverLimit = 40000; // says 100000 bytes, runs dry after 40000
    EXPECT_FALSE(container.addFile(dry, "dry.bin", 1, nullptr));

    MemoryHandle huge("tiny");
    huge.reportedSize = std::size_t(1) << 31;
    EXPECT_FALSE(container.addFile(huge, "huge.bin", 0, nullptr));

    MemoryHandle fine("fine");
    EXPECT_FALSE(container.addFile(fine, "", 0, nullptr));
    EXPECT_FALSE(container.addFile(fine, "../outside.txt", 0, nullptr));
    EXPECT_FALSE(container.addFile(fine, std::string(70000, 'n'), 0, nullptr));

    EXPECT_EQ(dir.read("c.mvcz"), before);
    EXPECT_EQ(names(container), std::vector<std::string>({ "a.txt" }));

    EXPECT_TRUE(container.addFile(fine, "b.txt", 2, nullptr));
    EXPECT_EQ(VirtualFileSystem(path).readFile("b.txt"), "fine");
}

TEST(VirtualFileSystem, NeverAppendsToAFileThatIsNotAContainer)
{
    TempDir dir;
    const auto notes = dir.write("notes.txt", "my own notes");
    VirtualFileSystem container(notes.string());
    MemoryHandle source("entry");
    EXPECT_FALSE(container.addFile(source, "a.txt", 0, nullptr));
    EXPECT_EQ(dir.read("notes.txt"), "my own notes");

    VirtualFileSystem missing((dir / "missing.mvcz").string());
    EXPECT_FALSE(missing.addFile(source, "a.txt", 0, nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.mvcz"));
}

TEST(VirtualFileSystem, ReadsReportWhatTheFileActuallyHeld)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    ASSERT_TRUE(Felu::Test::writeContainer(path, { { "long.bin", std::string(1000, 'L') } }));
    VirtualFileSystem container(path);
    VirtualFileSystem::Entry entry;
    ASSERT_TRUE(container.findEntry("long.bin", entry));
    std::filesystem::resize_file(path, entry.start + 600); // cut after indexing

    auto handle = container.openHandle("long.bin", FileSystem::kModeRead);
    ASSERT_NE(handle, nullptr);
    std::string buffer(1000, '\0');
    EXPECT_EQ(handle->read(buffer.data(), 1, 1000), 600u);
    EXPECT_EQ(handle->tell(), 600);
    EXPECT_FALSE(handle->eof());
}

TEST(VirtualFileSystem, AHandleOutlivesItsFileSystem)
{
    TempDir dir;
    const std::string path = (dir / "c.mvcz").string();
    ASSERT_TRUE(Felu::Test::writeContainer(path, { { "a.txt", "survives", 2 } }));
    auto container = std::make_unique<VirtualFileSystem>(path);
    auto open = container->openHandle("a.txt", FileSystem::kModeRead);
    auto closed = container->createHandle();
    container.reset();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(FileSystem::readAll(*open, false), "survives");
    ASSERT_TRUE(closed->open("a.txt", FileSystem::kModeRead));
    EXPECT_EQ(FileSystem::readAll(*closed, false), "survives");
}

TEST(VirtualFileSystem, PermutationsAreInvertibleAndDependOnNameAndSize)
{
    const auto base = VirtualFileSystem::makePermutation("a.wav", 10);
    for (const auto& table : { base, VirtualFileSystem::makePermutation("", 0),
                               VirtualFileSystem::makePermutation("", 77) }) {
        const auto inverse = VirtualFileSystem::invertPermutation(table);
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(inverse[table[static_cast<std::size_t>(k)]], k);
    }
    EXPECT_EQ(VirtualFileSystem::makePermutation("a.wav", 10), base);
    EXPECT_NE(VirtualFileSystem::makePermutation("b.wav", 10), base);
    EXPECT_NE(VirtualFileSystem::makePermutation("a.wav", 11), base);

    std::string name = "presets/a.mvcp";
    VirtualFileSystem::scrambleName(name, 0xA1B2C3D4u);
    EXPECT_NE(name, "presets/a.mvcp");
    VirtualFileSystem::scrambleName(name, 0xA1B2C3D4u);
    EXPECT_EQ(name, "presets/a.mvcp");
}

// Crafted container files: each must open promptly and index only sound records.
TEST(ContainerIndexSanitized, CraftedFilesIndexOnlySoundRecords)
{
    const std::string header = Felu::Test::containerHeaderBytes();
    const std::string first = Felu::Test::containerRecordBytes("first.txt", "one", 0, 0x01020304u);
    const std::string second = Felu::Test::containerRecordBytes("second.txt", "two", 0, 0xF0E0D0C0u);
    std::string wrongMagic = header + first;
    wrongMagic[1] = 'X';

    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> expected;
    };
    const std::string secondCut = second.substr(0, 20);
    const Case cases[] = {
        { "wrong magic", wrongMagic, {} },
        { "header only", header, {} },
        { "short header", header.substr(0, 20), {} },
        { "two records", header + first + second, { "first.txt", "second.txt" } },
        { "24 zero bytes between records", header + first + std::string(24, '\0') + second,
          { "first.txt", "second.txt" } },
        { "empty name with flag 2", header + Felu::Test::containerRecordBytes("", "zz", 2, 0x11u) + second,
          { "second.txt" } },
        { "size 0xFFFFFFF0",
          header + first + Felu::Test::containerRecordBytes("huge.bin", "abc", 0, 0x22u, 0xFFFFFFF0u) + second,
          { "first.txt" } },
        { "size past the end of the file",
          header + first + Felu::Test::containerRecordBytes("long.bin", "abc", 0, 0x33u, 4u), { "first.txt" } },
        { "cut inside a record", header + first + secondCut, { "first.txt" } },
        { "cut inside the check word", header + first + second.substr(0, 9), { "first.txt" } },
        { "names leaving the root",
          header + Felu::Test::containerRecordBytes("../x", "a", 0, 0x44u)
              + Felu::Test::containerRecordBytes("/abs", "b", 0, 0x55u) + second,
          { "second.txt" } },
        { "garbage only", header + std::string(1000, '\x5A'), {} },
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir / "crafted.mvcz";
        writeBytes(path, c.bytes);
        VirtualFileSystem container(path.string());
        EXPECT_EQ(names(container), c.expected) << c.what;
        for (const auto& name : c.expected)
            EXPECT_FALSE(container.readFile(name).empty()) << c.what << ": " << name;
    }
}

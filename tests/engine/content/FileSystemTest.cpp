#include "engine/content/FileSystem.h"
#include "engine/content/PhysicalFileSystem.h"
#include "engine/content/VirtualFileSystem.h"
#include "engine/content/ZipFileSystem.h"
#include "framework/state/ZlibCodec.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Felu::Test::ContentFile;
using Felu::Test::MemoryHandle;
using Felu::Test::TempDir;

namespace {

using PathSet = std::set<std::string>;

const std::vector<ContentFile>& contentTree()
{
    static const std::vector<ContentFile> files = {
        { "presets/a.mvcp", "preset a" },
        { "presets/a.b.mvcp", "preset a.b" },
        { "presets/a.MVCP", "upper case" },
        { "presets/a.mvcp.bak", "backup" },
        { "presets/x/a.mvcp", "nested a" },
        { "presets/x/y/b.mvcp", "deeper b" },
        { "presetsX/c.mvcp", "sibling folder" },
        { "scripts/main.js", "main();" },
        { "scripts/lib/util.js", "util();" },
        { "readme.txt", "read me" },
    };
    return files;
}

struct NamedFileSystem {
    std::string kind;
    std::unique_ptr<FileSystem> fileSystem;
};

// The same files as a folder, as a zip archive and as a container, each opened by the factory.
std::vector<NamedFileSystem> buildAllKinds(const TempDir& dir, const std::vector<ContentFile>& files)
{
    const auto folder = dir / "folder";
    std::filesystem::create_directories(folder);
    Felu::Test::writeFolderTree(folder, files);
    const std::string zip = (dir / "content.zip").string();
    EXPECT_TRUE(Felu::Test::writeZipArchive(zip, files));
    const std::string container = (dir / "content.mvcz").string();
    EXPECT_TRUE(Felu::Test::writeContainer(container, files));

    std::vector<NamedFileSystem> all;
    all.push_back({ "folder", FileSystem::open(folder) });
    all.push_back({ "zip", FileSystem::open(zip) });
    all.push_back({ "container", FileSystem::open(container) });
    for (const auto& item : all)
        EXPECT_NE(item.fileSystem, nullptr) << item.kind;
    return all;
}

PathSet listing(const FileSystem& fileSystem, const std::string& folder, int depth)
{
    PathSet paths;
    fileSystem.enumerate([&](const std::string& path) { EXPECT_TRUE(paths.insert(path).second) << path; }, folder,
                         depth);
    return paths;
}

std::string zlibOf(const std::string& text) { return *Vudarar::ZlibCodec::deflateFast(text); }

} // namespace

TEST(FileSystem, ListsTheSameFilesInEveryKindByFolderAndDepth)
{
    struct Case {
        const char* folder;
        int depth;
        PathSet expected;
    };
    const PathSet presetsTop = { "a.mvcp", "a.b.mvcp", "a.MVCP", "a.mvcp.bak" };
    PathSet presetsOneDown = presetsTop;
    presetsOneDown.insert("x/a.mvcp");
    PathSet presetsAll = presetsOneDown;
    presetsAll.insert("x/y/b.mvcp");
    PathSet everything;
    for (const auto& file : contentTree())
        everything.insert(file.path);
    const PathSet rootOneDown = { "readme.txt",         "presets/a.mvcp", "presets/a.b.mvcp", "presets/a.MVCP",
                                  "presets/a.mvcp.bak", "presetsX/c.mvcp", "scripts/main.js" };
    const Case cases[] = {
        { "presets", 0, presetsTop },      { "presets/", 0, presetsTop },     { "presets", 1, presetsOneDown },
        { "presets/", 1, presetsOneDown }, { "presets", -1, presetsAll },     { "presets/", -1, presetsAll },
        { "", 0, { "readme.txt" } },       { "", 1, rootOneDown },            { "", -1, everything },
        { "scripts", -1, { "main.js", "lib/util.js" } },
    };

    TempDir dir;
    for (const auto& item : buildAllKinds(dir, contentTree())) {
        for (const auto& c : cases)
            EXPECT_EQ(listing(*item.fileSystem, c.folder, c.depth), c.expected)
                << item.kind << " folder '" << c.folder << "' depth " << c.depth;
    }
}

TEST(FileSystem, CollectsFilesOfOneExtensionSortedByByte)
{
    std::vector<ContentFile> files = contentTree();
    files.push_back({ "presets/.mvcp", "only an extension" });
    const std::vector<std::string> expected = { "a.b.mvcp", "a.mvcp", "x/a.mvcp", "x/y/b.mvcp" };

    TempDir dir;
    for (const auto& item : buildAllKinds(dir, files))
        EXPECT_EQ(item.fileSystem->collectFilesOfType("mvcp", "presets", -1), expected) << item.kind;
}

TEST(FileSystem, ScriptListingKeepsEveryFileOrOneExtension)
{
    TempDir dir;
    PathSet everything;
    for (const auto& file : contentTree())
        everything.insert(file.path);
    for (const auto& item : buildAllKinds(dir, contentTree())) {
        const auto all = item.fileSystem->scriptEnumerate("*");
        EXPECT_EQ(PathSet(all.begin(), all.end()), everything) << item.kind;
        const auto scripts = item.fileSystem->scriptEnumerate("js");
        EXPECT_EQ(PathSet(scripts.begin(), scripts.end()), PathSet({ "scripts/main.js", "scripts/lib/util.js" }))
            << item.kind;
        EXPECT_EQ(item.fileSystem->countFiles([](const std::string& p) { return p.back() == 's'; }, "scripts", -1),
                  2)
            << item.kind;
    }
}

TEST(FileSystem, CleansPathsBeforeReading)
{
    struct Case {
        const char* raw;
        const char* clean;
    };
    const Case cases[] = {
        { "a\\b", "a/b" }, { "a//b", "a/b" },     { "a///b", "a/b" },       { "//a", "/a" },
        { "./a", "./a" },  { "a/../b", "a/../b" }, { "A\\\\B//c", "A/B/c" }, { "", "" },
    };
    for (const auto& c : cases) {
        std::string path = c.raw;
        FileSystem::normalizePath(path);
        EXPECT_EQ(path, c.clean) << c.raw;
    }

    TempDir dir;
    for (const auto& item : buildAllKinds(dir, contentTree())) {
        for (const char* raw : { "presets\\a.mvcp", "presets//a.mvcp", "presets\\\\a.mvcp" })
            EXPECT_EQ(item.fileSystem->readFile(raw), "preset a") << item.kind << " " << raw;
        EXPECT_EQ(item.fileSystem->readFile("presets", "x/a.mvcp", true), "nested a") << item.kind;
        EXPECT_EQ(item.fileSystem->readFile("presets/", "x/a.mvcp", true), "nested a") << item.kind;
    }
}

TEST(FileSystem, ReadsEmptyRawAndCompressedFiles)
{
    const std::string plain = "{\"editorWidth\": 800}";
    const std::string notZlib = "xylophone, not a zlib stream";
    const std::vector<ContentFile> files = {
        { "empty.bin", "" },
        { "x.txt", notZlib },
        { "packed.json", zlibOf(plain) },
    };

    TempDir dir;
    for (const auto& item : buildAllKinds(dir, files)) {
        const FileSystem& fs = *item.fileSystem;
        EXPECT_EQ(fs.readFile("empty.bin", true), "") << item.kind;
        EXPECT_EQ(fs.readFile("empty.bin", false), "") << item.kind;
        EXPECT_EQ(fs.readFile("x.txt"), notZlib) << item.kind;
        EXPECT_EQ(fs.readFile("packed.json"), plain) << item.kind;
        EXPECT_EQ(fs.readFile("missing.txt"), "") << item.kind;

        std::vector<std::uint8_t> bytes { 1, 2, 3 };
        EXPECT_FALSE(fs.readFile("missing.txt", bytes)) << item.kind;
        EXPECT_TRUE(bytes.empty());
        ASSERT_TRUE(fs.readFile("packed.json", bytes)) << item.kind;
        // The archive writer stores zlib sources inflated; the others keep the bytes.
        const std::string expectedRaw = item.kind == "zip" ? plain : zlibOf(plain);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expectedRaw) << item.kind;
        EXPECT_EQ(fs.readFile("packed.json", false), expectedRaw) << item.kind;
    }
}

TEST(FileSystem, ReadsNothingLargerThanItsLimits)
{
    const std::string big(4096, 'a');
    const std::string packed = zlibOf(big);
    TempDir dir;
    const std::vector<ContentFile> files = { { "big.txt", big }, { "packed.txt", packed } };
    for (const auto& item : buildAllKinds(dir, files)) {
        {
            Felu::Test::ScopedContentLimits limits({ 1024, 1 << 20, 1 << 20 });
            EXPECT_EQ(item.fileSystem->readFile("big.txt"), "") << item.kind;
            std::vector<std::uint8_t> bytes;
            EXPECT_FALSE(item.fileSystem->readFile("big.txt", bytes)) << item.kind;
        }
        if (item.kind != "zip") {
            Felu::Test::ScopedContentLimits limits({ 1 << 20, 1024, 1 << 20 });
            EXPECT_EQ(item.fileSystem->readFile("packed.txt"), packed) << item.kind << ": too large to inflate";
        }
        EXPECT_EQ(item.fileSystem->readFile("big.txt"), big) << item.kind;
    }
}

TEST(FileSystem, TurnsModeFlagsIntoStdioModes)
{
    struct Case {
        int mode;
        const char* text;
    };
    const Case cases[] = { { 19, "rb" }, { 3, "rb" }, { 9, "wb" }, { 5, "r+b" }, { 11, "w+b" }, { 12, "w" },
                           { 16, "r" },  { 0, "r" },  { 4, "r+" }, { 10, "w+" } };
    for (const auto& c : cases)
        EXPECT_EQ(FileSystem::modeString(c.mode), c.text) << c.mode;
    EXPECT_EQ(FileSystem::modeString(FileSystem::kModeRead), "rb");
    EXPECT_EQ(FileSystem::modeString(FileSystem::kModeAddFile), "w+b");
}

TEST(FileSystem, SavingWithoutCreateNeedsAnExistingFile)
{
    TempDir dir;
    PhysicalFileSystem folder(dir.path());
    EXPECT_FALSE(folder.saveFile("missing.txt", "data", false));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));

    dir.write("present.txt", "0123456789");
    EXPECT_TRUE(folder.saveFile("present.txt", "abc", false));
    EXPECT_EQ(dir.read("present.txt"), "abc3456789"); // overwritten from the start, not shortened
    EXPECT_TRUE(folder.saveFile("present.txt", "new", true));
    EXPECT_EQ(dir.read("present.txt"), "new");
}

TEST(FileSystem, CopyStopsAfterTheFirstShortReadAndWritesNothingMore)
{
    TempDir dir;
    PhysicalFileSystem folder(dir.path());
    MemoryHandle source(std::string(2048, 'q'));
    MemoryHandle target;
    ASSERT_TRUE(folder.addFile(source, "copy.bin", 0, &target));
    EXPECT_EQ(source.readCounts, (std::vector<std::size_t> { 1024, 1024, 0 }));
    EXPECT_EQ(target.writeCalls, 2u);
    EXPECT_EQ(target.data, std::string(2048, 'q'));
    EXPECT_EQ(target.openedMode, FileSystem::kModeAddFile);
    EXPECT_FALSE(target.isOpen);
}

TEST(FileSystem, CopyThatCannotWriteEverythingFailsAndLeavesNoPartialFile)
{
    TempDir dir;
    // Writes through a handle that stops short after 100 bytes.
    class ShortWritingFolder : public PhysicalFileSystem {
    public:
        using PhysicalFileSystem::PhysicalFileSystem;
        std::unique_ptr<Handle> createHandle() const override
        {
            auto handle = std::make_unique<MemoryHandle>();
            handle->writeCapacity = 100;
            return handle;
        }
    };
    dir.write("partial.bin", "stale bytes");
    ShortWritingFolder folder(dir.path());
    MemoryHandle source(std::string(3000, 'z'));
    EXPECT_FALSE(folder.addFile(source, "partial.bin", 0, nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir / "partial.bin"));

    // The generic whole-file save reports the short write too.
    class ShortWritingContainer : public VirtualFileSystem {
    public:
        using VirtualFileSystem::VirtualFileSystem;
        std::unique_ptr<Handle> createHandle() const override
        {
            auto handle = std::make_unique<MemoryHandle>();
            handle->writeCapacity = 2;
            return handle;
        }
    };
    ShortWritingContainer container((dir / "c.mvcz").string());
    EXPECT_FALSE(container.saveFile("a.txt", "more than two bytes", true));
}

TEST(FileSystem, CopiesAZipIntoAFolderByteForByte)
{
    TempDir dir;
    std::vector<ContentFile> files = contentTree();
    files.push_back({ "binary/all-bytes.bin", std::string() });
    for (int b = 0; b < 256; ++b)
        files.back().bytes.push_back(static_cast<char>(b));
    const std::string zip = (dir / "source.zip").string();
    ASSERT_TRUE(Felu::Test::writeZipArchive(zip, files));
    ZipFileSystem source(zip, false);
    std::filesystem::create_directories(dir / "copy");
    PhysicalFileSystem target(dir / "copy");

    EXPECT_TRUE(target.copyAllFilesFrom(source, [](const std::string&, unsigned char&) { return true; }));
    for (const auto& file : files)
        EXPECT_EQ(dir.read("copy/" + file.path), file.bytes) << file.path;
}

TEST(FileSystem, CopiesAFolderIntoAContainerWithTheFilterFlags)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "source");
    Felu::Test::writeFolderTree(dir / "source", contentTree());
    PhysicalFileSystem source(dir / "source");
    const std::string path = (dir / "out.mvcz").string();
    {
        VirtualFileSystem container(path);
        ASSERT_TRUE(container.createEmpty());
        EXPECT_TRUE(container.copyAllFilesFrom(source, [](const std::string& p, unsigned char& flags) {
            flags = 2;
            return p != "readme.txt";
        }));
    }
    VirtualFileSystem reopened(path);
    for (const auto& file : contentTree()) {
        VirtualFileSystem::Entry entry;
        if (file.path == "readme.txt") {
            EXPECT_FALSE(reopened.findEntry(file.path, entry));
            continue;
        }
        ASSERT_TRUE(reopened.findEntry(file.path, entry)) << file.path;
        EXPECT_EQ(entry.flags, 2);
        EXPECT_EQ(reopened.readFile(file.path), file.bytes) << file.path;
    }
}

namespace {

// Lists fixed names; every name exists, but `unopenable` cannot be opened.
class ListingFileSystem : public FileSystem {
public:
    ListingFileSystem(std::vector<std::string> names, std::string unopenable)
        : names(std::move(names)), unopenable(std::move(unopenable))
    {
    }
    std::unique_ptr<Handle> createHandle() const override
    {
        class Handle : public MemoryHandle {
        public:
            explicit Handle(std::string refused) : MemoryHandle("bytes"), refused(std::move(refused)) {}
            bool open(const std::string& path, int mode) override
            {
                opensSuccessfully = path != refused;
                return MemoryHandle::open(path, mode);
            }
            std::string refused;
        };
        return std::make_unique<Handle>(unopenable);
    }
    bool remove(const std::string&) override { return false; }
    bool rename(const std::string&, const std::string&) override { return false; }
    void enumerate(EnumerateCallback callback, const std::string&, int) const override
    {
        for (const auto& name : names)
            callback(name);
    }
    bool fileExists(const std::string&) const override { return true; }
    bool isHidden(const std::string&) const override { return false; }
    bool createDirectories(const std::string&) override { return true; }
    std::string getRootPath() const override { return {}; }

private:
    std::vector<std::string> names;
    std::string unopenable;
};

} // namespace

TEST(FileSystem, CopyingAllFilesSkipsWhatCannotBeOpenedOrWouldLeaveTheRoot)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "target");
    PhysicalFileSystem target(dir / "target");
    ListingFileSystem source({ "good.txt", "locked.txt", "../escaped.txt", "also/good.txt" }, "locked.txt");

    EXPECT_FALSE(target.copyAllFilesFrom(source, {}));
    EXPECT_EQ(dir.read("target/good.txt"), "bytes");
    EXPECT_EQ(dir.read("target/also/good.txt"), "bytes");
    EXPECT_FALSE(std::filesystem::exists(dir / "target/locked.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped.txt"));
}

TEST(FileSystem, OpensTheKindThatMatchesThePath)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    ASSERT_TRUE(Felu::Test::writeZipArchive((dir / "content.zip").string(), { { "a.txt", "zip" } }));
    std::filesystem::copy_file(dir / "content.zip", dir / "content.ZIP");
    ASSERT_TRUE(Felu::Test::writeContainer((dir / "content.mvcz").string(), { { "a.txt", "container" } }));
    dir.write("notes.txt", "just text");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(dir / "folder", dir / "link");

    enum class Kind { Folder, Zip, Container, None };
    struct Case {
        const char* name;
        Kind kind;
        std::size_t files;
    };
    const Case cases[] = {
        { "folder", Kind::Folder, 0 },   { "content.zip", Kind::Zip, 1 },    { "content.ZIP", Kind::Container, 0 },
        { "content.mvcz", Kind::Container, 1 }, { "notes.txt", Kind::Container, 0 }, { "missing", Kind::None, 0 },
        { "fifo", Kind::None, 0 },       { "link", Kind::Folder, 0 },
    };
    for (const auto& c : cases) {
        auto fileSystem = FileSystem::open(dir / c.name);
        switch (c.kind) {
        case Kind::Folder: EXPECT_NE(dynamic_cast<PhysicalFileSystem*>(fileSystem.get()), nullptr) << c.name; break;
        case Kind::Zip: EXPECT_NE(dynamic_cast<ZipFileSystem*>(fileSystem.get()), nullptr) << c.name; break;
        case Kind::Container:
            EXPECT_NE(dynamic_cast<VirtualFileSystem*>(fileSystem.get()), nullptr) << c.name;
            break;
        case Kind::None: EXPECT_EQ(fileSystem, nullptr) << c.name; break;
        }
        if (fileSystem != nullptr) {
            EXPECT_TRUE(fileSystem->isConfined()) << c.name;
            EXPECT_EQ(listing(*fileSystem, "", -1).size(), c.files) << c.name;
        }
    }
}

TEST(FileSystem, ConfinementRefusesPathsThatLeaveTheRoot)
{
    struct Case {
        const char* path;
        bool contained;
    };
    const Case cases[] = {
        { "a/b.txt", true },  { "", true },          { "./a", true },         { "a..b/c", true },
        { "..a", true },      { "/etc/x", false },   { "../x", false },       { "a/../../x", false },
        { "a/..", false },    { "..", false },       { "a\\..\\x", false },   { "\\abs", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSystem::isContainedPath(c.path), c.contained) << c.path;
    EXPECT_FALSE(FileSystem::isContainedPath(std::string("a\0b", 3)));
}

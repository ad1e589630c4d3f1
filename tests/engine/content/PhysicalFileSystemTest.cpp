/*
 * Runs PhysicalFileSystem against real folders on disk: how paths are resolved and refused, what
 * listings contain, how handles report their position and end, and what a failed write leaves
 * behind. Each test builds its own TempDir and roots one or more file systems in it. It then
 * compares their answers with the disk itself, read through std::filesystem or the test helpers,
 * so an operation that reports one thing and does another is caught. Several tests depend on POSIX
 * features such as file modes, symbolic links and FIFOs.
 */
#include "engine/content/PhysicalFileSystem.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Felu::Test::ScopedFileSizeLimit;

using Felu::Test::MemoryHandle;
using Felu::Test::TempDir;

namespace {

// Returns a multiset, so the order of the listing does not matter but a file reported twice fails
// the comparison. Paths are relative to the listed folder, and a depth of -1 sets no limit.
std::multiset<std::string> listingPhysicalFileSystem(const FileSystem& fileSystem, const std::string& folder, int depth)
{
    std::multiset<std::string> paths;
    fileSystem.enumerate([&](const std::string& path) { paths.insert(path); }, folder, depth);
    return paths;
}

// Changes the current folder for one test.
class ScopedCurrentFolder {
public:
    // The old folder is saved in the initializer list, before the body switches away from it. The
    // current folder belongs to the whole process, so a change here is visible to every thread.
    explicit ScopedCurrentFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

} // namespace

TEST(PhysicalFileSystem, MakesARelativeRootAbsolute)
{
    TempDir dir;
    dir.write("content/a.txt", "relative");
    // Declared after dir, so the process leaves the folder before the TempDir is destroyed.
    ScopedCurrentFolder here(dir.path());
    PhysicalFileSystem fileSystem("content");
    // The current folder is reported with symbolic links resolved, so the expected path has to be
    // made canonical too, in case the temporary folder is reached through a link.
    EXPECT_EQ(fileSystem.getRootPath(), (std::filesystem::canonical(dir.path()) / "content").string());
    {
        // Reading from another current folder shows that the root was fixed at construction and is
        // not looked up again for each call.
        ScopedCurrentFolder elsewhere("/");
        EXPECT_EQ(fileSystem.readFile("a.txt"), "relative");
    }
}

TEST(PhysicalFileSystem, TrustedReachesAbsolutePathsAndConfinedDoesNot)
{
    TempDir dir;
    const auto outside = dir.write("outside/x.txt", "outside");
    std::filesystem::create_directories(dir / "root");
    PhysicalFileSystem trusted(dir / "root", FileSystem::Access::Trusted);
    // Leaving out the access argument gives a confined file system.
    PhysicalFileSystem confined(dir / "root");
    EXPECT_FALSE(trusted.isConfined());
    EXPECT_EQ(trusted.readFile(outside.string()), "outside");
    EXPECT_EQ(trusted.readFile("../outside/x.txt"), "outside");
    EXPECT_EQ(confined.readFile(outside.string()), "");
}

TEST(PhysicalFileSystem, ConfinedRefusesEveryOperationOnPathsOutsideTheRoot)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "root/a");
    dir.write("root/inside.txt", "inside");
    const auto victim = dir.write("outside/x", "keep me");
    PhysicalFileSystem confined(dir / "root");
    PhysicalFileSystem source(dir / "root", FileSystem::Access::Trusted);

    // Two absolute paths and two that climb out. The last one enters the existing folder "a"
    // first, so checking just the beginning of a path would let it through to the real file.
    const std::vector<std::string> refused = { victim.string(), "/etc/x", "../outside/x", "a/../../outside/x" };
    for (const auto& path : refused) {
        EXPECT_EQ(confined.readFile(path), "") << path;
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(confined.readFile(path, bytes)) << path;
        EXPECT_FALSE(confined.saveFile(path, "overwritten", true)) << path;
        EXPECT_FALSE(confined.saveFile(path, "overwritten", false)) << path;
        // writeFile() returns nothing, so the content check at the end of the loop is what shows
        // the refusal.
        confined.writeFile(path, "overwritten");
        // The outside path is tried as the destination here and as the source in the next check;
        // both ends have to be refused.
        EXPECT_FALSE(confined.copyFile(source, "inside.txt", path, 0)) << path;
        EXPECT_FALSE(confined.copyFile(confined, path, "copied.txt", 0)) << path;
        EXPECT_FALSE(confined.remove(path)) << path;
        EXPECT_FALSE(confined.rename(path, "moved")) << path;
        EXPECT_FALSE(confined.rename("inside.txt", path)) << path;
        EXPECT_FALSE(confined.createDirectories(path + "/made")) << path;
        EXPECT_FALSE(confined.fileExists(path)) << path;
        // Cutting at the last slash lists the folder that holds the file, which for the first path
        // exists and is not empty.
        EXPECT_TRUE(listingPhysicalFileSystem(confined, path.substr(0, path.rfind('/')), -1).empty()) << path;
        EXPECT_EQ(confined.openHandle(path, FileSystem::kModeRead), nullptr) << path;
        MemoryHandle data("added");
        EXPECT_FALSE(confined.addFile(data, path, 0, nullptr)) << path;
        EXPECT_EQ(Felu::Test::readFileBytes(victim), "keep me") << path;
    }
    // The refused rename out of the root must leave its source in place, not remove it first and
    // then fail.
    EXPECT_TRUE(std::filesystem::exists(dir / "root/inside.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "root/copied.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "outside/x/made"));
}

TEST(PhysicalFileSystem, RemovingAMissingPathSucceedsAndListingAMissingFolderMakesIt)
{
    TempDir dir;
    PhysicalFileSystem fileSystem(dir.path());
    EXPECT_TRUE(fileSystem.remove("never-there.txt"));
    // Listing makes the missing folder when its parent exists. For "no/parent" the parent is
    // missing too, and nothing is made, not even "no".
    EXPECT_TRUE(listingPhysicalFileSystem(fileSystem, "new-folder", -1).empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new-folder"));
    EXPECT_TRUE(listingPhysicalFileSystem(fileSystem, "no/parent", -1).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(PhysicalFileSystem, LeavesUnreadableAndDotFilesOutOfListings)
{
    TempDir dir;
    dir.write("presets/a.mvcp", "a");
    dir.write("presets/.x.mvcp", "dot");
    const auto locked = dir.write("presets/locked.mvcp", "locked");
    // Mode 0 removes all permissions: the file exists but cannot be opened, so a listing that
    // offered it would lead to a failed read.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    PhysicalFileSystem fileSystem(dir.path());
    EXPECT_EQ(listingPhysicalFileSystem(fileSystem, "presets", -1), std::multiset<std::string>({ "a.mvcp" }));
    EXPECT_TRUE(fileSystem.isHidden("presets/locked.mvcp"));
    EXPECT_TRUE(fileSystem.isHidden("presets/.x.mvcp"));
    // An empty path names no file and counts as hidden.
    EXPECT_TRUE(fileSystem.isHidden(""));
    EXPECT_FALSE(fileSystem.isHidden("presets/a.mvcp"));
}

TEST(PhysicalFileSystem, EndOfFileIsSetOnlyByAReadPastTheEnd)
{
    TempDir dir;
    dir.write("four.bin", "abcd");
    PhysicalFileSystem fileSystem(dir.path());
    auto handle = fileSystem.openHandle("four.bin", FileSystem::kModeRead);
    ASSERT_NE(handle, nullptr);
    char buffer[8];
    // Reading exactly the four bytes present reaches the end without setting the flag; it takes
    // the next read, which finds nothing, as with C streams.
    EXPECT_EQ(handle->read(buffer, 1, 4), 4u);
    EXPECT_FALSE(handle->eof());
    EXPECT_EQ(handle->read(buffer, 1, 1), 0u);
    EXPECT_TRUE(handle->eof());
    // A closed handle stays callable: it reports the end, reads nothing, stands at 0 and refuses
    // to seek.
    handle->close();
    EXPECT_TRUE(handle->eof());
    EXPECT_EQ(handle->read(buffer, 1, 1), 0u);
    EXPECT_EQ(handle->tell(), 0);
    EXPECT_FALSE(handle->seek(0, FileSystem::kSeekStart));
}

TEST(PhysicalFileSystem, ReportsSeekErrorsAndUsesSixtyFourBitOffsets)
{
    TempDir dir;
    const auto big = dir.write("sparse.bin", "");
    // Cut to 32 bits this offset would become 4096, so a narrow type anywhere on the way gives a
    // visibly wrong position.
    constexpr std::int64_t kBeyondFourGiB = (std::int64_t(1) << 32) + 4096;
    // Growing the file this way writes no data, so on file systems with sparse files it takes next
    // to no space.
    std::filesystem::resize_file(big, static_cast<std::uintmax_t>(kBeyondFourGiB));
    PhysicalFileSystem fileSystem(dir.path());
    auto handle = fileSystem.openHandle("sparse.bin", FileSystem::kModeRead);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->seek(0, FileSystem::kSeekEnd));
    EXPECT_EQ(handle->tell(), kBeyondFourGiB);
    EXPECT_TRUE(handle->seek(kBeyondFourGiB - 10, FileSystem::kSeekStart));
    EXPECT_EQ(handle->tell(), kBeyondFourGiB - 10);
    // A seek before the start fails and leaves the position where it was.
    EXPECT_FALSE(handle->seek(-1, FileSystem::kSeekStart));
    EXPECT_EQ(handle->tell(), kBeyondFourGiB - 10);
    // Too large for a whole-file read: reads as empty instead of allocating.
    EXPECT_EQ(fileSystem.readFile("sparse.bin"), "");
}

TEST(PhysicalFileSystem, AddingAFileMakesItsFolders)
{
    TempDir dir;
    PhysicalFileSystem fileSystem(dir.path());
    MemoryHandle source("deep content");
    // Neither "a" nor "a/b" exists yet; adding the file has to create both.
    ASSERT_TRUE(fileSystem.addFile(source, "a/b/c.txt", 0, nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    EXPECT_EQ(dir.read("a/b/c.txt"), "deep content");
}

TEST(PhysicalFileSystem, WalksALinkLoopOnceAtUnlimitedDepth)
{
    TempDir dir;
    dir.write("top.txt", "t");
    dir.write("a/f.txt", "f");
    dir.write("a/b/g.txt", "g");
    // Both links lead back to a folder above them, so following them blindly would give endless
    // paths such as a/to-a/to-a. Each real file must appear once, under its path without links.
    std::filesystem::create_directory_symlink(dir.path(), dir / "a/b/to-root");
    std::filesystem::create_directory_symlink(dir / "a", dir / "a/to-a");
    PhysicalFileSystem fileSystem(dir.path());
    EXPECT_EQ(listingPhysicalFileSystem(fileSystem, "", -1), std::multiset<std::string>({ "top.txt", "a/f.txt", "a/b/g.txt" }));
}

TEST(PhysicalFileSystem, ListsThroughALinkToAnotherFolder)
{
    TempDir dir;
    dir.write("elsewhere/x.txt", "x");
    std::filesystem::create_directories(dir / "root");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "root/linked");
    PhysicalFileSystem fileSystem(dir / "root");
    // The file is listed under the name of the link, not under that of the folder it points to.
    EXPECT_EQ(listingPhysicalFileSystem(fileSystem, "", -1), std::multiset<std::string>({ "linked/x.txt" }));
}

TEST(PhysicalFileSystem, AFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    dir.write("settings.json", "old content");
    PhysicalFileSystem fileSystem(dir.path());
    {
        // With files limited to 64 bytes, writing 4096 fails partway. The old content survives
        // only if the new data is not written straight over it. The limit ends with this block, so
        // the later write succeeds.
        ScopedFileSizeLimit limit(64);
        EXPECT_FALSE(fileSystem.saveFile("settings.json", std::string(4096, 'n'), true));
        fileSystem.writeFile("settings.json", std::string(4096, 'w'));
    }
    EXPECT_EQ(dir.read("settings.json"), "old content");
    // Counting entries catches a half-written temporary file, which comparing the content of
    // settings.json would miss.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

    fileSystem.writeFile("settings.json", "new content");
    EXPECT_EQ(dir.read("settings.json"), "new content");
}

TEST(PhysicalFileSystem, NeverOpensAFifoOrAFolderAsAFile)
{
    TempDir dir;
    // Opening a FIFO for reading normally waits until a writer appears, so a read that did not
    // check the file type first would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "folder");
    PhysicalFileSystem fileSystem(dir.path());
    EXPECT_EQ(fileSystem.readFile("pipe"), "");
    EXPECT_EQ(fileSystem.readFile("folder"), "");
    EXPECT_FALSE(fileSystem.fileExists("pipe"));
    EXPECT_TRUE(listingPhysicalFileSystem(fileSystem, "", -1).empty());
}

TEST(PhysicalFileSystem, HandsOutNoHandleOnceItsRootIsGone)
{
    TempDir dir;
    dir.write("root/a.txt", "a");
    PhysicalFileSystem fileSystem(dir / "root");
    // Opened while the root still exists, to compare an existing handle with new ones after the
    // removal.
    auto handle = fileSystem.openHandle("a.txt", FileSystem::kModeRead);
    ASSERT_NE(handle, nullptr);
    std::filesystem::remove_all(dir / "root");
    EXPECT_EQ(fileSystem.createHandle(), nullptr);
    EXPECT_FALSE(fileSystem.rootExists());
    char buffer[1];
    EXPECT_EQ(handle->read(buffer, 1, 1), 1u); // the open file stays readable
}

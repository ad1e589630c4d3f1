// Skin folders from paths: folders as they are, ".zip" skins unpacked into
// private folders within bounds, reused while unchanged and removed with the store.

#include "tests/support/ui/SkinFixtures.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/SkinArchive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

namespace fs = std::filesystem;
using Vudarar::GuiProperties;
using Vudarar::SkinArchive;

// Builds small zips with libzip, hands their paths to the store's prepareSkinFolder and inspects
// both the returned path and the disk. An Entry describes one zip member; for a link, its bytes
// are the target. The fixture points TMPDIR at a folder of its own, so whatever unpacking leaves
// behind can be listed there. The limits are shared state that tests lower and the fixture puts
// back. An empty returned path means the skin was refused.
struct Entry {
    std::string name;
    std::string bytes;
    enum Kind { File, Folder, Link } kind = File;
};

// Writes a zip with libzip; links carry Unix symlink attributes.
void writeZip(const fs::path& path, const std::vector<Entry>& entries)
{
    int error = 0;
    // Truncating lets a test write the same path again with new content instead of adding to the
    // old zip.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& e : entries) {
        if (e.kind == Entry::Folder) {
            ASSERT_GE(zip_dir_add(zip, e.name.c_str(), 0), 0) << e.name;
            continue;
        }
        // The last argument 0 leaves the buffer with the caller, and libzip reads it as late as
        // zip_close. The entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << e.name;
        // Unix file modes sit in the upper 16 bits of a zip's external attributes, hence the
        // shift; without this the entry would be a regular file holding the target as text.
        if (e.kind == Entry::Link)
            zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    // The zip reaches the disk here. A failed ASSERT in this helper returns from the helper alone,
    // so the calling test carries on.
    ASSERT_EQ(zip_close(zip), 0);
}

// Lists files, folders and links by their path relative to the folder. The iterator does not
// follow links to folders, so a link shows up as one name.
std::set<std::string> treeOf(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

class SkinFolders : public SkinFixture {
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        // Takes a copy of the limits that TearDown writes back, also after a failed assertion, so
        // that lowered bounds do not reach the next test.
        limits = SkinArchive::limits();
    }
    void TearDown() override
    {
        SkinArchive::limits() = limits;
        SkinFixture::TearDown();
    }

    SkinArchive::Limits limits;
    TempDir sources;
    TempDir temp; // the system's temporary folder for the test
    // Has to stay below temp: members are initialised in order of declaration, and this one reads
    // temp's path.
    ScopedEnv tmpdir { "TMPDIR", temp.str() };
};

TEST_F(SkinFolders, GivesFoldersBackAndRefusesOtherPaths)
{
    sources.write("skin/a.properties", "k = v");
    sources.write("plain.txt", "x");
    sources.write("broken.zip", "not a zip");
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        { (sources / "skin").string(), (sources / "skin").string() },
        { (sources / "missing").string(), "" },
        { (sources / "plain.txt").string(), "" },
        { (sources / "broken.zip").string(), "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(store().prepareSkinFolder(c.path), c.expected) << c.path;
    // The folder case was returned in place, not copied, and the broken zip left no half-made
    // folder.
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(SkinFolders, UnpacksOnlyTheZipsSafeRegularFilesIntoAPrivateFolder)
{
    const fs::path zipPath = sources / "skin.zip";
    // Of these six entries one may arrive. Three have paths that leave the target folder: by "..",
    // by a leading slash, and by climbing two levels after entering one. The folder entry and the
    // link are not regular files and are skipped, so "a" appears only as the parent of
    // b.properties.
    writeZip(zipPath, { { "a/b.properties", "k = v\n" },
                        { "../evil.properties", "evil = 1" },
                        { "/abs.properties", "abs = 1" },
                        { "a/../../up.properties", "up = 1" },
                        { "dir/", "", Entry::Folder },
                        { "link", "/etc/passwd", Entry::Link } });
    const std::string folder = store().prepareSkinFolder(zipPath.string());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(folder).parent_path(), temp.path());
    EXPECT_EQ(treeOf(folder), (std::set<std::string> { "a", "a/b.properties" }));
    EXPECT_EQ(readFileBytes(fs::path(folder) / "a/b.properties"), "k = v\n");
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all);
    // The three names are the unpacked folder, its "a" and "a/b.properties". An entry that climbed
    // one level would show up here as a fourth.
    EXPECT_EQ(treeOf(temp.path()).size(), 3u) << "nothing beside the unpacked folder";
    EXPECT_EQ(treeOf(sources.path()), (std::set<std::string> { "skin.zip" }));
}

TEST_F(SkinFolders, RefusesZipsOverTheBoundsAndLeavesNoFolder)
{
    writeZip(sources / "many.zip", { { "a.properties", "a=1" }, { "b.properties", "b=1" }, { "c.properties", "c=1" } });
    // 64 + 64 = 128 bytes in two files: one alone stays under the bound of 100 set below, both
    // together pass it.
    writeZip(sources / "large.zip", { { "a.properties", std::string(64, 'a') }, { "b.properties", std::string(64, 'b') } });
    SkinArchive::limits().maxEntries = 2;
    EXPECT_EQ(store().prepareSkinFolder((sources / "many.zip").string()), "");
    // Puts the entry bound back so that the byte bound alone decides the next result.
    SkinArchive::limits() = limits;
    SkinArchive::limits().maxTotalBytes = 100;
    EXPECT_EQ(store().prepareSkinFolder((sources / "large.zip").string()), "");
    EXPECT_TRUE(fs::is_empty(temp.path()));

    // Exactly the total of 128, so the bound is inclusive. The same zip was refused a moment ago,
    // which shows that a refusal is not remembered.
    SkinArchive::limits().maxTotalBytes = 128;
    EXPECT_NE(store().prepareSkinFolder((sources / "large.zip").string()), "");
}

TEST_F(SkinFolders, ReusesTheFolderOfAnUnchangedZipAndRemovesFoldersWithTheStore)
{
    const fs::path zipPath = sources / "skin.zip";
    writeZip(zipPath, { { "a.properties", "k = 1\n" } });
    const std::string first = store().prepareSkinFolder(zipPath.string());
    ASSERT_FALSE(first.empty());
    // The path is spelled differently but names the same file, so it must lead to the same folder.
    EXPECT_EQ(store().prepareSkinFolder((sources.path() / "." / "skin.zip").string()), first);

    // The content grows from 6 to 7 bytes, so the two zips differ in more than their time stamps.
    writeZip(zipPath, { { "a.properties", "k = 22\n" } });
    const std::string second = store().prepareSkinFolder(zipPath.string());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    // Preparing a changed zip removes the folder unpacked before it, so a path from an earlier
    // call must not be kept past that point.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(readFileBytes(fs::path(second) / "a.properties"), "k = 22\n");

    // Ends the store and with it the unpacked folders; the checks after it look at the disk alone.
    Vudarar::destroyExecutionners(nullptr);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

} // namespace
} // namespace Felu::Test

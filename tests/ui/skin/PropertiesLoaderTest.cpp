// The property file grammar: keys, separators, comments, escapes, continuations
// and line ends, over text and files.

#include "tests/support/TempDir.h"
#include "ui/skin/PropertiesLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Felu::Test {
namespace {

using Table = std::map<std::string, std::string>;

// Feeds property text and files to the loader and compares the complete resulting table, so a
// surplus key fails a test just as a missing one does. The loader's entries are copied into an
// ordered map, which makes the comparison independent of their order in the loader. The first two
// tests go through parse with text in memory; the last two write files to a temporary folder and
// check the size bounds and what a failed read leaves behind.
Table tableOf(const Vudarar::PropertiesLoader& loader)
{
    return Table(loader.getProperties().begin(), loader.getProperties().end());
}

// A new loader per call keeps entries of one case out of the next, since a loader keeps what it
// has read across loads. The returned table is a copy and outlives the loader.
Table parse(const std::string& text)
{
    Vudarar::PropertiesLoader loader;
    loader.loadText(text);
    return tableOf(loader);
}

TEST(PropertiesLoader, ReadsEachLineShapeAsTheGrammarSays)
{
    struct Case {
        const char* what;
        std::string text;
        Table expected;
    };
    // Some cases depend on the order of steps. The continuation joins "first " and "   second"
    // with 1 + 3 = 4 blanks, as nothing is trimmed at the join. "\t" written as an escape is
    // decoded before the value is trimmed, so alone it vanishes, but between letters it stays. The
    // NUL case passes its length, 7, because a string built from the bare literal would stop at
    // the NUL; the "w" behind it then starts a line of its own and becomes a key with an empty
    // value.
    const Case cases[] = {
        { "blanks around key, = and value", " \t key \t =  \tvalue \t", { { "key", "value" } } },
        { "colon as separator", "key : value", { { "key", "value" } } },
        { "two words without separator", "two words", { { "two words", "" } } },
        { "a later = stays in the value", "k = a=b:c", { { "k", "a=b:c" } } },
        { "# inside a value", "k = #FF0000 # kept", { { "k", "#FF0000 # kept" } } },
        { "comments after blanks", "  # one\n\t! two\nk=v", { { "k", "v" } } },
        { "continuation keeps leading blanks", "k = first \\\n   second", { { "k", "first    second" } } },
        { "an escaped tab alone is trimmed away", "k = \\t", { { "k", "" } } },
        { "escaped = and backslash", "k = a\\=b\\\\c\\#", { { "k", "a=b\\c#" } } },
        { "control escapes inside", "k = a\\tb\\nc", { { "k", "a\tb\nc" } } },
        { "backslashes in a key are plain", "a\\b = v", { { "a\\b", "v" } } },
        { "last line without line end", "a=1\nb=2", { { "a", "1" }, { "b", "2" } } },
        { "empty key", "= v", { { "", "v" } } },
        { "a key defined twice keeps the later value", "k=1\nk=2", { { "k", "2" } } },
        { "a backslash at the end ends the value", "k = v\\", { { "k", "v" } } },
        { "a NUL ends the value", std::string("k = v\0w", 7), { { "k", "v" }, { "w", "" } } },
        { "bytes pass unchanged", "k = caf\xc3\xa9", { { "k", "caf\xc3\xa9" } } },
        { "blank lines store nothing", "\n\n  \r\n\t", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), c.expected) << c.what;
}

TEST(PropertiesLoader, LineEndsOfEveryKindGiveTheSameTable)
{
    // Includes a comment, a continuation and a blank line, the places where a line end has a
    // special role. "two " and "  three" join with three blanks.
    const std::string lf = "a = 1\n# comment\nb : two \\\n  three\n\nc=3";
    Table expected = { { "a", "1" }, { "b", "two   three" }, { "c", "3" } };
    // Stops here if the LF form is wrong, as the two comparisons below would then say nothing
    // about line ends.
    ASSERT_EQ(parse(lf), expected);
    std::string crlf, cr;
    for (char ch : lf) {
        // The line end after the backslash is converted too, so the continuation has to take
        // "\r\n" as one end. If it took just the "\r", b would stay "two" and "three" would become
        // a key.
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        cr += ch == '\n' ? '\r' : ch;
    }
    EXPECT_EQ(parse(crlf), expected);
    EXPECT_EQ(parse(cr), expected);
}

TEST(PropertiesLoader, ReadsFilesAsBytesAndSkipsMissingOrOversizedOnes)
{
    TempDir folder;
    const auto path = folder.write("a.properties", "k = v\r\nw:x");
    Vudarar::PropertiesLoader loader;
    loader.loadFile(path.string());
    EXPECT_EQ(tableOf(loader), (Table { { "k", "v" }, { "w", "x" } }));

    // The same loader is used again: a missing file and a folder path are skipped without an
    // exception, and the two entries read before stay.
    loader.loadFile((folder / "missing.properties").string());
    loader.loadFile(folder.str());
    EXPECT_EQ(tableOf(loader).size(), 2u);

    std::string big = "big = 1\n";
    // The padding turns the second line into one long comment and makes the file one byte too
    // large. The first line is valid, so an empty table shows that the file was skipped whole, not
    // read up to the bound.
    big.resize(Vudarar::PropertiesLoader::kMaxFileBytes + 1, '#');
    const auto bigPath = folder.write("big.properties", big);
    Vudarar::PropertiesLoader bigLoader;
    bigLoader.loadFile(bigPath.string());
    EXPECT_TRUE(bigLoader.getProperties().empty());
}

TEST(PropertiesLoader, ReadsWholeFilesUpToTheBoundAndNothingElse)
{
    constexpr std::uintmax_t kBound = 100 * 1024; // more than one read chunk
    TempDir folder;
    const std::string atBound(kBound, 'a');
    const auto atBoundPath = folder.write("at.ttf", atBound);
    // One byte past the bound, against the file of exactly 102400 bytes above: the bound itself is
    // still allowed, and a larger file is refused, not cut short.
    const auto pastBoundPath = folder.write("past.ttf", std::string(kBound + 1, 'b'));
    const auto emptyPath = folder.write("empty.ttf", "");
    const struct {
        std::string path;
        bool read;
        std::string bytes;
    } cases[] = {
        { atBoundPath.string(), true, atBound },
        { emptyPath.string(), true, "" },
        { pastBoundPath.string(), false, "" },
        { (folder / "missing.ttf").string(), false, "" },
        { folder.str(), false, "" },
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that a refused read empties the output. An empty file gives
        // the same empty string, so callers need the return value to tell it from a failure.
        std::string bytes = "left over";
        EXPECT_EQ(Vudarar::PropertiesLoader::readFileBytes(c.path, kBound, bytes), c.read) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
}

} // namespace
} // namespace Felu::Test

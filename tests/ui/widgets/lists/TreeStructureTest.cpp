// Menu trees: byte-order sorting with its hooks, the refused and ignored edits,
// values kept per entry index, lookups of names and flag-free texts (short
// prefixes and indices outside the entries included) and path splitting.

#include "ui/widgets/lists/TreeStructure.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Vudarar {
namespace {

// Records its hooks as "changed i" and "tree".
template <typename Base>
class Recording : public Base {
public:
    using Base::Base;
    void entryChanged(int index) override { hooks.push_back("changed " + std::to_string(index)); }
    void treeChanged() override { hooks.push_back("tree"); }
    // Both hooks write to one list, so their order can be checked too. Tests clear it before an
    // edit to see the calls of that edit alone.
    std::vector<std::string> hooks;
};

using RecordingTree = Recording<TreeStructure>;
using RecordingFloatTree = Recording<TreeStructureWithData<float>>;

TEST(TreeStructure, SortsFromAnIndexInByteOrderAndTellsEachMovedIndex)
{
    RecordingTree tree(&SEPARATOR_BACKSLASH, 0);
    tree.addEntries(std::vector<std::string> { "b", "a", "C" });
    tree.hooks.clear();
    tree.sortEntries(0);
    // Upper case comes first in byte order: 'C' is 0x43 and 'a' is 0x61.
    EXPECT_EQ(tree.getEntries(), (std::vector<std::string> { "C", "a", "b" }));
    // Index 1 holds "a" before and after the sort and is reported all the same. Sorting does not
    // call the tree hook.
    EXPECT_EQ(tree.hooks, (std::vector<std::string> { "changed 0", "changed 1", "changed 2" }));

    tree.hooks.clear();
    tree.addEntries(std::vector<std::string> { "z", "y" });
    tree.hooks.clear();
    // Only the entries from index 3 on are sorted; the three before it neither move nor get a hook
    // call.
    tree.sortEntries(3);
    EXPECT_EQ(tree.getEntries(), (std::vector<std::string> { "C", "a", "b", "y", "z" }));
    EXPECT_EQ(tree.hooks, (std::vector<std::string> { "changed 3", "changed 4" }));

    tree.hooks.clear();
    tree.sortEntries(9); // past the end: nothing
    EXPECT_TRUE(tree.hooks.empty());
}

TEST(TreeStructure, TheTreeWithDataNeverSortsSoValuesStayWithTheirIndices)
{
    RecordingFloatTree tree(&SEPARATOR_BACKSLASH);
    tree.addEntry("b", 1.0f);
    tree.addEntry("a", 2.0f);
    tree.addEntry("C", 3.0f);
    tree.hooks.clear();
    // Values are kept by index, so moving the texts alone would part them from their values: "C"
    // would come to index 0 and read 1.0 instead of its 3.0. Sorting therefore does nothing here,
    // hooks included.
    tree.sortEntries(0);
    EXPECT_EQ(tree.getEntries(), (std::vector<std::string> { "b", "a", "C" }));
    EXPECT_TRUE(tree.hooks.empty());
    EXPECT_EQ(tree.getValue(1), 2.0f);
}

TEST(TreeStructure, AddsSetsAndRefusesAsEachEditSays)
{
    RecordingTree tree(&SEPARATOR_BACKSLASH, 4);
    // A single empty text is refused, whereas the list forms below keep empty texts as entries.
    tree.addEntry("");
    EXPECT_EQ(tree.getEntryCount(), 0u);
    EXPECT_TRUE(tree.hooks.empty()) << "an empty text calls no hook";

    tree.addEntry("x");
    tree.addEntry("word", MENU_FLAG_TITLE);
    EXPECT_EQ(tree.getEntry(1), MENU_FLAG_TITLE + "word");
    // A single add calls both hooks each time. Adding a list calls the entry hook per entry and
    // the tree hook once at the end.
    EXPECT_EQ(tree.hooks, (std::vector<std::string> { "changed 0", "tree", "changed 1", "tree" }));

    tree.hooks.clear();
    // Only the null pointer ends the list; the empty text in the middle becomes entry 3.
    const char* const list[] = { "p", "", "q", nullptr };
    tree.addEntries(list);
    EXPECT_EQ(tree.getEntries(), (std::vector<std::string> { "x", MENU_FLAG_TITLE + "word", "p", "", "q" }));
    EXPECT_EQ(tree.hooks, (std::vector<std::string> { "changed 2", "changed 3", "changed 4", "tree" }));

    tree.hooks.clear();
    // Adding nothing still calls the tree hook once.
    tree.addEntries(std::vector<std::string> {});
    EXPECT_EQ(tree.hooks, (std::vector<std::string> { "tree" }));

    struct Case { std::int32_t index; const char* text; bool accepted; };
    // With five entries, index 4 is the last valid one and 5 the first refused. An empty text is
    // refused even at a valid index, and a refused edit calls no hook.
    const Case cases[] = { { 5, "x", false }, { 0, "", false }, { -1, "x", false }, { 4, "r", true } };
    for (const auto& c : cases) {
        tree.hooks.clear();
        EXPECT_EQ(tree.setEntry(c.index, c.text), c.accepted) << c.index << " " << c.text;
        EXPECT_EQ(tree.hooks.size(), c.accepted ? 1u : 0u) << c.index << " " << c.text;
    }
    EXPECT_EQ(tree.getEntry(4), "r");

    tree.hooks.clear();
    // Only the first of the three swaps acts. An index swapped with itself or one outside the
    // entries changes nothing and calls no hook.
    tree.swapEntries(0, 2);
    tree.swapEntries(1, 1);
    tree.swapEntries(0, 99);
    EXPECT_EQ(tree.getEntry(0), "p");
    EXPECT_EQ(tree.getEntry(2), "x");
    EXPECT_EQ(tree.hooks, (std::vector<std::string> { "changed 0", "changed 2" }));

    tree.hooks.clear();
    tree.removeAllEntries();
    EXPECT_EQ(tree.getEntryCount(), 0u);
    EXPECT_EQ(tree.hooks, (std::vector<std::string> { "tree" }));
}

TEST(TreeStructure, ConstructsFromAListAndCopiesOrMovesEntriesWithTheSeparators)
{
    const char* const list[] = { "A\\x", "y", nullptr };
    TreeStructure tree(list, &SEPARATOR_BACKSLASH);
    // A null list is allowed and gives an empty tree. The cast picks the constructor that takes a
    // list.
    TreeStructure none(static_cast<const char* const*>(nullptr), &SEPARATOR_BACKSLASH);
    EXPECT_EQ(none.getEntryCount(), 0u);

    TreeStructure copy(tree);
    EXPECT_EQ(copy.getEntries(), tree.getEntries());
    // The addresses are compared: a copy refers to the same separator string instead of holding
    // its own, so that string has to outlive every tree using it.
    EXPECT_EQ(&copy.getSeparators(), &SEPARATOR_BACKSLASH);
    // Compared with the first tree afterwards, since the moved-from copy no longer has contents to
    // rely on. The name "x" shows that the separators came along.
    TreeStructure moved(std::move(copy));
    EXPECT_EQ(moved.getEntries(), tree.getEntries());
    EXPECT_EQ(moved.getEntryName(0), "x");
}

TEST(TreeStructure, TheTreeWithDataGivesAValueOnlyToAnEntryWithoutOne)
{
    TreeStructureWithData<float> tree(&SEPARATOR_BACKSLASH);
    // A value with an empty text adds no entry; it is meant for the last entry, if that one has no
    // value yet. Here there is no entry, so the value is dropped.
    tree.addEntry("", 3.0f); // nothing to give it to
    EXPECT_EQ(tree.getEntryCount(), 0u);
    EXPECT_FALSE(tree.hasValue(0));

    tree.addEntry("a", 1.0f);
    tree.addEntry("b");
    tree.addEntry("", 3.0f); // "b" has none yet
    // 4.0 is dropped, as "b" took 3.0 from the line before.
    tree.addEntry("", 4.0f); // "b" has one now
    ASSERT_TRUE(tree.hasValue(1));
    EXPECT_EQ(tree.getValue(0), 1.0f);
    EXPECT_EQ(tree.getValue(1), 3.0f);
    // Reading is not free of effects: asking for a missing index stores a default value there, so
    // hasValue(7) is true afterwards. The order of these two checks matters.
    EXPECT_EQ(tree.getValue(7), 0.0f) << "a missing index yields a default value";
    EXPECT_TRUE(tree.hasValue(7));

    tree.clear();
    EXPECT_FALSE(tree.hasValue(0));

    TreeStructureWithData<std::pair<int, int>> pairs(&SEPARATOR_NONE);
    pairs.addEntry("in", std::make_pair(2, 3));
    EXPECT_EQ(pairs.getValue(0), std::make_pair(2, 3));
    TreeStructureWithData<int> ints(&SEPARATOR_NONE);
    ints.addEntry("one", 1);
    EXPECT_EQ(ints.getValue(0), 1);
}

TEST(TreeStructure, NamesFlagFreeTextsAndLookupsNeverThrow)
{
    // A whole flag prefix is three bytes: 0x01, a character and a space. These texts end after
    // one, two and three of them, so removing a fixed three bytes would run past the end of the
    // first two.
    const std::string prefixCut { 'a', '\x01' };
    const std::string prefixShort { 'a', '\x01', '!' };
    const std::string prefixWhole { 'a', '\x01', '!', ' ' };
    TreeStructure tree(&SEPARATOR_SLASHES, 0);
    tree.addEntries(std::vector<std::string> { "A\\B/c", MENU_FLAG_CHECKED + "item", prefixCut, prefixShort,
                                               prefixWhole, "", "plain" });

    struct Case { std::size_t index; const char* name; std::string withoutFlags; };
    // A name is the part after the last separator and keeps its flags, while the flag-free text
    // keeps the whole path. Index 7 equals the number of entries and is the first one outside; it
    // gives empty texts.
    const Case cases[] = {
        { 0, "c", "A\\B/c" },
        { 1, "\x01* item", "item" },
        { 2, "a\x01", "a" },
        { 3, "a\x01!", "a" },
        { 4, "a\x01! ", "a" },
        { 6, "plain", "plain" },
        { 7, "", "" },
        { 1000, "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tree.getEntryName(c.index), c.name) << c.index;
        EXPECT_EQ(tree.getEntryWithoutFlags(c.index), c.withoutFlags) << c.index;
    }

    // The empty text is found as an entry like any other, and upper and lower case differ.
    EXPECT_EQ(tree.findEntry(""), 5);
    EXPECT_EQ(tree.findEntry("plain"), 6);
    EXPECT_EQ(tree.findEntry("Plain"), -1);

    // Without separators the backslash is an ordinary character, so the whole text is the name.
    TreeStructure flat(&SEPARATOR_NONE, 0);
    flat.addEntry("A\\x");
    EXPECT_EQ(flat.getEntryName(0), "A\\x");
}

TEST(TreeStructure, SplitsPathsKeepingEmptyComponents)
{
    struct Case { const std::string* separators; const char* text; std::vector<std::string> parts; };
    // Each separator ends a part, even an empty one, so n separators give n + 1 parts and an empty
    // text gives one empty part. The separator string is a set: either slash splits on its own.
    const Case cases[] = {
        { &SEPARATOR_BACKSLASH, "", { "" } },
        { &SEPARATOR_BACKSLASH, "A\\", { "A", "" } },
        { &SEPARATOR_BACKSLASH, "A\\\\B", { "A", "", "B" } },
        { &SEPARATOR_BACKSLASH, "A/B\\c", { "A/B", "c" } },
        { &SEPARATOR_SLASHES, "A/B\\c", { "A", "B", "c" } },
        { &SEPARATOR_NONE, "A\\B", { "A\\B" } },
        { &SEPARATOR_GROUP, "G\x1Dx", { "G", "x" } },
    };
    for (const auto& c : cases) {
        TreeStructure tree(c.separators, 0);
        // Filled beforehand to show that split appends to the vector and does not clear it.
        std::vector<std::string> parts { "kept" };
        tree.split(c.text, parts);
        std::vector<std::string> expected { "kept" };
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(parts, expected) << c.text;
    }
    // A null separator pointer splits nothing, just like the empty separator string.
    TreeStructure unset(static_cast<const std::string*>(nullptr), 0);
    std::vector<std::string> parts;
    unset.split("A\\B", parts);
    EXPECT_EQ(parts, (std::vector<std::string> { "A\\B" }));
}

TEST(TreeStructure, PrefixAndSeparatorConstantsHoldTheirBytes)
{
    // The bytes are spelled out because they are part of the entry texts themselves: a text
    // written by hand, such as "\x01* item" above, only works while they stay the same.
    EXPECT_EQ(MENU_FLAG_DISABLED, std::string("\x01! "));
    EXPECT_EQ(MENU_FLAG_SEPARATOR, std::string("\x01- "));
    EXPECT_EQ(MENU_FLAG_CHECKED, std::string("\x01* "));
    EXPECT_EQ(MENU_FLAG_TITLE, std::string("\x01T "));
    EXPECT_EQ(SEPARATOR_BACKSLASH, "\\");
    EXPECT_EQ(SEPARATOR_SLASHES, "\\/");
    EXPECT_TRUE(SEPARATOR_NONE.empty());
    EXPECT_EQ(SEPARATOR_GROUP, std::string(1, '\x1D'));
}

} // namespace
} // namespace Vudarar

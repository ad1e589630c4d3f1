#pragma once
// The entries of a pop-up menu: texts whose separator characters describe the
// submenus leading to each item and whose 0x01 prefix carries item flags; the
// entry index identifies the item. Filled and read on the UI thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vudarar {

// Flag prefixes: 0x01, the flag character, a space.
extern const std::string MENU_FLAG_DISABLED;
extern const std::string MENU_FLAG_SEPARATOR;
extern const std::string MENU_FLAG_CHECKED;
extern const std::string MENU_FLAG_TITLE;

// Path separator sets.
extern const std::string SEPARATOR_BACKSLASH;
extern const std::string SEPARATOR_SLASHES;
extern const std::string SEPARATOR_NONE;
extern const std::string SEPARATOR_GROUP;

class TreeStructure {
public:
    static constexpr char kFlagPrefix = '\x01';
    // The prefix bytes removed by getEntryWithoutFlags: 0x01, one flag, a space.
    static constexpr std::size_t kFlagPrefixLength = 3;

    // `separators` is not owned and must outlive the tree (null: no submenus).
    TreeStructure(const std::string* separators, std::int32_t initialCapacity);
    // Adds the texts of a null-terminated list when `list` is not null.
    TreeStructure(const char* const* list, const std::string* separators);
    TreeStructure(const TreeStructure& other);
    TreeStructure(TreeStructure&& other) noexcept;
    TreeStructure& operator=(const TreeStructure&) = delete;
    TreeStructure& operator=(TreeStructure&&) = delete;
    virtual ~TreeStructure() = default;

    // Removes every entry without calling a hook.
    virtual void clear();
    // Sorts the entries from `from` on in byte order, then tells entryChanged for each.
    virtual void sortEntries(std::uint32_t from);
    // Called when the text at `index` was added, replaced or moved.
    virtual void entryChanged(int index) {}
    // Called once after entries were appended and after all entries were removed.
    virtual void treeChanged() {}

    // Appends a non-empty text (an empty one is ignored without hooks).
    void addEntry(const std::string& text);
    void addEntry(const std::string& text, const std::string& prefix);
    // Appends every text, empty ones included, then tells treeChanged once.
    void addEntries(const char* const* list);
    void addEntries(const std::vector<std::string>& texts);
    // False for an index outside the entries or an empty text.
    bool setEntry(std::int32_t index, const std::string& text);
    // Nothing for equal indices or an index outside the entries.
    void swapEntries(std::size_t a, std::size_t b);
    void removeAllEntries();

    std::size_t getEntryCount() const { return entries.size(); }
    const std::vector<std::string>& getEntries() const { return entries; }
    const std::string& getSeparators() const;
    // The entry text itself; empty outside the entries.
    std::string getEntry(std::size_t index) const;
    // The last path component; empty outside the entries.
    std::string getEntryName(std::size_t index) const;
    // The first entry equal to `text`, or -1.
    std::int32_t findEntry(const std::string& text) const;
    // The entry without its flag prefix; a prefix cut short leaves the text before it.
    std::string getEntryWithoutFlags(std::size_t index) const;
    // Appends the path components of `text`, empty ones included.
    void split(const std::string& text, std::vector<std::string>& out) const;

protected:
    std::vector<std::string> entries;
    const std::string* separators;
};

// A tree keeping one value per entry index; sorting is disabled so that indices
// and values stay paired.
template <typename T>
class TreeStructureWithData : public TreeStructure {
public:
    explicit TreeStructureWithData(const std::string* separators, std::int32_t initialCapacity = 0)
        : TreeStructure(separators, initialCapacity)
    {
    }

    void clear() override
    {
        TreeStructure::clear();
        values.clear();
    }
    void sortEntries(std::uint32_t) override {}

    using TreeStructure::addEntry;
    // Appends `text` and gives `value` to the last entry unless it has a value
    // already; on an empty tree the value is dropped.
    void addEntry(const std::string& text, const T& value)
    {
        TreeStructure::addEntry(text);
        if (entries.empty())
            return;
        values.emplace(entries.size() - 1, value);
    }

    bool hasValue(std::size_t index) const { return values.count(index) != 0; }
    // The value of `index`; a missing one is stored as a default value.
    T& getValue(std::size_t index) { return values[index]; }

private:
    std::map<std::size_t, T> values;
};

} // namespace Vudarar

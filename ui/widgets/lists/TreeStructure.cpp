#include "ui/widgets/lists/TreeStructure.h"

#include <algorithm>

namespace Vudarar {

const std::string MENU_FLAG_DISABLED { '\x01', '!', ' ' };
const std::string MENU_FLAG_SEPARATOR { '\x01', '-', ' ' };
const std::string MENU_FLAG_CHECKED { '\x01', '*', ' ' };
const std::string MENU_FLAG_TITLE { '\x01', 'T', ' ' };

const std::string SEPARATOR_BACKSLASH { "\\" };
const std::string SEPARATOR_SLASHES { "\\/" };
const std::string SEPARATOR_NONE {};
const std::string SEPARATOR_GROUP { '\x1D' };

TreeStructure::TreeStructure(const std::string* separators, std::int32_t initialCapacity) : separators(separators)
{
    if (initialCapacity > 0)
        entries.reserve(static_cast<std::size_t>(initialCapacity));
}

TreeStructure::TreeStructure(const char* const* list, const std::string* separators) : separators(separators)
{
    if (list != nullptr)
        addEntries(list);
}

TreeStructure::TreeStructure(const TreeStructure& other) : entries(other.entries), separators(other.separators) {}

TreeStructure::TreeStructure(TreeStructure&& other) noexcept
    : entries(std::move(other.entries)), separators(other.separators)
{
}

void TreeStructure::clear() { entries.clear(); }

void TreeStructure::sortEntries(std::uint32_t from)
{
    if (from >= entries.size())
        return;
    std::sort(entries.begin() + from, entries.end());
    for (std::size_t i = from; i < entries.size(); ++i)
        entryChanged(static_cast<int>(i));
}

void TreeStructure::addEntry(const std::string& text)
{
    if (text.empty())
        return;
    entries.push_back(text);
    entryChanged(static_cast<int>(entries.size() - 1));
    treeChanged();
}

void TreeStructure::addEntry(const std::string& text, const std::string& prefix) { addEntry(prefix + text); }

void TreeStructure::addEntries(const char* const* list)
{
    for (; list != nullptr && *list != nullptr; ++list) {
        entries.emplace_back(*list);
        entryChanged(static_cast<int>(entries.size() - 1));
    }
    treeChanged();
}

void TreeStructure::addEntries(const std::vector<std::string>& texts)
{
    for (const auto& text : texts) {
        entries.push_back(text);
        entryChanged(static_cast<int>(entries.size() - 1));
    }
    treeChanged();
}

bool TreeStructure::setEntry(std::int32_t index, const std::string& text)
{
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size() || text.empty())
        return false;
    entries[static_cast<std::size_t>(index)] = text;
    entryChanged(index);
    return true;
}

void TreeStructure::swapEntries(std::size_t a, std::size_t b)
{
    if (a == b || a >= entries.size() || b >= entries.size())
        return;
    std::swap(entries[a], entries[b]);
    entryChanged(static_cast<int>(a));
    entryChanged(static_cast<int>(b));
}

void TreeStructure::removeAllEntries()
{
    clear();
    std::vector<std::string>().swap(entries);
    treeChanged();
}

const std::string& TreeStructure::getSeparators() const
{
    return separators != nullptr ? *separators : SEPARATOR_NONE;
}

std::string TreeStructure::getEntry(std::size_t index) const
{
    return index < entries.size() ? entries[index] : std::string();
}

std::string TreeStructure::getEntryName(std::size_t index) const
{
    if (index >= entries.size())
        return {};
    const std::string& entry = entries[index];
    const std::string& set = getSeparators();
    if (set.empty())
        return entry;
    const std::size_t last = entry.find_last_of(set);
    return last == std::string::npos ? entry : entry.substr(last + 1);
}

std::int32_t TreeStructure::findEntry(const std::string& text) const
{
    const auto it = std::find(entries.begin(), entries.end(), text);
    return it == entries.end() ? -1 : static_cast<std::int32_t>(it - entries.begin());
}

std::string TreeStructure::getEntryWithoutFlags(std::size_t index) const
{
    if (index >= entries.size())
        return {};
    const std::string& entry = entries[index];
    const std::size_t p = entry.find(kFlagPrefix);
    if (p == std::string::npos)
        return entry;
    if (entry.size() - p < kFlagPrefixLength)
        return entry.substr(0, p);
    return entry.substr(0, p) + entry.substr(p + kFlagPrefixLength);
}

void TreeStructure::split(const std::string& text, std::vector<std::string>& out) const
{
    const std::string& set = getSeparators();
    if (set.empty()) {
        out.push_back(text);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find_first_of(set, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace Vudarar

/*
 * Turns a content folder's list file into one shared list of names that stays unchanged once
 * built. A request looks in a process-wide map under a lock; on a miss the file is loaded through
 * the cache, its text copied, each name trimmed and the result stored for later requests. Checking
 * a single name is separate and touches no shared state.
 */
#include "dsp/instruments/fm6/Fm6AttackLists.h"

#include "dsp/content/Content.h"
#include "dsp/content/Z5ContentItem.h"

#include <map>
#include <mutex>

namespace Ysk::Z5M::FM6 {

namespace Fm6AttackListsHelpers {

std::mutex gFm6AttackListLock;

// Call only with gFm6AttackListLock held. Entries are added and not removed, so a file edited
// after its first successful load is not read again.
std::map<std::string, Fm6AttackLists::List>& byFolder()
{
    static std::map<std::string, Fm6AttackLists::List> lists;
    return lists;
}

bool fm6AttackBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string fm6AttackTrimmed(const std::string& text)
{
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && fm6AttackBlank(text[from]))
        ++from;
    while (to > from && fm6AttackBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

} // namespace Fm6AttackListsHelpers

std::string Fm6AttackLists::fileName(const char* entry)
{
    if (entry == nullptr)
        return {};
    // Trimming comes first, since a trailing line break would otherwise fail the control-character
    // test below.
    const std::string name = Fm6AttackListsHelpers::fm6AttackTrimmed(entry);
    if (name.empty() || name.find("..") != std::string::npos)
        return {};
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative and so
    // below 0x20.
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
    return name;
}

Fm6AttackLists::List Fm6AttackLists::forFolder(content* cache, const std::string& folder)
{
    using namespace Fm6AttackListsHelpers;
    if (cache == nullptr || folder.empty())
        return nullptr;
    // Held across the load too, so two instances asking for one folder read it once.
    const std::lock_guard<std::mutex> hold(gFm6AttackListLock);
    auto& lists = byFolder();
    if (const auto found = lists.find(folder); found != lists.end())
        return found->second;
    const std::string path = folder + kListFile;
    Z5ContentItem* item = cache->load(path.c_str(), false, false);
    if (item == nullptr)
        return nullptr;
    std::string text;
    if (item->data != nullptr && item->size > 0)
        text.assign(static_cast<const char*>(item->data), item->size);
    item->release();
    // Each entry trimmed, so the names shown are the names used.
    std::string names;
    std::size_t start = 0;
    // Empty entries keep their place, so later positions do not shift: " A |\r\n| B" becomes
    // "A||B".
    for (;;) {
        const std::size_t bar = text.find(vqParameterTypeString::kSeparator, start);
        names += fm6AttackTrimmed(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        names += vqParameterTypeString::kSeparator;
        start = bar + 1;
    }
    List list = std::make_shared<const vqParameterTypeString>(names.c_str(), -1);
    lists.emplace(folder, list);
    return list;
}

} // namespace Ysk::Z5M::FM6

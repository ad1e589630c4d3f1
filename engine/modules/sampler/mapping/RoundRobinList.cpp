/*
 * Stores a mode per group name for lookup by `getMode`; each store, even of the same value, and
 * `clear` raise `changed`, which a reader of the flag must lower itself.
 */
#include "engine/modules/sampler/mapping/RoundRobinList.h"

namespace Vor {

void RoundRobinList::setMode(const std::string& group, std::uint32_t mode)
{
    const auto found = modes.find(group);
    if (found == modes.end())
        modes.emplace(group, mode);
    else if (group == kNoGroup)
        return;
    else
        found->second = mode;
    changed = true;
}

std::uint32_t RoundRobinList::getMode(const std::string& group) const
{
    const auto found = modes.find(group);
    return found == modes.end() ? kModeOff : found->second;
}

void RoundRobinList::clear()
{
    modes.clear();
    changed = true;
}

} // namespace Vor

/*
 * Resolves weak entries into owning pointers, so a list found stays alive for its caller;
 * registration removes an expired entry before adding under its key.
 */
#include "engine/modules/oscillators/WavetableDataRegistry.h"

namespace Vor::Osc {

WavetableListPtr WavetableDataRegistry::findLive(const std::string& key) const
{
    const auto entry = find(key);
    return entry ? entry->lock() : nullptr;
}

bool WavetableDataRegistry::addReplacingExpired(const std::string& key, const WavetableListPtr& list)
{
    if (findLive(key) != nullptr)
        return false;
    remove(key);
    return add(key, std::weak_ptr<const WavetableList>(list));
}

} // namespace Vor::Osc

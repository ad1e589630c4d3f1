/*
 * Keeps a list of group names and an atomic index that says which one is current. The UI thread
 * builds a new list and swaps it in while processing is suspended; selecting a group later stores
 * just the index, so no string is copied on the audio thread. With N names, index N is the default
 * name and N + 1 the empty one.
 */
#include "engine/modules/midiplayers/MidiLayerGroupSource.h"

#include <utility>

namespace Vor {

MidiLayerGroupSource::MidiLayerGroupSource()
{
    table.names.assign(kNumExtraEntries, std::string());
    table.selectable.assign(kNumExtraEntries, 1);
    current.store(static_cast<std::uint32_t>(table.names.size() - 1), std::memory_order_relaxed);
}

const std::string& MidiLayerGroupSource::getCurrentGroup() const
{
    return table.names[current.load(std::memory_order_acquire)];
}

void MidiLayerGroupSource::setGroupNames(IVorInstrument* instrument, const picojson::array& names,
                                         const std::string& defaultName)
{
    Table next;
    next.names.reserve(names.size() + kNumExtraEntries);
    next.selectable.reserve(names.size() + kNumExtraEntries);
    for (const picojson::value& name : names) {
        const bool isName = name.is<std::string>();
        next.names.push_back(isName ? name.get<std::string>() : std::string());
        next.selectable.push_back(isName ? 1 : 0);
    }
    next.names.push_back(defaultName);
    next.selectable.push_back(1);
    next.names.emplace_back();
    next.selectable.push_back(1);

    // The old names end up in next, which is declared before the suspension and so is freed after
    // processing resumes. With three names the table has five entries, and index 4, the empty
    // name, becomes current.
    ScopedProcessingSuspension suspension(instrument);
    std::swap(table, next);
    current.store(static_cast<std::uint32_t>(table.names.size() - 1), std::memory_order_release);
}

bool MidiLayerGroupSource::selectGroup(std::size_t index)
{
    if (index >= getNumGroupNames() || table.selectable[index] == 0)
        return false;
    current.store(static_cast<std::uint32_t>(index), std::memory_order_release);
    return true;
}

void MidiLayerGroupSource::selectDefaultGroup()
{
    current.store(static_cast<std::uint32_t>(getNumGroupNames()), std::memory_order_release);
}

} // namespace Vor

#pragma once
// The current layer group of a MIDI player that picks groups (key switches, strings),
// read by the layer-group filters. The names are a table built on the UI thread and
// swapped with the instrument's processing suspended; the audio thread only selects an
// entry of it (one atomic index) and the filters compare through it.

#include "engine/model/IVorInstrument.h"

#include <picojson.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Vor {

class MidiLayerGroupSource {
public:
    MidiLayerGroupSource();
    virtual ~MidiLayerGroupSource() = default;

    // Audio thread or UI thread: the current group's name (empty before any is chosen).
    // The reference stays valid until the names are replaced.
    const std::string& getCurrentGroup() const;
    // Byte for byte; two empty names are equal.
    bool isCurrentGroup(const std::string& name) const { return getCurrentGroup() == name; }
    // The number of selectable names (the articulations).
    std::size_t getNumGroupNames() const { return table.names.size() - kNumExtraEntries; }

protected:
    // UI thread: replaces the names with processing suspended; entries of `names` that are
    // not strings keep their place but selecting them leaves the group unchanged. The
    // current group becomes the empty name.
    void setGroupNames(IVorInstrument* instrument, const picojson::array& names, const std::string& defaultName);
    // Audio thread: selects name `index`; false (nothing changes) past the list or for a
    // place without a name.
    bool selectGroup(std::size_t index);
    void selectDefaultGroup();

private:
    // After the articulations: the default name, then the empty name.
    static constexpr std::size_t kNumExtraEntries = 2;

    struct Table {
        std::vector<std::string> names;
        std::vector<char> selectable;
    };

    Table table;
    std::atomic<std::uint32_t> current { 0 };
};

} // namespace Vor

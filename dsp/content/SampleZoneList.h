#pragma once
// The zones of a file-based sample map, kept in play order (lowKey × 128 + lowVelocity,
// file order among equals). Filled by the map's reader on the loading thread; read-only
// once the map is shared. Owns its zones and one reference to each zone's sample.

#include "dsp/content/SampleMap.h"

namespace Ysk::Z5M {

class SampleZoneList {
public:
    static constexpr int kKeysPerRow = 128;

    SampleZoneList() = default;
    // Releases every zone's sample and deletes the zones.
    ~SampleZoneList();
    SampleZoneList(const SampleZoneList&) = delete;
    SampleZoneList& operator=(const SampleZoneList&) = delete;

    // Takes `zone`; it goes after the zones of an equal sort value.
    void insert(SampleZone* zone);
    // The first zone in list order covering key and velocity, or null.
    SampleZone* getZone(int key, int velocity) const;

    SampleZone* first() const { return zones; }
    bool hasZones() const { return zones != nullptr; }

    static int sortValue(const SampleZone& zone) { return zone.lowKey * kKeysPerRow + zone.lowVelocity; }

private:
    SampleZone* zones = nullptr;
};

} // namespace Ysk::Z5M

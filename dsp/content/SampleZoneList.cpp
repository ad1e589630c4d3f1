/*
 * Keeps zones in a singly linked list that insert holds sorted, so getZone can simply walk it and
 * stop at the first match.
 */
#include "dsp/content/SampleZoneList.h"

#include "dsp/content/Sample.h"

namespace Ysk::Z5M {

SampleZoneList::~SampleZoneList()
{
    while (zones != nullptr) {
        SampleZone* zone = zones;
        zones = zone->next;
        if (zone->sample != nullptr)
            zone->sample->release();
        delete zone;
    }
}

void SampleZoneList::insert(SampleZone* zone)
{
    if (zone == nullptr)
        return;
    const int value = sortValue(*zone);
    SampleZone** link = &zones;
    // Equal values are passed too: with < alone, the later of two overlapping zones would come
    // first and win every lookup.
    while (*link != nullptr && sortValue(**link) <= value)
        link = &(*link)->next;
    zone->next = *link;
    *link = zone;
}

SampleZone* SampleZoneList::getZone(int key, int velocity) const
{
    for (SampleZone* zone = zones; zone != nullptr; zone = zone->next)
        if (zone->lowKey <= key && key <= zone->highKey && zone->lowVelocity <= velocity
            && velocity <= zone->highVelocity)
            return zone;
    return nullptr;
}

} // namespace Ysk::Z5M

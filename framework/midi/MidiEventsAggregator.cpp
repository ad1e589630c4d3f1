/*
 * Merges the sources by comparing the event at each one's read position and delivering the
 * earliest. sources and positions run in parallel, one position per source, and both must grow and
 * rewind together.
 */
#include "framework/midi/MidiEventsAggregator.h"

namespace Vudarar {

MidiEventsAggregator::~MidiEventsAggregator()
{
    // A vector does not promise the order in which it destroys its elements, so they are popped
    // explicitly.
    while (!sources.empty())
        sources.pop_back();
}

MidiEventsSource& MidiEventsAggregator::addSource()
{
    sources.emplace_back();
    positions.push_back(0);
    return sources.back();
}

void MidiEventsAggregator::reset()
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sources[i].reset();
        positions[i] = 0;
    }
}

VstMidiEvent* MidiEventsAggregator::next()
{
    VstMidiEvent* best = nullptr;
    std::int32_t bestTime = kLatestDeliveredPosition;
    std::size_t bestSource = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const MidiEventsSource& source = sources[i];
        if (positions[i] >= source.getCount())
            continue;
        auto* event = reinterpret_cast<VstMidiEvent*>(source.getEvents()[positions[i]]);
        // Because of <=, heads at 10, 5 and 5 deliver the third source first. The starting
        // bestTime also shuts out events beyond the limit.
        if (event != nullptr && event->deltaFrames <= bestTime) {
            best = event;
            bestTime = event->deltaFrames;
            bestSource = i;
        }
    }
    if (best == nullptr)
        return nullptr;
    ++positions[bestSource];
    // The source's own cursor is advanced as well, to keep it in step with positions.
    sources[bestSource].next();
    return best;
}

std::int64_t MidiEventsAggregator::getCount() const
{
    std::int64_t total = 0;
    for (const auto& source : sources)
        total += source.getCount();
    return total;
}

} // namespace Vudarar

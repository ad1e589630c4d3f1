#pragma once
// Merges several MIDI event sources into one stream in time order. Set up with
// the host object; walked once per block on the audio thread without allocating.

#include "framework/midi/MidiEventsSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vudarar {

class MidiEventsAggregator : public IMidiEventsSource {
public:
    // Events placed later than this are never delivered.
    static constexpr std::int32_t kLatestDeliveredPosition = 1000000000;

    MidiEventsAggregator() = default;
    // Destroys the sources, last first.
    ~MidiEventsAggregator() override;

    MidiEventsAggregator(const MidiEventsAggregator&) = delete;
    MidiEventsAggregator& operator=(const MidiEventsAggregator&) = delete;

    // Set-up: appends an empty source and answers it (allocates).
    MidiEventsSource& addSource();
    MidiEventsSource& getSource(std::size_t index) { return sources[index]; }
    std::size_t getNumSources() const { return sources.size(); }

    void reset() override;
    // The earliest head among the sources; on equal positions the later source
    // wins. A null entry is skipped without being consumed.
    VstMidiEvent* next() override;
    // The sum of the sources' counts.
    std::int64_t getCount() const override;

private:
    std::vector<MidiEventsSource> sources;
    // Read position of each source, kept here because a source cannot be peeked.
    std::vector<std::int64_t> positions;
};

} // namespace Vudarar

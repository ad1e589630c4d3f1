#pragma once
// What a MIDI processor (the arpeggiator, a step sequencer) hands its notes to: the instrument
// that owns it turns each note into a time-stamped event of the block being processed. Audio
// thread only.

#include "dsp/base/vqStreamInfo.h"

#include <cstdint>

namespace Ysk::Z5M::Midi {

class MidiProcessorHandler {
public:
    // Starts note at offset of the current block; stepValue is the processor's rhythm value.
    virtual void noteOn(std::int32_t note, std::int32_t velocity, std::int32_t offset, float stepValue) = 0;
    virtual void noteOff(std::int32_t note, std::int32_t offset) = 0;
    virtual ~MidiProcessorHandler() = default;
    // Tempo, song position and transport of the block; null when the owner has none.
    virtual vqStreamInfo* getStreamInfo() = 0;

    // The short form of noteOn, with a plain step.
    void noteOn(std::int32_t note, std::int32_t velocity, std::int32_t offset) { noteOn(note, velocity, offset, 1.0f); }
};

} // namespace Ysk::Z5M::Midi

#pragma once
// A note sink for the step sequencer's tests: logs note, on/off, offset in the block and the
// time since the first block.

#include "dsp/instruments/base/template/StepSequencer.h"

#include <cstdint>
#include <vector>

namespace Felu::Test {

struct SequencedNote {
    int note;
    bool on;
    std::int32_t offset;
    std::int64_t time;
};

class RecordingSequencerHandler : public Ysk::Z5M::Midi::MidiProcessorHandler {
public:
    void noteOn(std::int32_t note, std::int32_t, std::int32_t offset, float) override
    {
        events.push_back({note, true, offset, blockStart + offset});
    }
    void noteOff(std::int32_t note, std::int32_t offset) override
    {
        events.push_back({note, false, offset, blockStart + offset});
    }
    Ysk::Z5M::vqStreamInfo* getStreamInfo() override { return withInfo ? &info : nullptr; }

    // Runs blocks of size until total samples have passed.
    template <class Sequencer>
    void run(Sequencer& seq, std::int64_t total, std::int32_t size)
    {
        for (std::int64_t done = 0; done < total; done += size) {
            seq.process(size);
            blockStart += size;
        }
    }
    std::vector<SequencedNote> onsOnly() const
    {
        std::vector<SequencedNote> ons;
        for (const SequencedNote& e : events)
            if (e.on)
                ons.push_back(e);
        return ons;
    }

    std::vector<SequencedNote> events;
    std::int64_t blockStart = 0;
    bool withInfo = false;
    Ysk::Z5M::vqStreamInfo info;
};

} // namespace Felu::Test

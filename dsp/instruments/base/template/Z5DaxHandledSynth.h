#pragma once
// A template instrument that a MIDI processor it owns (an arpeggiator, a step sequencer) plays:
// the handed notes go into a sixth time-stamped queue beside the template's five and reach the
// template's note rules at their sample like notes from outside. A handed note-on asks the
// observer for a voice as a played one does; its start is reported only once the queue kept it,
// so every reported start is later matched by an end. Audio thread only, as the template's MIDI.

#include "dsp/instruments/base/template/MidiProcessorHandler.h"
#include "dsp/instruments/base/template/Z5DaxSynth.h"

#include <cstdint>

namespace Ysk::Z5M {

template <int N, int U>
class Z5DaxHandledSynth : public Z5DaxSynth<N, U>, public Midi::MidiProcessorHandler {
public:
    using NoteQueue = TimeStampedQueue<Z5MidiEvent, Z5DaxSynthBase::kQueueSize>;
    static constexpr std::uint32_t kGranted = 1;

    Z5DaxHandledSynth(vqDSP_Parent* parent, vqStreamInfo* info, std::int32_t voiceTag)
        : Z5DaxSynth<N, U>(parent, info, voiceTag)
    {
        noteQueue.setConsumer([this](const Z5MidiEvent& e) { consumeHandedNote(e); });
        this->queueList.push_back(&noteQueue);
    }

    using Z5DaxSynthBase::noteOff;
    using Z5DaxSynthBase::noteOn;
    using Midi::MidiProcessorHandler::noteOn;

    void noteOn(std::int32_t note, std::int32_t velocity, std::int32_t offset, float) override
    {
        if (this->observer == nullptr)
            return;
        std::uint32_t answer = 0;
        this->observer->notify(this, ObserverEvent::kVoiceRequest, this->voiceTag, &answer, sizeof(answer), 0.0f);
        if (answer != kGranted)
            return;
        if (pushHanded(note, velocity, offset)) {
            const std::int32_t tag = this->voiceTag;
            this->observer->notify(this, ObserverEvent::kVoiceAllocated, 0, &tag, sizeof(tag), 0.0f);
        }
    }
    void noteOff(std::int32_t note, std::int32_t offset) override { pushHanded(note, 0, offset); }
    vqStreamInfo* getStreamInfo() override { return &this->snapshot; }

    NoteQueue& getNoteQueue() { return noteQueue; }

protected:
    NoteQueue noteQueue;

private:
    bool pushHanded(std::int32_t note, std::int32_t velocity, std::int32_t offset)
    {
        Z5MidiEvent e;
        e.code = MidiEventCode::kNoteOn;
        e.data1 = static_cast<std::uint8_t>(note & 0xFF);
        e.data2 = static_cast<std::uint8_t>(velocity & 0xFF);
        e.frame = this->eventCounter++;
        e.gain = 1.0f;
        return noteQueue.push(static_cast<std::uint32_t>(offset < 0 ? 0 : offset), e);
    }
    void consumeHandedNote(const Z5MidiEvent& e)
    {
        if (e.data2 != 0) {
            this->noteOn(e);
            return;
        }
        Z5MidiEvent off;
        off.code = MidiEventCode::kNoteOff;
        off.data1 = e.data1;
        this->noteOff(off);
    }
};

} // namespace Ysk::Z5M

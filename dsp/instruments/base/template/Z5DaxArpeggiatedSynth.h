#pragma once
// A handled-note template instrument with its arpeggiator in front of the keys, the pedal on the
// arpeggiator's hold and the mod wheel on a row; the hooks carry each one's own. Audio thread only.

#include "dsp/instruments/base/template/Arp.h"
#include "dsp/instruments/base/template/Z5DaxHandledSynth.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Ysk::Z5M {

template <int N, int U>
class Z5DaxArpeggiatedSynth : public Z5DaxHandledSynth<N, U> {
public:
    static constexpr int kModWheelController = 1;
    static constexpr float kControllerTop = 127.0f;
    static constexpr int kNoRow = -1;

    // holdRow and modWheelRow are the instrument's rows the pedal and the wheel write (kNoRow
    // for a wheel the instrument keeps in modWheelMoved).
    Z5DaxArpeggiatedSynth(vqDSP_Parent* parent, vqStreamInfo* info, std::int32_t voiceTag, int holdRow, int modWheelRow)
        : Z5DaxHandledSynth<N, U>(parent, info, voiceTag), holdRow(holdRow), modWheelRow(modWheelRow)
    {
        arp.output = this;
    }

    // A key goes to the arpeggiator first; the template takes it too only while the
    // arpeggiator is off and the instrument did not play the key itself.
    bool handleMidi(const std::uint8_t* message) override
    {
        const Z5DaxSynthBase::AudioCallScope call(*this);
        if (message == nullptr || !call.engineFree())
            return false;
        Z5DaxSynthBase::NoteMessage note;
        if (!Z5DaxSynthBase::readNoteMessage(message, note))
            return Z5DaxSynthBase::handleMidi(message);
        prepareKey(note);
        if (!note.on) {
            arp.noteOff(note.key);
            if (arp.enabled)
                return true;
            return Z5DaxSynthBase::handleMidi(message);
        }
        const bool playedByInstrument = keyPressed(note);
        arp.noteOn(note.key, static_cast<std::uint8_t>(note.velocity), note.frame);
        if (playedByInstrument || arp.enabled)
            return true;
        return Z5DaxSynthBase::handleMidi(message);
    }

    // The arpeggiator's block (or, while it is off, the end of its last note and the
    // instrument's own block work), then the template's upkeep.
    void serviceVoices(std::int64_t numFrames) override
    {
        {
            const Z5DaxSynthBase::AudioCallScope call(*this);
            if (!call.engineFree())
                return;
            const auto n = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(numFrames, 0, std::numeric_limits<std::int32_t>::max()));
            if (arp.enabled) {
                arp.process(n);
            } else {
                if (arp.isSounding())
                    arp.stopSounding(0);
                serviceWithoutArp(n);
            }
        }
        Z5DaxSynthBase::serviceVoices(numFrames);
    }

    // The pedal holds the arpeggiator's keys instead of the voices while the arpeggiator runs.
    bool isSustainOn() override { return arp.enabled ? false : this->sustainOn; }
    void setSustain(bool on) override { writeOwnRow(holdRow, on ? 1.0f : 0.0f); }
    void controller(const Z5MidiEvent& message) override
    {
        if (message.data1 == kModWheelController)
            modWheelMoved(static_cast<float>(message.data2) / kControllerTop);
    }
    void allSoundOff() override { arp.reset(); }
    void allNotesOff() override { arp.reset(); }

    // Test access.
    const Midi::Arp& getArp() const { return arp; }

protected:
    // Before the arpeggiator sees a key: lets the instrument narrow what it takes.
    virtual void prepareKey(Z5DaxSynthBase::NoteMessage&) {}
    // A pressed key, before the arpeggiator takes it; true when the instrument plays the key
    // itself, so that the template must not.
    virtual bool keyPressed(const Z5DaxSynthBase::NoteMessage&) { return false; }
    // Once per block while the arpeggiator is off.
    virtual void serviceWithoutArp(std::int32_t) {}
    // The wheel's position, 0 to 1.
    virtual void modWheelMoved(float position)
    {
        if (modWheelRow != kNoRow)
            writeOwnRow(modWheelRow, position);
    }
    // How the instrument writes a row of its own on the audio thread.
    virtual void writeOwnRow(int index, float value) { this->setOwnParameter(index, value); }

    Midi::Arp arp;

private:
    const int holdRow;
    const int modWheelRow;
};

} // namespace Ysk::Z5M

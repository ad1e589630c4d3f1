#pragma once
// Receiver of MIDI messages: decodes raw bytes into typed note, controller,
// program, aftertouch and pitch-bend operations. Audio thread; never allocates.

#include <cstdint>

namespace Vudarar {

class MidiEventsProcessor {
public:
    static constexpr int kModWheelController = 1;
    static constexpr int kVolumeController = 7;
    static constexpr int kPanController = 10;
    static constexpr int kSustainController = 64;
    static constexpr int kAllSoundOffController = 120;
    static constexpr int kAllNotesOffController = 123;
    // Controller values above this put the sustain pedal down.
    static constexpr int kSustainThreshold = 63;

    virtual ~MidiEventsProcessor() = default;

    // Decodes one message from bytes[0] … bytes[2]; system messages, running
    // status and lone data bytes are ignored.
    virtual void processMidiEvent(const unsigned char* bytes);
    // Maps modulation wheel, volume, pan, sustain and the two all-notes-off controllers.
    virtual void controlChange(int channel, int controller, int value);
    virtual void noteOn(int channel, int note, int velocity) {}
    virtual void noteOff(int channel, int note, int velocity) {}
    virtual void allNotesOff(int channel) {}
    virtual void programChange(int channel, int program) {}
    virtual void modWheel(int channel, float value) {}
    virtual void sustain(int channel, bool down) {}
    virtual void volume(int channel, float value) {}
    virtual void pan(int channel, float value) {}
    // `value` runs 0 … 1 with the centre at exactly 0.5.
    virtual void pitchBend(int channel, float value) {}
    virtual void polyAftertouch(int channel, int note, int pressure) {}
    virtual void channelAftertouch(int channel, int pressure) {}

    // The 14-bit bend value (LSB first) as 0 … 1, 8192 giving exactly 0.5.
    static float decodePitchBend(unsigned char lsb, unsigned char msb);
};

} // namespace Vudarar

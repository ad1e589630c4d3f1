#pragma once
// The voice every template instrument derives its voices from: the fields the synth's voice
// rules read and write directly, and the operations a voice supplies. Owned by its instrument;
// used on the instrument's audio thread only.

#include "dsp/host/Z5MidiEvent.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5DaxSynthVoiceBase {
public:
    Z5DaxSynthVoiceBase() = default;
    virtual ~Z5DaxSynthVoiceBase() = default;
    Z5DaxSynthVoiceBase(const Z5DaxSynthVoiceBase&) = delete;
    Z5DaxSynthVoiceBase& operator=(const Z5DaxSynthVoiceBase&) = delete;

    // Starts the note from silence.
    virtual void startNote(const Z5MidiEvent& note) = 0;
    // Starts the note again on a sounding voice, phases kept.
    virtual void retrigger(const Z5MidiEvent& note) = 0;
    // Moves a held voice to a new note without a new attack.
    virtual void legato(const Z5MidiEvent& note) = 0;
    // Changes the pitch only.
    virtual void changeNote(const Z5MidiEvent& note) = 0;
    virtual void release(const Z5MidiEvent& noteOff) = 0;
    // A short release for a stolen voice.
    virtual void fastRelease() = 0;
    virtual void kill() {}
    // Adds numFrames samples into both buffers and sets lastLeft and lastRight; false once
    // the voice has finished.
    virtual bool render(float* left, float* right, std::int64_t numFrames) = 0;
    virtual float getLevel() const = 0;
    virtual bool isPlaying() const { return !finished && !released; }
    // Stores the pedal state; a pedal-up on a voice whose key is up releases it.
    virtual void setSustain(bool on);

    // A note-off record for key: code 0x20, every other field 0.
    static Z5MidiEvent noteOffFor(int key);

    bool held = false;
    bool released = false;
    bool sustained = false;
    bool finished = false;
    std::int32_t tagUnits = 0;
    std::int32_t order = 0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    Z5MidiEvent note;
};

} // namespace Ysk::Z5M

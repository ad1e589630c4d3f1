#pragma once
// An instrument class T with a keyboard state: notes, wheels and pressure that reach T's MIDI
// operations are recorded first, then notes go on to T. Built on the UI thread; its MIDI
// operations run on the audio thread. T declares `virtual MidiKeyboardState* getKeyboardState()`.

#include "framework/midi/MidiKeyboardState.h"

#include <utility>

namespace Vudarar {

template <typename T>
class KeyboardStateMidiProcessor : public T, public KeyboardStateManager {
public:
    template <typename... Args>
    explicit KeyboardStateMidiProcessor(Args&&... args) : T(std::forward<Args>(args)...)
    {
    }

    MidiKeyboardState* getKeyboardState() override { return &keyboardState; }

    // A note outside 0 … 127 leaves the keyboard state alone and still reaches T.
    void noteOn(int channel, int note, int velocity) override
    {
        keyboardState.noteOn(note, velocity);
        T::noteOn(channel, note, velocity);
    }
    void noteOff(int channel, int note, int velocity) override
    {
        keyboardState.noteOff(note);
        T::noteOff(channel, note, velocity);
    }
    void allNotesOff(int channel) override
    {
        keyboardState.reset();
        T::allNotesOff(channel);
    }
    // Kept for the widgets only; T sees neither wheel.
    void modWheel(int channel, float value) override { keyboardState.setModulationWheel(value); }
    void pitchBend(int channel, float value) override { keyboardState.setPitchBend(value); }
    void channelAftertouch(int channel, int pressure) override { keyboardState.setChannelPressure(pressure); }

    // Set from the widgets or the engine.
    virtual void setPitchBendValue(float value) { keyboardState.setPitchBend(value); }
    virtual void setModWheelValue(float value) { keyboardState.setModulationWheel(value); }
    virtual void keyboardIdle() {}
    virtual void setChannelPressureValue(int value) { keyboardState.setChannelPressure(value); }
};

} // namespace Vudarar

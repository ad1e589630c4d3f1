#pragma once
// The real engine facade for editor tests: the shared TestEngine with a settable
// mod wheel, pitch bend and keyboard state, and a native global log(...) in its
// script context that appends its arguments joined by ":" to logLines (installed by
// installLog, again after the context is rebuilt). UI thread.

#include "framework/midi/MidiKeyboardState.h"
#include "framework/platform/BoundedText.h"
#include "tests/support/TestEngine.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Felu::Test {

class EditorEngine : public TestEngine {
public:
    using TestEngine::TestEngine;

    float modWheel = 0.0f;
    float pitchBend = Vudarar::MidiKeyboardState::kRestingPitchBend;
    Vudarar::MidiKeyboardState keyboard;
    std::vector<std::string> logLines;

    float getModWheelValue() override { return modWheel; }
    float getPitchBendValue() override { return pitchBend; }
    // The plug-in's own MIDI channel (what channel 255 of the UI senders becomes).
    std::uint8_t midiChannel = 0;
    std::uint8_t getDefaultMidiChannel() override { return midiChannel; }
    // The stand-in keyboard state unless useInstrumentKeyboard: then the instrument's own.
    bool useInstrumentKeyboard = false;
    const Vudarar::MidiKeyboardState* getKeyboardState() override
    {
        return useInstrumentKeyboard ? TestEngine::getKeyboardState() : &keyboard;
    }

    // Display texts answered instead of the engine's own, per parameter, written as
    // the engine writes (up to its display capacity).
    std::map<VstInt32, std::string> displayTexts;
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        const auto found = displayTexts.find(index);
        if (found == displayTexts.end())
            TestEngine::getParameterDisplay(index, text);
        else
            Vudarar::copyBoundedText(text, found->second, kParameterDisplayCapacity);
    }

    // Defines log(...) in the current context unless it is there; false without a context.
    bool installLog();
};

} // namespace Felu::Test

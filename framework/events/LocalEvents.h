#pragma once
// The event hub of one engine instance: twenty framework events, the host
// whose queues it reaches, and the instance's undo history. UI thread only.

#include "framework/events/PicoEvents.h"
#include "framework/events/UndoManager.h"

#include <memory>
#include <string>

namespace picojson {
class value;
}

namespace Vudarar {

class IHostQueues;
class MidiKeyboardState;

class LocalEvents {
public:
    explicit LocalEvents(IHostQueues* host = nullptr);
    // Destroys the undo history, then drops every subscriber (events 19 down to 0) without calling it.
    virtual ~LocalEvents();
    LocalEvents(const LocalEvents&) = delete;
    LocalEvents& operator=(const LocalEvents&) = delete;

    IHostQueues* getHost() const { return host; }
    // For a host built after its hub (the engine plug-in object adopts a hub without one).
    void setHost(IHostQueues* queues) { host = queues; }
    UndoManager& getUndoManager() { return *undoManager; }

    // 0: the host tempo in beats per minute.
    picoevents::Event<float> tempoChanged;
    // 1: MIDI input activity seen by the editor tick.
    picoevents::Event<bool> midiInputActivity;
    // 2: a parameter's value changed (index, value).
    picoevents::Event<int, float> parameterChanged;
    // 3: note to send (note, velocity, channel, toHost); channel 255 is the default channel.
    picoevents::Event<unsigned char, unsigned char, unsigned char, bool> sendNoteOn;
    // 4: controller to send (controller, value, channel, toHost).
    picoevents::Event<unsigned char, unsigned char, unsigned char, bool> sendControlChange;
    // 5: pitch bend to send (value 0..1, channel, toHost).
    picoevents::Event<float, unsigned char, bool> sendPitchBend;
    // 6 and 7: load or save the engine state from or to a file.
    picoevents::Event<const std::string&> loadStateRequested;
    picoevents::Event<const std::string&> saveStateRequested;
    // 8: the data folder, written into the argument by the host.
    picoevents::Event<std::string&> dataFolderRequested;
    // 9 and 10: editor state written by, or read by, the listeners.
    picoevents::Event<picojson::value&> getEditorState;
    picoevents::Event<const picojson::value&> setEditorState;
    // 11: true while the instrument writes or reads its state.
    picoevents::Event<bool> stateBusy;
    // 12: the editor tick.
    picoevents::Event<> editorTick;
    // 13 to 15: keyboard state, modulation wheel and pitch wheel for the widgets.
    picoevents::Event<const MidiKeyboardState*> keyboardStateChanged;
    picoevents::Event<float> modWheelChanged;
    picoevents::Event<float> pitchBendChanged;
    // 16: a module's program name changed (uid, name).
    picoevents::Event<const std::string&, const std::string&> programNameChanged;
    // 17 to 19: progress of a named task (name, label), (name, fraction), (name).
    picoevents::Event<const std::string&, const std::string&> progressStarted;
    picoevents::Event<const std::string&, float> progressChanged;
    picoevents::Event<const std::string&> progressEnded;

    static constexpr int kNumEvents = 20;
    // The events in their fixed order (for clearing and inspection).
    picoevents::detail::EventBase* getEvent(int index);

private:
    IHostQueues* host;
    std::unique_ptr<UndoManager> undoManager;
};

} // namespace Vudarar

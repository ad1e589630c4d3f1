/*
 * Sets up and tears down the event hub, and gives its typed events fixed indices so that they can
 * be cleared in a loop.
 */
#include "framework/events/LocalEvents.h"

namespace Vudarar {

LocalEvents::LocalEvents(IHostQueues* hostQueues) : host(hostQueues), undoManager(std::make_unique<UndoManager>()) {}

LocalEvents::~LocalEvents()
{
    // The history goes first, so whatever its actions captured is destroyed while the events still
    // exist.
    undoManager.reset();
    for (int index = kNumEvents - 1; index >= 0; --index)
        getEvent(index)->clear();
}

picoevents::detail::EventBase* LocalEvents::getEvent(int index)
{
    // The order must match the numbers in the header. A short list would leave null entries, which
    // the destructor dereferences.
    picoevents::detail::EventBase* const events[kNumEvents] = {
        &tempoChanged,       &midiInputActivity,  &parameterChanged,     &sendNoteOn,      &sendControlChange,
        &sendPitchBend,      &loadStateRequested, &saveStateRequested,   &dataFolderRequested, &getEditorState,
        &setEditorState,     &stateBusy,          &editorTick,           &keyboardStateChanged, &modWheelChanged,
        &pitchBendChanged,   &programNameChanged, &progressStarted,      &progressChanged, &progressEnded,
    };
    return index >= 0 && index < kNumEvents ? events[index] : nullptr;
}

} // namespace Vudarar

/*
 * Builds the engine's event hub on the framework's one and lets callers address the engine's own
 * events by number instead of by member name.
 */
#include "engine/host/PluginEvents.h"

PluginEvents::PluginEvents(Vudarar::IHostQueues* host) : Vudarar::LocalEvents(host) {}

PluginEvents::~PluginEvents() = default;

picoevents::detail::EventBase* PluginEvents::getEngineEvent(int position)
{
    // The array holds addresses of this hub's members, so it is built per call. Its order must
    // match the numbering in the header: position 1 gives evaluateScript, 34 gives
    // presetRequiresUpdate. Inserting an entry in the middle shifts every later number.
    picoevents::detail::EventBase* const events[kNumEngineEvents] = {
        &evaluateScript,
        &instrumentUpdating,
        &instrumentUpdated,
        &layerPolyphonyChanged,
        &projectRequested,
        &primaryInstrumentChanged,
        &instrumentRequested,
        &setModuleParameterRequested,
        &pluginRenamed,
        &loadUserPresetRequested,
        &presetLoadStarting,
        &presetChanged,
        &patchFormatUpgrade,
        &removePluginRequested,
        &pluginRemoved,
        &tuningChanged,
        &addModulationLinkRequested,
        &addModulationLinkFromModelRequested,
        &removeModulationLinkRequested,
        &modulationLinkRemoved,
        &modulationLinkRangeChanged,
        &effectVoicesRestarted,
        &modulatorVoicesRestarted,
        &linksOfTargetRequested,
        &layerEnvelopeChanged,
        &saveQuickSlotPresetRequested,
        &loadQuickSlotPresetRequested,
        &midiNoteFilterMinNoteLearned,
        &midiNoteFilterMaxNoteLearned,
        &padLearned,
        &findPadByNote,
        &randomizePresetRequested,
        &stateApplyBoundary,
        &presetRequiresUpdate,
    };
    // Positions count from 1, so 0 and 35 both give null.
    return position >= 1 && position <= kNumEngineEvents ? events[position - 1] : nullptr;
}

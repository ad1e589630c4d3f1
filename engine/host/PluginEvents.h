#pragma once
// The event hub of one engine instance: the framework's twenty events plus the
// engine's own, in a fixed order. Created by the engine facade; UI thread only.

#include "framework/events/LocalEvents.h"
#include "framework/events/PicoEvents.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VorEffect;
class VorExpansion;
class VorInstrument;
class VorLayer;
class VorModulator;
class VorPlugin;
class VorProject;

namespace Vudarar {
class ModulationLinkModel;
}

class PluginEvents : public Vudarar::LocalEvents {
public:
    explicit PluginEvents(Vudarar::IHostQueues* host = nullptr);
    // The engine's events go first, last to first, dropping their subscribers uncalled.
    ~PluginEvents() override;

    // 1: script text to run; the engine replaces it with the result.
    picoevents::Event<std::string&> evaluateScript;
    // 2: announced before a whole-instrument change; disabled with instrumentUpdated during a state load.
    picoevents::Event<VorInstrument*> instrumentUpdating;
    // 3: the instrument's structure or state changed as a whole.
    picoevents::Event<VorInstrument*> instrumentUpdated;
    // 4: a layer's polyphony changed.
    picoevents::Event<VorLayer*> layerPolyphonyChanged;
    // 5: the engine stores its project into the argument.
    picoevents::Event<VorProject*&> projectRequested;
    // 6: an instrument became the primary one.
    picoevents::Event<VorInstrument*> primaryInstrumentChanged;
    // 7: the primary instrument stores itself into the argument.
    picoevents::Event<VorInstrument*&> instrumentRequested;
    // 8: set a module's parameter (module uid, parameter index, value).
    picoevents::Event<const std::string&, int, float> setModuleParameterRequested;
    // 9: a module's uid changed (old uid, new uid).
    picoevents::Event<const std::string&, const std::string&> pluginRenamed;
    // 10: load a user preset (expansion, preset name).
    picoevents::Event<const VorExpansion*, const std::string&> loadUserPresetRequested;
    // 11 and 12: a preset load begins; a preset load ended.
    picoevents::Event<> presetLoadStarting;
    picoevents::Event<> presetChanged;
    // 13: a stored state of an older patch format is being upgraded (once per version step).
    picoevents::Event<int> patchFormatUpgrade;
    // 14: remove the module with this uid; 15: it was removed.
    picoevents::Event<const std::string&> removePluginRequested;
    picoevents::Event<const std::string&> pluginRemoved;
    // 16: the instrument's tuning may have changed.
    picoevents::Event<VorInstrument*> tuningChanged;
    // 17: link a modulator output to a module parameter (source, target, parameter, output).
    picoevents::Event<VorModulator*, VorPlugin*, int, int> addModulationLinkRequested;
    // 18: create the runtime link a saved link model describes.
    picoevents::Event<Vudarar::ModulationLinkModel*> addModulationLinkFromModelRequested;
    // 19 to 21: a modulator's link (modulator, link index): remove it; it is being removed; its range changed.
    picoevents::Event<VorModulator*, unsigned long> removeModulationLinkRequested;
    picoevents::Event<VorModulator*, unsigned long> modulationLinkRemoved;
    picoevents::Event<VorModulator*, unsigned long> modulationLinkRangeChanged;
    // 22 and 23: a module restarted its voices.
    picoevents::Event<VorEffect*> effectVoicesRestarted;
    picoevents::Event<VorModulator*> modulatorVoicesRestarted;
    // 24: collect the link models that reach one target (target uid, parameter or −1 for every
    // parameter, list every modulator appends its copies to).
    picoevents::Event<const std::string&, int, std::vector<std::shared_ptr<Vudarar::ModulationLinkModel>>*>
        linksOfTargetRequested;
    // 25: a layer took a module as its envelope (layer, modulator).
    picoevents::Event<VorLayer*, VorModulator*> layerEnvelopeChanged;
    // 26 and 27: save or load a quick-slot preset (slot name).
    picoevents::Event<const std::string&> saveQuickSlotPresetRequested;
    picoevents::Event<const std::string&> loadQuickSlotPresetRequested;
    // 28 to 30: a learned note (note-filter minimum, maximum) or pad, as text.
    picoevents::Event<const std::string&> midiNoteFilterMinNoteLearned;
    picoevents::Event<const std::string&> midiNoteFilterMaxNoteLearned;
    picoevents::Event<const std::string&> padLearned;
    // 31: the name of the pad player that plays a note (note, answer written by the players).
    picoevents::Event<std::int8_t, std::string&> findPadByNote;
    // 32: randomize a parameter group (group, amount).
    picoevents::Event<const std::string&, float> randomizePresetRequested;
    // 33: raised right before and right after a state is applied.
    picoevents::Event<> stateApplyBoundary;
    // 34: a stored program state needs a newer panel (display name).
    picoevents::Event<const std::string&> presetRequiresUpdate;

    static constexpr int kNumEngineEvents = 34;
    // The engine's events by position, 1 to kNumEngineEvents; null outside.
    picoevents::detail::EventBase* getEngineEvent(int position);
};

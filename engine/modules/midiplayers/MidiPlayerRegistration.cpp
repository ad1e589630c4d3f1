// Adds the MIDI players and utilities of this library to the built-in creators, and the pad
// player's script class to the module kinds' classes, when the program starts. Static initialisation only.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/midiplayers/MidiLayerGroupFilter.h"
#include "engine/modules/midiplayers/MidiNoteFilter.h"
#include "engine/modules/midiplayers/MidiPadPlayer.h"
#include "engine/modules/midiplayers/MidiPadPlayerScriptApi.h"
#include "engine/modules/midiplayers/MidiStringArticulation.h"
#include "engine/modules/midiplayers/VorModulationMatrixSlot.h"
#include "engine/modules/midiplayers/VorPanelPresetControl.h"

namespace {

// Does its work in the constructor, so creating one object registers everything. It hands over
// tags and function pointers and builds no module itself.
struct MidiPlayerRegistration {
    MidiPlayerRegistration()
    {
        using Players = Vudarar::GlobalFactory<VorMidiPlayer>;
        using Utilities = Vudarar::GlobalFactory<VorUtility>;
        // A creator is filed under the tag of its kind, and the factory alias sets the base type
        // it is made through, here VorMidiPlayer.
        Vor::PluginFactory::addBuiltInCreator(Vor::MidiLayerGroupFilter::kTag,
                                              &Players::createKind<Vor::MidiLayerGroupFilter>);
        Vor::PluginFactory::addBuiltInCreator(Vor::MidiNoteFilter::kTag, &Players::createKind<Vor::MidiNoteFilter>);
        Vor::PluginFactory::addBuiltInCreator(Vor::MidiPadPlayer::kTag, &Players::createKind<Vor::MidiPadPlayer>);
        Vor::PluginFactory::addBuiltInCreator(Vor::MidiStringArticulation::kTag,
                                              &Players::createKind<Vor::MidiStringArticulation>);
        // These two go through the VorUtility factory, as they are utilities and not players.
        Vor::PluginFactory::addBuiltInCreator(Vor::VorModulationMatrixSlot::kTag,
                                              &Utilities::createKind<Vor::VorModulationMatrixSlot>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorPanelPresetControl::kTag,
                                              &Utilities::createKind<Vor::VorPanelPresetControl>);
        // The two functions belong together: the first defines the class on a script context, the
        // second picks it for a pad player and refuses other modules.
        VorPluginScriptApi::addKindScriptClass(
            { &Vor::MidiPadPlayerScriptApi::registerScriptClass, &Vor::MidiPadPlayerScriptApi::pushScriptObject });
    }
};

// Constructed during static initialisation, whose order between source files is not fixed, so the
// constructor must not rely on objects that another file initialises dynamically.
const MidiPlayerRegistration registration;

} // namespace

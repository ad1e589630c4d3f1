/*
 * Builds the plug-in under test together with the objects it points to, and takes them apart in a
 * fixed order. create() prepares the description, the events and the instrument before
 * constructing the object. Teardown goes through destroyPlugin() or closeThroughEffect(), and both
 * leave the rig without an object.
 */
#include "tests/support/VstPluginRig.h"

namespace Felu::Test {

std::string TestParametersDescription::getParameterName(int index) const
{
    // The sign test precedes the cast, since -1 would become a huge index; 4 with four entries
    // gives an empty name.
    return index >= 0 && index < getNumParameters() ? entries[static_cast<std::size_t>(index)].name : std::string();
}

bool TestParametersDescription::isParameterAutomatable(int index) const
{
    return index >= 0 && index < getNumParameters() && entries[static_cast<std::size_t>(index)].automatable;
}

VstPluginRig::VstPluginRig() : display(std::make_shared<FixedDisplayInfo>())
{
    display->size = Vudarar::DisplaySize { 1920, 1080 };
    Vudarar::DisplayInfo::install(display);
    parameters.entries = { { "Level", true }, { "Pan", true }, { "Hidden", false }, { "Tone", true } };
}

VstPluginRig::~VstPluginRig()
{
    // The plug-in goes while the display is still installed and the members it points to are
    // alive.
    destroyPlugin();
    Vudarar::DisplayInfo::install(nullptr);
}

TestVstPlugin* VstPluginRig::create()
{
    Vudarar::JsonPluginDescription base(kDefaultDescription);
    Vudarar::JsonPluginDescription overrides(descriptionOverrides);
    base.mergeFrom(overrides);
    picojson::value merged;
    base.getState(merged);
    description.setState(merged);
    // Set after setState so that the temporary folder wins over anything in the JSON.
    description.dataFolder = dataFolder.str();

    events = new Vudarar::LocalEvents();
    if (withInstrument) {
        ownedInstrument = std::make_unique<RecordingInstrument>(events, &uidRegistry, "instrument",
                                                                parameters.getNumParameters(), instrumentControlPeriod);
        instrument = ownedInstrument.get();
    }
    object = new TestVstPlugin(host.callback(), events, &description, &parameters, instrument);
    return object;
}

VstIntPtr VstPluginRig::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AEffect* record = effect();
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

VstIntPtr VstPluginRig::closeThroughEffect()
{
    AEffect* record = effect();
    const VstIntPtr answer = record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    // Cleared without a delete, so destroyPlugin() later deletes null and only releases the
    // instrument.
    object = nullptr;
    events = nullptr;
    return answer;
}

void VstPluginRig::destroyPlugin()
{
    // The object holds a raw pointer to the instrument, so it must go first.
    delete object;
    object = nullptr;
    events = nullptr;
    ownedInstrument.reset();
    instrument = nullptr;
}

} // namespace Felu::Test

// Adds the oscillator kinds of this library to the built-in creators when the program
// starts, so that the module factory creates them by tag. Static initialisation only.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/oscillators/NoiseOsc.h"
#include "engine/modules/oscillators/OmbraKOsc.h"
#include "engine/modules/oscillators/PerinthOsc.h"
#include "engine/modules/oscillators/WavetableOsc.h"

namespace {

struct OscillatorRegistration {
    OscillatorRegistration()
    {
        Vor::PluginFactory::addBuiltInCreator(Vor::Osc::OmbraKOsc::kTag,
                                              &Vudarar::GlobalFactory<VorOsc>::createKind<Vor::Osc::OmbraKOsc>);
        Vor::PluginFactory::addBuiltInCreator(Vor::Osc::NoiseOsc::kTag,
                                              &Vudarar::GlobalFactory<VorOsc>::createKind<Vor::Osc::NoiseOsc>);
        Vor::PluginFactory::addBuiltInCreator(Vor::Osc::WavetableOsc::kTag,
                                              &Vudarar::GlobalFactory<VorOsc>::createKind<Vor::Osc::WavetableOsc>);
        Vor::PluginFactory::addBuiltInCreator(Vor::Osc::PerinthOsc::kTag,
                                              &Vudarar::GlobalFactory<VorOsc>::createKind<Vor::Osc::PerinthOsc>);
    }
};

const OscillatorRegistration registration;

} // namespace

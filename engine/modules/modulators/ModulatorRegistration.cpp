// Adds the modulator kinds of this library to the built-in creators when the program
// starts, so that the module factory creates them by tag. Static initialisation only.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/modulators/envelopes/VorADSR.h"
#include "engine/modules/modulators/envelopes/VorExtendedEnvelope.h"
#include "engine/modules/modulators/VorPolyPressure.h"
#include "engine/modules/modulators/VorDiscreteValueMapper.h"
#include "engine/modules/modulators/VorSmoother.h"
#include "engine/modules/modulators/VorValueSelector.h"
#include "engine/modules/modulators/curves/VorCurveInterpolator.h"
#include "engine/modules/modulators/lfos/VorLFOExt.h"
#include "engine/modules/modulators/lfos/VorLorenzLFO.h"
#include "engine/modules/modulators/lfos/VorRosslerLFO.h"

#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/modulators/macros/VorMacroControl.h"
#include "engine/modules/modulators/macros/VorMacroControlScriptApi.h"
#include "engine/modules/modulators/macros/VorSnapshotModulator.h"
#include "engine/modules/modulators/curves/VorFreedrawCurve.h"
#include "engine/modules/modulators/curves/VorFreedrawCurveScriptApi.h"

namespace {

// The struct has no data members; it exists for its constructor, so that defining one object of it
// runs the whole list of registrations.
struct ModulatorRegistration {
    // Each addBuiltInCreator call pairs a class's kTag with the address of createKind instantiated
    // for that class. Only function pointers are handed over, so no modulator is built at this
    // point. The tag and the template argument have to name the same class: the compiler accepts a
    // mismatch, and the tag would then create another kind. A new kind needs its header included
    // above and its own call in this list.
    ModulatorRegistration()
    {
        Vor::PluginFactory::addBuiltInCreator(Vor::VorADSR::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorADSR>);
        Vor::PluginFactory::addBuiltInCreator(
            Vor::VorExtendedEnvelope::kTag, &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorExtendedEnvelope>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorPolyPressure::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorPolyPressure>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorSmoother::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorSmoother>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorValueSelector::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorValueSelector>);
        Vor::PluginFactory::addBuiltInCreator(
            Vor::VorDiscreteValueMapper::kTag,
            &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorDiscreteValueMapper>);

        // Panel controls: the macro control, with its script class.
        Vor::PluginFactory::addBuiltInCreator(Vor::VorMacroControl::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorMacroControl>);
        // The braces hold two functions by position: first the one that registers the script
        // class, then the one that pushes a script object.
        VorPluginScriptApi::addKindScriptClass(
            { &Vor::VorMacroControlScriptApi::registerScriptClass, &Vor::VorMacroControlScriptApi::pushScriptObject });
        // The snapshot modulator.
        Vor::PluginFactory::addBuiltInCreator(
            Vor::VorSnapshotModulator::kTag, &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorSnapshotModulator>);
        // The free-draw curve, with its script class.
        Vor::PluginFactory::addBuiltInCreator(Vor::VorFreedrawCurve::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorFreedrawCurve>);
        // Passed in the same order as for the macro control; the creator and the script class are
        // separate registrations, so a scripted kind needs both calls.
        VorPluginScriptApi::addKindScriptClass(
            { &Vor::VorFreedrawCurveScriptApi::registerScriptClass, &Vor::VorFreedrawCurveScriptApi::pushScriptObject });
        Vor::PluginFactory::addBuiltInCreator(
            Vor::VorCurveInterpolator::kTag,
            &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorCurveInterpolator>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorLFOExt::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorLFOExt>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorLorenzLFO::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorLorenzLFO>);
        Vor::PluginFactory::addBuiltInCreator(Vor::VorRosslerLFO::kTag,
                                              &Vudarar::GlobalFactory<VorModulator>::createKind<Vor::VorRosslerLFO>);
    }
};

// Initialising this object is what runs the constructor. The language does not fix the order of
// such initialisation between source files, so addBuiltInCreator must work before other globals
// are built, and another file's static initialisers cannot count on finding these kinds. The
// unnamed namespace keeps the object out of reach of other files; if this code goes into a static
// library, the linker may leave its object file out as unreferenced, and the kinds would be absent
// without a build error.
const ModulatorRegistration registration;

} // namespace

/*
 * Checks that a module factory turns each listed type name into an object of the matching C++
 * class and treats it as an effect. A table pairs each name with an instantiation of one
 * class-testing template, and a single loop sends each row through the factory into a slot of its
 * own. The loop then looks at the slot's module and kind, and at the kind the factory reports for
 * the bare name. The expected kind is fixed in the loop, so the table can only take types that are
 * effects.
 */
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/DeEsser.h"
#include "dsp/effects/dynamics/DeEsserPro.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Gate.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/NoiseGate.h"
#include "dsp/effects/dynamics/Pumper.h"
#include "dsp/effects/dynamics/TranceGate.h"
#include "dsp/effects/dynamics/SafetyLimiter.h"
#include "dsp/effects/dynamics/Transient.h"
#include "dsp/effects/eq/GraphicEQ.h"
#include "dsp/effects/eq/Jexo.h"
#include "dsp/effects/eq/KillEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"
#include "dsp/effects/delays/DynamicDelay.h"
#include "dsp/effects/delays/FilterTapDelay.h"
#include "dsp/effects/delays/FinalDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/MultiTapSurround.h"
#include "dsp/effects/delays/PlimsyDelay.h"
#include "dsp/effects/delays/TapeDelay.h"
#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"
#include "dsp/effects/reverbs/EconomyReverb.h"
#include "dsp/effects/reverbs/ModReverb.h"
#include "dsp/effects/reverbs/NonLinearReverb.h"
#include "dsp/effects/reverbs/SpringReverb.h"
#include "dsp/effects/reverbs/StereoReverb.h"
#include "dsp/effects/reverbs/StereoReverbSimplified.h"
#include "dsp/effects/reverbs/SurroundReverb.h"
#include "dsp/host/Z5PartSlot.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;

namespace {

// The cast gives null both for an empty slot and for a module of an unrelated class, so a name the
// factory cannot create makes the check fail rather than crash. A class derived from Module would
// pass too.
template <typename Module>
bool holds(const Z5PartSlot& slot)
{
    return dynamic_cast<Module*>(slot.module) != nullptr;
}

} // namespace

// The part-creator archive fills the built-in creators of the library's landed modules.
TEST(Z5PartCreators, BuiltInTypeNamesCreateTheirModulesAsEffects)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because each instantiation of holds has the same
        // signature, which lets checks for unrelated classes share one array.
        bool (*isRightModule)(const Z5PartSlot&);
    };
    // The string and the template argument are written separately in each row, so nothing ties
    // them together at compile time; a new row needs both to name the same type.
    const Case cases[] = {
        { "Compressor", holds<Compressor> },     { "Dyn3Compressor", holds<Dyn3Compressor> },
        { "Expander", holds<Expander> },         { "ParametricEQ", holds<ParametricEQ> },
        { "SurroundParametricEQ", holds<SurroundParametricEQ> },
        { "ThreeBandEQ", holds<ThreeBandEQ> },   { "GraphicEQ", holds<GraphicEQ> },
        { "KillEQ", holds<KillEQ> },             { "Jexo", holds<Jexo> },
        { "Delay", holds<Delay> },               { "DattorroReverb", holds<DattorroReverb> },
        { "DattorroReverbSimplified", holds<DattorroReverbSimplified> },
        { "DiffuserDelay", holds<DiffuserDelay> }, { "DiffusorDelayMKII", holds<DiffusorDelayMKII> },
        { "FinalDelay", holds<FinalDelay> },      { "DynamicDelay", holds<DynamicDelay> },
        { "TapeDelay", holds<TapeDelay> },        { "MultiTapDelay", holds<MultiTapDelay> },
        { "PlimsyDelay", holds<PlimsyDelay> },    { "MultiTapSurround", holds<MultiTapSurround> },
        { "FilterTapDelay", holds<FilterTapDelay> },
        { "Gate", holds<Gate> },                 { "NoiseGate", holds<NoiseGate> },
        { "Maximizer", holds<Maximizer> },       { "SafetyLimiter", holds<SafetyLimiter> },
        { "StereoReverb", holds<StereoReverb> }, { "StereoReverbSimplified", holds<StereoReverbSimplified> },
        { "NonLinearReverb", holds<NonLinearReverb> },
        { "EconomyReverb", holds<EconomyReverb> },
        { "SpringReverb", holds<SpringReverb> },
        { "ModReverb", holds<ModReverb> },
        { "SurroundReverb", holds<SurroundReverb> },
        { "DeEsserPro", holds<DeEsserPro> },
        { "Pumper", holds<Pumper> },
        { "TranceGate", holds<TranceGate> },
        { "Transient", holds<Transient> },
        { "DeEsser", holds<DeEsser> },
    };
    Z5ModuleFactory factory;
    vqStreamInfo info;
    for (const Case& c : cases) {
        // A new slot for each row keeps the module of the previous row from satisfying this row's
        // check.
        Z5PartSlot slot;
        factory.create(&slot, c.name, nullptr, &info);
        // EXPECT rather than ASSERT lets the loop go on after a bad row, and the streamed name
        // tells which rows failed.
        EXPECT_TRUE(c.isRightModule(slot)) << c.name;
        EXPECT_EQ(slot.kind, ModuleKind::kEffect) << c.name;
        // This lookup goes by name alone, without the slot, and answers with an int, hence the
        // cast.
        EXPECT_EQ(factory.getKind(c.name), static_cast<int>(ModuleKind::kEffect)) << c.name;
    }
}

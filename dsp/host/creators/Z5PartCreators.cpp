// Fills the part factory's creators for the library's modules when the program starts: one
// setBuiltInCreator line per module that a patch can hold, with its header. Programs that build
// patches take this archive whole. Static initialisation only.

#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/eq/GraphicEQ.h"
#include "dsp/effects/eq/Jexo.h"
#include "dsp/effects/eq/KillEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/host/Z5ModuleFactory.h"
// Reverbs and delays.
#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"
#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"

namespace {

using namespace Ysk::Z5M;

struct Z5PartCreators {
    Z5PartCreators()
    {
        Z5ModuleFactory::setBuiltInCreator("Compressor", &createZ5Module<Compressor>);
        Z5ModuleFactory::setBuiltInCreator("Dyn3Compressor", &createZ5Module<Dyn3Compressor>);
        Z5ModuleFactory::setBuiltInCreator("Expander", &createZ5Module<Expander>);
        Z5ModuleFactory::setBuiltInCreator("ParametricEQ", &createZ5Module<ParametricEQ>);
        Z5ModuleFactory::setBuiltInCreator("SurroundParametricEQ", &createZ5Module<SurroundParametricEQ>);
        Z5ModuleFactory::setBuiltInCreator("ThreeBandEQ", &createZ5Module<ThreeBandEQ>);
        Z5ModuleFactory::setBuiltInCreator("GraphicEQ", &createZ5Module<GraphicEQ>);
        Z5ModuleFactory::setBuiltInCreator("KillEQ", &createZ5Module<KillEQ>);
        Z5ModuleFactory::setBuiltInCreator("Jexo", &createZ5Module<Jexo>);
        // Reverbs and delays.
        Z5ModuleFactory::setBuiltInCreator("Delay", &createZ5Module<Delay>);
        Z5ModuleFactory::setBuiltInCreator("DattorroReverb", &createZ5Module<DattorroReverb>);
        Z5ModuleFactory::setBuiltInCreator("DattorroReverbSimplified", &createZ5Module<DattorroReverbSimplified>);
        Z5ModuleFactory::setBuiltInCreator("DiffuserDelay", &createZ5Module<DiffuserDelay>);
        Z5ModuleFactory::setBuiltInCreator("DiffusorDelayMKII", &createZ5Module<DiffusorDelayMKII>);
    }
};

const Z5PartCreators registration;

} // namespace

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

namespace {

using namespace Ysk::Z5M;

template <typename Module>
vqDSP* createPart(vqDSP_Parent* parent, vqStreamInfo* info)
{
    return new Module(parent, info);
}

struct Z5PartCreators {
    Z5PartCreators()
    {
        Z5ModuleFactory::setBuiltInCreator("Compressor", &createPart<Compressor>);
        Z5ModuleFactory::setBuiltInCreator("Dyn3Compressor", &createPart<Dyn3Compressor>);
        Z5ModuleFactory::setBuiltInCreator("Expander", &createPart<Expander>);
        Z5ModuleFactory::setBuiltInCreator("ParametricEQ", &createPart<ParametricEQ>);
        Z5ModuleFactory::setBuiltInCreator("SurroundParametricEQ", &createPart<SurroundParametricEQ>);
        Z5ModuleFactory::setBuiltInCreator("ThreeBandEQ", &createPart<ThreeBandEQ>);
        Z5ModuleFactory::setBuiltInCreator("GraphicEQ", &createPart<GraphicEQ>);
        Z5ModuleFactory::setBuiltInCreator("KillEQ", &createPart<KillEQ>);
        Z5ModuleFactory::setBuiltInCreator("Jexo", &createPart<Jexo>);
    }
};

const Z5PartCreators registration;

} // namespace

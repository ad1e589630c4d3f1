/*
 * Hands out shared parameter types held as function-local statics: the first call constructs the
 * object, and later calls return the same pointer, which callers must not delete.
 */
#include "dsp/effects/modulation/ModulationTypes.h"

namespace Ysk::Z5M::ModulationTypes {

const vqParameterTypeSquared* delayTime24()
{
    static const vqParameterTypeSquared type("ms", "%.2f", 0.0f, 24.0f);
    return &type;
}

const vqParameterTypeSquared* delayTime12()
{
    static const vqParameterTypeSquared type("ms", "%.2f", 0.0f, 12.0f);
    return &type;
}

const vqParameterTypeFloat* degrees()
{
    static const vqParameterTypeFloat type("deg", "%+.0f", -180.0f, 180.0f);
    return &type;
}

} // namespace Ysk::Z5M::ModulationTypes

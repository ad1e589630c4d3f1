/*
 * Each function keeps one exponential type in seconds as a local static, so repeated calls return
 * the same address.
 */
#include "dsp/effects/dynamics/DynamicsTypes.h"

namespace Ysk::Z5M::DynamicsTypes {

const vqParameterTypeExp* typeShortTime()
{
    static const vqParameterTypeExp type("s", nullptr, kFastestTime, kShortRangeTop);
    return &type;
}

const vqParameterTypeExp* typeLongTime()
{
    static const vqParameterTypeExp type("s", nullptr, kLongRangeBottom, kLongRangeTop);
    return &type;
}

} // namespace Ysk::Z5M::DynamicsTypes

/*
 * Scales b from a for unity passband gain: a = 0.5 gives 0.25 for low-pass, 0.75 for high-pass.
 */
#include "dsp/effects/reverbs/engines/FirstOrderFilterQuint.h"

#include "dsp/effects/reverbs/engines/TankFilters.h"

namespace Ysk::Z5M {

void FirstOrderFilterQuint::setLowpass(float f)
{
    a = TankCrossover::feedbackOf(f);
    b = 0.5f * (1.0f - a);
}

void FirstOrderFilterQuint::setHighpass(float f)
{
    a = TankCrossover::feedbackOf(f);
    b = 0.5f * (1.0f + a);
}

} // namespace Ysk::Z5M

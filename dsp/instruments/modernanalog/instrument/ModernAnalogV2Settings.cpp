/*
 * Turns stepped settings into what the voices use: a matrix slot's kind, for which each
 * oscillator's shape is reduced to whether it is the electric one, and the upper limit of a glide.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Settings.h"

namespace Ysk::Z5M {

namespace {

constexpr std::int32_t kGlideMaxSteps = 12;
constexpr float kGlideMaxWide = 24.0f;
constexpr float kGlideMaxAll = 1089.0f;

} // namespace

std::int32_t ModernAnalogV2Settings::classify(std::int32_t dest, std::int32_t source, std::int32_t shape1,
                                              std::int32_t shape2)
{
    return ModernAnalogV2MatrixCurves::rowKind(dest, source, shape1 == kElectricShape, shape2 == kElectricShape);
}

float ModernAnalogV2Settings::glideMaximum(std::int32_t step)
{
    // Steps 0 to 11 give 1 to 12, so step 6 gives 7, and a negative step also gives 1. Step 12
    // jumps to 24 and anything higher gives 1089.
    if (step < kGlideMaxSteps)
        return static_cast<float>(step < 0 ? 1 : step + 1);
    return step == kGlideMaxSteps ? kGlideMaxWide : kGlideMaxAll;
}

} // namespace Ysk::Z5M

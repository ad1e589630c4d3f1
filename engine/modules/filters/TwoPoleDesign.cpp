/*
 * Turns cutoff and radius values into the numbers and texts that the two filter modules share. A
 * cutoff value becomes Hz, the caller multiplies it by the sample period, and cosineTerm turns the
 * resulting cycles per sample into the cosine for the coefficients.
 */
#include "engine/modules/filters/TwoPoleDesign.h"

#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/filters/FilterControls.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/voices/QuarterWave.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace Vor::TwoPoleDesign {

float cutoffFrequency(float value)
{
    return Filter::FilterControls::noteFrequency(Filter::FilterControls::kCutoffNotes * value) * kCutoffFactor;
}

float cosineTerm(float f)
{
    // The two cases meet: f = 0.499 gives 4 · 0.499 + 1 = 2.996, the held position. A negative f
    // counts as 0.
    const float u = f > kMaxFrequency ? kHeldWavePosition : std::max(f, 0.0f) * kWaveCyclesPerTurn + kWaveQuarterShift;
    return Vudarar::evaluateQuarterWave(Vudarar::cubicQuarterWave, u);
}

std::string radiusDisplay(float value) { return fmt::format("{}", std::lround(value * kDisplayPercent)); }

std::string cutoffDisplay(float value) { return Vudarar::formatFrequency(cutoffFrequency(value)); }

const VorParameterTable& parameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("Cutoff").byDefault(kDefaultCutoff).shownAs(&cutoffDisplay),
        row("").byDefault(kDefaultRadius).shownAs(&radiusDisplay),
    };
    static constexpr VorParameterTable kTable(VorEffect::kNumEffectParameters, kRows);
    return kTable;
}

} // namespace Vor::TwoPoleDesign

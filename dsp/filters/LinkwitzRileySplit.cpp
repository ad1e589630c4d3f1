/*
 * Turns a cutoff into the coefficients the splitter's three sections share: setCutoff limits the
 * frequency and makes it a fraction of the rate, and design combines the angle w with the factor
 * w·cot(w) from prewarpFactor.
 */
#include "dsp/filters/LinkwitzRileySplit.h"

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Vudarar::Dsp {

namespace {

// Cubic fit of w·cot(w) over x in 0..0.5.
constexpr float kCubic3 = 2.7219f;
constexpr float kCubic2 = 2.5249f;
constexpr float kCubic1 = 0.057052f;
// Quartic fit of w·cot(w) over x in 0..0.5.
constexpr float kQuartic4 = -5.42423f;
constexpr float kQuartic3 = 2.01731f;
constexpr float kQuartic2 = -3.70625f;
constexpr float kQuartic1 = 0.0268275f;

} // namespace

float LinkwitzRileySplit::prewarpFactor(float x, long precision)
{
    if (precision == kCubicFit)
        return 1.0f - ((kCubic3 * x + kCubic2) * x + kCubic1) * x;
    if (precision == kQuarticFit)
        return (((kQuartic4 * x + kQuartic3) * x + kQuartic2) * x + kQuartic1) * x + 1.0f;
    // The exact form would be 0/0 here; 1 is its limit, and both fits also give 1 at zero.
    if (x == 0.0f)
        return 1.0f;
    const double angle = Ysk::Z5M::DspMath::kPiDouble * static_cast<double>(x);
    const float w = static_cast<float>(angle);
    return static_cast<float>(angle / static_cast<double>(std::tan(w)));
}

LinkwitzRileySplit::Coefficients LinkwitzRileySplit::design(float x, long precision)
{
    const float w = static_cast<float>(Ysk::Z5M::DspMath::kPiDouble * static_cast<double>(x));
    const float c = prewarpFactor(x, precision);
    const float w2 = w * w;
    const float c2 = c * c;
    // This is (w + c)², so low and high share one double pole. With the exact factor at x = 0.25,
    // w equals c, giving lb0 = hb0 = 0.25 and a1 = a2 = 0.
    const float d = (w2 + c2) + 2.0f * c * w;
    Coefficients k;
    k.lb0 = w2 / d;
    k.lb1 = k.lb0 + k.lb0;
    k.lb2 = k.lb0;
    k.hb0 = c2 / d;
    k.hb1 = -2.0f * k.hb0;
    k.hb2 = k.hb0;
    k.a1 = (2.0f * w2 - 2.0f * c2) / d;
    k.a2 = ((w2 + c2) - 2.0f * c * w) / d;
    return k;
}

void LinkwitzRileySplit::setCutoff(float frequency, float sampleRate, long precision)
{
    float f = frequency;
    const float limit = kMaxCutoffRatio * sampleRate;
    if (f > limit)
        f = limit;
    // The negated test also turns NaN, which slips past the upper limit, into 0.
    if (!(f >= 0.0f))
        f = 0.0f;
    cutoff = f;
    coefficients = design(sampleRate > 0.0f ? f / sampleRate : 0.0f, precision);
}

} // namespace Vudarar::Dsp

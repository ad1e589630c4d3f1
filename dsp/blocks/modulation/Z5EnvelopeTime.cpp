/*
 * Maps a control position of 0 to 1 onto a time and back, and writes that time as text. Formatting
 * and units both start from toPlain, while parseValue applies the inverse curve. The synced
 * variant inherits the mapping and replaces only the text.
 */
#include "dsp/blocks/modulation/Z5EnvelopeTime.h"

#include "dsp/base/parameters/ValueText.h"

#include <cmath>

namespace Ysk::Z5M {

namespace Z5EnvelopeTimeHelpers {
constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr float kHalf = 0.5f;
// Reciprocal of kLowScale: 1 / 0.04.
constexpr float kLowInverseScale = 25.0f;
} // namespace Z5EnvelopeTimeHelpers

float Z5EnvelopeTime::toPlain(float v) const
{
    // Both branches meet at 1 % of max: 0.04 × 0.5² = 0.01 and exp(−4.60517) ≈ 0.01. At v = 1 the
    // exponent comes to about 0, which gives max.
    if (v < Z5EnvelopeTimeHelpers::kHalf)
        return max * kLowScale * v * v;
    const float d = v - Z5EnvelopeTimeHelpers::kHalf;
    return max * std::exp(kSquareCoefficient * d * d + kLinearCoefficient * d + kLogHundredth);
}

void Z5EnvelopeTime::formatValue(char* out, std::size_t capacity, float v) const
{
    using namespace Z5EnvelopeTimeHelpers;
    const float t = toPlain(v);
    if (t < kMillisecondsBelow) {
        const char* format = t < kOneDecimalMsBelow ? "%.1f" : "%.0f";
        ValueText::writeFormatted(out, capacity, format, static_cast<double>(t * kMillisecondsPerSecond));
        return;
    }
    ValueText::writeFormatted(out, capacity, t < kTwoDecimalsBelow ? "%.2f" : "%.1f", static_cast<double>(t));
}

void Z5EnvelopeTime::getUnit(char* out, std::size_t capacity, float v) const
{
    // Must use the same threshold as formatValue, or number and unit would disagree.
    ValueText::copy(out, capacity, toPlain(v) < kMillisecondsBelow ? "ms" : "s");
}

float Z5EnvelopeTime::parseValue(const char* text, float current) const
{
    float t = toPlain(current);
    ValueText::readFloat(text, t);
    // With max 100, t = 0.25 gives sqrt(25 × 0.0025) = 0.25. Zero and negative times go to 0,
    // keeping the root's argument positive.
    if (t < kLowRangeFraction * max)
        return t > 0.0f ? std::sqrt(Z5EnvelopeTimeHelpers::kLowInverseScale * t / max) : 0.0f;
    if (t >= max)
        return 1.0f;
    // Solves the exponent's quadratic by completing the square: t = 10 of 100 gives 0.28376 ×
    // sqrt(−2.3026 + 4.7865) + 0.37918 ≈ 0.826.
    return kInverseScale * std::sqrt(std::log(t / max) + kInverseOffset) + kInverseBase;
}

const Z5EnvelopeTime* Z5EnvelopeTime::typeSegmentTime()
{
    static const Z5EnvelopeTime type(kSegmentMaxSeconds);
    return &type;
}

const Z5EnvelopeTime* Z5EnvelopeTime::typeDelayTime()
{
    static const Z5EnvelopeTime type(kDelayMaxSeconds);
    return &type;
}

void Z5EnvelopeTimeSync::formatValue(char* out, std::size_t capacity, float v) const
{
    const float t = toPlain(v);
    ValueText::writeFormatted(out, capacity, t < kTwoDecimalsBelow ? "%.2f" : "%.1f", static_cast<double>(t));
}

void Z5EnvelopeTimeSync::getUnit(char* out, std::size_t capacity, float) const
{
    ValueText::copy(out, capacity, "/16th");
}

const Z5EnvelopeTimeSync* Z5EnvelopeTimeSync::typeSegmentTimeSync()
{
    static const Z5EnvelopeTimeSync type(kSegmentMaxSeconds);
    return &type;
}

} // namespace Ysk::Z5M

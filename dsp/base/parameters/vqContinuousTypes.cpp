/*
 * Converts between a normalised position and the plain value a user reads, for linear, squared,
 * power, decibel and exponential curves. toPlain maps position to value, formatValue prints that
 * value, and parseValue reads a text and applies the inverse curve, so a change to one direction
 * needs the matching change in the other. The exponential type writes its number in formatValue
 * and its metric prefix in getUnit; both must scale the same value in the same way.
 */
#include "dsp/base/parameters/vqContinuousTypes.h"

#include "dsp/base/parameters/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace Ysk::Z5M {

namespace {

// Display scaling by powers of 1000 for positive values.
constexpr float kScaleDownBelow = 0.9995f;
constexpr float kScaleUpAbove = 999.5f;
constexpr float kThousand = 1000.0f;
constexpr float kThousandth = 0.001f;
constexpr float kTwoDecimalsBelow = 9.995f;
constexpr float kOneDecimalBelow = 99.95f;
constexpr const char* kLowerPrefixes = "pnum"; // m, u, n, p from the end
constexpr const char* kUpperPrefixes = "kMGT";
constexpr double kDecibelsPerGainDecade = 20.0;
constexpr double kParseDecibelScale = 0.025; // 1 / 40: v = 10^((x − max) / 40)

// Three significant figures after scaling.
const char* threeFigureFormat(float x)
{
    if (x < kTwoDecimalsBelow)
        return "%.2f";
    if (x < kOneDecimalBelow)
        return "%.1f";
    return "%.0f";
}

// Scales x into the display range, at most kMaxPrefixSteps times each way; answers the
// prefix position (negative: lower prefixes, positive: upper ones).
float scaleForDisplay(float x, int& prefix)
{
    // The step limit also ends the loop for zero, which no multiplication lifts over the
    // threshold. For example, 0.02 becomes 20 with prefix −1, and 1500 becomes 1.5 with prefix 1.
    prefix = 0;
    for (int i = 0; i < vqParameterTypeExp::kMaxPrefixSteps && x < kScaleDownBelow; ++i) {
        x *= kThousand;
        --prefix;
    }
    for (int i = 0; i < vqParameterTypeExp::kMaxPrefixSteps && x > kScaleUpAbove; ++i) {
        x *= kThousandth;
        ++prefix;
    }
    return x;
}

} // namespace

// Float --------------------------------------------------------------------------------------

void vqParameterTypeFloat::formatPlain(char* out, std::size_t capacity, float plain) const
{
    ValueText::writeFormatted(out, capacity, format, static_cast<double>(plain));
    // A small negative value can round to "-0.0"; only a range that reaches below zero needs the
    // sign removed.
    if (min < 0.0f && out != nullptr && capacity > 0)
        ValueText::removeZeroSign(out);
}

float vqParameterTypeFloat::parseWithDefault(const char* text, float current) const
{
    // x starts at the plain value of the current position and readFloat leaves it alone when it
    // finds no number, so unreadable text falls back to the present setting.
    float x = toPlain(current);
    ValueText::readFloat(text, x);
    return x;
}

void vqParameterTypeFloat::formatValue(char* out, std::size_t capacity, float v) const
{
    formatPlain(out, capacity, toPlain(v));
}

float vqParameterTypeFloat::parseValue(const char* text, float current) const
{
    // A range without width would divide by zero below; its single value is given position 0.
    if (max == min)
        return 0.0f;
    // A range may fall (its plain value at 0 above the one at 1).
    const float x = std::clamp(parseWithDefault(text, current), std::min(min, max), std::max(min, max));
    // The signs cancel in a falling range: with min 10 and max 0, a typed 2 gives −8 / −10 = 0.8.
    return (x - min) / (max - min);
}

// Squared ------------------------------------------------------------------------------------

float vqParameterTypeSquared::parseValue(const char* text, float current) const
{
    if (max == min)
        return 0.0f;
    // std::clamp requires min ≤ max, so this range must rise. In 0 to 100, a typed 25 gives the
    // square root of 0.25, position 0.5.
    const float x = std::clamp(parseWithDefault(text, current), min, max);
    return std::sqrt((x - min) / (max - min));
}

float vqParameterTypeSquared::fromPlain(float x) const
{
    // A value below min would give a negative ratio, which has no real root, so it takes position
    // 0. Nothing limits the upper end: a value above max answers more than 1.
    const float ratio = (x - min) / (max - min);
    return ratio > 0.0f ? std::sqrt(ratio) : 0.0f;
}

// BiSquared ----------------------------------------------------------------------------------

float vqParameterTypeBiSquared::toPlain(float v) const
{
    // d runs from −1 to 1 with the centre at v = 0.5. Squaring loses its sign, so the last line
    // puts it back: v = 0.25 gives d = −0.5 and a quarter of max, negative.
    const float d = 2.0f * v - 1.0f;
    const float magnitude = d * d * max;
    return d < 0.0f ? -magnitude : magnitude;
}

float vqParameterTypeBiSquared::parseValue(const char* text, float current) const
{
    const float x = parseWithDefault(text, current);
    // Both halves scale with max, and min takes no part. With max 100, a typed −25 gives a = 0.25,
    // r = −0.5 and position 0.25. A max of zero counts as full deflection, which avoids the
    // division.
    const float a = max != 0.0f ? std::fabs(x) / max : 1.0f;
    float r = a > 1.0f ? 1.0f : std::sqrt(a);
    if (x < 0.0f)
        r = -r;
    return 0.5f * r + 0.5f;
}

// Power --------------------------------------------------------------------------------------

float vqParameterTypePower::toPlain(float v) const
{
    return min + (max - min) * std::pow(v, exponent);
}

float vqParameterTypePower::parseValue(const char* text, float current) const
{
    if (max == min)
        return 0.0f;
    const float x = std::clamp(parseWithDefault(text, current), min, max);
    // The reciprocal exponent undoes toPlain: with exponent 3 and a range of 0 to 8, position 0.5
    // shows 1, and 1 / 8 to the power 1 / 3 is 0.5 again.
    return std::pow((x - min) / (max - min), 1.0f / exponent);
}

// Pot ----------------------------------------------------------------------------------------

vqParameterTypePot::vqParameterTypePot(int base, int minExponent, int maxExponent, const char* unit,
                                       const char* format)
    : vqParameterTypeFloat(unit, format, static_cast<float>(minExponent), static_cast<float>(maxExponent))
    , base(base)
    , logBase(std::log(static_cast<float>(base)))
{
}

float vqParameterTypePot::toPlain(float v) const
{
    // min and max hold exponents here, not plain values. The cast drops the fraction: with base 2
    // and exponents 0 to 4, v = 0.6 gives 2.4, then 2, and shows 4. The highest of these exponents
    // is reached only at v = 1.
    const int exponentValue = static_cast<int>(min + v * (max - min));
    return std::pow(static_cast<float>(base), static_cast<float>(exponentValue));
}

float vqParameterTypePot::fromPlain(float x) const
{
    if (max == min)
        return 0.0f;
    // Zero and negative values have no logarithm: they take the lowest exponent.
    const float e = x > 0.0f && logBase != 0.0f ? std::clamp(std::log(x) / logBase, min, max) : min;
    // With base 2 and exponents 0 to 4, x = 8 has exponent 3 and lands on 0.75.
    return (e - min) / (max - min);
}

float vqParameterTypePot::parseValue(const char* text, float current) const
{
    return fromPlain(parseWithDefault(text, current));
}

// Decibels -----------------------------------------------------------------------------------

float vqParameterTypedB::toPlain(float v) const
{
    // The logarithm runs to minus infinity as v nears zero, so positions under this limit answer a
    // fixed level.
    if (static_cast<double>(v) < kSilentBelow)
        return kSilentLevel;
    // Squaring v makes this 40 · log10(v) + max: v = 1 gives max and v = 0.5 about 12 dB less.
    // kParseDecibelScale is the inverse of that 40, so the two must change together.
    return static_cast<float>(kDecibelsPerGainDecade * std::log10(static_cast<double>(v) * v)) + max;
}

void vqParameterTypedB::formatValue(char* out, std::size_t capacity, float v) const
{
    const float plain = toPlain(v);
    // Levels under min show a fixed text instead of a number; parseValue and fromPlain send such
    // levels to position 0.
    if (plain < min) {
        ValueText::copy(out, capacity, belowMinText);
        return;
    }
    ValueText::writeFormatted(out, capacity, format, static_cast<double>(plain));
    if (out != nullptr && capacity > 0)
        ValueText::removeZeroSign(out);
}

float vqParameterTypedB::parseValue(const char* text, float current) const
{
    float x = parseWithDefault(text, current);
    if (x < min)
        return 0.0f;
    x = std::min(x, max);
    // With max 6, a typed −34 gives 10^(−40 / 40) = 0.1, and toPlain(0.1) is −34 again.
    return static_cast<float>(std::pow(10.0, (x - max) * kParseDecibelScale));
}

float vqParameterTypedB::fromPlain(float x) const
{
    if (x < min)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, (std::min(x, max) - max) * kParseDecibelScale));
}

// Exp ----------------------------------------------------------------------------------------

vqParameterTypeExp::vqParameterTypeExp(const char* unit, const char* format, float min, float max)
    : vqParameterTypeFloat(unit, format, min, max), logRatio(std::log(max / min))
{
}

float vqParameterTypeExp::toPlain(float v) const
{
    // Equal steps of v multiply the value by equal factors: from 20 to 20000, v = 0.5 gives about
    // 632. Both ends must be non-zero and of the same sign for logRatio to exist; a falling range
    // makes it negative.
    return min * std::exp(v * logRatio);
}

void vqParameterTypeExp::formatValue(char* out, std::size_t capacity, float v) const
{
    const float plain = toPlain(v);
    // A fixed format prints the unscaled value. getUnit makes the same test, so no prefix is
    // written beside such a number.
    if (format != nullptr) {
        ValueText::writeFormatted(out, capacity, format, static_cast<double>(plain));
        return;
    }
    int prefix = 0;
    const float shown = scaleForDisplay(plain, prefix);
    ValueText::writeFormatted(out, capacity, threeFigureFormat(shown), static_cast<double>(shown));
}

void vqParameterTypeExp::getUnit(char* out, std::size_t capacity, float v) const
{
    if (format != nullptr) {
        vqParameterTypeFloat::getUnit(out, capacity, v);
        return;
    }
    int prefix = 0;
    // Only the prefix is wanted; the scaled number is dropped. It must come from the same v that
    // formatValue printed.
    scaleForDisplay(toPlain(v), prefix);
    char prefixText[2] = { 0, 0 };
    // prefix never goes beyond kMaxPrefixSteps either way, so both letter strings need that many
    // letters. At 0 the prefix text stays empty.
    if (prefix < 0)
        prefixText[0] = kLowerPrefixes[kMaxPrefixSteps + prefix];
    else if (prefix > 0)
        prefixText[0] = kUpperPrefixes[prefix - 1];
    ValueText::writeFormatted(out, capacity, "%s%s", prefixText, unit != nullptr ? unit : "");
}

namespace {

// The literal text a printf format writes after its number, without blanks ("ms" of "%.0f ms").
std::string_view textAfterNumber(const char* format)
{
    const char* p = format != nullptr ? std::strchr(format, '%') : nullptr;
    // "%%" prints a literal percent sign and is not the number, so the search goes on behind it.
    while (p != nullptr && p[1] == '%')
        p = std::strchr(p + 2, '%');
    if (p == nullptr)
        return {};
    ++p;
    // Skips flags, width, precision and length. strchr also finds the terminator, so the test for
    // the end of the text has to come first.
    while (*p != 0 && std::strchr("+- #0123456789.lhL", *p) != nullptr)
        ++p;
    if (*p != 0)
        ++p;
    while (*p == ' ')
        ++p;
    const char* end = p + std::strlen(p);
    while (end > p && end[-1] == ' ')
        --end;
    // The view points into format and must not outlive it.
    return std::string_view(p, static_cast<std::size_t>(end - p));
}

} // namespace

float vqParameterTypeExp::parseValue(const char* text, float current) const
{
    if (text == nullptr)
        return current;
    const std::string_view written = textAfterNumber(format);
    double number = 0.0;
    double decimalWeight = 0.1;
    bool inDecimals = false;
    int exponent = 0;
    const std::size_t unitLength = unit != nullptr ? std::strlen(unit) : 0;
    for (const char* c = text; *c != 0; ++c) {
        const char ch = *c;
        // Skips blanks and control characters. Without the cast, bytes of UTF-8 characters would
        // be negative where char is signed and would be skipped before the unit is compared.
        if (static_cast<unsigned char>(ch) < '!')
            continue;
        if (ch >= '0' && ch <= '9') {
            const int digit = ch - '0';
            if (inDecimals) {
                number += digit * decimalWeight;
                decimalWeight *= 0.1;
            } else {
                number = number * 10.0 + digit;
            }
            continue;
        }
        // The type's own unit ("ms") is not read as a prefix ("m"), nor is what its format
        // writes after the number.
        if (unitLength > 0 && std::strncmp(c, unit, unitLength) == 0) {
            // The loop's own ++c makes the last step over the unit.
            c += unitLength - 1;
            continue;
        }
        if (!written.empty() && std::strncmp(c, written.data(), written.size()) == 0) {
            c += written.size() - 1;
            continue;
        }
        int prefixExponent = 0;
        switch (ch) {
        case '.':
        case ',':
            // Point and comma both start the decimals; continue here moves the for loop on, not
            // just the switch.
            inDecimals = true;
            continue;
        case 'k': prefixExponent = 3; break;
        case 'M': prefixExponent = 6; break;
        case 'G': prefixExponent = 9; break;
        case 'T': prefixExponent = 12; break;
        case 'm': prefixExponent = -3; break;
        case 'u': prefixExponent = -6; break;
        case 'n': prefixExponent = -9; break;
        case 'p': prefixExponent = -12; break;
        default: continue;
        }
        exponent += prefixExponent;
        // A prefix also acts as the decimal point: "2k5" reads as 2.5 with exponent 3, so 2500.
        inDecimals = true;
    }
    // Each prefix adds a multiple of three, so steps of a thousand use the exponent up exactly.
    for (; exponent >= 3; exponent -= 3)
        number *= kThousand;
    for (; exponent <= -3; exponent += 3)
        number *= kThousandth;
    // Text without digits leaves number at 0, and zero has no logarithm; both keep the current
    // position.
    if (!(number > 0.0))
        return current;

    // A falling range (a time from 50 s at 0 down to 10 ms at 1) fits between its ends alike.
    const double low = std::min<double>(min, max);
    const double high = std::max<double>(min, max);
    double value = number;
    // A value outside the range is tried a thousand times larger or smaller, as if its prefix had
    // been left out. In 0.01 to 10 seconds, "500" becomes 0.5; if the shifted value does not fit
    // either, the nearer end is taken.
    if (value < low) {
        const double raised = value * kThousand;
        value = raised < low || raised > high ? low : raised;
    } else if (value > high) {
        const double lowered = value * kThousandth;
        value = lowered < low ? high : std::min<double>(high, lowered);
    }
    return static_cast<float>(std::log(value / min) / logRatio);
}

float vqParameterTypeExp::fromPlain(float x) const
{
    // Unlike parseValue, this does not limit x: a value outside the range gives a position outside
    // 0 to 1.
    if (x > 0.0f && min > 0.0f && max > 0.0f && logRatio != 0.0f)
        return std::log(x / min) / logRatio;
    return 0.0f;
}

// VariableExp --------------------------------------------------------------------------------

vqParameterTypeVariableExp::vqParameterTypeVariableExp(const char* unit, const char* format, float min, float max,
                                                       float curve)
    : vqParameterTypeFloat(unit, format != nullptr ? format : kDefaultFormat, min, max)
{
    setCurve(curve);
}

void vqParameterTypeVariableExp::setCurve(float newCurve)
{
    curve = newCurve;
    if (curve != 0.0f) {
        // scale makes v = 1 land on max. A curve of 0 would divide by exp(0) − 1 = 0, so the
        // straight term takes over; one of the two factors is always zero, and toPlain can add
        // both terms without a branch.
        scale = (max - min) / (std::exp(curve) - 1.0f);
        linear = 0.0f;
    } else {
        scale = 0.0f;
        linear = max - min;
    }
}

float vqParameterTypeVariableExp::toPlain(float v) const
{
    // From 0 to 100 with curve 2, v = 0.5 gives about 26.9; with curve 0 it gives 50.
    return min + scale * (std::exp(curve * v) - 1.0f) + linear * v;
}

void vqParameterTypeVariableExp::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::writeFormatted(out, capacity, format, static_cast<double>(toPlain(v)));
}

float vqParameterTypeVariableExp::parseValue(const char* text, float current) const
{
    float x = 0.0f;
    // Text without a number gives position 0 here, not the current position.
    if (ValueText::readFloat(text, x) == 0)
        return 0.0f;
    // scale is 0 for a straight curve and for a range without width; in the second case linear is
    // 0 too, and the answer is 0.
    if (scale == 0.0f)
        return linear != 0.0f ? (x - min) / linear : 0.0f;
    // t is the exponential toPlain used, so its logarithm divided by curve gives the exponent
    // back. A t of zero or less has no logarithm.
    const float t = (x - min) / scale + 1.0f;
    if (t <= 0.0f)
        return 0.0f;
    return fromExponent(std::log(t) / curve);
}

vqParameterTypeVariableExpPower::vqParameterTypeVariableExpPower(const char* unit, const char* format, float min,
                                                                 float max, float curve, float power)
    : vqParameterTypeVariableExp(unit, format, min, max, curve), power(power), inversePower(1.0f / power)
{
}

float vqParameterTypeVariableExpPower::toPlain(float v) const
{
    // The power bends v inside the exponential only. With curve 0, scale is 0 and the result is
    // linear in v, which matches the straight branch of parseValue.
    return min + scale * (std::exp(curve * std::pow(v, power)) - 1.0f) + linear * v;
}

float vqParameterTypeVariableExpPower::fromExponent(float exponent) const
{
    // A value below min has no real root: it maps to 0.
    return exponent > 0.0f ? std::pow(exponent, inversePower) : 0.0f;
}

// Sec ----------------------------------------------------------------------------------------

vqParameterTypeSec::vqParameterTypeSec(float minSeconds, float maxSeconds)
    : vqParameterTypeFloat(nullptr, nullptr, minSeconds, maxSeconds)
{
    if (minSeconds > 0.0f) {
        logRatio = std::log(maxSeconds / minSeconds);
        slope = 0.0f;
    } else {
        // A minimum of zero or less cannot start an exponential, so the lower stretch is a
        // straight line from 0 that reaches kLinearEndFraction of the maximum at kLinearEnd.
        slope = kLinearEndFraction * maxSeconds / kLinearEnd;
        logRatio = kLinearLogRatio;
        // min is replaced by the start value that brings the exponential to maxSeconds at v = 1.
        // The two stretches meet without a jump only while kLinearEndFraction equals
        // exp(kLinearLogRatio · (kLinearEnd − 1)).
        min = maxSeconds * std::exp(-kLinearLogRatio);
    }
}

float vqParameterTypeSec::toPlain(float v) const
{
    // A slope of 0 marks the purely exponential range, which has no straight stretch.
    if (v < kLinearEnd && slope > 0.0f)
        return slope * v;
    return min * std::exp(v * logRatio);
}

void vqParameterTypeSec::formatValue(char* out, std::size_t capacity, float v) const
{
    const float plain = toPlain(v);
    if (format != nullptr) {
        ValueText::writeFormatted(out, capacity, format, static_cast<double>(plain));
        return;
    }
    // Short times print as whole milliseconds, 0.25 as "250". getUnit compares with the same
    // threshold, so number and unit change over together.
    if (plain < kSecondThreshold) {
        ValueText::writeFormatted(out, capacity, "%.0f", static_cast<double>(plain * kThousand));
        return;
    }
    // Seconds stay seconds however long: the unit has no larger step.
    ValueText::writeFormatted(out, capacity, threeFigureFormat(plain), static_cast<double>(plain));
}

void vqParameterTypeSec::getUnit(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, toPlain(v) < kSecondThreshold ? "ms" : "s");
}

float vqParameterTypeSec::parseValue(const char* text, float current) const
{
    float x = parseWithDefault(text, current);
    // An 'm' anywhere in the text marks milliseconds: "250 ms" becomes 0.25.
    if (text != nullptr && std::strchr(text, 'm') != nullptr)
        x *= kThousandth;
    if (x <= 0.0f)
        return 0.0f;
    // kLinearEnd · slope is the time at the end of the straight stretch. With slope 0 this asks
    // for x < 0, already ruled out above, so the division never meets a zero slope.
    if (x < kLinearEnd * slope)
        return x / slope;
    x = std::clamp(x, min, max);
    return std::log(x / min) / logRatio;
}

} // namespace Ysk::Z5M

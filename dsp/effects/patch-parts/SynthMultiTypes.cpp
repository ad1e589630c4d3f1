/*
 * Converts the normalised 0..1 values of these parameters to plain values and display text, and
 * typed text back to 0..1. Number and unit come from separate calls, so formatValue and getUnit
 * must switch at the same threshold. Each parseValue inverts the curve that its type displays.
 * Apart from the word "Off" for the limiter, text without a finite number returns the current
 * value unchanged.
 */
#include "dsp/effects/patch-parts/SynthMultiTypes.h"

#include "dsp/base/parameters/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr float kSynthMultiMsPerSecond = 1000.0f;
constexpr float kSynthMultiQOffset = 2.0f;
constexpr float kSynthMultiQSlope = 1.9f;

} // namespace

float vqParameterTypeCompAttackSM::toPlain(float v) const
{
    // Equal steps of v multiply the time by equal factors: v = 0.5 gives 0.447 ms, the geometric
    // mean of the two ends.
    return kSynthMultiMsPerSecond * kBase * std::exp(v * kLogSpan * kSlope);
}

float vqParameterTypeCompReleaseSM::toPlain(float v) const
{
    return kSynthMultiMsPerSecond * kBase * std::exp((v * kSlope + kOffset) * kLogSpan);
}

float vqParameterTypeCompAttackSM::parseValue(const char* text, float current) const
{
    float ms = 0.0f;
    if (ValueText::readFloat(text, ms) != 1 || !std::isfinite(ms))
        return current;
    // Must come before the logarithm, which gives minus infinity for 0 and NaN below it;
    // std::clamp would let the NaN through.
    if (ms <= 0.0f)
        return 0.0f;
    const float v = std::log(ms / (kSynthMultiMsPerSecond * kBase)) / (kLogSpan * kSlope);
    return std::clamp(v, 0.0f, 1.0f);
}

float vqParameterTypeCompReleaseSM::parseValue(const char* text, float current) const
{
    float ms = 0.0f;
    if (ValueText::readFloat(text, ms) != 1 || !std::isfinite(ms))
        return current;
    if (ms <= 0.0f)
        return 0.0f;
    // Undoes toPlain from the outside in: 500 ms gives ln(50) / 6.9078 = 0.566, less 0.3335 is
    // 0.233, divided by 0.4658 is about 0.5.
    const float v = (std::log(ms / (kSynthMultiMsPerSecond * kBase)) / kLogSpan - kOffset) / kSlope;
    return std::clamp(v, 0.0f, 1.0f);
}

void ParameterInfo_SM_DelayTime::formatValue(char* out, std::size_t capacity, float v) const
{
    const float plain = toPlain(v);
    if (plain >= kSecondsFrom)
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(plain / kSynthMultiMsPerSecond));
    else
        ValueText::writeFormatted(out, capacity, "%.1f", static_cast<double>(plain));
}

void ParameterInfo_SM_DelayTime::getUnit(char* out, std::size_t capacity, float v) const
{
    // The unit names what the text shows (the seconds text starts at 999.5 ms, not at v = 0.5).
    ValueText::copy(out, capacity, toPlain(v) >= kSecondsFrom ? "s" : "ms");
}

float ParameterInfo_SM_DelayTime::parseValue(const char* text, float current) const
{
    float x = 0.0f;
    if (ValueText::readFloat(text, x) != 1 || !std::isfinite(x))
        return current;
    // "ms" is looked for first because it also contains the "s" that marks seconds.
    const bool milliseconds = std::strstr(text, "ms") != nullptr;
    const bool seconds = !milliseconds && (std::strchr(text, 's') != nullptr || toPlain(current) >= kSecondsFrom);
    const float ms = seconds ? x * kSynthMultiMsPerSecond : x;
    // Clamped before the root, since a time below min would give NaN. "2 s" becomes 2000 ms and
    // sqrt(1999 / 3999) = 0.707.
    return std::sqrt(std::clamp((ms - min) / (max - min), 0.0f, 1.0f));
}

void vqParameterTypeSMLFORate::formatValue(char* out, std::size_t capacity, float v) const
{
    // 1 Hz is reached at about v = 0.741; getUnit repeats this test.
    const float hz = toPlain(v) / kSynthMultiMsPerSecond;
    if (hz >= 1.0f)
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(hz));
    else
        ValueText::writeFormatted(out, capacity, "%.0f", static_cast<double>(toPlain(v)));
}

void vqParameterTypeSMLFORate::getUnit(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, toPlain(v) / kSynthMultiMsPerSecond >= 1.0f ? "Hz" : "mHz");
}

void vqParameterTypeSMQ::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::writeFormatted(out, capacity, format, static_cast<double>(1.0f / (kSynthMultiQOffset - kSynthMultiQSlope * v)));
}

float vqParameterTypeSMQ::parseValue(const char* text, float current) const
{
    float q = 0.0f;
    if (text == nullptr || std::sscanf(text, "%f", &q) != 1 || !std::isfinite(q))
        return current;
    if (q < min)
        return 0.0f;
    if (q > max)
        return 1.0f;
    // The range checks above keep q at 0.5 or more, so the division is defined and the result
    // stays in 0..1: q = 1 gives 1 / 1.9 = 0.526.
    return (kSynthMultiQOffset - 1.0f / q) / kSynthMultiQSlope;
}

float vqParameterTypeLimThresh::toPlain(float v) const
{
    return v >= kOffFrom ? kOffPlain : v / kOffFrom * (max - min) + min;
}

void vqParameterTypeLimThresh::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v >= kOffFrom)
        ValueText::copy(out, capacity, "Off");
    else
        formatPlain(out, capacity, toPlain(v));
}

void vqParameterTypeLimThresh::getUnit(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, v >= kOffFrom ? "" : unit);
}

float vqParameterTypeLimThresh::parseValue(const char* text, float current) const
{
    if (text == nullptr)
        return current;
    while (ValueText::isSpace(*text))
        ++text;
    // Matches case and only the first three characters.
    if (std::strncmp(text, "Off", 3) == 0)
        return 1.0f;
    float db = 0.0f;
    if (ValueText::readFloat(text, db) != 1 || !std::isfinite(db))
        return current;
    const float v = (db - min) / (max - min) * kOffFrom;
    // The upper bound is the largest float below kOffFrom, so typing 12 or more gives the top of
    // the dB range and not "Off". 0 dB lands on 0.495.
    return std::clamp(v, 0.0f, std::nextafter(kOffFrom, 0.0f));
}

} // namespace Ysk::Z5M

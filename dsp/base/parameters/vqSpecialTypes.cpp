/*
 * Text conversion for parameters whose display is more than a number and a unit, such as a pan
 * side, a fade direction or a ratio of two shares. The halves of the normalised range on either
 * side of 0.5 usually get their own wording or formula, and the parsers choose the matching half
 * from the text. The Q and LFO rate parsers start from the displayed value of current, which
 * stands when the text holds no number. The methods change no state, so the calls may come in any
 * order.
 */
#include "dsp/base/parameters/vqSpecialTypes.h"

#include "dsp/base/parameters/ValueText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr float kVqSpecialTypesCentre = 0.5f;
constexpr float kPercentScale = 100.0f;
constexpr int kRatioCentreIndex = 10;
constexpr float kHundredths = 100.0f;

} // namespace

// Pan ----------------------------------------------------------------------------------------

char vqParameterTypePan::letter(int position) const
{
    // Here format is no printf pattern but a row of letters by position: 0 left, 1 centre, 2
    // right. A null or shorter format gives blanks.
    if (format == nullptr)
        return ' ';
    const std::size_t length = std::strlen(format);
    return static_cast<std::size_t>(position) < length ? format[position] : ' ';
}

void vqParameterTypePan::formatValue(char* out, std::size_t capacity, float v) const
{
    // Distance from the centre, rounded: with max 100 and format "LCR", v = 0.25 gives 25 and the
    // text "L 25". Each side therefore reaches half of max.
    const int amount = static_cast<int>(std::fabs(v - kVqSpecialTypesCentre) * max + 0.5f);
    const char centre[2] = { letter(1), 0 };
    if (amount == 0) {
        ValueText::writeFormatted(out, capacity, "<%.1s>", centre);
        return;
    }
    const char side[2] = { letter(v <= kVqSpecialTypesCentre ? 0 : 2), 0 };
    ValueText::writeFormatted(out, capacity, "%.1s %d", side, amount);
}

float vqParameterTypePan::parseValue(const char* text, float current) const
{
    // max divides below, so a range without width keeps the current value.
    if (text == nullptr || max <= 0.0f)
        return current;
    while (ValueText::isSpace(*text))
        ++text;
    const char marker = *text;
    if (marker != 0)
        ++text;
    float x = 0.0f;
    ValueText::readFloat(text, x);
    x = std::clamp(x, 0.0f, max * 0.5f);
    // Builds the right-hand position first and mirrors it for the left: with max 100, "L 25" gives
    // 0.75, then 0.25. A centre text such as "<C>" holds no number, so x stays 0 and both sides
    // give 0.5.
    const float t = x / max + kVqSpecialTypesCentre;
    const bool left = marker == '-'
        || std::tolower(static_cast<unsigned char>(marker)) == std::tolower(static_cast<unsigned char>(letter(0)));
    return left ? 1.0f - t : t;
}

// LFO fade -----------------------------------------------------------------------------------

void vqParameterTypePlimsyLFOFade::formatValue(char* out, std::size_t capacity, float v) const
{
    // Fade-in time grows linearly from the centre, so v = 0.75 shows half of kFadeInSeconds.
    // Fade-out time follows v² from zero at v = 0 and stays below a quarter of kFadeOutSeconds.
    if (v > kVqSpecialTypesCentre + kDeadZone)
        ValueText::writeFormatted(out, capacity, "%.2fs fadein",
                                  static_cast<double>((v - kVqSpecialTypesCentre) * 2.0f * kFadeInSeconds));
    else if (v < kVqSpecialTypesCentre - kDeadZone)
        ValueText::writeFormatted(out, capacity, "%.2fs fadeout", static_cast<double>(kFadeOutSeconds * v * v));
    else
        ValueText::copy(out, capacity, "No Fade");
}

// LFO rate multiplier ------------------------------------------------------------------------

int vqParameterTypeLFORateMod::ratioIndex(float v) const
{
    // The clamp to 0..20 keeps the lookups within the first 11 entries of kRatios, also at v = 1
    // and beyond.
    return std::clamp(static_cast<int>(v * kListScale), 0, 2 * kRatioCentreIndex);
}

float vqParameterTypeLFORateMod::toPlain(float v) const
{
    // The centre gives exactly 1, and the ends lie kOctaveRange octaves below and above it.
    if (continuous)
        return std::exp2(kOctaveRange * (v - kVqSpecialTypesCentre) * 2.0f);
    const int i = ratioIndex(v);
    // The list is mirrored around index 10: 13 gives kRatios[3] and 7 gives its reciprocal.
    return i >= kRatioCentreIndex ? kRatios[i - kRatioCentreIndex] : 1.0f / kRatios[kRatioCentreIndex - i];
}

void vqParameterTypeLFORateMod::formatValue(char* out, std::size_t capacity, float v) const
{
    if (continuous) {
        ValueText::writeFormatted(out, capacity, "%.2f %%", static_cast<double>(kPercentScale * toPlain(v)));
        return;
    }
    const int i = ratioIndex(v);
    // Below the centre this is the denominator to print, not the reciprocal that toPlain returns.
    const float ratio = i >= kRatioCentreIndex ? kRatios[i - kRatioCentreIndex] : kRatios[kRatioCentreIndex - i];
    const double shown = std::round(static_cast<double>(ratio) * kHundredths) / kHundredths;
    ValueText::writeFormatted(out, capacity, i >= kRatioCentreIndex ? "%.0f / 1" : "1 / %.0f", shown);
}

float vqParameterTypeLFORateMod::parseValue(const char* text, float current) const
{
    float x = current;
    ValueText::readFloat(text, x);
    return std::clamp(x, 0.0f, 1.0f);
}

// Style mix ----------------------------------------------------------------------------------

void vqParameterTypeStyleMix::formatValue(char* out, std::size_t capacity, float v) const
{
    const char* a = labelA != nullptr ? labelA : "";
    const char* b = labelB != nullptr ? labelB : "";
    // One side is always at full share: v = 0.25 shows A at 100% and B at 50%, v = 0.75 shows A at
    // 50% and B at 100%.
    if (v < kVqSpecialTypesCentre)
        ValueText::writeFormatted(out, capacity, "%s:100%% %s:%.0f%%", a, b, static_cast<double>(v * 200.0f));
    else
        ValueText::writeFormatted(out, capacity, "%s:%.0f%% %s:100%%", a,
                                  static_cast<double>(100.0f - (v - kVqSpecialTypesCentre) * 200.0f), b);
}

float vqParameterTypeStyleMix::parseValue(const char* text, float current) const
{
    const char* first = text != nullptr ? std::strchr(text, ':') : nullptr;
    const char* second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
    float shareA = 100.0f;
    float shareB = 100.0f;
    // Text without two colons, each followed by a number, is parsed as a plain number by the base
    // type.
    if (second == nullptr || ValueText::readFloat(first + 1, shareA) == 0 || ValueText::readFloat(second + 1, shareB) == 0)
        return vqParameterTypeFloat::parseValue(text, current);
    // A share of B under 100 selects the lower half and A's share is then ignored: B at 50 gives
    // 0.25. With B full, A at 50 gives 0.75.
    const float v = shareB < 100.0f ? shareB / 200.0f : kVqSpecialTypesCentre + (100.0f - shareA) / 200.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

// Q ------------------------------------------------------------------------------------------

void vqParameterTypeQ::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::writeFormatted(out, capacity, format, static_cast<double>(displayedQ(v)));
}

float vqParameterTypeQ::parseValue(const char* text, float current) const
{
    float x = displayedQ(current);
    ValueText::readFloat(text, x);
    if (x < kMinQ)
        return 0.0f;
    if (x > kMaxQ)
        return 1.0f;
    // Solves x = 1 / (2 − 1.9 × v) for v: 0.5 gives 0, 1 gives about 0.526 and 10 gives 1.
    return (2.0f - 1.0f / x) / 1.9f;
}

// Delay ratio --------------------------------------------------------------------------------

void vqParameterTypeDelayRatio::formatValue(char* out, std::size_t capacity, float v) const
{
    const float x = v * kPercentScale;
    // The larger side is shown as 100: v = 0.25 gives "75:100", v = 0.75 gives "100:75", and the
    // ends are 50:100 and 100:50.
    if (v > kVqSpecialTypesCentre)
        ValueText::writeFormatted(out, capacity, "100:%.0f", static_cast<double>(150.0f - x));
    else
        ValueText::writeFormatted(out, capacity, "%.0f:100", static_cast<double>(x + 50.0f));
}

float vqParameterTypeDelayRatio::parseValue(const char* text, float current) const
{
    constexpr float kMinimumSide = 0.1f;
    float a = kPercentScale;
    float b = kPercentScale;
    if (ValueText::readRatio(text, a, b) == 0)
        return current;
    float result = a;
    // Dividing by the larger side accepts a ratio in any scale: 3:4 and 75:100 both give 0.25.
    // That side must exceed 0.1, which rules out a zero divisor. Ratios steeper than 2:1 end at
    // the clamp.
    if (a > kMinimumSide && a >= b)
        result = 1.5f - b / a;
    else if (b > a && b > kMinimumSide)
        result = a / b - 0.5f;
    return std::clamp(result, 0.0f, 1.0f);
}

// LFO rate -----------------------------------------------------------------------------------

float vqParameterTypeLfoRate::toPlain(float v) const
{
    // The line below the centre and the cubic above it meet at 1 with the same slope a, so the
    // curve has no kink there.
    const float d = v - kVqSpecialTypesCentre;
    if (d < 0.0f)
        return 1.0f + a * d;
    return 1.0f + d * (a + b * d * d);
}

void vqParameterTypeLfoRate::formatValue(char* out, std::size_t capacity, float v) const
{
    const float plain = toPlain(v);
    ValueText::writeFormatted(out, capacity, plain < kOneDecimalFrom ? "%.2f" : "%.1f", static_cast<double>(plain));
}

float vqParameterTypeLfoRate::parseValue(const char* text, float current) const
{
    float x = toPlain(current);
    ValueText::readFloat(text, x);
    // The lower half is a straight line and inverts directly; the test on a avoids dividing by
    // zero.
    if (x < 1.0f)
        return a > 0.0f ? std::max(0.0f, (x - 1.0f) / a + kVqSpecialTypesCentre) : 0.0f;
    if (x > max)
        return 1.0f;
    // Newton's method solves 1 + a × d + b × d³ = x for the offset d from the centre, dividing
    // each error by the slope a + 3 × b × d². The step count is fixed, with no convergence test,
    // so changing kNewtonStart or kNewtonSteps affects the precision of the result.
    float d = kNewtonStart;
    for (int i = 0; i < kNewtonSteps; ++i)
        d -= (1.0f + d * (a + b * d * d) - x) / (a + 3.0f * b * d * d);
    return d + kVqSpecialTypesCentre;
}

} // namespace Ysk::Z5M

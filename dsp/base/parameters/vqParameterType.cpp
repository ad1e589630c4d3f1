/*
 * Default behaviour of a value type: a stepped range whose plain value is the step number, with no
 * text of its own. toPlain goes through toStep, and formatValueWithUnit through formatValue and
 * getUnit, so overriding one of those also changes what its caller returns.
 */
#include "dsp/base/parameters/vqParameterType.h"

#include "dsp/base/parameters/ValueText.h"

#include <algorithm>
#include <cstring>

namespace Ysk::Z5M {

void vqParameterType::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, "");
}

void vqParameterType::getUnit(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, unit);
}

void vqParameterType::formatValueWithUnit(char* out, std::size_t capacity, float v) const
{
    if (out == nullptr || capacity == 0)
        return;
    formatValue(out, capacity, v);
    const std::size_t length = std::strlen(out);
    // The space and a terminator need two bytes after the text; with less room the value stays
    // without its unit.
    if (length == 0 || length + 1 >= capacity)
        return;
    out[length] = ' ';
    out[length + 1] = 0;
    getUnit(out + length + 1, capacity - length - 1, v);
}

int vqParameterType::toStep(float v) const
{
    const float scaled = static_cast<float>(stepCount) * v;
    // Rounds to the nearest step: with stepCount 4, v = 0.6 gives 2.4, then 2.9, truncated to 2.
    const int step = static_cast<int>(static_cast<double>(scaled) + 0.5);
    return stepOffset + std::min(stepCount, step);
}

float vqParameterType::fromStep(int step) const
{
    // With stepCount 0 one of the two end tests catches any step, so the division below never sees
    // a zero.
    if (step <= stepOffset)
        return 0.0f;
    if (step >= stepOffset + stepCount)
        return 1.0f;
    return static_cast<float>(static_cast<double>(step - stepOffset) / static_cast<double>(stepCount));
}

float vqParameterType::parseValue(const char* text, float current) const
{
    return current;
}

float vqParameterType::toPlain(float v) const
{
    return static_cast<float>(toStep(v));
}

float vqParameterType::nudge(float v, int steps, int mode) const
{
    const float increment = mode == kCoarseMode ? kCoarseIncrement : kFineIncrement;
    return std::clamp(v + static_cast<float>(steps) * increment, 0.0f, 1.0f);
}

const char* const* vqParameterType::getValueNames(int* count) const
{
    if (count != nullptr)
        *count = 0;
    return nullptr;
}

char* vqParameterType::copyText(const char* text)
{
    if (text == nullptr || text[0] == 0)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

} // namespace Ysk::Z5M

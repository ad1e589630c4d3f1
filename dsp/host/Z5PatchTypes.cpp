/*
 * Turns parameter values into display text. The source mix is computed from the value passed in,
 * while the knob display ignores that argument and shows what setDestination last stored. Its
 * three text methods first ask destinationType for the destination's own type and delegate to it,
 * and otherwise fall back to switch wording without a unit.
 */
#include "dsp/host/Z5PatchTypes.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/vqDSP.h"
#include "dsp/host/Z5Assignment.h"

namespace Ysk::Z5M {

namespace Z5PatchTypesHelpers {
constexpr float kPercent = 100.0f;
constexpr int kWholePercent = 100;
constexpr float kOnThreshold = 0.5f;
} // namespace Z5PatchTypesHelpers

void vqParameterTypeModSourceMix::formatValue(char* out, std::size_t capacity, float v) const
{
    // The cast truncates, so adding 0.5 rounds a non-negative v: 0.25 gives 25.5, then p = 25 and
    // "75:25". Deriving the first part from p keeps the sum at 100.
    const int p = static_cast<int>(v * Z5PatchTypesHelpers::kPercent + 0.5f);
    ValueText::writeFormatted(out, capacity, "%d:%d", Z5PatchTypesHelpers::kWholePercent - p, p);
}

void vqParameterTypeModSourceMix::getUnit(char* out, std::size_t capacity, float) const
{
    ValueText::copy(out, capacity, "");
}

void vqParameterTypeMacroKnobDisplay::setDestination(vqDSP* destinationModule, int destinationIndex, float value)
{
    module = destinationModule;
    index = destinationIndex;
    stored = value;
}

void vqParameterTypeMacroKnobDisplay::forgetModule(const vqDSP* gone)
{
    // Only the pointer is dropped; index and stored stay, and later text takes the fallback path.
    if (gone != nullptr && module == gone)
        module = nullptr;
}

const vqParameterType* vqParameterTypeMacroKnobDisplay::destinationType() const
{
    // Mute and solo codes are not parameter indices, so they must be excluded before the module
    // lookup.
    if (module == nullptr || index < 0 || index == Z5Assignment::kMuteIndex || index == Z5Assignment::kSoloIndex)
        return nullptr;
    if (index >= module->getNumParameters(1))
        return nullptr;
    const vqParameterInfo* info = module->getParameterInfo(index);
    return info != nullptr ? info->type : nullptr;
}

void vqParameterTypeMacroKnobDisplay::formatValue(char* out, std::size_t capacity, float) const
{
    if (const vqParameterType* type = destinationType()) {
        type->formatValue(out, capacity, stored);
        return;
    }
    // Exactly 0.5 already counts as muted or soloed.
    if (stored < Z5PatchTypesHelpers::kOnThreshold)
        ValueText::copy(out, capacity, "On");
    else
        ValueText::copy(out, capacity, index == Z5Assignment::kMuteIndex ? "Mute" : "Solo");
}

void vqParameterTypeMacroKnobDisplay::getUnit(char* out, std::size_t capacity, float) const
{
    if (const vqParameterType* type = destinationType()) {
        type->getUnit(out, capacity, stored);
        return;
    }
    ValueText::copy(out, capacity, "");
}

void vqParameterTypeMacroKnobDisplay::formatValueWithUnit(char* out, std::size_t capacity, float v) const
{
    if (const vqParameterType* type = destinationType()) {
        type->formatValueWithUnit(out, capacity, stored);
        return;
    }
    formatValue(out, capacity, v);
}

} // namespace Ysk::Z5M

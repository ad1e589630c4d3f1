/*
 * Turns one source value into a change of a running multiplier and offset. The value passes
 * through a shaper, is blended with its unshaped self, is remapped by the depth mode, is scaled
 * into the link's min to max range and is finally applied by polarity. Nothing is stored between
 * calls, so the caller carries mul and add from link to link.
 */
#include "framework/voices/ModulationArithmetic.h"

#include "framework/voices/ModulationLinkModel.h"

#include <cmath>

namespace Vudarar {
namespace {

constexpr const char* kPolarityNames[kNumModulationPolarities] = {
    "Scaled", "Bipolar", "Center Scaled", "Reverse Scaled", "Unipolar", "Reverse Unipolar",
};

constexpr const char* kShaperNames[kNumModulationShapers] = {
    "Linear",       "Square",       "Cubic",        "InvSquare",    "InvCubic",
    "SquareRoot",   "CubeRoot",     "Sine",         "DoubleSine",   "Quantize0025",
    "Quantize0050", "Quantize0075", "Quantize2550", "Quantize5075", "Quantize75100",
};

constexpr float kQuarter = 0.25f;
constexpr float kHalf = 0.5f;
constexpr float kThreeQuarters = 0.75f;
// Depth modes other than 0 read the depth as centred on this value.
constexpr float kDepthCentre = 0.5f;

// Maps 0, 0.5 and 1 to themselves and flattens both ends: 0.25 gives 0.0625 * 2.5 = 0.15625.
float smoothStep(float x) { return x * x * (3.0f - 2.0f * x); }

float step(bool condition) { return condition ? 1.0f : 0.0f; }

} // namespace

const char* getModulationPolarityName(std::int64_t index)
{
    if (index < 0 || index >= kNumModulationPolarities)
        return "";
    return kPolarityNames[index];
}

const char* getModulationShaperName(std::int64_t index)
{
    if (index < 0 || index >= kNumModulationShapers)
        return "";
    return kShaperNames[index];
}

float shapeModulationValue(std::uint32_t shaper, float x)
{
    switch (shaper) {
    case kShaperSquare: return x * x;
    case kShaperCubic: return x * x * x;
    case kShaperInvSquare: {
        const float t = 1.0f - x;
        return 1.0f - t * t;
    }
    case kShaperInvCubic: {
        const float t = 1.0f - x;
        return 1.0f - t * t * t;
    }
    case kShaperSquareRoot: return std::sqrt(x);
    case kShaperCubeRoot: return std::cbrt(x);
    case kShaperSine: return smoothStep(x);
    case kShaperDoubleSine: return smoothStep(smoothStep(x));
    // Every comparison with NaN is false, so the quantizers give 0 for it.
    case kShaperQuantize0025: return step(x < kQuarter);
    case kShaperQuantize0050: return step(x < kHalf);
    case kShaperQuantize0075: return step(x < kThreeQuarters);
    case kShaperQuantize2550: return step(x >= kQuarter && x < kHalf);
    case kShaperQuantize5075: return step(x >= kHalf && x < kThreeQuarters);
    case kShaperQuantize75100: return step(x >= kThreeQuarters);
    default: return x;
    }
}

// Each getter is a separate relaxed load, so a copy taken during an edit can mix old and new
// settings.
ModulationLinkSettings ModulationLinkSettings::of(const ModulationLinkModel& model)
{
    ModulationLinkSettings settings;
    settings.amount = model.getAmount();
    settings.min = model.getMin();
    settings.max = model.getMax();
    settings.polarity = model.getPolarity();
    settings.shaper = model.getShaper();
    settings.shaperAmount = model.getShaperAmount();
    return settings;
}

void accumulateModulation(const ModulationLinkSettings& link, float x, float depth, int depthMode, float& mul,
                          float& add)
{
    // A shaperAmount of 0 leaves x and 1 gives the full shape: Square at x 0.5 and amount 0.5
    // gives 0.375.
    const float y = (shapeModulationValue(link.shaper, x) - x) * link.shaperAmount + x;

    float a = depth;
    float yPrime = y;
    if (depthMode != 0) {
        // Depth 0.5 gives a = 0, hence no effect, and both ends give a = 1. Below the centre the
        // source is inverted; mode 1 also squeezes it into the upper or lower half, so y = 1
        // becomes 1 at depth 0.75 and 0 at depth 0.25.
        if (depth > kDepthCentre) {
            a = 2.0f * depth - 1.0f;
            yPrime = depthMode == 1 ? (y + 1.0f) * 0.5f : y;
        } else {
            a = 1.0f - 2.0f * depth;
            yPrime = depthMode == 1 ? (1.0f - y) * 0.5f : 1.0f - y;
        }
    }
    if (link.polarity >= kNumModulationPolarities)
        return;

    const float z = yPrime * (link.max - link.min) + link.min;
    const float amount = a * link.amount;
    switch (link.polarity) {
    case kPolarityScaled:
        // At z = 1 the product is unchanged; at z = 0 with full amount it becomes 0.
        mul *= amount * (z - 1.0f) + 1.0f;
        break;
    case kPolarityBipolar:
        add += amount * (2.0f * z - 1.0f);
        break;
    case kPolarityCenterScaled: {
        // Pulls the value towards 0.5 as z falls: with amount 1 and z 0, mul becomes 0 and 0.5 is
        // added.
        const float t = 1.0f - z;
        mul *= 1.0f - amount * t;
        add += amount * 0.5f * t;
        break;
    }
    case kPolarityReverseScaled: {
        // The same pull as the centred case, but towards 1.
        const float t = 1.0f - z;
        mul *= 1.0f - amount * t;
        add += amount * t;
        break;
    }
    case kPolarityUnipolar:
        add += amount * z;
        break;
    case kPolarityReverseUnipolar:
        add -= amount * z;
        break;
    default:
        break;
    }
}

} // namespace Vudarar

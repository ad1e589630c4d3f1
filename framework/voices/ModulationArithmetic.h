#pragma once
// How one link turns a source value into a multiplier and an offset of its
// target parameter: shapers, depth modes and polarities. Pure; any thread.

#include <cstdint>

namespace Vudarar {

class ModulationLinkModel;

enum ModulationPolarity : std::uint32_t {
    kPolarityScaled = 0,
    kPolarityBipolar,
    kPolarityCenterScaled,
    kPolarityReverseScaled,
    kPolarityUnipolar,
    kPolarityReverseUnipolar,
    kNumModulationPolarities
};

enum ModulationShaper : std::uint32_t {
    kShaperLinear = 0,
    kShaperSquare,
    kShaperCubic,
    kShaperInvSquare,
    kShaperInvCubic,
    kShaperSquareRoot,
    kShaperCubeRoot,
    kShaperSine,
    kShaperDoubleSine,
    kShaperQuantize0025,
    kShaperQuantize0050,
    kShaperQuantize0075,
    kShaperQuantize2550,
    kShaperQuantize5075,
    kShaperQuantize75100,
    kNumModulationShapers
};

// Names of the tables; "" for an index outside them.
const char* getModulationPolarityName(std::int64_t index);
const char* getModulationShaperName(std::int64_t index);

// f(x) of a shaper; values outside the table act as linear; NaN gives 0 for the quantizers.
float shapeModulationValue(std::uint32_t shaper, float x);

// The settings of one link as the arithmetic reads them.
struct ModulationLinkSettings {
    float amount = 1.0f;
    float min = 0.0f;
    float max = 1.0f;
    std::uint32_t polarity = kPolarityScaled;
    std::uint32_t shaper = kShaperLinear;
    float shaperAmount = 1.0f;

    static ModulationLinkSettings of(const ModulationLinkModel& model);
};

// Combines one link with source value `x`, the source's depth and depth mode
// into the product `mul` and sum `add` of its parameter (applied as
// value × mul + add; start at 1 and 0). A polarity outside the table has no effect.
void accumulateModulation(const ModulationLinkSettings& link, float x, float depth, int depthMode, float& mul,
                          float& add);

} // namespace Vudarar

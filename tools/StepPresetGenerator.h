#pragma once
// The factory content's step presets of ModernAnalogV2's step modulators: the eight named presets
// of "Bank A" ("Triangle", the default, to "Pulse Down"), one text file each,
// "LFO/Bank A/<name>.lfo", with one "Param <n>: <value>" line for every value from the
// modulator's step count (n = 0) to its sixteenth step's shape (n = 35), so that loading one
// replaces the whole pattern. Every preset loops its steps without end. Deterministic, so the
// committed files can be regenerated and compared.

#include "tools/GeneratedSample.h"

#include <cstdio>
#include <string>
#include <vector>

namespace FeluTools {

namespace StepPresetDetail {
constexpr int kMaxSteps = 16;
constexpr int kValues = 4 + 2 * kMaxSteps;
constexpr int kStepCountNames = 16;  // "1" .. "16"
constexpr int kLoopModeNames = 22;   // "Off", "2" .. "20", "Held", "Inf"
constexpr int kLoopForever = 21;     // "Inf"
constexpr int kLengthNames = 23;     // "1/64" .. "8/4"
constexpr int kShapeNames = 29;      // "ZERO" .. "PLS2 Lo Fl"
constexpr float kDefaultLength = 0.41f;
} // namespace StepPresetDetail

// The step lengths and shapes the factory presets use, as their steps in the two lists.
enum class StepLength : int { kEighth = 9, kQuarter = 12, kHalf = 15 };
enum class StepShape : int {
    kConstantHigh = 1,
    kConstantLow = 2,
    kUpFull = 5,
    kDownFull = 8,
    kEaseUpHigh = 9,   // S1 Hi: 0 to 1, steep first
    kEaseUpFull = 11,  // S1 Full: −1 to 1, steep first
    kEaseDownHigh = 12, // S2 Hi: 1 to 0, steep last
    kEaseDownLow = 16, // S3 Lo: 0 to −1, steep first
    kEaseUpLow = 19,   // S4 Lo: −1 to 0, steep last
    kPulseHigh = 21,   // 1 for the first eighth of the step, else 0
    kPulseLow = 23,    // −1 for the first eighth of the step, else 0
};

struct PresetStep {
    StepLength length;
    StepShape shape;
};

struct StepPreset {
    const char* name;
    std::vector<PresetStep> steps; // 1 to 16
};

// The eight presets of "Bank A", in the order of the preset list.
inline std::vector<StepPreset> factoryStepPresets()
{
    using L = StepLength;
    using S = StepShape;
    return {
        { "Triangle", { { L::kQuarter, S::kUpFull }, { L::kQuarter, S::kDownFull } } },
        { "Square", { { L::kQuarter, S::kConstantHigh }, { L::kQuarter, S::kConstantLow } } },
        { "Sine",
          { { L::kEighth, S::kEaseUpHigh }, { L::kEighth, S::kEaseDownHigh }, { L::kEighth, S::kEaseDownLow },
            { L::kEighth, S::kEaseUpLow } } },
        { "Pump", { { L::kQuarter, S::kEaseUpFull } } },
        { "Ramp Up", { { L::kHalf, S::kUpFull } } },
        { "Ramp Down", { { L::kHalf, S::kDownFull } } },
        { "Pulse Up", { { L::kQuarter, S::kPulseHigh } } },
        { "Pulse Down", { { L::kQuarter, S::kPulseLow } } },
    };
}

// The 36 normalised values from the step count on; steps past the preset's keep the defaults.
inline std::vector<float> stepPresetValues(const StepPreset& preset)
{
    using namespace StepPresetDetail;
    std::vector<float> v(kValues, 0.0f);
    const int count = static_cast<int>(preset.steps.size());
    const float last = static_cast<float>(count - 1) / (kStepCountNames - 1);
    v[0] = last;                                                   // step count
    v[1] = static_cast<float>(kLoopForever) / (kLoopModeNames - 1); // loop mode
    v[2] = 0.0f;                                                   // loop start: step 1
    v[3] = last;                                                   // loop end: the last step
    for (int s = 0; s < kMaxSteps; ++s) {
        const bool used = s < count;
        v[static_cast<std::size_t>(4 + 2 * s)] =
            used ? static_cast<float>(preset.steps[static_cast<std::size_t>(s)].length) / (kLengthNames - 1) : kDefaultLength;
        v[static_cast<std::size_t>(5 + 2 * s)] =
            used ? static_cast<float>(preset.steps[static_cast<std::size_t>(s)].shape) / (kShapeNames - 1) : 0.0f;
    }
    return v;
}

// The preset files, "LFO/Bank A/Triangle.lfo" and the rest.
inline std::vector<GeneratedFile> generateStepPresets()
{
    std::vector<GeneratedFile> files;
    for (const StepPreset& preset : factoryStepPresets()) {
        std::string text;
        const std::vector<float> values = stepPresetValues(preset);
        char line[64];
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::snprintf(line, sizeof(line), "Param %d: %f\n", static_cast<int>(i), static_cast<double>(values[i]));
            text += line;
        }
        files.push_back({ std::string("LFO/Bank A/") + preset.name + ".lfo", text });
    }
    return files;
}

} // namespace FeluTools

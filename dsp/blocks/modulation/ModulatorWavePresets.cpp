/*
 * Supplies the breakpoint shapes behind the modulator's selectable waves. Small builders lay out
 * points with times from 0 to 1 and values from −1 to 1, and makePreset turns each list into a
 * complete Shape with its header fields. The finished table is built on the first call to
 * getWaveShape, which then returns references into it by wave number.
 */
#include "dsp/blocks/modulation/ModulatorParams.h"

#include "dsp/base/math/DspMath.h"

#include <array>
#include <cmath>

namespace Ysk::Z5M {

namespace ModulatorWavePresetsHelpers {

constexpr int kSinePoints = 25;
constexpr int kFretPoints = 15;
constexpr int kEightSteps = 8;
constexpr int kSixteenSteps = 16;
constexpr float kFretPhaseRandom = 0.2f;
constexpr float kFullPhaseRandom = 1.0f;
constexpr float kAltPhaseRandom = 0.4f;

// These values index the preset table and are the numbers getWaveShape takes, so a new wave needs
// an entry in buildPresets and a matching kModulatorWaveCount.
enum Wave { kSine, kCosine, kFret, kTriangle, kSaw, kSquare, kSampleHold, kSampleHoldAlt, kRandom, kEightStep, kSixteenStep, kEnvelope };

struct Point {
    float time;
    float value;
};

// Expects count between 1 and kCapacity, with count readable points. Slots past count are filled
// with time 1 and value 1, so the whole array has defined contents. The release point is the last
// point in use.
ModulatorWavePreset makePreset(float stepMode, float phaseRandom, const Point* points, int count, int loopStart = 0,
                               int phaseSteps = 0)
{
    ModulatorWavePreset preset {};
    preset.stepMode = stepMode;
    preset.phaseRandom = phaseRandom;
    ModulatorParams::Shape& shape = preset.shape;
    shape.version = ModulatorParams::kVersion;
    shape.byteOrder = ModulatorParams::kNativeOrder;
    shape.capacity = ModulatorParams::kCapacity;
    shape.count = static_cast<std::uint8_t>(count);
    shape.loopStart = static_cast<std::uint8_t>(loopStart);
    shape.releasePoint = static_cast<std::uint8_t>(count - 1);
    shape.phaseSteps = static_cast<std::uint8_t>(phaseSteps);
    for (int i = 0; i < ModulatorParams::kCapacity; ++i) {
        shape.points[i][0] = i < count ? points[i].time : 1.0f;
        shape.points[i][1] = i < count ? points[i].value : 1.0f;
    }
    return preset;
}

ModulatorWavePreset sampled(double phase)
{
    Point points[kSinePoints];
    for (int i = 0; i < kSinePoints; ++i) {
        // Dividing by 24 rather than 25 puts points on both ends of the cycle: i = 6 gives t =
        // 0.25, where the sine with phase 0 peaks at 1.
        const double t = static_cast<double>(i) / (kSinePoints - 1);
        points[i] = { static_cast<float>(t), static_cast<float>(std::sin(DspMath::kTwoPiDouble * t + phase)) };
    }
    points[kSinePoints - 1].time = 1.0f;
    return makePreset(0.0f, 0.0f, points, kSinePoints);
}

// Fret: a plucked wobble; the points alternate in sign while their size falls from 1 to 0.
ModulatorWavePreset fret()
{
    Point points[kFretPoints];
    for (int i = 0; i < kFretPoints; ++i) {
        const float t = static_cast<float>(i) / (kFretPoints - 1);
        const float size = 1.0f - t;
        // The first point is forced to 0 so the shape starts at rest; then i = 1 gives 13/14 and i
        // = 2 gives −12/14.
        points[i] = { t, i == 0 ? 0.0f : ((i % 2 == 1) ? size : -size) };
    }
    return makePreset(0.0f, kFretPhaseRandom, points, kFretPoints);
}

// Steps of equal width rising from −1 to 1; the last point repeats the first value.
ModulatorWavePreset staircase(int steps)
{
    // Sized for the largest staircase plus its closing point, so steps may not exceed 16; it must
    // also be at least 2, because the value divides by steps − 1.
    Point points[kSixteenSteps + 1];
    for (int i = 0; i < steps; ++i)
        points[i] = { static_cast<float>(i) / static_cast<float>(steps),
                      -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(steps - 1) };
    points[steps] = { 1.0f, -1.0f };
    return makePreset(1.0f, 0.0f, points, steps + 1, 0, steps);
}

std::array<ModulatorWavePreset, kModulatorWaveCount> buildPresets()
{
    const Point triangle[] = { { 0.0f, 0.0f }, { 0.25f, 1.0f }, { 0.75f, -1.0f }, { 1.0f, 0.0f } };
    const Point saw[] = { { 0.0f, 1.0f }, { 1.0f, -1.0f } };
    const Point square[] = { { 0.0f, 1.0f }, { 0.5f, -1.0f }, { 1.0f, -1.0f } };
    const Point alternate[] = { { 0.0f, -1.0f }, { 0.5f, 1.0f }, { 1.0f, 1.0f } };
    const Point random[] = { { 0.0f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 0.0f } };
    const Point envelope[] = { { 0.0f, -1.0f }, { 0.1f, 1.0f }, { 0.5f, 0.0f }, { 1.0f, -0.5f } };
    std::array<ModulatorWavePreset, kModulatorWaveCount> presets {};
    presets[kSine] = sampled(0.0);
    // A quarter turn of phase makes the same sampled sine start at 1.
    presets[kCosine] = sampled(DspMath::kTwoPiDouble / 4.0);
    presets[kFret] = fret();
    presets[kTriangle] = makePreset(0.0f, 0.0f, triangle, 4);
    presets[kSaw] = makePreset(0.0f, 0.0f, saw, 2);
    presets[kSquare] = makePreset(1.0f, 0.0f, square, 3);
    // Shares its points with the square; only the full phase randomness sets it apart.
    presets[kSampleHold] = makePreset(1.0f, kFullPhaseRandom, square, 3);
    presets[kSampleHoldAlt] = makePreset(1.0f, kAltPhaseRandom, alternate, 3);
    presets[kRandom] = makePreset(0.0f, kFullPhaseRandom, random, 3);
    presets[kEightStep] = staircase(kEightSteps);
    presets[kSixteenStep] = staircase(kSixteenSteps);
    // Loop start 3 is the last of the four points, the same index makePreset stores as release
    // point.
    presets[kEnvelope] = makePreset(0.0f, 0.0f, envelope, 4, 3);
    return presets;
}

} // namespace ModulatorWavePresetsHelpers

const ModulatorWavePreset& getWaveShape(int wave)
{
    using namespace ModulatorWavePresetsHelpers;
    // The language runs this initialisation once, even with concurrent first callers, and the
    // references returned stay valid until program exit. The first call carries the cost of
    // building the table.
    static const std::array<ModulatorWavePreset, kModulatorWaveCount> presets = buildPresets();
    // A number outside the table falls back to the triangle, so the lookup below stays in bounds.
    if (wave < 0 || wave >= kModulatorWaveCount)
        wave = kTriangle;
    return presets[static_cast<std::size_t>(wave)];
}

} // namespace Ysk::Z5M

/*
 * Turns controls c[0] to c[5] into targets once per update and glides the working values toward
 * them inside render, so a control change reaches the sound without a step. init comes first,
 * because update and render divide by the rate it stores. The tables are shared and read-only
 * here, while the two triangles, the low-pass state and the countdown belong to the model.
 */
#include "dsp/instruments/modernanalog/models/WaveshaperModel.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kShaperDriveRange = 0.46f;
constexpr float kShaperDriveFloor = 0.03f;
constexpr float kShaperPeakRange = 0.49f;
// Just under 4, so truncation gives index 3 at most and the table after it still exists.
constexpr float kShaperLastTablePos = 3.9999f;
constexpr float kShaperMinInc = 1e-6f;
constexpr float kShaperMaxInc = 0.25f;
constexpr float kShaperTableCentre = 128.0f;
constexpr float kShaperTableReach = 127.0f;
constexpr float kShaperCurveReach = static_cast<float>(ModernAnalogTables::kCurveValues - 1);

const vqParameterTypeExp* waveshaperHzType()
{
    static const vqParameterTypeExp type("Hz", nullptr, WaveshaperModel::kMinHz, WaveshaperModel::kMaxHz);
    return &type;
}

// Builds the mapping during static initialisation, so the first cutoffHz call need not construct
// it.
[[maybe_unused]] const bool kWaveshaperTypeBuilt = (waveshaperHzType(), true);

float shaperClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A table of `size` entries read at position pos (index trunc, linear interpolation).
float shaperRead(const float* table, int size, float pos)
{
    // The cap at size - 2 keeps the i + 1 read inside the table.
    const float p = std::clamp(pos, 0.0f, static_cast<float>(size - 2));
    const int i = static_cast<int>(p);
    return table[i] + (table[i + 1] - table[i]) * (p - static_cast<float>(i));
}

void shaperStep(float& value, float target, float coef) { value += (target - value) * coef; }

} // namespace

float WaveshaperModel::cutoffHz(float v) { return waveshaperHzType()->toPlain(v); }

void WaveshaperModel::init(float sampleRate, float startPhase)
{
    rate = sampleRate;
    skewed.reset(startPhase);
    symmetric.reset(startPhase);
    // The smoothing steps run once per kControlPeriod samples, so the coefficient uses that lower
    // rate: 12000 steps a second at 48 kHz.
    smoothCoef = Z5Effect::onePoleCoefficient(kSmoothingHz / (rate / kControlPeriod));
    lowpass = 0.0f;
    countdown = 1;
}

void WaveshaperModel::update(bool immediate, const float* c, float startFreq)
{
    const float k = 5.0f * std::fabs(c[1] - 0.5f) + 3.0f;
    const float x = startFreq / rate;
    // Full drive up to 3kx = 1/24, none beyond the floor from 1/2. With c[1] at 0.5 (k = 3) and 48
    // kHz that is about 222 Hz and 2667 Hz, which limits harmonics on high notes.
    const float g = std::pow(shaperClamp01(1.0f - (3.0f * k * x - 1.0f / 24.0f) / (11.0f / 24.0f)), 3.0f);
    const float h = std::pow(shaperClamp01(1.0f - (k * x - 1.0f / 32.0f) / (15.0f / 32.0f)), 3.0f);
    driveTarget = kShaperDriveRange * c[2] * g + kShaperDriveFloor;
    foldTarget = kShaperDriveRange * c[4] * g + kShaperDriveFloor;
    mixTarget = c[5] * c[5];
    peakTarget = 0.5f + kShaperPeakRange * c[1];
    // As h falls to 0 on high notes, the position moves to the middle table whatever c[0] says.
    tablePosTarget = ((c[0] - 0.5f) * h + 0.5f) * kShaperLastTablePos;
    lowpassTarget = Z5Effect::onePoleCoefficient(cutoffHz(c[3]) / rate);
    if (immediate) {
        drive = driveTarget;
        fold = foldTarget;
        mix = mixTarget;
        peak = peakTarget;
        tablePos = tablePosTarget;
        lowpassCoef = lowpassTarget;
    }
    // Makes the next render take a smoothing step at once.
    countdown = 1;
}

float WaveshaperModel::render(float frequency)
{
    if (--countdown <= 0) {
        countdown = kControlPeriod;
        shaperStep(drive, driveTarget, smoothCoef);
        shaperStep(fold, foldTarget, smoothCoef);
        shaperStep(mix, mixTarget, smoothCoef);
        shaperStep(peak, peakTarget, smoothCoef);
        shaperStep(tablePos, tablePosTarget, smoothCoef);
        shaperStep(lowpassCoef, lowpassTarget, smoothCoef);
    }
    const float u = std::clamp(frequency / rate, kShaperMinInc, kShaperMaxInc);
    // Keeps both slopes at least two samples long; u is at most 0.25, so the bounds cannot cross.
    peak = std::clamp(peak, 2.0f * u, 1.0f - 2.0f * u);
    const float y = skewed.render(u, peak);
    const float z2 = symmetric.render(u, 0.5f);

    const ModernAnalogTables& t = ModernAnalogTables::get();
    const float pos = std::clamp(tablePos, 0.0f, kShaperLastTablePos);
    const int i = std::min(static_cast<int>(pos), ModernAnalogTables::kShaperTables - 2);
    const float blend = pos - static_cast<float>(i);
    const float at = y * kShaperTableReach + kShaperTableCentre;
    const float lower = shaperRead(t.shaperTable[i], ModernAnalogTables::kShaperTableSize, at);
    const float upper = shaperRead(t.shaperTable[i + 1], ModernAnalogTables::kShaperTableSize, at);
    const float morph = lower + (upper - lower) * blend;

    const float u1 = drive * morph + 0.5f;
    // Inputs 0..1 land on entries 1 to kCurveValues, and shaperRead holds anything outside the
    // table at its ends.
    const float clipped = shaperRead(t.curve1, ModernAnalogTables::kCurveSize, u1 * kShaperCurveReach + 1.0f);
    onePoleStep(lowpass, lowpassCoef, clipped);
    const float u2 = fold * lowpass + 0.5f;
    const float folded = shaperRead(t.curve2, ModernAnalogTables::kCurveSize, u2 * kShaperCurveReach + 1.0f);

    const float sinePos = 0.25f * z2 + 0.5f;
    const float q = shaperRead(t.shaperSine, ModernAnalogTables::kShaperSineSize + 1,
                               (sinePos - std::floor(sinePos)) * static_cast<float>(ModernAnalogTables::kShaperSineSize));
    return (q + mix * (folded - q)) * kOutputGain;
}

} // namespace Ysk::Z5M

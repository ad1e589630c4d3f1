/*
 * Excites a waveguide string with a mix of triangle and noise. update turns the controls into mix
 * levels, ratios and string damping; render smooths the pitch-related values every kControlPeriod
 * samples and runs the exciter, both filters and the string on every sample. A new note needs init
 * first, because update uses the stored rate, and then an immediate update to start the burst.
 */
#include "dsp/instruments/modernanalog/models/PhysicalStringModel.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/instruments/modernanalog/models/OscillatorModelTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kPhysicalExcRatioSemitones = 60.0f;
constexpr float kPhysicalCutSemitones = 72.0f;
constexpr float kPhysicalCutFloorSemitones = 12.0f;
constexpr float kPhysicalNoiseLevel = 3.0f;
constexpr float kPhysicalDampingSpan = 0.65f;
constexpr float kPhysicalMinInc = 1e-6f;
constexpr float kPhysicalMaxInc = 0.25f;
constexpr float kPhysicalCutReach = 4.0f;
constexpr float kPhysicalHighestCut = 0.499f;
constexpr float kPhysicalFilter2K = 3.3333333f;
constexpr float kPhysicalLongestPeriod = 1.0e6f;

// tan(πv) for the exciter filters.
float physicalTan(float v) { return v * (11.583946f * v * v + DspMath::kPi); }

// Stores the gain that solves the filter's feedback loop without a delay. The states s1 and s2 are
// left alone, so a new cutoff doesn't restart the filter.
void physicalDesign(PhysicalStringModel::Svf& f, float g, float k)
{
    f.g = g;
    f.k = k;
    f.a = 1.0f / (g * g + k * g + 1.0f);
}

} // namespace

void PhysicalStringModel::init(float sampleRate)
{
    rate = sampleRate;
    string.init(sampleRate);
    exciter.reset(0.0f);
    filter1 = Svf{};
    filter2 = Svf{};
    controlCountdown = 1;
    smoothCoef = Z5Effect::onePoleCoefficient(kSmoothingHz / (rate / kControlPeriod));
    burstCountdown = 0;
    burst = 1.0f;
    recompute = 1;
    excInc = kPhysicalMinInc;
}

void PhysicalStringModel::update(bool immediate, const float* c, float startFreq)
{
    dispersionTarget = c[0];
    noiseMix = c[3];
    triangleMix = 1.0f - c[3];
    excRatioTarget = OscillatorModelTables::semitones(kPhysicalExcRatioSemitones * c[5]);
    // Spans 12 to 84 semitones, a factor of 2 to 128. It is multiplied by kPhysicalCutReach and
    // the note frequency later.
    excCutRatio = OscillatorModelTables::semitones(kPhysicalCutSemitones * c[4] + kPhysicalCutFloorSemitones);
    // The second filter gets noise above 0.5 and triangle below, each growing with the squared
    // distance: 0.75 of noise at 1, 0.25 of triangle at 0, silence at 0.5.
    noiseLevel2 = c[1] > 0.5f ? kPhysicalNoiseLevel * (c[1] - 0.5f) * (c[1] - 0.5f) : 0.0f;
    triangleLevel2 = c[1] <= 0.5f ? (0.5f - c[1]) * (0.5f - c[1]) : 0.0f;
    string.setDamping((1.0f - c[2]) * kPhysicalDampingSpan, startFreq / rate);
    if (immediate) {
        dispersion = dispersionTarget;
        excRatio = excRatioTarget;
        // One period in samples: 48000 / 440 gives 109. The cap keeps the conversion to int in
        // range for very low notes, and a frequency of 0 gives no hold.
        const float period = startFreq > 0.0f ? std::min(rate / startFreq, kPhysicalLongestPeriod) : 0.0f;
        burstCountdown = static_cast<std::int32_t>(period);
        burst = 1.0f;
    }
    recompute = 1;
    // Forces a control tick on the next render, so the new cutoff applies from that sample.
    controlCountdown = 1;
}

float PhysicalStringModel::render(float frequency)
{
    if (--controlCountdown <= 0) {
        controlCountdown = kControlPeriod;
        const float f = std::clamp(frequency / rate, 0.0f, 0.5f);
        dispersion += (dispersionTarget - dispersion) * smoothCoef;
        excRatio += (excRatioTarget - excRatio) * smoothCoef;
        excInc = std::clamp(f * excRatio, kPhysicalMinInc, kPhysicalMaxInc);
        string.setFrequency(dispersion, f);
        // The cutoff is designed only after an update, from the frequency at that tick; later
        // pitch changes alone don't move it.
        if (recompute) {
            recompute = 0;
            const float g = physicalTan(std::min(kPhysicalCutReach * f * excCutRatio, kPhysicalHighestCut));
            physicalDesign(filter1, g, 1.0f);
            physicalDesign(filter2, g, kPhysicalFilter2K);
        }
    }
    const float t = exciter.render(excInc, 0.5f);
    const float n = 2.0f * randomUnipolar();
    const float lp1 = filter1.lowpass(triangleMix * t + noiseMix * n);
    const float lp2 = filter2.lowpass(noiseLevel2 * n + triangleLevel2 * t);
    // While the countdown runs, burst stays at 1 and only the first filter feeds the string.
    // Afterwards it shrinks by 2 % per sample, to about 0.13 after 100 samples, and the second
    // filter takes over.
    if (burstCountdown >= 1)
        --burstCountdown;
    else
        burst *= kBurstDecay;
    return kOutputGain * string.process(lp1 * burst, lp2 * (1.0f - burst));
}

} // namespace Ysk::Z5M

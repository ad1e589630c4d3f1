/*
 * Builds waveforms by integration: each jump is queued in a ring as an impulse placed between
 * samples, and a leaky sum of the ring's output and a falling ramp gives the signal. The core
 * integrates a second ring twice for its triangle and reports where in the sample its phase
 * wrapped. The sync oscillator takes such a fraction and restarts its own cycle at that point.
 * Rings are drained once per sample, because the read slot stands for the present sample.
 */
#include "dsp/instruments/analoguepoly/ShapeOscillators.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kPolyImpulseCutoff = 0.45f; // of the sample rate
constexpr float kPolyImpulseCentre = 8.0f;
constexpr float kPolyImpulseSilent = 0.001f;
constexpr float kPolyCornerStep = 6.0f;
constexpr float kPolyLeak = 0.1f;

struct PolyImpulseValues {
    std::array<float, PolyImpulseTable::kSize> v{};
    PolyImpulseValues()
    {
        constexpr int taps = PolyImpulseTable::kTaps;
        constexpr int phases = PolyImpulseTable::kPhases;
        for (int i = 0; i < phases; ++i) {
            double sum = 0.0;
            double h[taps] = {};
            for (int j = 0; j < taps; ++j) {
                const double t = j + static_cast<double>(i) / phases;
                const double x = t - kPolyImpulseCentre;
                const double arg = 2.0 * DspMath::kPiDouble * kPolyImpulseCutoff * x;
                const double sinc = std::fabs(x) < 1e-9 ? 2.0 * kPolyImpulseCutoff : std::sin(arg) / (DspMath::kPiDouble * x);
                // Blackman window over the 16-sample span, zero at both ends.
                const double w = 0.42 - 0.5 * std::cos(2.0 * DspMath::kPiDouble * t / taps) + 0.08 * std::cos(4.0 * DspMath::kPiDouble * t / taps);
                h[j] = sinc * w;
                sum += h[j];
            }
            // Each phase is scaled to the same sum, so a jump integrates to the same height
            // wherever in the sample it falls.
            for (int j = 0; j < taps; ++j)
                v[static_cast<std::size_t>(j * phases + i)] = static_cast<float>(h[j] * PolyImpulseTable::kTapSum / sum);
        }
        // Guard entry: tap 15 at phase 63 is entry 1023, and add reads one beyond it to
        // interpolate.
        v[PolyImpulseTable::kSize - 1] = 0.0f;
    }
};

} // namespace

const float* PolyImpulseTable::values()
{
    static const PolyImpulseValues table;
    return table.v.data();
}

void PolyImpulseRing::add(float f, float amplitude)
{
    if (std::fabs(amplitude) <= kPolyImpulseSilent)
        return;
    const float* t = PolyImpulseTable::values();
    const float x = std::clamp(std::isfinite(f) ? f : 0.0f, 0.0f, 1.0f) * PolyImpulseTable::kPhases;
    // A fraction of 1 gives x = 64, held to i = 63 with frac = 1, which lands exactly on phase 0
    // of the next tap.
    const int i = std::min(static_cast<int>(x), PolyImpulseTable::kPhases - 1);
    const float frac = x - static_cast<float>(i);
    for (int j = 0; j < PolyImpulseTable::kTaps; ++j) {
        const int at = j * PolyImpulseTable::kPhases + i;
        const float h = t[at] + (t[at + 1] - t[at]) * frac;
        slots[(read + j) & (PolyImpulseTable::kTaps - 1)] += amplitude == 1.0f ? h : amplitude * h;
    }
}

float PolyImpulseRing::take()
{
    const float value = slots[read];
    // The emptied slot becomes the last tap of impulses added after this.
    slots[read] = 0.0f;
    read = (read + 1) & (PolyImpulseTable::kTaps - 1);
    return value;
}

// The ranges join without a jump: s = 1 gives saw 0 and width 0.5, and s = 1.8 a width of 0.9.
void PolyShape::set(float s)
{
    if (s < 0.0f) {
        triangle = -s;
        saw = 1.0f;
        width = 0.5f;
    } else if (s < 1.0f) {
        triangle = 0.0f;
        saw = 1.0f - s;
        width = 0.5f;
    } else {
        triangle = 0.0f;
        saw = 0.0f;
        width = s * 0.5f;
    }
}

// Over a cycle the steps are +1 at the wrap and q - 1 at the width, while the ramp falls by q.
// With q = 0.25 that is 1 - 0.75 - 0.25 = 0, and the leak absorbs the remainder left by the tap
// sum.
float PolyShapeCore::next(float d, float t, float q, float pw, float* wrap)
{
    *wrap = -1.0f;
    if (!(d > 0.0f)) {
        // A stopped oscillator only drains what it holds.
        const float f = corners.take();
        corner += f;
        output += (steps.take()) * (1.0f - t);
        return output;
    }
    phase += d;
    // From phase 0.95 with d = 0.1 the phase reaches 1.05, so wrap is 0.5. A pulse still high here
    // passed its width within this sample, so its fall is queued before the new rise.
    if (phase >= 1.0f) {
        *wrap = (1.0f - phase + d) / d;
        if (pulseHigh && q < 1.0f)
            steps.add((phase - pw) / d, q - 1.0f);
        phase -= 1.0f;
        steps.add(phase / d, 1.0f);
        corners.add(phase / d, kPolyCornerStep);
        pulseHigh = true;
        cornerPending = true;
    }
    // Also true when a modulated width moves across the phase; add then clamps the fraction.
    if (pulseHigh == (phase >= pw)) {
        steps.add((phase - pw) / d, pulseHigh ? q - 1.0f : 1.0f - q);
        pulseHigh = !pulseHigh;
    }
    if (phase >= 0.5f && cornerPending) {
        corners.add((phase - 0.5f) / d, -kPolyCornerStep);
        cornerPending = false;
    }
    const float f = corners.take();
    corner += f - corner * d;
    const float e = steps.take();
    // Both leaks scale with d, so the loss per cycle hardly depends on pitch.
    output += (e - q * d) * (1.0f - t) - t * corner * d - kPolyLeak * d * output;
    return output;
}

float QuadShapeOscillator::next(const float* d, float* wrap)
{
    float sum = cores[0].next(d[0], shape.triangle, shape.saw, shape.width, wrap);
    float ignored = 0.0f;
    for (int i = 1; i < kCores; ++i)
        sum += cores[i].next(d[i], shape.triangle, shape.saw, shape.width, &ignored);
    return sum;
}

void SyncShapeOscillator::setShape(float s)
{
    PolyShape shape;
    shape.set(s);
    noiseAmount = shape.triangle;
    saw = shape.saw;
    width = shape.width;
}

// Puts the output straight on the ideal waveform, without a step. It reads width and saw, so
// setShape has to come first.
void SyncShapeOscillator::setPhase(float phi)
{
    phase = phi;
    const float h = phi < width ? 0.5f : -0.5f;
    output = last = (0.5f - phi - h) * saw + h;
}

void SyncShapeOscillator::edges(float d)
{
    if (phase >= 1.0f) {
        if (pulseHigh && saw < 1.0f)
            steps.add((phase - width) / d, saw - 1.0f);
        phase -= 1.0f;
        steps.add(phase / d, 1.0f);
        pulseHigh = true;
    }
    if (pulseHigh == (phase >= width)) {
        steps.add((phase - width) / d, pulseHigh ? saw - 1.0f : 1.0f - saw);
        pulseHigh = !pulseHigh;
    }
}

float SyncShapeOscillator::next(bool sync, float d2, float noise, float wrap, float d1)
{
    // Keeps the ratio out of the band around unison: with d1 = 0.01, a d2 of 0.01 becomes
    // 0.01096824, while 0.0095 stays.
    if (sync && d1 > 0.0f) {
        const float r = d2 / d1;
        if (r > kSyncLow && r < 1.0f)
            d2 = kSyncLow * d1;
        else if (r >= 1.0f && r < kSyncHigh)
            d2 = kSyncHigh * d1;
    }
    if (d2 > 0.0f) {
        // Any wrap above -1 restarts the cycle, whatever sync says. With saw 1, phase 0.4, d2 =
        // 0.1 and wrap 0.25, the phase reaches 0.425 where the wave is 0.075, so a step of 0.425
        // lifts it to 0.5 and the phase ends at 0.075.
        if (wrap > -1.0f) {
            phase += d2 * wrap;
            edges(d2);
            const float j = saw * (0.5f - phase) + (pulseHigh ? 0.5f : -0.5f) * (1.0f - saw);
            steps.add(1.0f - wrap, 0.5f - j);
            phase = (1.0f - wrap) * d2;
            pulseHigh = true;
        } else {
            phase += d2;
        }
        edges(d2);
    }
    const float e = steps.take() - saw * d2;
    output += e - kPolyLeak * d2 * output;
    noisePhase += noiseRate;
    if (noisePhase >= 1.0f) {
        noisePhase -= std::floor(noisePhase);
        noiseA = noiseB;
        noiseB = noise;
    }
    const float n = (noiseB - noiseA) * noisePhase + noiseA;
    // The noise is mixed in after the integrator, so output stays the plain waveform.
    last = output + (n - output) * noiseAmount;
    return last;
}

} // namespace Ysk::Z5M

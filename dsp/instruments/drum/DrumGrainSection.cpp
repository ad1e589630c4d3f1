/*
 * Turns parameter rows into a grain block, then plays a multi-band noise sample through repeated
 * decaying envelopes and up to three filters. DrumGrainBlock::set derives the coefficients,
 * DrumGrainState::start copies some of them and sets up the filters, and tick makes one stereo
 * sample. The state keeps a pointer to the block, so the block must outlive the sound, and tick
 * sees later changes to the fields it reads there. Within a tick the order is band reading, width,
 * grain envelope, filters, level limiting and output gain.
 */
#include "dsp/instruments/drum/DrumGrainSection.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/drum/DrumKickSections.h"
#include "dsp/instruments/drum/DrumNoiseSet.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kDrumGrainTopBand = 0.99f;
constexpr float kDrumGrainNoSweep = 0.01f;
constexpr float kDrumGrainMonoBelow = 0.01f;
constexpr float kDrumGrainClapMix = 0.975f;
constexpr int kDrumGrainSeedRange = 10000;

// Per-sample factor of an exponential decay; a larger parameter rings longer. The decay rate is
// about 894 per second at 0 and 0.3 per second at 1.
float drumGrainDecayMultiplier(float period, float decay)
{
    return std::exp(-0.3f * period * std::exp(8.0f - 8.0f * decay));
}

} // namespace

// Formulas use the row position v where a curve is wanted and plain where the row's own units or
// list index count.
void DrumGrainBlock::set(int row, float v, float plain, float sr)
{
    switch (row) {
    case 1: level = 0.5f * v * v; break;
    case 2: width = v; break;
    case 3: holdTime = plain * 0.001f; break;
    case 4: decay = DrumCurves::decay(v, 1.0f, sr); break;
    case 6: centre = 0.6f * v + 0.3f; break;
    case 7:
        span = 0.65f * v + 0.15f;
        bandMix = v;
        clapCutoff = 0.6f * v + 0.3f;
        break;
    case 8: resonance = 0.9f * v; break;
    case 9: filterDecay = 0.8f * v; break;
    case 10: filterDepth = 3.5f * v; break;
    case 11: smoothing = 1.0f - std::exp(-std::exp((v < 0.05f ? 9.1f : 8.6f) - 5.526f * v) / sr); break;
    case 12: grainDecay = v; break;
    case 13: grainRate = plain; break;
    case 14: variation = v; break;
    // The same row serves both uses: v = 0.5 gives a rate depth of 25 and a count of 5, and v = 1
    // gives 100 and 10.
    case 15:
        rateDepth = 100.0f * v * v;
        count = static_cast<std::int32_t>(9.0f * v) + 1;
        break;
    case 16:
        rateCoefficient = DrumCurves::smoothing(0.7f * v + 0.15f, sr);
        countStepSource = 0.3f * v;
        break;
    case 17: bandPosition = v; break;
    case 18: sweepDepth = 0.5f * v; break;
    case 19: sweepMultiplier = std::exp(-0.3f * std::exp(8.0f - 8.0f * (0.65f * v + 0.35f)) / sr); break;
    // Both branches meet at 1 for v = 0.5; the ends are 0.25 and 4.
    case 20: rateFactor = v <= 0.5f ? 1.0f - 1.5f * (0.5f - v) : 1.0f + 6.0f * (v - 0.5f); break;
    case 21: antiBoost = 600.0f - 599.0f * v; break;
    case 23: {
        spikeParameter = v;
        // The upper half softens the onset and the lower half sharpens it. At v = 1 the fade-in
        // lasts 132 ms; at v = 0 the spike is 32 with the overall gain cut to 1/16. Both halves
        // give a neutral 1 and no fade at 0.5.
        if (v >= 0.5f) {
            const float x = 2.0f * (v - 0.5f);
            spike = 1.0f;
            compensation = 1.0f;
            fadeInMs = x <= 0.8f ? 40.0f * x : 32.0f + 500.0f * (x - 0.8f);
        } else {
            const float x = 2.0f * (0.5f - v);
            spike = 31.0f * x * x * x + 1.0f;
            compensation = 1.0f / (15.0f * x * x * x + 1.0f);
            fadeInMs = 0.0f;
        }
        break;
    }
    // Depends on spikeParameter from row 23, so that row has to be applied first.
    case 24: spikeCoefficient = spikeParameter >= 0.5f ? 1.0f : DrumCurves::smoothing(0.4f * v + 0.15f, sr); break;
    case 25: bandSet = static_cast<std::int32_t>(plain); break;
    case 26: startMs = plain; break;
    case 27: bandpass = std::clamp(static_cast<std::int32_t>(plain), 0, static_cast<std::int32_t>(kBandpassMix)); break;
    case 28: gain = 4.0f * v * v; break;
    case 29: mode = std::clamp(static_cast<std::int32_t>(plain), 0, static_cast<std::int32_t>(kEnvelope)); break;
    default: break; // stored only
    }
}

void DrumGrainState::start(const DrumGrainBlock& b, float period, const DrumNoiseSet* set)
{
    block = &b;
    samplePeriod = period;
    const float sr = 1.0f / period;
    // Band sets "4", "5" and "6" have no samples: the section stays silent.
    const bool known = set != nullptr && b.bandSet >= 0 && b.bandSet < DrumNoiseSet::kBandSets;
    frames = known ? set->bandFrames[b.bandSet] : 0;
    bands = known ? set->bands[b.bandSet] : nullptr;
    topOnly = b.bandPosition > kDrumGrainTopBand && b.sweepDepth < kDrumGrainNoSweep ? 1 : 0;
    leftOnly = b.width < kDrumGrainMonoBelow ? 1 : 0;
    loop = b.bandSet == 0 ? 1 : 0;
    // A loop may run through its last frame because interpolation wraps to frame 0; a one-shot
    // stops a frame earlier, since it needs a following frame.
    end = static_cast<float>(loop ? frames : frames - 1);
    position = b.startMs * 0.001f * sr;
    rate = b.rateFactor * kReadRate * period;
    // The negated comparison also catches a NaN position.
    finished = bands == nullptr || frames < 2 || !(position < end) ? 1 : 0;
    dither = 1.0e-8f;
    sweep = b.sweepDepth;
    // The band starts raised by the sweep depth and falls back to bandPosition as tick shrinks the
    // sweep.
    band = std::min(1.0f, b.bandPosition + b.sweepDepth);

    envelope = 1.0f;
    smoothed = 0.0f;
    decayParameter = b.grainDecay;
    decayMultiplier = drumGrainDecayMultiplier(period, decayParameter);
    baseRate = b.grainRate;
    const bool countMode = b.mode == DrumGrainBlock::kCount;
    rateFactor = countMode ? 1.0f : b.rateDepth + 1.0f;
    currentRate = b.grainRate * rateFactor;
    phase = 0.0f;
    // The first grain is already sounding, because the envelope starts at 1.
    fired = 1;
    count = b.count;
    countStep = 3.0f * b.countStepSource / static_cast<float>(count + 1);
    lastGrain = 0;
    done = 0;
    // Only kEnvRandom draws a new seed at each start; the other modes repeat the same random
    // sequence on every hit.
    noise.setSeed(b.mode == DrumGrainBlock::kEnvRandom
                      ? static_cast<int>(randomUnipolar() * static_cast<float>(kDrumGrainSeedRange))
                      : FastNoise16::kDefaultSeed);

    const bool mono = leftOnly != 0;
    // A centre of 0.9 with a span of 0.8 would reach 1.3, so the edges are clamped, here to 0.5
    // and 1.
    const float lo = std::clamp(b.centre - 0.5f * b.span, 0.0f, 1.0f);
    const float hi = std::clamp(b.centre + 0.5f * b.span, 0.0f, 1.0f);
    const float r = b.resonance;
    const float e = b.filterDecay, d = b.filterDepth;
    using F = DrumLadderFilter;
    switch (b.bandpass) {
    case DrumGrainBlock::kLowHighResoLow:
        filter[0].setUp(F::kLowpass24, mono, sr, hi, 0.0f, e, d, 1.0f);
        filter[1].setUp(F::kHighpass, mono, sr, lo, r, e, d, 1.0f);
        filter[2].setUp(F::kHighpass, mono, sr, lo, r, e, d, 1.0f);
        filters = 3;
        break;
    case DrumGrainBlock::kLowHighResoHigh:
    case DrumGrainBlock::kSixLowHigh:
        filter[0].setUp(b.bandpass == DrumGrainBlock::kSixLowHigh ? F::kLowpass6 : F::kLowpass24, mono, sr, hi, r, e, d, 1.0f);
        filter[1].setUp(F::kHighpass, mono, sr, lo, 0.0f, e, d, 1.0f);
        filter[2].setUp(F::kHighpass, mono, sr, lo, 0.0f, e, d, 1.0f);
        filters = 3;
        break;
    case DrumGrainBlock::kClap:
        filter[0].setUp(F::kLowpass12, mono, sr, b.clapCutoff, 0.0f, e, d, 1.0f);
        // In count mode this filter's envelope waits until tick fires the last grain.
        filter[0].envelopeRunning = countMode ? 0 : 1;
        filter[1].setUp(F::kBandpass, mono, sr, b.centre, r, 0.0f, 0.0f, kDrumGrainClapMix);
        filter[1].envelopeRunning = 0;
        filter[2].setUp(F::kHighpass, mono, sr, b.centre, 0.0f, 0.0f, 0.0f, 1.0f);
        filter[2].envelopeRunning = 0;
        filters = 3;
        break;
    case DrumGrainBlock::kTwoBandpass:
        filter[0].setUp(F::kBandpass, mono, sr, b.centre, r, e, d, b.bandMix);
        filter[1].setUp(F::kBandpass, mono, sr, b.centre, r, e, d, b.bandMix);
        filters = 2;
        break;
    default:
        filter[0].setUp(F::kBandpass, mono, sr, b.centre, r, e, d, b.bandMix);
        filters = 1;
        break;
    }
    // Needed before the first tick, which refreshes coefficients only every kCoefficientInterval
    // samples.
    for (int i = 0; i < filters; ++i)
        filter[i].updateCoefficients();
    counter = 0;
    outputGain = b.compensation * b.level * b.gain;
    antiBoost = b.antiBoost;
    spikeValue = b.spike;
    fadeIn = 0.0f;
    const float fadeSamples = b.fadeInMs * 0.001f * sr;
    // A fade of one sample or less reaches full level on the first tick.
    fadeInStep = fadeSamples > 1.0f ? 1.0f / fadeSamples : 1.0f;
}

// Interpolates linearly between two frames, then between two neighbouring bands, and advances the
// position. Once finished it returns a tiny value of alternating sign instead of zero.
void DrumGrainState::readBands(float& left, float& right)
{
    if (finished) {
        dither = -dither;
        left = right = dither;
        return;
    }
    const int i = static_cast<int>(position);
    const float f = position - static_cast<float>(i);
    const int next = i + 1 >= frames ? 0 : i + 1;
    // A mono band gives both sides the same value.
    auto read = [&](const DrumNoiseSet::Data& band, float& l, float& r) {
        const std::int16_t* d = band.samples;
        const int stride = band.stereo ? 2 : 1;
        const int right = stride - 1;
        l = ((1.0f - f) * d[stride * i] + f * d[stride * next]) * (1.0f / 32768.0f);
        r = ((1.0f - f) * d[stride * i + right] + f * d[stride * next + right]) * (1.0f / 32768.0f);
    };
    if (topOnly) {
        read(bands[kBands - 1], left, right);
    } else {
        const float scaled = band * static_cast<float>(kBands - 1);
        const int lower = std::clamp(static_cast<int>(scaled), 0, kBands - 1);
        const int upper = std::min(lower + 1, kBands - 1);
        const float w = scaled - static_cast<float>(lower);
        float l0, r0, l1, r1;
        read(bands[lower], l0, r0);
        read(bands[upper], l1, r1);
        left = l0 + (l1 - l0) * w;
        right = r0 + (r1 - r0) * w;
    }
    position += rate;
    if (position >= end) {
        if (loop) {
            position -= end;
            // A step longer than the whole loop can still land outside it, so the position
            // restarts at 0.
            if (!(position >= 0.0f && position < end))
                position = 0.0f;
        } else {
            finished = 1;
        }
    }
}

void DrumGrainState::tick(float& left, float& right)
{
    if (++counter >= kCoefficientInterval) {
        counter = 0;
        for (int i = 0; i < filters; ++i)
            filter[i].updateCoefficients();
    }
    float l = 0.0f, r = 0.0f;
    readBands(l, r);
    if (leftOnly)
        r = l;
    // Width 0 sends the same sum to both sides, and width 1 gives twice each original side. With l
    // = 1, r = 0 and width 0.5 the result is 1.5 and 0.5.
    const float sum = l + r, difference = block->width * (l - r);
    l = sum + difference;
    r = sum - difference;
    sweep *= block->sweepMultiplier;
    band = std::min(1.0f, sweep + block->bandPosition);

    // Taken before the update, so the first tick after start is silent and the grain rises from
    // zero.
    const float grain = smoothed;
    envelope *= decayMultiplier;
    smoothed += (envelope - smoothed) * block->smoothing;
    if (envelope < kSilent)
        envelope = 0.0f;
    if (smoothed < kSilent)
        smoothed = 0.0f;
    phase += currentRate * samplePeriod;
    if (phase >= 1.0f) {
        phase = 0.0f;
        if (block->mode != DrumGrainBlock::kCount) {
            envelope = 1.0f;
            // The new rate is chosen only when a grain begins, so the easing rateFactor is sampled
            // once per grain.
            currentRate = (noise.next() * block->variation * baseRate + baseRate) * rateFactor;
        } else if (fired < count) {
            // With a count of 5, the grain fired while fired is 4 is the last. It gets a double
            // decay step, so it rings longest.
            const bool last = fired == count - 1;
            decayParameter = std::min(decayParameter + (last ? 2.0f : 1.0f) * countStep, 1.0f);
            decayMultiplier = drumGrainDecayMultiplier(samplePeriod, decayParameter);
            currentRate = noise.next() * block->variation * baseRate + baseRate;
            envelope = 1.0f;
            ++fired;
            if (last) {
                lastGrain = 1;
                filter[0].envelopeRunning = 1;
                // A zero rate stops the phase, so no further grain can fire.
                currentRate = 0.0f;
            }
        }
    }
    onePoleStep(rateFactor, block->rateCoefficient, 1.0f);
    // Count mode ends by itself once the last grain and its smoothed copy have both been snapped
    // to zero.
    if (block->mode == DrumGrainBlock::kCount && (lastGrain || count == 1) && envelope < kSilent && smoothed < kSilent)
        done = 1;

    if (leftOnly) {
        l = filter[0].process(l);
        for (int i = 1; i < filters; ++i)
            l = filter[i].process(l);
        r = l;
    } else {
        for (int i = 0; i < filters; ++i)
            filter[i].process(l, r);
    }
    const float g = grain * antiBoost;
    l *= g;
    r *= g;
    // The boost drops for good, until the next start, whenever a peak passes 1. A boost of 600
    // with a peak of 6 falls to 100 and this sample is scaled to 1. One shared divisor keeps the
    // stereo balance.
    const float loud = std::max(std::fabs(l), std::fabs(r));
    if (loud > 1.0f) {
        antiBoost /= loud;
        l /= loud;
        r /= loud;
    }
    fadeIn = std::min(fadeIn + fadeInStep, 1.0f);
    const float out = fadeIn * outputGain * spikeValue;
    left = l * out;
    right = r * out;
    // Stepped after use, so the first sample carries the full spike before it settles towards 1.
    onePoleStep(spikeValue, block->spikeCoefficient, 1.0f);
}

} // namespace Ysk::Z5M

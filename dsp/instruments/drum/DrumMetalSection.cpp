/*
 * Sums three noise-modulated sine partials in two groups, then clips and filters them into one
 * mono signal. set keeps mapped values in the block; start copies them into the voice, works out
 * the increments and prepares both filters; tick produces one sample. The first partial is a group
 * of its own and can be delayed, while the other two share the second group. Each group plays a
 * ramp first, and its partials' phases and envelopes stand still until that ramp ends.
 */
#include "dsp/instruments/drum/DrumMetalSection.h"

#include "dsp/instruments/drum/DrumSynthParameters.h"
#include "dsp/instruments/drum/DrumWaveTables.h"
#include "dsp/instruments/drum/DrumKickSections.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// These are absolute row indices, whereas the membrane counts its rows from its on row.
constexpr int kDrumMetalFreq2 = 234, kDrumMetalFreq3 = 235, kDrumMetalAttack = 236, kDrumMetalLevel1 = 237,
              kDrumMetalDecay1 = 240, kDrumMetalClip = 243, kDrumMetalLowpass = 244, kDrumMetalLinear = 245,
              kDrumMetalHighpass = 246, kDrumMetalNoise = 247, kDrumMetalFadeIn = 248, kDrumMetalFlam = 249,
              kDrumMetalHalf = 250;

// The first group's ramp through its attack: 1 − (1 − t / attack)².
float drumMetalAttack(float t, float attack)
{
    const float u = 1.0f - t / attack;
    return 1.0f - u * u;
}

} // namespace

void DrumMetalBlock::set(int index, float v, float plain, float sr)
{
    switch (index) {
    // The upper two frequencies are kept as products, so base and ratio rows may arrive in either
    // order: base 400 with ratio 1.5 gives 600, and a later base of 500 gives 750.
    case DrumRow::kMRmFreq1:
        frequency[0] = plain;
        frequency[1] = ratio[0] * plain;
        frequency[2] = ratio[1] * plain;
        return;
    case kDrumMetalFreq2:
    case kDrumMetalFreq3:
        ratio[index - kDrumMetalFreq2] = plain;
        frequency[index - kDrumMetalFreq2 + 1] = plain * frequency[0];
        return;
    case kDrumMetalAttack: attackTime = 0.001f * v; return;
    case kDrumMetalClip: clipDrive = 10000.0f * v * v * v + 1.0f; return;
    case kDrumMetalLowpass: lowpass = v; return;
    case kDrumMetalLinear: linearStep = -1.0f / ((10.0f * v * v * v + 0.0001f) * sr); return;
    case kDrumMetalHighpass: highpass = v; return;
    case kDrumMetalNoise: noiseDepth = v; return;
    // Below 0.001 the step of 1 opens the output fully on the first sample. Otherwise the added
    // 0.0001 s keeps the divisor above zero.
    case kDrumMetalFadeIn: fadeInStep = v >= 0.001f ? 1.0f / ((0.05f * v * v + 0.0001f) * sr) : 1.0f; return;
    case kDrumMetalFlam: flam = 0.05f * v; return;
    case kDrumMetalHalf: frequencyFactor = v > 0.5f ? 0.5f : 1.0f; return;
    default: break;
    }
    // Levels are squared. A decay row of 0 falls at e^7, about 1097 per second, and a row of 1 at
    // 1 per second.
    if (index >= kDrumMetalLevel1 && index < kDrumMetalLevel1 + 3)
        level[index - kDrumMetalLevel1] = v * v;
    else if (index >= kDrumMetalDecay1 && index < kDrumMetalDecay1 + 3)
        decay[index - kDrumMetalDecay1] = std::exp(-std::exp(7.0f - 7.0f * v) / sr);
}

void DrumMetalState::start(const DrumMetalBlock& b, float period, float pitchFactor, const std::int16_t* noiseData,
                           std::int32_t noiseFrames, bool noiseStereo)
{
    block = b;
    samplePeriod = period;
    noise.start(noiseData, noiseFrames, noiseStereo);
    for (int i = 0; i < 3; ++i) {
        phase[i] = kStartPhase;
        envelope[i] = 1.0f;
        increment[i] = b.frequency[i] * pitchFactor * period * b.frequencyFactor;
    }
    attackLevel[0] = b.level[0];
    attackLevel[1] = b.level[1] + b.level[2];
    lowpass.setUp(DrumLadderFilter::kLowpass24, true, 0.5f / period, b.lowpass, 0.0f, 0.0f, 0.0f, 1.0f);
    // setUp sets the envelope running again, so it has to be stopped afterwards. With a depth of 0
    // it would not move the cutoff anyway.
    lowpass.envelopeRunning = 0;
    lowpass.updateCoefficients();
    highpass.setUp(DrumLadderFilter::kHighpass, true, 1.0f / period, b.highpass, 0.0f, 0.0f, 0.0f, 1.0f);
    highpass.envelopeRunning = 0;
    highpass.updateCoefficients();
    groupTime[0] = groupTime[1] = 0.0f;
    previous = 0.0f;
    fadeIn = 0.0f;
    fadeInStep = b.fadeInStep;
    pastAttack = 0;
}

float DrumMetalState::tick()
{
    noise.setFrequency(block.frequency[0]);
    const float n = noise.readMono();
    const float* sine = DrumWaveTables::sine();
    const float attack = block.attackTime;
    auto partial = [&](int i) {
        const float y = DrumWaveTables::lookup(sine, phase[i]) * block.level[i] * envelope[i];
        phase[i] = DrumCurves::wrapPhase(phase[i] + (1.0f + block.noiseDepth * n) * increment[i]);
        envelope[i] *= block.decay[i];
        if (envelope[i] < kEnvelopeFloor)
            envelope[i] = 0.0f;
        return y;
    };
    float sum = 0.0f;
    bool past1 = false, past2 = false;
    const float t1 = groupTime[0] - block.flam;
    // The first group is silent until the flam time has passed: a flam row of 0.4 waits 0.02 s,
    // and an attack row of 0.5 then adds a 0.0005 s ramp before partial 0 sounds.
    if (t1 >= 0.0f) {
        // With an attack of 0 this test fails for t1 = 0, so drumMetalAttack does not divide by
        // zero.
        if (t1 < attack) {
            sum += drumMetalAttack(t1, attack) * attackLevel[0];
        } else {
            sum += partial(0);
            past1 = true;
        }
    }
    if (groupTime[1] < attack) {
        sum += drumMetalAttack(groupTime[1], attack) * attackLevel[1];
    } else {
        sum += partial(1) + partial(2);
        past2 = true;
    }
    pastAttack = past1 && past2 ? 1 : 0;
    const float x = sum * kClipScale * block.clipDrive;
    // The lowpass takes two steps per sample: first the midpoint between the last input and this
    // one, whose output is dropped, then the input itself. The midpoint uses unclipped values,
    // which is why previous stores x before clamping: −3 and 5 give 1, where clipped ends would
    // give 0.
    lowpass.process(std::clamp(0.5f * (previous + x), -1.0f, 1.0f));
    const float y = highpass.process(lowpass.process(std::clamp(x, -1.0f, 1.0f)));
    previous = x;
    groupTime[0] += samplePeriod;
    groupTime[1] += samplePeriod;
    fadeIn = std::min(fadeIn + fadeInStep, 1.0f);
    return fadeIn * kOutputGain * y;
}

} // namespace Ysk::Z5M

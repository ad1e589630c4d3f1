/*
 * Turns a mono signal into two moving delay taps, frame by frame. advanceAndWrite steps the LFO
 * and stores the filtered input at writeIndex; readTaps then reads both taps relative to that
 * index and moves it on, so the two must run in this order. Mode changes set targets that glide
 * per frame, and snapGlides ends those glides. Switching off fades the mix to zero first, after
 * which only the line is kept filled.
 */
#include "dsp/effects/modulation/JunoChorusCore.h"

#include "dsp/blocks/modulation/ModulationFrame.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kInverseTwoPi = 0.15915494f;

// y += (x − y) × g, flushed.
inline float flushedOnePoleStep(float y, float x, float g)
{
    return ModulationFrame::flushTiny(y + (x - y) * g);
}

// x (x² + 27) / (9x² + 27): close to tanh for small x, bounded for large ones.
inline float softClip(float x)
{
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// A one-pole glide only creeps towards its target; landing on it exactly ends the glide.
inline void snapTo(float& value, float target)
{
    if (std::fabs(target - value) < JunoChorusCore::kSnapBelow)
        value = target;
}

} // namespace

// Mode 0 changes only mode and active: the earlier increment and targets stay, so the sweep
// carries on while the mix fades to 0.
void JunoChorusCore::setMode(int newMode)
{
    mode = std::clamp(newMode, 0, kModes - 1);
    active = mode != 0 ? 1.0f : 0.0f;
    if (mode == 0)
        return;
    // The phase spans 2 per cycle, from −1 to 1, hence the factor 2. Mode 1 at 44100 Hz takes
    // 44100 / 0.513, about 85965 frames per sweep.
    increment = 2.0f * kRates[mode] * inverseSampleRate;
    depthTarget = kDepthScales[mode];
    minDelayTarget = kMinDelaySeconds[mode] * sampleRate;
    maxDelayTarget = kMaxDelaySeconds[mode] * sampleRate;
}

void JunoChorusCore::prepare(float newSampleRate, float newInverseSampleRate)
{
    sampleRate = newSampleRate;
    inverseSampleRate = newInverseSampleRate;
    const float x = kFilterHz * inverseSampleRate;
    // One-pole coefficient w / (w + 1) with w = 2π × cutoff / rate, divided through by 2π. At
    // 44100 Hz x is about 0.4535 and g about 0.74.
    const float g = x / (x + kInverseTwoPi);
    inputFilter1 = { g, 0.0f };
    inputFilter2 = { g, 0.0f };
    outputFilter1 = { g, 0.0f, 0.0f };
    outputFilter2 = { g, 0.0f, 0.0f };
    phase = 0.0f;
    // Recomputes the targets for the rate stored above; the current values then jump to them.
    setMode(mode);
    if (mode != 0) {
        depth = depthTarget;
        minDelay = minDelayTarget;
        maxDelay = maxDelayTarget;
    }
    mix = mixTarget;
    // The longest mode delay equals kLineSeconds, so the guard frames keep the farthest read clear
    // of the write position. At 44100 Hz the delay reaches 235.9 frames and the ring holds 251.
    const auto size = static_cast<std::size_t>(static_cast<int>(sampleRate * kLineSeconds + static_cast<float>(kLineGuard)));
    line.resize(size);
    std::fill(line.begin(), line.end(), 0.0f);
    writeIndex = 0;
}

// Leaves writeIndex on the frame just written; readTaps or the caller must advance it.
float JunoChorusCore::advanceAndWrite(float x)
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 2.0f;
    // The absolute value makes a triangle from 0 to 1 without a jump where the phase wraps, as 1
    // and −1 both give 1. The next line rounds it: 0 stays 0, 0.5 becomes 0.625 and 1 stays 1.
    const float t = std::fabs(phase);
    const float s = (3.0f - t) * t * 0.5f;
    inputFilter1.state = flushedOnePoleStep(inputFilter1.state, softClip(x), inputFilter1.coefficient);
    inputFilter2.state = flushedOnePoleStep(inputFilter2.state, inputFilter1.state, inputFilter2.coefficient);
    line[static_cast<std::size_t>(writeIndex)] = inputFilter2.state;
    return s;
}

float JunoChorusCore::tapAt(float position) const
{
    const int size = lineSize();
    int i = static_cast<int>(position);
    const float fraction = position - static_cast<float>(i);
    // Adding the ring size to a tiny negative position can round up to the size itself, which
    // means index 0.
    if (i >= size)
        i = 0;
    const int j = i + 1 >= size ? 0 : i + 1;
    const float a = line[static_cast<std::size_t>(i)];
    return a + fraction * (line[static_cast<std::size_t>(j)] - a);
}

// The right tap uses 1 − s, so one delay grows as the other shrinks. Mode 1 at 44100 Hz, with
// depth 1 and s = 0.25, delays left by about 113.9 frames and right by about 195.3.
void JunoChorusCore::readTaps(float s, float& left, float& right)
{
    const auto size = static_cast<float>(lineSize());
    const float range = maxDelay - minDelay;
    float positionL = static_cast<float>(writeIndex) - (depth * s * range + minDelay);
    float positionR = static_cast<float>(writeIndex) - ((1.0f - s) * depth * range + minDelay);
    // A delay is never longer than the ring, so adding the size once is enough.
    if (positionL < 0.0f)
        positionL += size;
    if (positionR < 0.0f)
        positionR += size;
    const float k = kDelaySmoothingHz * inverseSampleRate;
    depth += (depthTarget - depth) * k;
    const float tapL = tapAt(positionL);
    const float tapR = tapAt(positionR);
    minDelay += (minDelayTarget - minDelay) * k;
    maxDelay += (maxDelayTarget - maxDelay) * k;
    outputFilter1.left = flushedOnePoleStep(outputFilter1.left, tapL, outputFilter1.coefficient);
    outputFilter2.left = flushedOnePoleStep(outputFilter2.left, outputFilter1.left, outputFilter2.coefficient);
    outputFilter1.right = flushedOnePoleStep(outputFilter1.right, tapR, outputFilter1.coefficient);
    outputFilter2.right = flushedOnePoleStep(outputFilter2.right, outputFilter1.right, outputFilter2.coefficient);
    left = outputFilter2.left;
    right = outputFilter2.right;
    if (++writeIndex >= lineSize())
        writeIndex = 0;
}

void JunoChorusCore::snapGlides()
{
    snapTo(depth, depthTarget);
    snapTo(minDelay, minDelayTarget);
    snapTo(maxDelay, maxDelayTarget);
}

void JunoChorusCore::processFrames(const float* in, float* outL, float* outR, long numFrames, const float* noise,
                                   float noiseLevel, bool settle)
{
    if (line.empty() || numFrames <= 0)
        return;
    const float target = mixTarget * active;
    // The exact comparison works because a settling call lands mix on its target. Until then a
    // core in mode 0 keeps processing, which is what makes switching off a fade.
    if (mix != target || mode != 0) {
        const float mixStep = kMixSmoothingHz * inverseSampleRate;
        for (long i = 0; i < numFrames; ++i) {
            // x is read before either output is written, which is what allows in and outL to be
            // the same buffer. The hiss goes into the dry share as well as the taps.
            const float x = noise != nullptr ? in[i] + noise[i] * noiseLevel : in[i];
            const float s = advanceAndWrite(x);
            float left = 0.0f;
            float right = 0.0f;
            readTaps(s, left, right);
            mix += (target - mix) * mixStep;
            const float dryShare = 1.0f - mix;
            // The gain rises from 1 when dry to kMakeUpGain when wet, fastest near the dry end: a
            // mix of 0.5 gives 1.75 − 0.75 × 0.125, about 1.656.
            const float gain = kMakeUpGain - (kMakeUpGain - 1.0f) * dryShare * dryShare * dryShare;
            outL[i] = ((left - x) * mix + x) * gain;
            outR[i] = ((right - x) * mix + x) * gain;
        }
        if (settle && std::fabs(mix - target) < kSnapBelow)
            mix = target;
    } else {
        // Off and faded out: the line keeps filling so that switching on starts from a full one.
        const float k = kDelaySmoothingHz * inverseSampleRate;
        // Nothing is written to the outputs here, so a caller working in place keeps its own
        // signal.
        for (long i = 0; i < numFrames; ++i) {
            advanceAndWrite(noise != nullptr ? in[i] + noise[i] * noiseLevel : in[i]);
            minDelay += (minDelayTarget - minDelay) * k;
            maxDelay += (maxDelayTarget - maxDelay) * k;
            if (++writeIndex >= lineSize())
                writeIndex = 0;
        }
        // Cleared so that the next switch-on does not start from old tap sound.
        outputFilter1.left = outputFilter1.right = 0.0f;
        outputFilter2.left = outputFilter2.right = 0.0f;
    }
    if (settle)
        snapGlides();
}

void JunoChorusCore::process(const float* in, float* outL, float* outR, long numFrames, bool settle)
{
    processFrames(in, outL, outR, numFrames, nullptr, 0.0f, settle);
}

void JunoChorusCore::processWithNoise(const float* in, float* outL, float* outR, long numFrames,
                                      const std::vector<float>* noise, float noiseLevel, bool settle)
{
    // A vector shorter than the block adds its values to the first frames only.
    const long noisy = noise != nullptr ? std::min(numFrames, static_cast<long>(noise->size())) : 0;
    // Only the call that handles the last frames may settle. With 300 hiss values and 512 frames,
    // the first 300 run unsettled and the remaining 212 carry the settle flag.
    if (noisy > 0)
        processFrames(in, outL, outR, noisy, noise->data(), noiseLevel, settle && noisy == numFrames);
    if (noisy < numFrames)
        processFrames(in + noisy, outL + noisy, outR + noisy, numFrames - noisy, nullptr, 0.0f, settle);
}

void JunoChorusCore::processNoiseOnly(float* outL, float* outR, long numFrames, const std::vector<float>* noise,
                                      float noiseLevel)
{
    // All glides jump to their targets, even in mode 0, where mix becomes 0 and the next
    // processFrames finds the fade already finished.
    mix = mixTarget * active;
    depth = depthTarget;
    minDelay = minDelayTarget;
    maxDelay = maxDelayTarget;
    if (mode == 0 || line.empty())
        return;
    const long noisy = noise != nullptr ? std::min(numFrames, static_cast<long>(noise->size())) : 0;
    for (long i = 0; i < numFrames; ++i) {
        // Past the end of the hiss the input is zero, but the taps keep running and play out what
        // the line holds.
        const float x = i < noisy ? (*noise)[static_cast<std::size_t>(i)] * noiseLevel : 0.0f;
        const float s = advanceAndWrite(x);
        float left = 0.0f;
        float right = 0.0f;
        readTaps(s, left, right);
        outL[i] = (left - x) * mix + x;
        outR[i] = (right - x) * mix + x;
    }
}

} // namespace Ysk::Z5M

/*
 * Applies one decibel gain to two or five channels, gliding between values on the same curve as
 * EQBand. setGain stores a target, and the block loop starts the glide once it has finished a
 * block that did not begin ramping, so the new gain is heard from the next block on. Input and
 * output may be the same buffers, and an inactive stage still delivers its input to a separate
 * output.
 */
#include "dsp/filters/sections/EQGain.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/filters/sections/EQBand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

void EQGain::prepare(float sampleRate)
{
    currentGain = rampStartGain = targetGain = 1.0f;
    delta = 0.0f;
    active = activeAtRampStart = activeTarget = ramping = 0;
    changeCounter = lastSeenCounter = 0;
    rampAmount = 0.0f;
    rampCoefficient = EQBand::kRampRate / std::max(sampleRate, EQBand::kMinSampleRate);
    rampFloor = EQBand::kRampFloor;
    holdFlag = 0;
    smoothFlag = 1;
    gainDb = 0.0f;
}

void EQGain::setGain(float newGainDb)
{
    float g = std::clamp(newGainDb, -EQBand::kMaxGainDb, EQBand::kMaxGainDb);
    // Near-zero gains become exactly 0 dB, which marks the stage inactive and turns processing
    // into a plain copy.
    if (std::fabs(g) < EQBand::kZeroGainDb)
        g = 0.0f;
    gainDb = g;
    const float A = DspMath::decibelsToGain(g);
    const std::uint8_t nextActive = g != 0.0f ? 1 : 0;
    if (smoothFlag != 0) {
        targetGain = A;
        // A new smooth gain releases the hold, so a hold meant to delay it has to be set
        // afterwards.
        holdFlag = 0;
        ++changeCounter;
    } else {
        currentGain = rampStartGain = targetGain = A;
        delta = 0.0f;
        active = activeAtRampStart = nextActive;
    }
    activeTarget = nextActive;
}

template <int NumChannels>
void EQGain::processChannels(const float* const* in, float* const* out, int numFrames)
{
    if (ramping != 0) {
        for (int i = 0; i < numFrames; ++i) {
            if (ramping != 0) {
                rampAmount = std::max(0.0f, rampAmount + (rampFloor - rampAmount) * rampCoefficient);
                currentGain = rampStartGain + rampAmount * delta;
                for (int c = 0; c < NumChannels; ++c)
                    out[c][i] = in[c][i] * currentGain;
                if (rampAmount <= 0.0f) {
                    currentGain = rampStartGain;
                    active = activeAtRampStart;
                    ramping = 0;
                }
            } else if (active != 0) {
                for (int c = 0; c < NumChannels; ++c)
                    out[c][i] = in[c][i] * currentGain;
            } else {
                // A glide to 0 dB can end inside the block; the remaining frames still have to
                // reach a separate output.
                for (int c = 0; c < NumChannels; ++c)
                    out[c][i] = in[c][i];
            }
        }
        return;
    }
    for (int c = 0; c < NumChannels; ++c) {
        if (active != 0) {
            for (int i = 0; i < numFrames; ++i)
                out[c][i] = in[c][i] * currentGain;
        } else if (out[c] != in[c] && numFrames > 0) {
            // The frame check also keeps a negative count from turning into a huge size.
            std::memmove(out[c], in[c], static_cast<std::size_t>(numFrames) * sizeof(float));
        }
    }
    if (changeCounter != lastSeenCounter && holdFlag == 0) {
        lastSeenCounter = changeCounter;
        rampAmount = 1.0f;
        // From gain 1 to 2 the difference is -1, so the amounts 1, 0.25 and 0 give 1, 1.75 and 2.
        // The target is latched here, so a setGain during the glide waits for the next one.
        rampStartGain = targetGain;
        delta = currentGain - targetGain;
        activeAtRampStart = activeTarget;
        ramping = 1;
    }
}

void EQGain::processStereo(float* left, float* right, int numFrames)
{
    float* const channels[2] = {left, right};
    processChannels<2>(channels, channels, numFrames);
}

void EQGain::processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                           int numFrames)
{
    const float* const in[2] = {inLeft, inRight};
    float* const out[2] = {outLeft, outRight};
    processChannels<2>(in, out, numFrames);
}

void EQGain::processFiveChannels(const float* const* in, float* const* out, int numFrames)
{
    processChannels<5>(in, out, numFrames);
}

} // namespace Ysk::Z5M

/*
 * Turns a fractional read position over decoded frames into output samples, moving it by the
 * increment once per output frame. A note needs setSample first, because it resets the loop and
 * sets the frame count and channel layout that setStart and setLoop read. From then on render
 * picks one kernel per block, and dispatch maps it to a run built for that loop kind, output mode
 * and channel layout, so those choices cost no branch per frame. The position carries over between
 * blocks, and looped kernels fold it back through the wrap functions.
 */
#include "engine/modules/sampler/voice/SamplePlaybackCursor.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Vor {

void SamplePlaybackCursor::setSample(const float* frames, std::int64_t playableFrames, bool isStereo, bool isReverse)
{
    samples = frames;
    // A negative count becomes 0, and render then refuses the sample just as it does a null
    // pointer.
    numFrames = std::max<std::int64_t>(playableFrames, 0);
    stereo = isStereo;
    reverse = isReverse;
    looped = false;
    loopStart = 0;
    loopEnd = numFrames;
    lastLeft = lastRight = 0.0f;
}

void SamplePlaybackCursor::setStart(double startPosition, double lowestPosition)
{
    position = startPosition;
    lowFrame = lowestPosition;
    if (samples != nullptr && numFrames > 0) {
        // The clamp keeps the prefetched address inside the sample while the position itself stays
        // as given. Stereo frames are interleaved, so frame 10 starts at float 20.
        const auto frame = static_cast<std::int64_t>(std::clamp<double>(startPosition, 0.0, static_cast<double>(numFrames - 1)));
        __builtin_prefetch(samples + frame * (stereo ? 2 : 1));
    }
}

void SamplePlaybackCursor::setLoop(std::int64_t sourceStart, std::int64_t sourceEnd, std::int64_t sourceCrossfade,
                                   std::uint32_t shape)
{
    looped = false;
    // Too short for a loop of the least length: the sample plays once.
    if (sourceEnd <= sourceStart || numFrames < kMinLoopFrames)
        return;
    // The start moves back to leave eight frames before the sample's end, and the end is
    // inclusive. With 100 frames and a source loop from 95 to 99 the start becomes 92; 92 + 8
    // passes 99, so the end is first 100 and then capped to 99.
    loopStart = std::max<std::int64_t>(std::min(sourceStart, numFrames - kMinLoopFrames), 0);
    loopEnd = loopStart + kMinLoopFrames > sourceEnd ? loopStart + kMinLoopFrames : std::min(sourceEnd, numFrames - 1);
    loopEnd = std::min(loopEnd, numFrames - 1);
    if (loopEnd <= loopStart)
        return;
    looped = true;
    crossfadeMode = shape == 1 ? kCrossfadeLinear : kCrossfadeEqualPower;
    // The fraction keeps the crossfade in proportion when the loop had to be resized, and the 0.5
    // below halves it: 100 frames on a loop from 1000 to 1400 give 0.25, then 0.25 * 0.5 * 400 =
    // 50 frames.
    crossfadeFraction = static_cast<float>(sourceCrossfade) / static_cast<float>(sourceEnd - sourceStart);
    const float length = crossfadeFraction * 0.5f * static_cast<float>(loopEnd - loopStart);
    // A crossfade as long as the loop would never let the wrap leave the loop's end.
    crossfadeLength = std::isfinite(length) ? static_cast<std::int64_t>(length) : 0;
    crossfadeLength = std::clamp<std::int64_t>(crossfadeLength, 0, loopEnd - loopStart - 1);
    inverseCrossfadeLength = crossfadeLength != 0 ? 1.0f / static_cast<float>(crossfadeLength) : 1.0f;
}

SamplePlaybackCursor::Kernel SamplePlaybackCursor::chooseKernel() const
{
    if (!looped)
        return Kernel::OneShot;
    // A zero length takes the plain loop, so the fading kernels run only with a length to divide
    // by.
    if (crossfadeLength == 0 || crossfadeMode == kCrossfadeNone)
        return Kernel::Loop;
    return crossfadeMode == kCrossfadeLinear ? Kernel::LoopLinear : Kernel::LoopEqualPower;
}

// Approximates the cosine and sine of w * pi / 2 with short Taylor polynomials. At w = 0.5 both
// weights are about 0.707; at w = 1 they are about 0.020 and 1.0045, so the far end is close but
// not exact.
void SamplePlaybackCursor::equalPowerWeights(float w, float& fadeOut, float& fadeIn)
{
    const float theta = w * Ysk::Z5M::DspMath::kHalfPi;
    const float theta2 = theta * theta;
    fadeOut = 1.0f + (-0.5f * theta2) * (1.0f + theta2 / -12.0f);
    fadeIn = theta * (1.0f + (theta2 / -6.0f) * (1.0f + theta2 * -0.05f));
}

template <bool Stereo>
void SamplePlaybackCursor::read(std::int64_t index, std::int64_t next, float frac, float& outLeft, float& outRight) const
{
    if constexpr (Stereo) {
        const float aL = samples[2 * index];
        const float aR = samples[2 * index + 1];
        const float bL = samples[2 * next];
        const float bR = samples[2 * next + 1];
        outLeft = aL + frac * (bL - aL);
        outRight = aR + frac * (bR - aR);
    } else {
        const float a = samples[index];
        const float b = samples[next];
        outLeft = outRight = a + frac * (b - a);
    }
}

// Reads the incoming side of a crossfade. `at` must lie inside the loop; the neighbour of the
// loop's last frame is its first.
template <bool Stereo>
void SamplePlaybackCursor::readLooped(double at, float& outLeft, float& outRight) const
{
    const auto index = static_cast<std::int64_t>(at);
    const auto frac = static_cast<float>(at - static_cast<double>(index));
    read<Stereo>(index, index == loopEnd ? loopStart : index + 1, frac, outLeft, outRight);
}

// Positions between the last frame and one past it still blend the last frame with the first, so
// the wrap starts at loopEnd + 1. The jump is shorter than the loop by the crossfade, whose frames
// were already heard fading in: loop 100 to 199 with a crossfade of 20 gives top 200 and distance
// 80, so 200.5 goes to 120.5.
void SamplePlaybackCursor::wrapForward()
{
    const double top = static_cast<double>(loopEnd + 1);
    const double distance = static_cast<double>(loopEnd - loopStart - crossfadeLength + 1);
    if (position < top)
        return;
    position -= distance;
    // In that loop 400 first becomes 320, and the remainder of 200 over 80 then puts it at 160.
    if (position >= top) // a step longer than the loop: fold in one go
        position = top - distance + std::fmod(position - (top - distance), distance);
}

// Mirrors wrapForward at the loop's start: loop 100 to 199 with a crossfade of 20 gives a distance
// of 79, so 99.5 goes to 178.5.
void SamplePlaybackCursor::wrapBackward()
{
    const double bottom = static_cast<double>(loopStart);
    const double distance = static_cast<double>(loopEnd - loopStart - crossfadeLength);
    if (position >= bottom)
        return;
    position += distance;
    if (position < bottom)
        position = bottom + distance - std::fmod(bottom + distance - position, distance);
    // A remainder of exactly 0 leaves the position one whole distance above bottom, which is the
    // same place in the cycle as bottom itself.
    if (position >= bottom + distance)
        position = bottom;
}

template <SamplePlaybackCursor::Kernel K, bool Write, bool Stereo>
bool SamplePlaybackCursor::run(float* left, float* right, int frames, float gainLeft, float gainRight)
{
    float vL = 0.0f;
    float vR = 0.0f;
    bool complete = true;
    for (int k = 0; k < frames; ++k) {
        std::int64_t index = 0;
        std::int64_t next = 0;
        double stepped = 0.0;
        if constexpr (K == Kernel::OneShot) {
            stepped = reverse ? position - increment : position + increment;
            // The step is tested before the frame is read: with 100 frames, increment 1 and
            // position 98, the next position 99 ends the one-shot. Storing the stepped position
            // makes a later call end at once. The rest of the block stays untouched, even in write
            // mode.
            if (reverse ? stepped <= lowFrame : stepped >= static_cast<double>(numFrames - 1)) {
                position = stepped;
                complete = false;
                break;
            }
            index = static_cast<std::int64_t>(position);
            next = index == numFrames - 1 ? index : index + 1;
        } else {
            index = static_cast<std::int64_t>(position);
            // A position above the loop's end, such as a reverse start beyond it, still needs a
            // neighbour inside the sample.
            next = index == loopEnd ? loopStart : std::min(index + 1, numFrames - 1);
        }
        const auto frac = static_cast<float>(position - static_cast<double>(index));
        read<Stereo>(index, next, frac, vL, vR);

        if constexpr (K == Kernel::LoopLinear || K == Kernel::LoopEqualPower) {
            const auto fadeStart = static_cast<double>(loopEnd - crossfadeLength);
            const auto fadeEnd = static_cast<double>(loopStart + crossfadeLength);
            bool inZone = false;
            double d = 0.0;
            double other = 0.0;
            // Playing forward, the fade covers the loop's last frames while `other` runs through
            // its first. Loop 100 to 199 with a crossfade of 20 at position 189 gives d = 10, a
            // partner at 110 and w = 0.5.
            if (!reverse && position >= fadeStart && position <= static_cast<double>(loopEnd)) {
                inZone = true;
                d = position - fadeStart;
                other = static_cast<double>(loopStart) + d;
            } else if (reverse && position >= static_cast<double>(loopStart) && position < fadeEnd) {
                inZone = true;
                // In reverse the fade sits at the loop's start and d grows as the position falls:
                // position 110 in the same loop gives d = 10 and a partner at 189.
                d = static_cast<double>(loopStart) - position + static_cast<double>(crossfadeLength);
                other = static_cast<double>(loopEnd) - d;
            }
            if (inZone) {
                const float w = static_cast<float>(d) * inverseCrossfadeLength;
                float uL = 0.0f;
                float uR = 0.0f;
                readLooped<Stereo>(other, uL, uR);
                if constexpr (K == Kernel::LoopLinear) {
                    vL = vL + w * (uL - vL);
                    vR = vR + w * (uR - vR);
                } else {
                    float fadeOut = 0.0f;
                    float fadeIn = 0.0f;
                    equalPowerWeights(w, fadeOut, fadeIn);
                    vL = vL * fadeOut + uL * fadeIn;
                    vR = vR * fadeOut + uR * fadeIn;
                }
            }
        }

        if constexpr (Write) {
            left[k] = vL * gainLeft;
            right[k] = vR * gainRight;
        } else {
            left[k] += vL * gainLeft;
            right[k] += vR * gainRight;
        }

        if constexpr (K == Kernel::OneShot) {
            position = stepped;
        } else if (reverse) {
            position -= increment;
            wrapBackward();
        } else {
            position += increment;
            wrapForward();
        }
    }
    // These hold the last frame read, before the gains, or 0 when this call read none.
    lastLeft = vL;
    lastRight = vR;
    return complete;
}

template <bool Write, bool Stereo>
bool SamplePlaybackCursor::dispatch(Kernel kernel, float* left, float* right, int frames, float gainLeft, float gainRight)
{
    switch (kernel) {
    case Kernel::OneShot:
        return run<Kernel::OneShot, Write, Stereo>(left, right, frames, gainLeft, gainRight);
    case Kernel::Loop:
        return run<Kernel::Loop, Write, Stereo>(left, right, frames, gainLeft, gainRight);
    case Kernel::LoopLinear:
        return run<Kernel::LoopLinear, Write, Stereo>(left, right, frames, gainLeft, gainRight);
    case Kernel::LoopEqualPower:
        return run<Kernel::LoopEqualPower, Write, Stereo>(left, right, frames, gainLeft, gainRight);
    }
    return false;
}

bool SamplePlaybackCursor::render(float* left, float* right, int frames, float gainLeft, float gainRight, bool write)
{
    if (samples == nullptr || numFrames <= 0) {
        lastLeft = lastRight = 0.0f;
        return false;
    }
    const Kernel kernel = chooseKernel();
    if (write)
        return stereo ? dispatch<true, true>(kernel, left, right, frames, gainLeft, gainRight)
                      : dispatch<true, false>(kernel, left, right, frames, gainLeft, gainRight);
    return stereo ? dispatch<false, true>(kernel, left, right, frames, gainLeft, gainRight)
                  : dispatch<false, false>(kernel, left, right, frames, gainLeft, gainRight);
}

} // namespace Vor

#pragma once
// Rules the modulation modules share: block ramps with their snap, the denormal offset and
// flush, the stereo pass-through of a module without buffers and the signed phase wrap of the
// synced LFOs. Stateless helpers; the module's thread.

#include "dsp/base/math/Denormals.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/vqDSP.h"
#include "dsp/base/vqStreamInfo.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cmath>
#include <cstdint>

namespace Ysk::Z5M::ModulationFrame {

// A ramp or glide step smaller than this snaps the current value to its target.
constexpr float kSnapBelow = LinearGlide::kSnapStep;
// Added to every value a feedback path writes, so that recursions never reach denormals.
constexpr float kDenormalOffset = Ysk::Z5M::Denormals::kAntiDenormalOffset;

// The per-frame step of a block ramp from `current` towards `target` (glideStep, the snap rule
// of LinearGlide).
inline float rampStep(float& current, float target, float rampStep)
{
    return glideStep(current, target, rampStep);
}

// The ramp step for a block of numFrames: the prepared step, or 1 / numFrames for a block longer
// than the owner announced, so that no glide overshoots its target within one block.
inline float blockRamp(float preparedStep, std::int64_t numFrames)
{
    if (numFrames > 0 && preparedStep * static_cast<float>(numFrames) > 1.0f)
        return 1.0f / static_cast<float>(numFrames);
    return preparedStep;
}

// The per-frame step of a crossfade that stands at `position` (0..1) over a block of numFrames:
// `step`, reduced so that the crossfade ends within the block rather than passing 1.
inline float crossfadeStep(float position, float step, std::int64_t numFrames)
{
    if (numFrames > 0 && position + step * static_cast<float>(numFrames) > 1.0f)
        return (1.0f - position) / static_cast<float>(numFrames);
    return step;
}

// One frame of a glide from `current` towards `target` by `step` of the distance (a one-pole),
// snapped to the target when that move is below `snapBelow` or too small to change `current`.
// Taken frame by frame, a glide is the same at any block size.
inline void glideFrame(float& current, float target, float step, float snapBelow = kSnapBelow)
{
    const float move = (target - current) * step;
    if (std::fabs(move) < snapBelow || current + move == current)
        current = target;
    else
        current += move;
}

// One frame of a crossfade at `position` (0..1): it grows by `step` and stops at 1, so that it
// ends on the same frame at any block size.
inline float crossfadeFrame(float position, float step)
{
    const float next = position + step;
    return next < 1.0f ? next : 1.0f;
}

// Adds and subtracts 1, which drops a value too small to survive the sum (the flush that
// keeps recursive filters out of denormals; the build never reassociates float arithmetic).
inline float flushTiny(float x)
{
    return (x + 1.0f) - 1.0f;
}

inline bool inputSilent(const std::uint64_t* flags)
{
    return flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
}

// Copies both input channels to the outputs (a module that has no buffers yet).
inline void passThrough(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    Z5Effect::passThrough(in, out, numFrames, offset);
}

// x − 2 × floor((x + 1) / 2): the phase of x in [−1, 1), also for negative x (where fmod would
// leave it below −1). Equal to fmod(x + 1, 2) − 1 for x ≥ −1.
inline double wrapSignedPhase(double x)
{
    return x - 2.0 * std::floor((x + 1.0) * 0.5);
}

// x − floor(x): the phase of x in [0, 1), also for negative x. Equal to fmod(x, 1) for x ≥ 0.
inline double wrapUnitPhase(double x)
{
    return x - std::floor(x);
}

// Song position minus bar start in beats; 0 without a record.
inline double beatsIntoBar(const vqStreamInfo* info)
{
    return info != nullptr ? info->songPosition - info->barStart : 0.0;
}

inline double beatsPerSampleOf(const vqStreamInfo* info)
{
    return info != nullptr ? info->beatsPerSample : 0.0;
}

} // namespace Ysk::Z5M::ModulationFrame

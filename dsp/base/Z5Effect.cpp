/*
 * Turns a stream's rate and block size into ramp and tail timing, then uses a frame countdown to
 * let an effect stop processing once its input and tail have gone quiet. A block starts with
 * skipsBlock, which copies input to output while unprepared and otherwise consults the countdown.
 * An effect that can ring past the fixed tail calls keepTailWhileRinging after writing its output,
 * which refills the countdown. The rest is a coefficient curve and shared parameter type objects.
 */
#include "dsp/base/Z5Effect.h"

#include "dsp/base/math/DspMath.h"

#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr float kOnePoleCurve = 17.7f;

constexpr float kLfoRateMin = 0.01f;
constexpr float kLfoRateMax = 10.0f;
constexpr float kLowFreqMin = 20.0f;
// Top of the low-frequency types and bottom of the high-frequency ones, so the two ranges meet
// without a gap.
constexpr float kCrossoverFreq = 1000.0f;
constexpr float kHighFreqMax = 20000.0f;
constexpr float kLevelFloor = -100.0f;
constexpr float kLevelMax = 0.0f;
constexpr float kLevelBoostMax = 12.0f;
constexpr const char* kLevelFormat = "%+.1f";
constexpr const char* kBelowFloorText = "-Inf";
constexpr float kSquaredMax = 250.0f; // ms
constexpr float kFloatMin = -40.0f;   // dB
constexpr float kFloatMax = 0.0f;

} // namespace

// A null info leaves the timing members at their initial values. The zero countdown means that
// silent input can be skipped from the first block.
Z5Effect::Z5Effect(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    if (info != nullptr)
        applyTiming(*info);
    tailCounter = 0;
    vqDSP::prepare(info);
}

bool Z5Effect::prepare(vqStreamInfo* info)
{
    if (info != nullptr)
        applyTiming(*info);
    tailCounter = 0;
    return vqDSP::prepare(info);
}

void Z5Effect::applyTiming(const vqStreamInfo& info)
{
    sampleRate = info.sampleRate;
    // Written as a negated comparison so that a NaN rate lands here along with zero and negative
    // ones, before the divisions below.
    if (!(sampleRate > 0.0f)) {
        // No rate: ramps jump at once and there is no tail.
        invSampleRate = 0.0f;
        rampStep = 1.0f;
        tailLength = 0;
        return;
    }
    invSampleRate = 1.0f / sampleRate;
    rampStep = kRampsPerSecond / sampleRate;
    // A ramp lasts at least one block: a step of 0.004 with 512 frames would cover 2.048, so it
    // drops to 1/512. A zero block size never gets here, as the product is 0.
    if (rampStep * static_cast<float>(info.blockSize) > 1.0f)
        rampStep = 1.0f / static_cast<float>(info.blockSize);
    tailLength = static_cast<std::int64_t>(kTailSeconds * sampleRate);
}

// Returns true when the caller may leave the block unprocessed; the output is then flagged silent
// but its buffers are not written. The block that uses up the countdown is still processed: with a
// tail of 1000 and silent blocks of 512, the counter goes 488, then -24, and the third block is
// skipped. Pending work holds off the skip, and null flags rule it out.
bool Z5Effect::silenceTailSkips(std::uint64_t* flags, std::int64_t numFrames, bool hasPendingWork)
{
    if (flags == nullptr)
        return false;
    if ((*flags & ProcessFlags::kInputSilent) == 0) {
        tailCounter = tailLength;
    } else if (tailCounter > 0) {
        tailCounter -= numFrames;
    } else if (!hasPendingWork) {
        *flags |= ProcessFlags::kOutputSilent;
        return true;
    }
    *flags &= ~ProcessFlags::kOutputSilent;
    return false;
}

bool Z5Effect::passesUnprepared(float** in, float** out, std::int64_t numFrames, std::int64_t offset, int numChannels)
{
    if (prepared)
        return false;
    passThrough(in, out, numFrames, offset, numChannels);
    return true;
}

bool Z5Effect::skipsBlock(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset,
                          bool hasPendingWork, int numChannels)
{
    // The order matters: an unprepared block is copied through without touching the flags or the
    // countdown.
    return passesUnprepared(in, out, numFrames, offset, numChannels)
           || silenceTailSkips(flags, numFrames, hasPendingWork);
}

// Call after the block is rendered, since it reads out. Refilling the whole tail makes the
// countdown run from the last audible block rather than from the end of the input.
void Z5Effect::keepTailWhileRinging(const std::uint64_t* flags, float** out, std::int64_t numFrames,
                                    std::int64_t offset, int numChannels)
{
    const bool inputSilent = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    if (inputSilent && !isSilent(out, numFrames, offset, numChannels))
        tailCounter = tailLength;
}

// Cubic that stays near 1 - exp(-2πx) for small x: 0.1 gives 0.469 against 0.467. Nothing is
// clamped, and x = 0.6 already gives about 1.22, so callers must bound x.
float Z5Effect::onePoleCoefficient(float x)
{
    return ((x * x - x) * kOnePoleCurve + DspMath::kTwoPi) * x;
}

bool Z5Effect::isSilent(float** buffers, std::int64_t numFrames, std::int64_t offset, int numChannels)
{
    if (numFrames <= 0)
        return true;
    // A count below one still checks the first channel, so buffers[0] must be valid whenever there
    // are frames.
    const int channels = numChannels > 1 ? numChannels : 1;
    for (int channel = 0; channel < channels; ++channel) {
        const float* samples = buffers[channel] + offset;
        for (std::int64_t i = 0; i < numFrames; ++i)
            if (std::fabs(samples[i]) > kSilenceThreshold)
                return false;
    }
    return true;
}

void Z5Effect::passThrough(float** in, float** out, std::int64_t numFrames, std::int64_t offset, int numChannels)
{
    if (in == nullptr || out == nullptr || numFrames <= 0)
        return;
    // Channels processed in place need no copy, and memmove allows buffers that partly overlap.
    for (int channel = 0; channel < numChannels; ++channel)
        if (in[channel] != out[channel])
            std::memmove(out[channel] + offset, in[channel] + offset,
                         sizeof(float) * static_cast<std::size_t>(numFrames));
}

// Like the accessors below, hands out one function-local static, built on first use and shared by
// all effects. Callers must not delete it.
const vqParameterTypeString* Z5Effect::typeOutIn()
{
    static const vqParameterTypeString type("Out|In", -1);
    return &type;
}

const vqParameterTypeDelayRatio* Z5Effect::typeDelayRatio()
{
    static const vqParameterTypeDelayRatio type;
    return &type;
}

const vqParameterTypeLfoRate* Z5Effect::typeLfoRate()
{
    static const vqParameterTypeLfoRate type("Hz", kLfoRateMin, kLfoRateMax);
    return &type;
}

const vqParameterTypeExp* Z5Effect::typeLowFreq()
{
    static const vqParameterTypeExp type("Hz", nullptr, kLowFreqMin, kCrossoverFreq);
    return &type;
}

const vqParameterTypeExp* Z5Effect::typeHighFreq()
{
    static const vqParameterTypeExp type("Hz", nullptr, kCrossoverFreq, kHighFreqMax);
    return &type;
}

// Same range as typeLowFreq, but a separate object of the interpolated type.
const vqParameterInterpolated<vqParameterTypeExp>* Z5Effect::typeLowFreqSmooth()
{
    static const vqParameterInterpolated<vqParameterTypeExp> type("Hz", nullptr, kLowFreqMin, kCrossoverFreq);
    return &type;
}

const vqParameterInterpolated<vqParameterTypeExp>* Z5Effect::typeHighFreqSmooth()
{
    static const vqParameterInterpolated<vqParameterTypeExp> type("Hz", nullptr, kCrossoverFreq, kHighFreqMax);
    return &type;
}

const vqParameterInterpolated<vqParameterTypedB>* Z5Effect::typeLevel()
{
    static const vqParameterInterpolated<vqParameterTypedB> type("dB", kLevelFormat, kLevelFloor, kLevelMax,
                                                                 kBelowFloorText);
    return &type;
}

// Differs from typeLevel in its top alone, 12 dB instead of 0; the floor, its text and the signed
// format are shared, so 3 reads +3.0.
const vqParameterInterpolated<vqParameterTypedB>* Z5Effect::typeLevelBoost()
{
    static const vqParameterInterpolated<vqParameterTypedB> type("dB", kLevelFormat, kLevelFloor, kLevelBoostMax,
                                                                 kBelowFloorText);
    return &type;
}

const vqParameterTypePercent* Z5Effect::typePercent()
{
    static const vqParameterTypePercent type;
    return &type;
}

const vqParameterTypeBiPercent* Z5Effect::typeBiPercent()
{
    static const vqParameterTypeBiPercent type;
    return &type;
}

const vqParameterTypeSquared* Z5Effect::typeSquared()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 0.0f, kSquaredMax);
    return &type;
}

const vqParameterTypeFloat* Z5Effect::typeFloat()
{
    static const vqParameterTypeFloat type("dB", "%.1f", kFloatMin, kFloatMax);
    return &type;
}

const vqParameterTypeOnOff* Z5Effect::typeOnOff()
{
    static const vqParameterTypeOnOff type;
    return &type;
}

} // namespace Ysk::Z5M

/*
 * Sums the input to mono, sends it with damped feedback through four allpass sections and a plain
 * delay in one buffer, and picks up the echo at two taps. Time, tempo and diffusion changes move
 * targets, and changeCount rises when they call for a fade. The sample loop sees it differ from
 * appliedCount, fades to the plain input, clears the buffer, adopts the targets and fades back.
 * prepare must run first, since process returns at once without a buffer. Subclasses supply their
 * own time through periodSamples, which updateTaps calls.
 */
#include "dsp/effects/delays/DiffuserDelayCore.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/effects/delays/SyncedPeriod.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace DiffuserDelayCoreHelpers {

// Entries pair by position with the names in typeDivisions, so both lists must change together. At
// 24000 samples per beat, 1/8 has divisor 2 and gives 12000 samples, while 4/4 has 0.25 and gives
// 96000.
constexpr float kDivisors[DiffuserDelayCore::kDivisions] = { 16.0f, 8.0f, 6.0f, 5.333333f, 4.0f, 3.0f,
                                                             2.666667f, 2.0f, 1.5f, 1.333333f, 1.0f, 0.75f,
                                                             0.666667f, 0.5f, 0.375f, 0.333333f, 0.25f };
// Holds the loop gain below one even at full feedback, so echoes still die away.
constexpr float kFeedbackScale = 0.995f;
constexpr float kUndampedFrom = 0.98f;
constexpr float kDampCubic = 95000.0f;
constexpr float kDampFloor = 5000.0f;
constexpr float kMaxSpreadSeconds = 0.04f;
constexpr double kFitFactor = 1.5;
constexpr float kSectionShare = 0.4f;
constexpr float kSections[4] = { 0.3747f, 0.2823f, 0.7309f, 1.0f };
constexpr float kSectionGain = 0.5f;
constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalOffset;
constexpr float kFadeOutDone = 0.999f;
constexpr float kFadeInDone = 0.001f;
constexpr float kClassicTailSeconds = 10.0f;

} // namespace DiffuserDelayCoreHelpers

const vqParameterTypeString* DiffuserDelayCore::typeDivisions()
{
    static const vqParameterTypeString type(
        "1/64|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|2/4|4/4T|3/4|4/4", -1);
    return &type;
}

float DiffuserDelayCore::divisor(int entry)
{
    return DiffuserDelayCoreHelpers::kDivisors[std::clamp(entry, 0, kDivisions - 1)];
}

DiffuserDelayCore::DiffuserDelayCore(vqDSP_Parent* parent, vqStreamInfo* info, const Variant& variant)
    : Z5Effect(parent, info), variant(variant)
{
}

double DiffuserDelayCore::periodSamples() const
{
    const double samplesPerBeat = streamInfo != nullptr ? streamInfo->samplesPerBeat : 0.0;
    return samplesPerBeat / divisor(typeDivisions()->toStep(readValue(kTime)));
}

// Places the taps on either side of the period. At 48 kHz with a diffusion setting of 0.4, the
// squared target 0.16 gives a spread of 307 samples, so a fitted period of 24000 puts A at 24307
// and B at 23693. If the spread exceeds the period, B stays at the period itself. The lower clamp
// of 1 matters because a tap of 0 would read the oldest sample in the ring.
void DiffuserDelayCore::updateTaps()
{
    using namespace DiffuserDelayCoreHelpers;
    const double limit = static_cast<double>(std::max(bufferLength - 1, 0));
    const double t = SyncedPeriod::fit(periodSamples(), kFitFactor, limit);
    const auto whole = static_cast<std::int32_t>(t);
    const auto spread = static_cast<std::int32_t>(getRateOrDefault() * kMaxSpreadSeconds * diffusionTarget);
    const std::int32_t upper = std::max(bufferLength - 1, 1);
    const std::int32_t a = std::clamp(whole + spread, 1, upper);
    const std::int32_t b = std::clamp(whole - spread < 0 ? whole : whole - spread, 1, upper);
    // Targets that come out the same in whole samples count no change here, so a tempo event that
    // moves neither tap causes no fade.
    if (a != targetA || b != targetB)
        ++changeCount;
    targetA = a;
    targetB = b;
    updateTail();
}

void DiffuserDelayCore::updateTail()
{
    const float rate = getRateOrDefault();
    if (!variant.mkII) {
        tailLength = static_cast<std::int64_t>(DiffuserDelayCoreHelpers::kClassicTailSeconds * rate);
        return;
    }
    // An echo still on its way is pending work: the countdown spans the longest tap as well.
    tailLength = static_cast<std::int64_t>(kTailSeconds * rate) + std::max(targetA, tapA);
}

void DiffuserDelayCore::setParameter(int index, float value)
{
    using namespace DiffuserDelayCoreHelpers;
    const float v = value;
    switch (index) {
    case kMix:
        mix = v;
        break;
    case kTime:
        // Stored ahead of the base call at the end, because updateTaps reads the time back through
        // periodSamples.
        storeValue(kTime, v);
        updateTaps();
        break;
    case kFeedback:
        feedback = kFeedbackScale * v;
        break;
    case kHighDamp:
        // Higher settings damp less. At 48 kHz, 0 gives a coefficient of about 0.099 and 0.35
        // about 0.172; from 0.98 up the filter is bypassed with 1.
        dampCoefficient = v >= kUndampedFrom
                              ? 1.0f
                              : 1.0f - std::exp(-(kDampCubic * v * v * v + kDampFloor) / getRateOrDefault());
        break;
    case kDiffusion: {
        const float squared = v * v;
        // The MkII variant fades on every new diffusion value, even if the taps stay put. The
        // classic one fades only when updateTaps moves a tap; until then diffusionNow keeps its
        // old value.
        if (variant.mkII && squared != diffusionTarget)
            ++changeCount;
        diffusionTarget = squared;
        updateTaps();
        break;
    }
    default:
        break;
    }
    Z5Effect::setParameter(index, value);
}

void DiffuserDelayCore::tempoChanged(std::uint32_t, double)
{
    updateTaps();
}

// Scales the sections to the shorter tap and the diffusion in use. A shorter tap of 10000 with
// diffusionNow at 0.25 makes d 1000 and the lengths 375, 283, 731 and 1001. The added 1 keeps each
// section at least one sample long, so no two neighbouring positions coincide.
void DiffuserDelayCore::getSectionLengths(std::int32_t lengths[4]) const
{
    const float d = DiffuserDelayCoreHelpers::kSectionShare * static_cast<float>(std::min(tapA, tapB)) * diffusionNow;
    for (int k = 0; k < 4; ++k)
        lengths[k] = static_cast<std::int32_t>(DiffuserDelayCoreHelpers::kSections[k] * d) + 1;
}

bool DiffuserDelayCore::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    preparedBlock = streamInfo != nullptr ? streamInfo->blockSize : 0;
    bufferLength = std::max<std::int32_t>(static_cast<std::int32_t>(rate * variant.maxSeconds), 8);
    const std::int64_t wanted = static_cast<std::int64_t>(bufferLength) + variant.spareFloats;
    if (wanted != allocated || buffer == nullptr) {
        buffer.reset(new float[static_cast<std::size_t>(wanted)]);
        allocated = wanted;
    }
    std::fill(buffer.get(), buffer.get() + allocated, 0.0f);
    // Needs the new bufferLength, which limits the taps. The lines after it copy targets to
    // current values and level the counters, so playback starts without a fade or pan glide.
    applyStoredValues(numTotal);
    diffusionNow = diffusionTarget;
    tapA = targetA;
    tapB = targetB;
    changeCount = appliedCount = 0;
    fadingIn = false;
    fadePosition = 0.0f;
    writeIndex = 0;
    dampState = 0.0f;
    lowCutState[0] = lowCutState[1] = 0.0f;
    pan[0] = panTarget[0];
    pan[1] = panTarget[1];
    updateTail();
    return true;
}

void DiffuserDelayCore::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (buffer == nullptr || (streamInfo != nullptr && streamInfo->numOutputs < 2))
        return;
    if (silenceTailSkips(flags, numFrames, isFading() || changeCount != appliedCount))
        return;
    forEachPreparedChunk(numFrames, offset, preparedBlock, [&](std::int64_t n, std::int64_t at) {
        if (variant.mkII)
            run<true>(in, out, n, at);
        else
            run<false>(in, out, n, at);
    });
    // Echoes outlast the countdown: keep it full while they are heard.
    keepTailWhileRinging(flags, out, numFrames, offset);
}

template <bool MkII>
void DiffuserDelayCore::run(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    using namespace DiffuserDelayCoreHelpers;
    const std::int32_t length = bufferLength;
    // One subtraction is enough: a position below length plus a tap of at most length - 1 stays
    // under twice the length.
    const auto wrap = [length](std::int32_t p) { return p >= length ? p - length : p; };
    std::int32_t sections[4];
    getSectionLengths(sections);
    std::int32_t p1 = wrap(writeIndex + sections[0]);
    std::int32_t p2 = wrap(p1 + sections[1]);
    std::int32_t p3 = wrap(p2 + sections[2]);
    std::int32_t p4 = wrap(p3 + sections[3]);
    std::int32_t ta = wrap(writeIndex + tapA);
    std::int32_t tb = wrap(writeIndex + tapB);
    const bool feedFromA = tapA > tapB;
    // Both curves bend upward, so a mix of 0.5 gives 0.75 dry and 0.75 wet instead of a dip to
    // half.
    const float dry = 1.0f - mix * mix;
    const float wet = 2.0f * mix - mix * mix;
    float panStep[2] = {};
    if (MkII)
        for (int c = 0; c < 2; ++c)
            panStep[c] = glideStep(pan[c], panTarget[c], rampStep);
    float* b = buffer.get();
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < n; ++i) {
        // A change that arrives during a fade-in waits here until that fade has finished, then
        // starts a new one.
        if (!fadingOut && !fadingIn && changeCount != appliedCount) {
            fadingOut = true;
            fadePosition = 0.0f;
        }
        const float inL = inLeft[i];
        const float inR = inRight[i];
        const float a = b[ta];
        const float c = b[tb];
        float left, right;
        if (MkII) {
            onePoleStep(lowCutState[0], lowCutCoefficient, a);
            onePoleStep(lowCutState[1], lowCutCoefficient, c);
            const float fa = a - lowCutState[0];
            const float fb = c - lowCutState[1];
            pan[0] += panStep[0];
            pan[1] += panStep[1];
            const float mid = 0.5f * (fa + fb);
            // At width 1 the left side becomes fb and the right fa; at width 0 both carry their
            // average.
            const float side = 0.5f * (fb - fa) * width;
            left = dry * inL + wet * pan[0] * (mid + side);
            right = dry * inR + wet * pan[1] * (mid - side);
        } else {
            left = dry * inL + wet * a;
            right = dry * inR + wet * c;
        }
        const bool fading = fadingOut || fadingIn;
        if (fading) {
            const float keep = 1.0f - fadePosition;
            left = keep * left + fadePosition * inL;
            right = keep * right + fadePosition * inR;
        }
        outLeft[i] = left;
        outRight[i] = right;

        // The tiny offset keeps a decaying loop from sinking into denormal numbers, which are slow
        // to compute.
        const float x = 0.5f * (inL + inR) + kAntiDenormal;
        const float source = feedFromA ? a : c;
        onePoleStep(dampState, dampCoefficient, source * feedback + x);
        const float v = fading ? dampState * (1.0f - fadePosition) : dampState;

        // Four allpass sections inside the buffer, then a plain delay up to the taps.
        const float s1 = b[p1] - kSectionGain * v;
        b[writeIndex] = v + kSectionGain * s1;
        const float s2 = b[p2] - kSectionGain * s1;
        b[p1] = s1 + kSectionGain * s2;
        const float s3 = b[p3] - kSectionGain * s2;
        b[p2] = s2 + kSectionGain * s3;
        const float s4 = b[p4] - kSectionGain * s3;
        b[p3] = s3 + kSectionGain * s4;
        b[p4] = s4;

        // Written samples stay in place while every index steps down together, so a sample reaches
        // a tap exactly that many steps after it was written.
        const auto down = [length](std::int32_t& p) { p = p == 0 ? length - 1 : p - 1; };
        down(writeIndex);
        down(ta);
        down(tb);
        down(p1);
        down(p2);
        down(p3);
        down(p4);

        if (fadingOut) {
            fadePosition += rampStep;
            if (fadePosition > kFadeOutDone) {
                // By now the output is practically the plain input, so clearing the ring is not
                // heard. Targets are read only here, so changes made during the fade-out are taken
                // in the same pass. The tap and section positions were computed on entry to run,
                // so the new ones take hold from the next piece.
                std::fill(b, b + allocated, 0.0f);
                fadePosition = 1.0f;
                fadingOut = false;
                fadingIn = true;
                appliedCount = changeCount;
                diffusionNow = diffusionTarget;
                tapA = targetA;
                tapB = targetB;
            }
        } else if (fadingIn) {
            fadePosition -= rampStep;
            if (fadePosition < kFadeInDone) {
                fadePosition = 0.0f;
                fadingIn = false;
            }
        }
    }
}

} // namespace Ysk::Z5M

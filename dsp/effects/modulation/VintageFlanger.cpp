/*
 * Each frame writes the inputs plus feedback into an interleaved stereo line, reads both channels
 * at one shared delay, and runs the summed taps through a band-pass whose state becomes the next
 * frame's feedback. Depth sets the delay's floor and sweep, and delayTarget combines them with the
 * LFO phase. Only mix and inputGain ramp across a block; other parameter changes take effect at
 * once, with delay jumps softened by the smoothing of smoothedDelay. The line is filled downwards,
 * two floats per frame.
 */
#include "dsp/effects/modulation/VintageFlanger.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace VintageFlangerHelpers {

constexpr float kBaseSeconds = 0.0007f;
constexpr float kBaseMinSeconds = 0.0001f;
constexpr float kSweepSeconds = 0.0135f;
constexpr float kSweepDepthSeconds = 0.0134f;
constexpr float kExtendedSlope = 1.1f;
constexpr float kExtendedKnee = 0.91f;
constexpr float kExtendedTopSlope = 1.5f;
constexpr float kGainKnee = 0.6f;
constexpr float kGainCurve = 3.125f;
constexpr float kHeadroomSlope = 2.5f;
constexpr float kHeadroomOffset = 4.15f;
constexpr float kBandPassHz = 16000.0f;
constexpr float kSlowHz = 25.0f;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<VintageFlanger::kNumParameters>({
        param("Rate").type(VintageFlanger::typeRate()).byDefault(0.5f),
        param("Depth").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Headroom").type(VintageFlanger::typeHeadroom()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace VintageFlangerHelpers

const vqParameterTypeExp* VintageFlanger::typeRate()
{
    static const vqParameterTypeExp type("Hz", "%.2f", 0.016f, 10.0f);
    return &type;
}

const vqParameterTypeFloat* VintageFlanger::typeHeadroom()
{
    static const vqParameterTypeFloat type("dB FS", "%.1f", -20.0f, 0.0f);
    return &type;
}

VintageFlanger::VintageFlanger(vqDSP_Parent* parent, vqStreamInfo* info, bool extendedFeedback)
    : Z5Effect(parent, info), extended(extendedFeedback)
{
    declareParameters(VintageFlangerHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void VintageFlanger::setParameter(int index, float value)
{
    using namespace VintageFlangerHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kRate:
        increment = typeRate()->toPlain(v) / rate;
        break;
    case kDepth: {
        const float t = (1.0f - v) * (1.0f - v);
        // The triangle peaks at 0.5, so only half of sweep is added. Depth 0 stays between 0.8 and
        // 0.85 ms, 0.5 covers 0.275 to 5.35 ms, and 1 covers 0.1 to 6.85 ms, all well within the
        // 15 ms line.
        baseDelay = (kBaseSeconds * t + kBaseMinSeconds) * rate;
        sweep = (kSweepSeconds - kSweepDepthSeconds * t) * rate;
        break;
    }
    case kFeedback:
        // The extended curve reaches 1.001 at the knee and continues from 1.0 above it, up to
        // 1.135 at v = 1.
        if (!extended)
            feedbackAmount = v;
        else if (v <= kExtendedKnee)
            feedbackAmount = kExtendedSlope * v;
        else
            feedbackAmount = 1.0f + kExtendedTopSlope * (v - kExtendedKnee);
        // Makes room for the build-up of strong feedback: 0.8 gives an input gain of 0.875, and 1
        // gives 0.5.
        inputGain.target = v < kGainKnee ? 1.0f : 1.0f - kGainCurve * (v - kGainKnee) * (v - kGainKnee);
        break;
    case kHeadroom:
        // Negative because process compares it with the band-pass's negative swings: about -0.016
        // at v = 0 and -0.192 at v = 1.
        headroomLevel = -std::exp(kHeadroomSlope * v - kHeadroomOffset);
        break;
    case kMix:
        mix.target = v;
        break;
    default:
        break;
    }
}

bool VintageFlanger::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kFeedbackLimitId)
        return Z5Effect::setData(id, data, size);
    // Caps the present amount only; data and size are not read, and a later Feedback change
    // computes feedbackAmount without this cap.
    feedbackAmount = std::min(feedbackAmount, kFeedbackLimit);
    return true;
}

bool VintageFlanger::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(numVisible);
    const float rate = getRateOrDefault();
    dcState = 0.0f;
    band = 0.0f;
    low = 0.0f;
    bandPassCoefficient = std::min(VintageFlangerHelpers::kBandPassHz / rate, kMaxBandPassCoefficient);
    const auto frames = static_cast<std::int32_t>(kLineSeconds * rate);
    // Two floats per frame, left at even and right at odd indices. The length must stay even, as
    // process restarts writing at n - 1 and relies on that being a right slot.
    line.resize(2 * frames, kGuard);
    writePos = 1;
    phase = 0.0f;
    slowCoefficient = VintageFlangerHelpers::kSlowHz / rate;
    // The phase is 0 here, so baseDelay already equals delayTarget() and the tap does not slide at
    // the start.
    smoothedDelay = baseDelay;
    inputGain.current = inputGain.target;
    mix.current = mix.target;
    prepared = frames > 0;
    return true;
}

float VintageFlanger::delayTarget() const
{
    const float triangle = phase <= 0.5f ? phase : 1.0f - phase;
    return triangle * sweep + baseDelay;
}

void VintageFlanger::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                             std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        phase = std::fmod(phase + static_cast<float>(numFrames) * increment, 1.0f);
        // No frames ran to smooth the delay, so it jumps to where the LFO now stands; otherwise
        // the tap would sweep audibly on resuming.
        smoothedDelay = delayTarget();
        inputGain.current = inputGain.target;
        mix.current = mix.target;
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    const float mixStep = Frame::rampStep(mix.current, mix.target, ramp);
    const float gainStep = Frame::rampStep(inputGain.current, inputGain.target, ramp);

    float* s = line.data.get();
    const std::int32_t n = line.length;
    const float c = bandPassCoefficient;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        const float inL = in[0][i];
        const float inR = in[1][i];
        const float source = feedbackAmount * band;
        // Follows the slow offset of the feedback, which is then subtracted. The one-sided clip
        // below creates such an offset, and it would otherwise build up in the loop.
        onePoleStep(dcState, slowCoefficient, source);
        const float fed = source - dcState;
        s[writePos] = inputGain.current * inR + fed;
        s[writePos - 1] = inputGain.current * inL + fed;

        phase += increment;
        if (phase > 1.0f)
            phase -= 1.0f;
        smoothedDelay += (delayTarget() - smoothedDelay) * slowCoefficient;
        const auto whole = static_cast<std::int32_t>(smoothedDelay);
        const float fraction = smoothedDelay - static_cast<float>(whole);
        // Doubling whole keeps k on a left slot. The current frame is already written, so a delay
        // of 0 would read it back.
        std::int32_t k = writePos - 1 + 2 * whole;
        if (k >= n)
            k -= n;
        // Interpolates towards the next older frame, two floats up. k is at most n - 2, so the
        // right tap can touch n + 1, the last guard sample.
        const float tapL = s[k] + (s[k + 2] - s[k]) * fraction;
        const float tapR = s[k + 1] + (s[k + 3] - s[k + 1]) * fraction;
        // Frame 0 was written in this pass, so it is copied behind the end before the writer jumps
        // to the top.
        if (writePos < 2) {
            s[n] = s[0];
            s[n + 1] = s[1];
            writePos = n - 1;
        } else {
            writePos -= 2;
        }

        // Only negative swings are limited, and before the update, so the band value fed back next
        // frame can still dip below headroomLevel.
        if (band < headroomLevel)
            band = headroomLevel;
        // A state-variable filter step with damping 2. low uses the band value just updated, so
        // the order of these lines matters.
        const float h = tapL + tapR + Frame::kDenormalOffset - low - 2.0f * band;
        band += c * h;
        low += c * band;

        // A crossfade: mix 0 leaves the input, 1 leaves only the tap. inL and inR were read before
        // any write, so in and out may share buffers.
        out[0][i] = inL + (tapL - inL) * mix.current;
        out[1][i] = inR + (tapR - inR) * mix.current;
        mix.current += mixStep;
        inputGain.current += gainStep;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M

/*
 * Sweeps two taps over one delay line fed by both inputs, adds the filtered taps to the dry signal
 * and feeds the unfiltered ones back. setParameter sets targets and raises changed; process glides
 * the current values frame by frame until they arrive. prepare must come first, since it sizes the
 * line. Writing runs from high index to low, so a longer delay is a higher index, and each frame
 * reads its taps before it stores its input.
 */
#include "dsp/effects/modulation/Chorus.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/modulation/ModulationTypes.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace ChorusHelpers {

// Each tap sums two reads, so both together return up to four times a stored value: 4 × 0.245 =
// 0.98 keeps the loop gain below 1.
constexpr float kFeedbackScale = 0.245f;
constexpr float kMixForFeedback = 0.01f;     // below this Mix the feedback is off
constexpr float kDepthStepScale = 0.5f;
constexpr float kPreDelayStepScale = 0.25f;
constexpr float kDistanceRelative = 0.001f;  // delay glides run while farther than this part
constexpr float kDistanceFrames = 0.1f;      // plus this many frames
constexpr float kTapFilter = 1.46f;

const vqParameterTypeString* typeWave()
{
    static const vqParameterTypeString type("Tri|Sine", -1);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Chorus::kNumParameters>({
        param("Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("Depth").type(ModulationTypes::delayTime24()).byDefault(0.25f),
        param("PreDelay").named("Pre-Delay").type(ModulationTypes::delayTime24()).byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()),
        param("LfoWave").named("LFO Wave").type(typeWave()).byDefault(1.0f),
        param("LfoPhase").named("Offset").type(ModulationTypes::degrees()).byDefault(0.75f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

// Triangle 0..1..0 over a phase of 0..2, rounded to a smooth step for the sine shape.
float shape(float x, bool sine)
{
    const float t = x <= 1.0f ? x : 2.0f - x;
    return sine ? (3.0f - 2.0f * t) * t * t : t;
}

} // namespace ChorusHelpers

Chorus::Chorus(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(ChorusHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void Chorus::setParameter(int index, float value)
{
    using namespace ChorusHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kRate:
        // A cycle spans two phase units: 0.5 Hz at 48000 gives 1/48000 per frame, a cycle of 96000
        // frames.
        increment = 2.0f * typeLfoRate()->toPlain(v) * (1.0f / rate);
        return; // the LFO speed alone starts no ramp
    case kDepth:
        depth.target = ModulationTypes::delayFrames(*ModulationTypes::delayTime24(), v, rate);
        break;
    case kPreDelay:
        preDelay.target = ModulationTypes::delayFrames(*ModulationTypes::delayTime24(), v, rate);
        break;
    case kFeedback:
        feedback.target = values[kMix] < kMixForFeedback ? 0.0f : kFeedbackScale * v;
        break;
    case kLfoWave:
        sine = typeWave()->toStep(v) != 0;
        break;
    case kLfoPhase:
        // Phases wrap at 2, so 2 means no offset; the default 0.75 gives 2.5, a quarter cycle
        // between the taps.
        offsetPhase.target = 2.0f * v + 1.0f;
        break;
    case kMix:
        dry.target = 1.0f - v * v;
        // Equal steady inputs are summed here and doubled by each tap, so without feedback they
        // return at 2v − v²: 1 at v = 1, where dry is 0.
        lineInput.target = 0.5f * v - 0.25f * v * v;
        // The feedback target is gated by Mix, so it is worked out again here.
        setParameter(kFeedback, values[kFeedback]);
        break;
    default:
        return;
    }
    changed = true;
}

bool Chorus::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(numVisible);
    const float rate = getRateOrDefault();
    line.resize(static_cast<std::int32_t>(kLineSeconds * rate), kGuard);
    writePos = 0;
    stateLeft = stateRight = 0.0f;
    phase = 0.0f;
    tapPhase = 0.0f;
    dry.current = dry.target;
    // Line input and feedback glide in from zero while the others start on their targets, so
    // changed must start true.
    lineInput.current = 0.0f;
    feedback.current = 0.0f;
    depth.current = depth.target;
    preDelay.current = preDelay.target;
    offsetPhase.current = offsetPhase.target;
    changed = true;
    prepared = line.length > 0;
    return true;
}

// Sums two reads half a frame apart, so a steady level comes out doubled. A delay of 10.7 reads at
// 10.7 and 11.2: the fraction 1.2 passes 1, so the second read uses the next pair at 0.2. The
// index wraps once, so the delay must be non-negative and below the line's length.
float Chorus::readTap(float delay) const
{
    const float* s = line.data.get();
    const auto whole = static_cast<std::int32_t>(delay);
    std::int32_t k = whole + writePos;
    if (k >= line.length)
        k -= line.length;
    const float f = delay - static_cast<float>(whole);
    const float a = s[k] + (s[k + 1] - s[k]) * f;
    float f2 = f + 0.5f;
    std::int32_t k2 = k;
    if (f2 > 1.0f) {
        f2 = f - 0.5f;
        k2 = k + 1;
    }
    const float b = s[k2] + (s[k2 + 1] - s[k2]) * f2;
    return a + b;
}

void Chorus::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace ChorusHelpers;
    if (skipsBlock(in, out, numFrames, flags, offset, changed))
        return;
    // The glides move frame by frame, so that they run alike however the stream is cut.
    const bool ramping = changed;
    const float depthGlide = rampStep * kDepthStepScale;
    const float preDelayGlide = rampStep * kPreDelayStepScale;

    float* s = line.data.get();
    const std::int32_t length = line.length;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (ramping) {
            Frame::glideFrame(dry.current, dry.target, rampStep);
            Frame::glideFrame(lineInput.current, lineInput.target, rampStep);
            Frame::glideFrame(feedback.current, feedback.target, rampStep);
            Frame::glideFrame(offsetPhase.current, offsetPhase.target, rampStep);
            Frame::glideFrame(depth.current, depth.target, depthGlide);
            Frame::glideFrame(preDelay.current, preDelay.target, preDelayGlide);
        }
        const float xL = in[0][i];
        const float xR = in[1][i];
        phase += increment;
        float q = phase + offsetPhase.current;
        while (q > 2.0f)
            q -= 2.0f;
        tapPhase = q;
        while (phase > 2.0f)
            phase -= 2.0f;
        // The offset is added again to the left tap's phase, so it alone sets the distance between
        // the taps.
        float r = offsetPhase.current + q;
        while (r > 2.0f)
            r -= 2.0f;
        const float tapL = readTap(shape(q, sine) * depth.current + preDelay.current);
        const float tapR = readTap(shape(r, sine) * depth.current + preDelay.current);
        onePoleStep(stateLeft, kTapFilter, tapL);
        onePoleStep(stateRight, kTapFilter, tapR);
        // Copies the first samples past the end, so that reads across the edge, up to s[length +
        // 1], need no wrap. The first frame after prepare also passes here, which keeps writePos −
        // 1 from going negative.
        if (writePos < 1) {
            s[length] = s[0];
            s[length + 1] = s[1];
            s[length + 2] = s[2];
            writePos = length;
        }
        out[0][i] = dry.current * xL + stateLeft;
        out[1][i] = dry.current * xR + stateRight;
        s[writePos - 1] = (tapL + tapR) * feedback.current + (xL + xR) * lineInput.current + Frame::kDenormalOffset;
        --writePos;
    }
    if (ramping) {
        // Gains and offset must match their targets exactly, but delays may stop short: at 480
        // frames, within 0.48 + 0.1 = 0.58.
        changed = dry.current != dry.target || lineInput.current != lineInput.target
            || feedback.current != feedback.target || offsetPhase.current != offsetPhase.target;
        for (const LinearGlide* delay : { &depth, &preDelay })
            if (std::fabs(delay->target - delay->current) > kDistanceRelative * delay->current + kDistanceFrames)
                changed = true;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void* Chorus::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != kLfoDataId)
        return Z5Effect::getData(id, size);
    // The caller gets a pointer to this member, so the next call overwrites the value.
    lfoIndicator = tapPhase > 1.0f ? 1.0f : 0.0f;
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sizeof(float));
    return &lfoIndicator;
}

} // namespace Ysk::Z5M

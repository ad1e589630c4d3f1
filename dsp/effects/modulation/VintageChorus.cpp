/*
 * Puts one mono wet voice under a stereo dry signal. Each frame moves the LFO, reads the line,
 * mixes to both outputs and only then filters the inputs plus feedback into the line. setParameter
 * stores glide targets and raises changed, which makes process work out new per-frame steps.
 * prepare reapplies the stored values because depth and LFO increment scale with the sample rate,
 * then jumps the glides to their targets. The line is written downwards, so higher indices hold
 * older samples until the wrap.
 */
#include "dsp/effects/modulation/VintageChorus.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace VintageChorusHelpers {

constexpr float kDepthSeconds = 0.0098f;
constexpr float kBaseSeconds = 0.00175f;
constexpr float kDryLoss = 0.29f;
constexpr float kWetScale = 0.5f * 0.435f;
constexpr float kFeedbackScale = 0.44f;
constexpr float kLfoSmoothingHz = 200.0f;
constexpr float kLfoRounding = 0.1f;
constexpr float kLevelSwing = 0.045f; // the tap's level follows the LFO by this much
constexpr float kLevelBase = 0.455f;
constexpr float kFilterLow[2] = { 19051.0f, 0.24f };  // c = a / rate + b
constexpr float kFilterHigh[2] = { 33290.0f, 0.029f };
constexpr float kDistanceRelative = 0.001f;
constexpr float kDistanceFrames = 0.1f;
constexpr int kGuard = 3;

const vqParameterTypeFloat* typeRate()
{
    static const vqParameterTypeFloat type("Hz", "%.2f", 0.4f, 3.2f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<VintageChorus::kNumParameters>({
        param("Rate").type(typeRate()).byDefault(0.5f),
        param("Depth").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()),
    });
    return table.data();
}

} // namespace VintageChorusHelpers

VintageChorus::VintageChorus(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(VintageChorusHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
}

void VintageChorus::setParameter(int index, float value)
{
    using namespace VintageChorusHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kRate:
        // A cycle spans 2 phase units, so 1 Hz at 44.1 kHz gives 2 / 44100 per frame. The
        // increment is not glided, so this case returns without raising changed.
        increment = 2.0f * typeRate()->toPlain(v) * (1.0f / rate);
        return;
    case kDepth:
        // The square spreads out the low settings: 0.5 gives 0.00245 s, about 108 samples at 44.1
        // kHz.
        depth.target = kDepthSeconds * v * v * rate;
        break;
    case kMix:
        dryLeft.target = dryRight.target = 1.0f - kDryLoss * v;
        // Wet falls as feedback rises: at full Mix it is 0.2175 without feedback and about 0.122
        // at the top feedback of 0.44.
        wetLeft.target = wetRight.target = v * kWetScale * (1.0f - feedback.target);
        break;
    case kFeedback:
        feedback.target = kFeedbackScale * (2.0f * v - v * v);
        // The wet targets depend on feedback.target, so Mix is reapplied; the two parameters can
        // then arrive in either order.
        setParameter(kMix, values[kMix]);
        break;
    default:
        return;
    }
    changed = true;
}

bool VintageChorus::prepare(vqStreamInfo* info)
{
    using namespace VintageChorusHelpers;
    Z5Effect::prepare(info);
    applyStoredValues(numTotal);
    const float rate = getRateOrDefault();
    s1 = s2 = s3 = s4 = 0.0f;
    const float* pair = rate > kHighRateFrom ? kFilterHigh : kFilterLow;
    // At 44.1 kHz this is 19051 / 44100 + 0.24 = 0.672; at 96 kHz the second pair gives about
    // 0.376.
    filterCoefficient = pair[0] / rate + pair[1];
    lfoCoefficient = kLfoSmoothingHz / rate;
    line.resize(static_cast<std::int32_t>(kLineSeconds * rate), kGuard);
    phase = 0.0f;
    lfo = 0.0f;
    writePos = 0;
    baseDelay = kBaseSeconds * rate;
    changed = false;
    for (LinearGlide* r : { &dryLeft, &dryRight, &wetLeft, &wetRight, &feedback, &depth })
        r->current = r->target;
    prepared = line.length > 0;
    return true;
}

void VintageChorus::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                            std::int64_t offset)
{
    using namespace VintageChorusHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames, changed)) {
        // fmod replaces the loop's single subtraction because a long block can cover more than one
        // cycle.
        phase = std::fmod(phase + static_cast<float>(numFrames) * increment, 2.0f);
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);

    LinearGlide* plain[] = { &dryLeft, &dryRight, &wetLeft, &wetRight, &feedback };
    float steps[5] = {};
    float depthStep = 0.0f;
    bool ramping = false;
    if (changed) {
        changed = false;
        for (int r = 0; r < 5; ++r) {
            steps[r] = Frame::rampStep(plain[r]->current, plain[r]->target, ramp);
            // A non-zero step raises changed again, so the next block computes fresh steps until
            // these five glides have arrived.
            changed = changed || steps[r] != 0.0f;
        }
        depthStep = Frame::rampStep(depth.current, depth.target, ramp);
        // Depth asks for another block only while it is audibly far off: at 108 samples the
        // tolerance is about 0.208. A smaller remainder still ramps in this block through
        // depthStep.
        if (std::fabs(depth.target - depth.current) > kDistanceRelative * depth.current + kDistanceFrames)
            changed = true;
        ramping = changed || depthStep != 0.0f;
    }

    float* s = line.data.get();
    const std::int32_t length = line.length;
    const float c = filterCoefficient;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (ramping) {
            for (int r = 0; r < 5; ++r)
                plain[r]->current += steps[r];
            depth.current += depthStep;
        }
        const float xL = in[0][i];
        const float xR = in[1][i];
        phase += increment;
        if (phase > 2.0f)
            phase -= 2.0f;
        const float t = phase <= 1.0f ? phase : 2.0f - phase;
        // Bends the triangle but keeps its ends at 0 and 1: t = 0.5 becomes 0.475.
        const float shaped = t + kLfoRounding * (t * t - t);
        onePoleStep(lfo, lfoCoefficient, shaped);

        // At most 0.0098 + 0.00175 = 0.01155 s, inside the 0.012 s line, so one subtraction of
        // length is enough to wrap k.
        const float d = depth.current * lfo + baseDelay;
        const auto whole = static_cast<std::int32_t>(d);
        std::int32_t k = whole + writePos;
        if (k >= length)
            k -= length;
        const float f = d - static_cast<float>(whole);
        // k + 3 can reach length + 2, which is why the line needs three guard samples. writePos
        // still marks the previous frame's sample, so the point between p1 and p2 lies d + 2
        // frames back.
        const float p0 = s[k], p1 = s[k + 1], p2 = s[k + 2], p3 = s[k + 3];
        // Index 0 has just been filled, so the first three samples are copied behind the end
        // before writing restarts at the top. Reads across the seam then need no wrap of their
        // own.
        if (writePos < 1) {
            writePos = length;
            s[length] = s[0];
            s[length + 1] = s[1];
            s[length + 2] = s[2];
        }
        --writePos;
        // Catmull-Rom between p1 and p2, twice the interpolated value.
        const float h = (((3.0f * (p1 - p2) - p0 + p3) * f + (4.0f * p2 + 2.0f * p0 - 5.0f * p1 - p3)) * f + p2 - p0) * f +
                        2.0f * p1;
        // h is doubled, so the tap's gain runs from 0.91 to 1 as lfo goes from 0 to 1.
        const float y = (kLevelSwing * lfo + kLevelBase) * h;
        out[0][i] = dryLeft.current * xL + wetLeft.current * y;
        out[1][i] = dryRight.current * xR + wetRight.current * y;

        onePoleStep(s1, c, y * feedback.current + xL + xR + Frame::kDenormalOffset);
        const float previous = s2;
        onePoleStep(s2, c, s1);
        onePoleStep(s3, c, (s2 + previous) - s4);
        // s4 accumulates s3 and is also subtracted from its input, so it comes to rest only at s2
        // + previous, twice the steady input. Low frequencies therefore recirculate with a gain of
        // up to 2 * 0.44 = 0.88.
        s4 += c * s3;
        s[writePos] = s4;
    }
}

void* VintageChorus::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != kLfoDataId)
        return Z5Effect::getData(id, size);
    // Kept in a member because the caller gets a pointer to it; the next query overwrites the
    // value.
    lfoIndicator = phase > 1.0f ? 1.0f : 0.0f;
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sizeof(float));
    return &lfoIndicator;
}

} // namespace Ysk::Z5M

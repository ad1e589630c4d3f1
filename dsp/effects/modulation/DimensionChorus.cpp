/*
 * Stores the high-passed input in one delay line, then subtracts that signal and two taps, swept
 * in opposite directions by one triangle phase, from the dry signal. setParameter sets targets and
 * raises changed; process turns them into per-frame steps once per block. prepare must come first:
 * it sizes the line and puts the ramped values on their targets.
 */
#include "dsp/effects/modulation/DimensionChorus.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace DimensionChorusHelpers {

constexpr float kDepthMinSeconds = 0.001f;
// Stays below the least base delay of 5 ms, so with parameters in 0..1 the taps keep 0.5 ms behind
// the write position.
constexpr float kDepthMaxSeconds = 0.0045f;
constexpr float kBaseSeconds = 0.005f;
constexpr float kSpreadSeconds = 0.001f;
constexpr float kHighPassHz = 80.0f;

const vqParameterTypeFloat* typeSpeed()
{
    static const vqParameterTypeFloat type("Hz", "%.2f", 0.1f, 1.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<DimensionChorus::kNumParameters>({
        param("Speed").type(typeSpeed()).byDefault(0.5f),
        param("Depth").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Intensity").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Spread").named("Stereo Spread").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("MonoMode").type(Z5Effect::typeOnOff()),
    });
    return table.data();
}

// Brings a read position into 0 <= position < length.
float wrapPosition(float position, float length)
{
    if (position < 0.0f)
        position += length;
    // Not an else branch: a tiny negative position plus length can round to length itself, which
    // must become 0.
    if (position >= length)
        position -= length;
    return position;
}

} // namespace DimensionChorusHelpers

DimensionChorus::DimensionChorus(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(DimensionChorusHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
}

void DimensionChorus::setParameter(int index, float value)
{
    using namespace DimensionChorusHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kSpeed:
        // One sweep from −1 to 1 covers two units and takes 1/speed seconds: 2 s at 0.5.
        increment = 2.0f * typeSpeed()->toPlain(v) * (1.0f / rate);
        return;
    case kDepth:
        depth.target = (kDepthMinSeconds + (kDepthMaxSeconds - kDepthMinSeconds) * v) * rate;
        break;
    case kIntensity:
        // Runs from 5 to 10 ms: 0.5 gives 6.25 ms, 300 frames at 48000.
        baseDelay.target = (kBaseSeconds + kBaseSeconds * v * v) * rate;
        break;
    case kSpread:
        spreadDelay.target = kSpreadSeconds * v * rate;
        // One tap per side is scaled by 1 − weight. In stereo, v = 0 gives both sides the same wet
        // sum, 0.5 leaves each side one tap, and 1 gives b − a left and a − b right.
        weight.target = 2.0f * v;
        break;
    case kMix:
        wet.target = 0.5f * v;
        break;
    case kMonoMode:
        mono = v >= 0.5f;
        return;
    default:
        return;
    }
    changed = true;
}

bool DimensionChorus::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(numTotal);
    const float rate = getRateOrDefault();
    line.resize(static_cast<std::int32_t>(kLineSeconds * rate), 1);
    writePos = 0;
    phase = 0.0f;
    changed = false;
    const float t = DimensionChorusHelpers::kHighPassHz / rate;
    // At 48000 this is about 0.0048, so the filter keeps 0.9952 of its state per frame and a
    // constant input fades out.
    highPass = ((1.448f * t - 3.482f) * t + 2.897f) * t;
    previousInput = 0.0f;
    filtered = 0.0f;
    for (LinearGlide* r : { &baseDelay, &depth, &spreadDelay, &wet, &weight })
        r->current = r->target;
    prepared = line.length > 0;
    return true;
}

float DimensionChorus::readAt(float position) const
{
    const float* s = line.data.get();
    const auto k = static_cast<std::int32_t>(position);
    // k may be length − 1; its neighbour s[length] is the copy of s[0] that process keeps.
    return s[k] + (position - static_cast<float>(k)) * (s[k + 1] - s[k]);
}

void DimensionChorus::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                              std::int64_t offset)
{
    using namespace DimensionChorusHelpers;
    if (skipsBlock(in, out, numFrames, flags, offset, changed))
        return;
    const float ramp = Frame::blockRamp(rampStep, numFrames);

    LinearGlide* ramped[] = { &baseDelay, &depth, &spreadDelay, &wet, &weight };
    float steps[5] = {};
    bool ramping = false;
    if (changed) {
        // Worked out anew for each block: the ramp ends with the block that finds all five steps
        // zero.
        changed = false;
        for (int r = 0; r < 5; ++r) {
            steps[r] = Frame::rampStep(ramped[r]->current, ramped[r]->target, ramp);
            changed = changed || steps[r] != 0.0f;
        }
        ramping = changed;
    }

    float* s = line.data.get();
    const std::int32_t length = line.length;
    const auto lengthF = static_cast<float>(length);
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (ramping)
            for (int r = 0; r < 5; ++r)
                ramped[r]->current += steps[r];
        // Mono: the left input alone (owners process in place, so this is also the left output).
        const float x = mono ? in[0][i] : 0.5f * (in[0][i] + in[1][i]);
        filtered = Frame::flushTiny((filtered + x - previousInput) * (1.0f - highPass));
        previousInput = x;
        s[writePos] = filtered;
        if (writePos == 0)
            s[length] = s[0];
        if (++writePos >= length)
            writePos = 0;
        phase += increment;
        // The square tests both ends at once. The step too far is undone and one taken the other
        // way: 0.99 + 0.02 = 1.01 becomes 0.97.
        if (phase * phase >= 1.0f) {
            phase -= 2.0f * increment;
            increment = -increment;
        }
        // writePos has already moved on, so a delay of 1 is the sample just stored. With length
        // 960, writePos 100 and base delay 300, the centre −200 wraps to 760 at phase 0.
        const float centre = static_cast<float>(writePos) - baseDelay.current;
        const float a = readAt(wrapPosition(centre + phase * depth.current, lengthF));
        const float b = readAt(wrapPosition(centre - phase * depth.current - spreadDelay.current, lengthF));
        const float w = wet.current;
        const float other = 1.0f - weight.current;
        if (mono) {
            // Both outputs take the left input as their dry signal; spread weights tap a on the
            // right only.
            out[0][i] = x - w * (a + b + filtered);
            out[1][i] = x - w * (other * a + b + filtered);
        } else {
            const float left = in[0][i];
            const float right = in[1][i];
            out[0][i] = left - w * (other * a + b + filtered);
            out[1][i] = right - w * (other * b + a + filtered);
        }
    }
}

} // namespace Ysk::Z5M

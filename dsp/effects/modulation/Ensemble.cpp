/*
 * Adds three moving reads of one shared mono line to the scaled input; the line takes both inputs
 * plus part of the reads' sum. Every 64 frames a control step moves the LFO and works out the
 * speed that should bring each read head to its wanted delay, and the frame loop applies those
 * speeds in between. The line is written downwards, so a higher index holds older sound until the
 * wrap. Prepare sizes the line and must come before processing.
 */
#include "dsp/effects/modulation/Ensemble.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/effects/modulation/ModulationTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace EnsembleHelpers {

constexpr float kDelayOffsetFrames = 0.001f;
constexpr float kShimmerScale = 0.1f;
constexpr float kWidthScale = 1.5f;
constexpr float kLineFeedback = 0.2f;
constexpr float kControlGlide = 10.0f; // control-rate glides move by this many ramp steps

struct VoiceShape {
    float phaseOffset;
    float shimmerSpeed;
    float centre;
    float delayShare;
};
// An LFO cycle is 2 phase units long, so offsets 0.64 and 1.27 set the voices about a third apart.
// The centres exceed 0.25, the deepest dip of the sweep in controlStep, which keeps the depth
// factor positive. Whole-number shimmer speeds keep the sine continuous where the phase wraps from
// 1 to −1.
constexpr VoiceShape kVoiceShapes[Ensemble::kNumVoices] = {
    { 0.0f, 5.0f, 0.45f, 1.0f },
    { 0.64f, 6.0f, 0.40f, 0.9f },
    { 1.27f, 7.0f, 0.35f, 1.1f },
};

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Ensemble::kNumParameters>({
        param("Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("Depth").type(ModulationTypes::delayTime24()).byDefault(0.5f),
        param("Delay").type(ModulationTypes::delayTime24()),
        param("Shimmer").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Width").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.75f),
    });
    return table.data();
}

} // namespace EnsembleHelpers

Ensemble::Ensemble(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(EnsembleHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void Ensemble::setParameter(int index, float value)
{
    using namespace EnsembleHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kRate:
        // Phase covers 2 units per cycle and moves once per 64 frames: 1 Hz at 48 kHz gives 128 /
        // 48000, about 0.00267.
        lfoIncrement = 2.0f * typeLfoRate()->toPlain(v) * static_cast<float>(kControlPeriod) * (1.0f / rate);
        return;
    case kDepth:
        depth.target = ModulationTypes::delayFrames(*ModulationTypes::delayTime24(), v, rate);
        break;
    case kDelay:
        delay.target = ModulationTypes::delayFrames(*ModulationTypes::delayTime24(), v, rate) + kDelayOffsetFrames;
        break;
    case kShimmer:
        shimmer.target = kShimmerScale * v;
        break;
    case kWidth:
        width.target = kWidthScale * v;
        break;
    case kMix:
        // Mix scales what enters the line, not the reads, so sound already inside rings on when it
        // is turned down. A value of 0.75 gives dry 0.4375 and line input 0.225 − 0.0844 = 0.1406.
        dry.target = 1.0f - v * v;
        lineInput.target = 0.3f * v - 0.15f * v * v;
        break;
    default:
        return;
    }
    changed = true;
}

bool Ensemble::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const auto length = static_cast<std::int32_t>(kLineSeconds * getRateOrDefault());
    line.resize(length, 1);
    for (Voice& voice : voices)
        voice = Voice {};
    phase = 0.0f;
    controlCountdown = 1;
    writePos = 0;
    applyStoredValues(numVisible);
    depth.current = depth.target;
    delay.current = delay.target;
    shimmer.current = shimmer.target;
    width.current = width.target;
    dry.current = dry.target;
    // Unlike the other glides this one starts at 0, so the input fades into the line.
    lineInput.current = 0.0f;
    changed = true;
    // Heads start at index 100 and also read the sample after it, so the line must be longer than
    // that.
    prepared = length > kHeadStart + 1;
    return true;
}

void Ensemble::controlStep()
{
    using namespace EnsembleHelpers;
    const float k = kControlGlide * rampStep;
    depth.current += (depth.target - depth.current) * k;
    delay.current += (delay.target - delay.current) * k;
    shimmer.current += (shimmer.target - shimmer.current) * k;
    phase += lfoIncrement;
    if (phase > 1.0f)
        phase -= 2.0f;
    const std::int32_t length = line.length;
    for (int v = 0; v < kNumVoices; ++v) {
        const VoiceShape& shape = kVoiceShapes[v];
        float q = phase + shape.phaseOffset;
        if (q > 1.0f)
            q -= 2.0f;
        const float target = ((std::sin(shape.shimmerSpeed * DspMath::kPi * q) + 1.0f) * shimmer.current +
                              (1.0f - std::fabs(q)) * q + shape.centre) *
                                 depth.current +
                             delay.current * shape.delayShare;
        Voice& voice = voices[v];
        std::int32_t d = voice.index - writePos;
        if (d < 0)
            d += length;
        // The write position falls by 1 per frame, so −1 holds a delay and the rest closes the
        // error over 64 frames: from 100 to 40 gives −60 / 64 − 1 = −1.9375. From 100 to 200 would
        // give 0.5625, cut to 0: the head stands still while its delay grows by one per frame.
        voice.increment = std::min(0.0f, (target - static_cast<float>(d) - voice.fraction) / kControlPeriod - 1.0f);
    }
}

void Ensemble::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (skipsBlock(in, out, numFrames, flags, offset, changed))
        return;
    // The glides move frame by frame, so that they run alike however the stream is cut.
    const bool ramping = changed;

    float* s = line.data.get();
    const std::int32_t length = line.length;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (ramping) {
            Frame::glideFrame(width.current, width.target, rampStep);
            Frame::glideFrame(dry.current, dry.target, rampStep);
            Frame::glideFrame(lineInput.current, lineInput.target, rampStep);
        }
        if (--controlCountdown <= 0) {
            controlStep();
            controlCountdown = kControlPeriod;
        }
        float taps[kNumVoices];
        for (int v = 0; v < kNumVoices; ++v) {
            Voice& voice = voices[v];
            taps[v] = s[voice.index] + voice.fraction * (s[voice.index + 1] - s[voice.index]);
            voice.fraction += voice.increment;
            // A loop, because an increment below −1 can cross more than one sample in a frame.
            while (voice.fraction < 0.0f) {
                voice.fraction += 1.0f;
                voice.index = voice.index > 0 ? voice.index - 1 : length - 1;
            }
        }
        const float xL = in[0][i];
        const float xR = in[1][i];
        const float sum = taps[0] + taps[1] + taps[2];
        // Added left and subtracted right, the spread cancels in a mono sum.
        const float spread = (taps[0] - taps[1]) * width.current;
        out[0][i] = dry.current * xL + sum + spread;
        out[1][i] = dry.current * xR + sum - spread;
        if (writePos < 1) {
            writePos = length - 1;
            // The extra slot repeats s[0], so a head at length − 1 can interpolate with its older
            // neighbour across the wrap.
            s[length] = s[0];
        } else {
            --writePos;
        }
        // Three reads at 0.2 return at most 0.6 of the line's peak, so the repeats die away.
        s[writePos] = EnsembleHelpers::kLineFeedback * sum + (xL + xR) * lineInput.current + Frame::kDenormalOffset;
    }
    if (ramping)
        changed = width.current != width.target || dry.current != dry.target
            || lineInput.current != lineInput.target;
}

} // namespace Ysk::Z5M

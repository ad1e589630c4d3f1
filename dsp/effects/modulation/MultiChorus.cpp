/*
 * Builds a stereo chorus from fractional read heads that move over two ring buffers written from
 * high index to low. setParameter mostly stores glide targets. process moves the gains frame by
 * frame and calls controlStep once per kControlPeriod frames, which advances the LFO, lets
 * computeTargets work out the wanted delays and turns those into the velocities that readHead
 * applies. prepare has to run before process can render, because it sizes the rings and settles
 * the glides on their targets.
 */
#include "dsp/effects/modulation/MultiChorus.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/modulation/ModulationTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace MultiChorusHelpers {

constexpr int kThreeVoices = 0;
constexpr int kSixVoices = 2;
constexpr float kLowCutFloorHz = 5.0f;
constexpr float kLowCutFloorBelow = 0.01f;
constexpr float kLowCutScale = 2.0f;       // the filter runs at twice the shown frequency
constexpr float kOutputFilter = 1.45f;
constexpr float kMixCurve = 0.8284f;
constexpr float kWetScale = 0.33f;
// At full width the wet gain drops to 1 − 0.293 = 0.707 of its mono value.
constexpr float kWetWidthLoss = 0.293f;
constexpr float kCascadeInput = 0.5f;
constexpr float kCascadeSecond = 0.3535f;
constexpr float kSecondVoiceSeconds = 0.005f;
constexpr float kSineOuterScale = 20.0f / 23.0f;
constexpr float kSixInnerScale = 19.0f / 23.0f;
constexpr float kSixOuterScale = 17.0f / 23.0f;

// Voice spacing and the weight of voices 3 and 4, by voice count and wave.
struct Layout {
    // Phase distance between neighbouring voices, on a scale where one LFO cycle is 2.
    float spacing;
    // Becomes innerWeight, which the six-voice triangle cascade does not read.
    float weight;
};
// Rows follow the steps of typeVoices; columns are triangle, then sine. With three voices the
// middle one sounds on both sides, hence its weight of 0.5. Its phase offsets are 0, 0.5 and 1 for
// triangle and 0, 1/3 and 2/3 for sine.
constexpr Layout kLayouts[3][2] = {
    { { 0.5f, 0.5f }, { 1.0f / 3.0f, 0.5f } },
    { { 1.0f, 1.0f }, { 0.4f, 1.0f } },
    { { 1.0f, 1.0f }, { 2.0f / 7.0f, 1.0f } },
};

// The rows must keep the order of the Parameter enum, since setParameter and values[] use the same
// index. The static table outlives every instance that points to it.
const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<MultiChorus::kNumParameters>({
        param("Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("Depth").type(ModulationTypes::delayTime24()).byDefault(0.5f),
        param("PreDelay").named("Delay").type(ModulationTypes::delayTime24()).byDefault(0.5f),
        param("Width").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreqSmooth()),
        param("Mode").named("Voices").type(MultiChorus::typeVoices()).byDefault(0.5f),
        param("LfoWave").named("LFO Wave").type(MultiChorus::typeWaves()).byDefault(1.0f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

// Brings a phase down into the LFO's range, which ends at 1: 1.4 becomes −0.6. Low values are not
// wrapped, so callers must pass phases above −1.
float wrapPhase(float x)
{
    while (x > 1.0f)
        x -= 2.0f;
    return x;
}

} // namespace MultiChorusHelpers

const vqParameterTypeString* MultiChorus::typeVoices()
{
    static const vqParameterTypeString type("3|4|6", -1);
    return &type;
}

const vqParameterTypeString* MultiChorus::typeWaves()
{
    static const vqParameterTypeString type("Triangle|Sine", -1);
    return &type;
}

MultiChorus::MultiChorus(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(MultiChorusHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void MultiChorus::setParameter(int index, float value)
{
    using namespace MultiChorusHelpers;
    // The base call comes first because branches below read values[], which has to hold the new
    // value by then.
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kRate:
        // Phase per control step. One cycle is 2 units, so 1 Hz at 44.1 kHz gives 2 × 32 / 44100 =
        // 0.00145. It takes effect without a glide, hence the return that leaves changed alone.
        increment = typeLfoRate()->toPlain(v) * 2.0f * kControlPeriod / rate;
        return;
    case kDepth:
        depth.target = ModulationTypes::delayFrames(*ModulationTypes::delayTime24(), v, rate);
        break;
    case kPreDelay:
        // The floor keeps a head more than one frame behind the writer; controlStep takes a
        // distance of zero for a whole ring.
        preDelay.target = std::max(kMinPreDelay, ModulationTypes::delayFrames(*ModulationTypes::delayTime24(), v, rate));
        break;
    case kWidth:
        // 0.5 at zero width makes both sides their mean, and 0 at full width leaves them apart.
        widthFactor.target = 0.5f - 0.5f * v;
        // The wet gain depends on the width too, so it is worked out again here.
        setParameter(kMix, values[kMix]);
        break;
    case kLowCut: {
        const float hz = v < kLowCutFloorBelow ? kLowCutFloorHz : kLowCutScale * typeLowFreqSmooth()->toPlain(v);
        lowCut.target = onePoleCoefficient(hz / rate);
        break;
    }
    case kMode: {
        voicesTarget = std::clamp(typeVoices()->toStep(v), 0, 2);
        // The layout depends on voice count and wave together, which is why kLfoWave runs this
        // branch again after updating sineTarget.
        const Layout& layout = kLayouts[voicesTarget][sineTarget ? 1 : 0];
        spacing = layout.spacing;
        innerWeight = layout.weight;
        break;
    }
    case kLfoWave:
        sineTarget = typeWaves()->toStep(v) != 0;
        setParameter(kMode, values[kMode]);
        break;
    case kMix: {
        // The curve lifts both gains in the middle of the range: v = 0.5 gives 0.8284 × 0.25 =
        // 0.207, so dry is 0.707. It vanishes at both ends, leaving dry 1 and 0 there.
        const float curve = kMixCurve * (v - v * v);
        dry.target = 1.0f - v + curve;
        wet.target = kWetScale * (v + curve) * (1.0f - kWetWidthLoss * values[kWidth]);
        break;
    }
    default:
        return;
    }
    changed = true;
}

bool MultiChorus::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Index of the last ring position, not the count: 2425 at 44.1 kHz, for 2426 positions.
    // Wrapping code therefore adds ringLength + 1.
    ringLength = static_cast<std::int32_t>(kLineSeconds * getRateOrDefault());
    lineA.resize(ringLength + 1, kGuard);
    lineB.resize(ringLength + 1, kGuard);
    writePos = 0;
    for (Head& head : heads)
        head = Head {};
    phase = 0.0f;
    // Makes the first frame run controlStep, so that velocities and targets exist before a head is
    // read.
    countdown = 1;
    bandLeft = lowLeft = bandRight = lowRight = 0.0f;
    outLeft = outRight = 0.0f;
    applyStoredValues(numVisible);
    voicesCurrent = voicesTarget;
    sineCurrent = sineTarget;
    // Must follow applyStoredValues; copied earlier, the glides would start from stale targets.
    for (LinearGlide* r : { &depth, &preDelay, &widthFactor, &lowCut, &dry, &wet })
        r->current = r->target;
    // The signal written into the lines fades in from zero.
    lineGain = 0.0f;
    changed = true;
    // The ring has to be longer than the heads' starting distance, or they would begin outside it.
    prepared = ringLength > kHeadStart + 1;
    return true;
}

// Fills targets[] with delays in frames. Paired voices use a and 1 − a, so one lengthens while the
// other shortens. On the left even heads are read, on the right odd ones, except that heads 4 and
// 5 feed the cascade's second line.
void MultiChorus::computeTargets()
{
    using namespace MultiChorusHelpers;
    const bool sine = sineCurrent;
    // Maps a phase to 0..1: the triangle is |x|, the sine is approximated by 3m² − 2m³. A phase of
    // 0.25 gives 0.25 or 0.156.
    const auto a = [sine](float x) {
        const float m = std::fabs(wrapPhase(x));
        return sine ? 3.0f * m * m - 2.0f * m * m * m : m;
    };
    const float d = depth.current;
    const float p = preDelay.current;
    const float b = spacing;
    const float ph = phase;
    if (voicesCurrent == kSixVoices && !sine) {
        const float e = kSecondVoiceSeconds * sampleRate;
        targets[0] = d * a(ph) + p;
        targets[1] = d * (1.0f - a(ph)) + p + e;
        // The added frame keeps this delay above one frame when the halved pre-delay is at its
        // minimum: 0.505 + 1 = 1.505.
        targets[2] = d * a(ph + b) + 0.5f * p + 1.0f;
        targets[3] = d * (1.0f - a(ph + b)) + 0.5f * p + e;
        targets[4] = 0.5f * d * a(ph + 2.0f * b) + e;
        targets[5] = 0.5f * d * (1.0f - a(ph + 2.0f * b)) + e;
    } else if (voicesCurrent == kSixVoices) {
        targets[0] = d * a(ph) + p;
        targets[1] = d * (1.0f - a(ph)) + p;
        targets[2] = kSixInnerScale * d * a(ph + b) + p;
        targets[3] = kSixInnerScale * d * (1.0f - a(ph + b)) + p;
        targets[4] = kSixOuterScale * d * a(ph + 2.0f * b) + p;
        targets[5] = kSixOuterScale * d * (1.0f - a(ph + 2.0f * b)) + p;
    } else if (voicesCurrent == kThreeVoices) {
        targets[0] = d * a(ph) + p;
        targets[1] = d * a(ph + 2.0f * b) + p;
        targets[2] = d * a(ph + b) + p;
        // Heads 2 and 3 share a delay but read different lines, which puts the middle voice on
        // both sides.
        targets[3] = targets[2];
    } else {
        const float outer = sine ? kSineOuterScale : 1.0f;
        const float inner = sine ? p : 0.5f * p + kSecondVoiceSeconds * sampleRate;
        targets[0] = outer * d * a(ph) + p;
        targets[1] = outer * d * (1.0f - a(ph)) + p;
        targets[2] = d * a(ph + b) + inner;
        targets[3] = d * (1.0f - a(ph + b)) + inner;
    }
}

void MultiChorus::controlStep()
{
    const float factor = kControlPeriod * rampStep;
    depth.current += (depth.target - depth.current) * factor;
    preDelay.current += (preDelay.target - preDelay.current) * factor;
    lowCut.current += (lowCut.target - lowCut.current) * factor;
    phase += increment;
    if (phase > 1.0f)
        phase -= 2.0f;
    computeTargets();
    const int heads6 = voicesCurrent == MultiChorusHelpers::kSixVoices ? kNumHeads : 4;
    for (int h = 0; h < heads6; ++h) {
        Head& head = heads[h];
        std::int32_t d = head.position - writePos;
        // Zero counts as a full ring, because the writer is about to overwrite that position.
        if (d <= 0)
            d += ringLength + 1;
        // The writer moves −1 per frame, so a velocity of −1 holds the delay. At delay 100, a
        // target of 68 gives −32/32 − 1 = −2 and a target of 132 gives 0. Larger targets are
        // limited to 0, where the head stands still and the delay grows by one frame per frame.
        head.velocity = std::min(0.0f, (targets[h] - (static_cast<float>(d) + head.fraction)) / kControlPeriod - 1.0f);
    }
}

// Advances a head by its velocity and reads the sum of the two linear taps at its fraction and
// half a frame later.
float MultiChorus::readHead(Head& head, const float* s) const
{
    head.fraction += head.velocity;
    while (head.fraction < 0.0f) {
        head.fraction += 1.0f;
        head.position = head.position > 0 ? head.position - 1 : ringLength;
    }
    const std::int32_t i = head.position;
    const float f = head.fraction;
    if (f <= 0.5f)
        return 2.0f * (s[i] + (s[i + 1] - s[i]) * (f + 0.25f));
    // Past one half the later tap falls between s[i + 1] and s[i + 2]. From the ring's last
    // position this reaches into the guard samples.
    return (1.0f - f) * s[i] + 1.5f * s[i + 1] + (f - 0.5f) * s[i + 2];
}

void MultiChorus::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                          std::int64_t offset)
{
    using namespace MultiChorusHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames, changed)) {
        // The LFO runs on through silence, at numFrames / 32 control steps, so the sweep resumes
        // where it would have been.
        phase += static_cast<float>(numFrames) / kControlPeriod * increment;
        phase = wrapPhase(phase);
        return;
    }
    if (voicesTarget != voicesCurrent || sineTarget != sineCurrent) {
        voicesCurrent = voicesTarget;
        sineCurrent = sineTarget;
        // A new voice layout makes the delay targets jump, so the wet signal restarts from silence
        // and glides up.
        wet.current = 0.0f;
        changed = true;
    }
    // The glides move frame by frame, so that they run alike however the stream is cut.
    const bool ramping = changed;

    float* a = lineA.data.get();
    float* b = lineB.data.get();
    const bool cascade = voicesCurrent == kSixVoices && !sineCurrent;
    const bool six = voicesCurrent == kSixVoices;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (ramping) {
            Frame::glideFrame(lineGain, 1.0f, rampStep);
            Frame::glideFrame(widthFactor.current, widthFactor.target, rampStep);
            Frame::glideFrame(dry.current, dry.target, rampStep);
            Frame::glideFrame(wet.current, wet.target, rampStep);
        }
        if (--countdown <= 0) {
            controlStep();
            countdown = kControlPeriod;
        }
        const float inL = in[0][i];
        const float inR = in[1][i];
        const float k = lowCut.current;
        // Two-pole split: hL is what lies above the low cut and feeds the voices, lowLeft is what
        // lies below it and returns in the output sum.
        const float hL = inL + Frame::kDenormalOffset - 2.0f * bandLeft - lowLeft;
        bandLeft += k * hL;
        lowLeft += k * bandLeft;
        const float hR = inR + Frame::kDenormalOffset - 2.0f * bandRight - lowRight;
        bandRight += k * hR;
        lowRight += k * bandRight;

        float sumL, sumR;
        if (cascade) {
            // The order matters: heads 4 and 5 read line A after its write, and their voices go
            // into line B before the four output heads read that. The factor 0.5 offsets the gain
            // of 2 that readHead has on steady input.
            a[writePos] = kCascadeInput * lineGain * (hL + hR);
            const float v5 = readHead(heads[4], a);
            const float v6 = readHead(heads[5], a);
            b[writePos] = kCascadeSecond * lineGain * (hL + hR + v5 + v6);
            sumL = readHead(heads[0], b) + readHead(heads[2], b);
            sumR = readHead(heads[1], b) + readHead(heads[3], b);
        } else {
            a[writePos] = lineGain * hL;
            b[writePos] = lineGain * hR;
            sumL = readHead(heads[0], a) + innerWeight * readHead(heads[2], a);
            sumR = readHead(heads[1], b) + innerWeight * readHead(heads[3], b);
            if (six) {
                sumL += readHead(heads[4], a);
                sumR += readHead(heads[5], b);
            }
        }
        if (writePos == 0) {
            // Positions 1 to 3 were written just before 0, so copying now gives the guard fresh
            // samples for reads that run past the ring's end.
            for (int g = 0; g < kGuard; ++g) {
                a[ringLength + 1 + g] = a[g];
                b[ringLength + 1 + g] = b[g];
            }
            writePos = ringLength;
        } else {
            --writePos;
        }

        onePoleStep(outLeft, kOutputFilter, sumL + Frame::kDenormalOffset);
        onePoleStep(outRight, kOutputFilter, sumR + Frame::kDenormalOffset);
        const float w = (outLeft - outRight) * widthFactor.current;
        // The band below the low cut passes at full level: x × dry + low × (1 − dry).
        const float undry = 1.0f - dry.current;
        out[0][i] = (outLeft - w) * wet.current + inL * dry.current + lowLeft * undry;
        out[1][i] = (outRight + w) * wet.current + inR * dry.current + lowRight * undry;
    }
    // The comparison is exact, so the per-frame glides continue until each value has landed on its
    // target. Depth, pre-delay and low cut are absent because controlStep moves them regardless.
    if (ramping)
        changed = lineGain != 1.0f || widthFactor.current != widthFactor.target || dry.current != dry.target
            || wet.current != wet.target;
}

} // namespace Ysk::Z5M

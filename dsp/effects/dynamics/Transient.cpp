/*
 * Shapes attacks and sustains of a stereo signal by comparing pairs of envelopes, with no absolute
 * threshold. Each frame feeds two high-passed keys, one for the attack and one for the sustain;
 * each key drives a peak follower, and each follower drives a faster and a slower one-pole
 * envelope. The faster envelope leading marks an onset and the slower one leading marks a decay,
 * and the ratio between them sets the gain. Both channels get the same gain, so the stereo balance
 * holds until the limiter clips them separately. setParameter turns knob values into
 * rate-dependent coefficients, and prepare applies them before it seeds the running state.
 */
#include "dsp/effects/dynamics/Transient.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/dynamics/Compressor.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace TransientHelpers {

constexpr float kEnvelopeShortest = 0.00001f;
constexpr float kEnvelopeLongest = 0.1f;
constexpr float kKeyCutoffTop = 2000.0f;
constexpr float kCoefficientLogTop = 12.0f; // C(12 − 12 v): the rate e^(12 − 12 v) per second
constexpr float kInstantBelow = 0.001f;
constexpr float kOutputLog = 4.60517f; // ln(100): ±20 dB
constexpr float kAttackScale = 5.0f;
constexpr float kSustainScale = 10.0f;
// An envelope ratio up to 2 acts in full; only the part above it is scaled by the curve.
constexpr float kRatioKnee = 2.0f;
// Above zero because the envelopes are divided by each other.
constexpr float kEnvelopeFloor = 1e-8f;
// Keeps both keys at 1e-8 or more in digital silence, so the envelopes that follow them never
// decay to a zero divisor.
constexpr float kKeyOffset = 1e-8f;
constexpr float kKeyHalf = 0.5f;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Transient::kNumParameters>({
        param("Attack").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("AttackLength").named("Attack Shape").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Sustain").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Output").type(Compressor::typeOutputGain()).byDefault(0.5f),
        param("Limit").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("FastEnv").named("Fast Env").type(Transient::typeEnvelopeTime()).byDefault(0.5f),
        param("SlowEnv").named("Slow Env").type(Transient::typeEnvelopeTime()).byDefault(0.8f),
        param("Smooth").type(Transient::typeEnvelopeTime()).byDefault(0.8f),
        param("HPFilterCutoff").named("HP Filter").type(Transient::typeKeyCutoff()).byDefault(0.5f),
        param("Curve").type(Z5Effect::typePercent()).byDefault(0.35f),
        param("SustainHPFilterCutoff").named("HP Filter").type(Transient::typeKeyCutoff()).byDefault(0.05f),
    });
    return table.data();
}

// 1 − exp(−e^a / sr).
float rateCoefficient(float a, float rate)
{
    // With a = 6 at 44100 Hz, e^6 is about 403 per second and the result about 0.0091 per frame.
    // The exponential form stays below 1 however high the rate constant gets.
    return 1.0f - std::exp(-std::exp(a) / rate);
}

// The peak envelope: jumps up to the key, falls by the smoothing coefficient.
void followPeak(float& envelope, float key, float coefficient)
{
    if (key > envelope)
        envelope = key;
    else
        onePoleStep(envelope, coefficient, key);
}

} // namespace TransientHelpers

const vqParameterTypeExp* Transient::typeEnvelopeTime()
{
    using namespace TransientHelpers;
    static const vqParameterTypeExp type("s", nullptr, kEnvelopeShortest, kEnvelopeLongest);
    return &type;
}

const vqParameterTypeFloat* Transient::typeKeyCutoff()
{
    static const vqParameterTypeFloat type("Hz", "%.0f", 0.0f, TransientHelpers::kKeyCutoffTop);
    return &type;
}

Transient::Transient(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(TransientHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
}

void Transient::setParameter(int index, float value)
{
    using namespace TransientHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kAttack:
        // The centre gives 0 and both ends give 2.5; the direction is kept apart in softenAttack,
        // so process can work with a gain of at least 1 and invert it afterwards.
        attackAmount = std::fabs((v - 0.5f) * kAttackScale);
        softenAttack = v < 0.5f;
        break;
    case kAttackLength:
        // The two shares run from 0.43 to 0.57 here and from 0.54 to 0.70 below, so at the same
        // knob value the second envelope is slower. At 0.5 the rates are e^6, about 403 per
        // second, and e^4.56, about 96.
        attackShapeFast = rateCoefficient(kCoefficientLogTop - kCoefficientLogTop * (0.14f * v + 0.43f), rate);
        attackShapeSlow = rateCoefficient(kCoefficientLogTop - kCoefficientLogTop * (0.16f * v + 0.54f), rate);
        break;
    case kSustain: sustain = v; break;
    case kOutput: outputGain = std::exp((v - 0.5f) * kOutputLog); break;
    case kLimit: limitOn = v > 0.5f; break;
    case kFastEnv:
    case kSlowEnv:
    case kSmooth: {
        // Close to zero the coefficient becomes exactly 1, which the exponential only approaches.
        const float c = v < kInstantBelow ? 1.0f : rateCoefficient(kCoefficientLogTop - kCoefficientLogTop * v, rate);
        (index == kFastEnv ? fastEnvCoef : index == kSlowEnv ? slowEnvCoef : smoothCoef) = c;
        break;
    }
    case kHpFilterCutoff:
        attackCutoffNorm = kKeyCutoffTop * v / rate;
        attackKey.setCutoffAndResonance(attackCutoffNorm, 0.0f);
        break;
    // The slope stays between 0.1 and 1, so a higher envelope ratio still gives a higher gain
    // above the knee.
    case kCurve: curve = 0.9f * v + 0.1f; break;
    case kSustainHpFilterCutoff: sustainKey.setCutoffAndResonance(kKeyCutoffTop * v / rate, 0.0f); break;
    default: break;
    }
}

bool Transient::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    tailLength = static_cast<std::int64_t>(sampleRate);
    // Must come before the two smoothed values are seeded below, so that they start on their
    // targets instead of gliding there.
    applyStoredValues(kNumParameters);
    sustainRamped = sustain;
    sustainFast = sustainSlow = attackFast = attackSlow = TransientHelpers::kEnvelopeFloor;
    attackPeak = sustainPeak = 1.0f;
    outputGainSmoothed = outputGain;
    for (MultichannelSvf* filter : { &attackKey, &sustainKey }) {
        filter->reset();
        filter->setType(MultichannelSvf::kTypeHighpass);
    }
    meters.reset();
    limiting.reset();
    prepared = true;
    return true;
}

void* Transient::getData(std::uint32_t id, std::int64_t* size)
{
    float* value = nullptr;
    if (id == MeterId::kReduction) {
        // The value goes into a member because the caller gets a pointer to it. The limiting
        // reading uses the same member, so the next request for either one overwrites it.
        answer = MeterScale::gainValue(meters.reduction.takeAndRelax());
        value = &answer;
    } else if (id == kLimitingId) {
        answer = MeterScale::gainValue(limiting.takeAndRelax());
        value = &answer;
    } else {
        value = meters.read(id);
    }
    if (value == nullptr)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = sizeof(float);
    return value;
}

void Transient::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace TransientHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        sustainFast = sustainSlow = kEnvelopeFloor;
        attackPeak = sustainPeak = 1.0f;
        limiting.reset();
        meters.reset();
        return;
    }
    // Worked out once per call and added per frame, so the sustain amount moves in a straight
    // line.
    const float sustainStep = glideStep(sustainRamped, sustain, rampStep);
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        float l = inLeft[i];
        float r = inRight[i];
        meters.offerInput(l, r);

        attackKey.processSample(0, l);
        attackKey.processSample(1, r);
        // Channels 2 and 3 filter the output of channels 0 and 1 a second time, so those must run
        // first. The halvings do not shift the gain noticeably, since only envelope ratios count.
        attackKey.processSample(2, kKeyHalf * attackKey.mainOutput(0));
        attackKey.processSample(3, kKeyHalf * attackKey.mainOutput(1));
        sustainKey.processSample(0, l);
        sustainKey.processSample(1, r);
        const float k1 = std::max(std::fabs(kKeyHalf * attackKey.mainOutput(3)),
                                  std::fabs(kKeyHalf * attackKey.mainOutput(2)) + kKeyOffset);
        const float k2 = std::max(std::fabs(sustainKey.mainOutput(1)), std::fabs(sustainKey.mainOutput(0)) + kKeyOffset);

        followPeak(attackPeak, k1, smoothCoef);
        followPeak(sustainPeak, k2, smoothCoef);
        onePoleStep(attackFast, attackShapeFast, attackPeak);
        onePoleStep(attackSlow, attackShapeSlow, attackPeak);
        onePoleStep(sustainFast, fastEnvCoef, sustainPeak);
        onePoleStep(sustainSlow, slowEnvCoef, sustainPeak);

        float ga = 1.0f;
        // True while the level rises. With a ratio of 4 and a curve of 0.415 the knee gives 2.83;
        // an amount of 1.25 then makes the gain about 3.29. Softening skips the curve and uses the
        // full ratio.
        if (attackFast > attackSlow) {
            float ratio = attackFast / attackSlow;
            if (ratio > kRatioKnee)
                ratio = (ratio - kRatioKnee) * (softenAttack ? 1.0f : curve) + kRatioKnee;
            ga = (ratio - 1.0f) * attackAmount + 1.0f;
        }
        sustainRamped += sustainStep;
        const float s = sustainRamped;
        float gs = 1.0f;
        // The mirror case, true while the level falls. A ratio of 2 with s at 0.75 gives 1 × 2.5 +
        // 1 = 3.5, and s at 0.25 gives the inverse, about 0.29.
        if (sustainSlow > sustainFast) {
            float ratio = sustainSlow / sustainFast;
            if (ratio > kRatioKnee)
                ratio = (ratio - kRatioKnee) * curve + kRatioKnee;
            gs = (ratio - 1.0f) * std::fabs((s - 0.5f) * kSustainScale) + 1.0f;
        }
        // The gain is at least 1 here, so the inverse lies between 0 and 1. The sustain gain below
        // is exactly 1 at s = 0.5, so a glide across the centre makes no jump.
        if (softenAttack)
            ga = 1.0f / ga;
        if (s < 0.5f)
            gs = 1.0f / gs;
        // Offered before the output gain, so the reading shows the shaping alone.
        meters.reduction.offer(gs * ga);

        outputGainSmoothed += (outputGain - outputGainSmoothed) * rampStep;
        const float g = ga * gs * outputGainSmoothed;
        l *= g;
        r *= g;
        if (limitOn) {
            // Taken before the clipping, which would hide the overshoot. A peak of 2 offers 0.5,
            // and the 1.0 in the list makes unclipped frames offer exactly 1.
            const float m = std::max({ std::fabs(r), std::fabs(l), 1.0f });
            if (std::fabs(l) > 1.0f)
                l = l > 0.0f ? 1.0f : -1.0f;
            if (std::fabs(r) > 1.0f)
                r = r > 0.0f ? 1.0f : -1.0f;
            limiting.offerLower(1.0f / m);
        }
        outLeft[i] = l;
        outRight[i] = r;
        meters.offerOutput(l, r);
    }
}

} // namespace Ysk::Z5M

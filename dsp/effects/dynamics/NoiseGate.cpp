/*
 * Turns stereo audio down to a depth floor while it is quiet, and can also low-pass it to suit the
 * highest band that still carries signal. Parameter changes become gains, frame counts and
 * per-sample factors at once, so the frame loop needs no conversions. In that loop the level
 * reloads a hold countdown, the sign of the countdown picks attack or release, and that choice
 * sets the threshold for the next frame. The band detectors hear the ungated input, while the
 * low-pass works on the gated output.
 */
#include "dsp/effects/dynamics/NoiseGate.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/filters/sections/BiquadDesign.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace NoiseGateHelpers {

constexpr float kFloorDb = -120.0f;
constexpr float kAttackShortestMs = 0.01f;
constexpr float kAttackRangeRatio = 100000.0f;
constexpr float kHoldLongestMs = 1000.0f;
constexpr float kReleaseRangeRatio = 3000.0f;
constexpr float kReleaseFall = 0.1f; // 20 dB per release time
constexpr float kBandQ = 1.0f;

struct BandSpec {
    float frequency;
    float fastMs;
    float slowMs;
    float cutoff; // the target when this band is the highest one above the threshold
};
// Ordered from the highest band down, because detect stops at the first band over the threshold
// and takes its cutoff. Each cutoff lies above its band's own frequency, so that band still
// passes: 1000 Hz gives 2500 Hz.
constexpr BandSpec kBandSpecs[NoiseGate::kBands] = {
    { 8000.0f, 0.1f, 20.0f, 22000.0f }, { 4000.0f, 0.25f, 30.0f, 10000.0f }, { 2000.0f, 0.5f, 50.0f, 5000.0f },
    { 1000.0f, 1.0f, 70.0f, 2500.0f },  { 500.0f, 2.0f, 80.0f, 1250.0f },    { 250.0f, 4.0f, 120.0f, 625.0f },
};

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<NoiseGate::kNumParameters>({
        param("Thresh").named("Threshold").type(NoiseGate::typeThreshold()).byDefault(0.6f),
        param("Attack").type(NoiseGate::typeAttack()).byDefault(0.25f),
        param("Hold").type(NoiseGate::typeHold()).byDefault(0.25f),
        param("Release").type(NoiseGate::typeRelease()).byDefault(0.25f),
        param("Depth").type(NoiseGate::typeDepth()).byDefault(1.0f),
        param("DenoiseFilter").named("Denoise Filter").type(Z5Effect::typeOnOff()),
        param("DenoiseFilterThresh").named("Denoise Threshold").type(NoiseGate::typeThreshold()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace NoiseGateHelpers

const vqParameterTypeFloat* NoiseGate::typeThreshold()
{
    using namespace NoiseGateHelpers;
    static const vqParameterTypeFloat type("dB", "%.1f", kFloorDb, 0.0f);
    return &type;
}

const vqParameterTypeExp* NoiseGate::typeAttack()
{
    using namespace NoiseGateHelpers;
    static const vqParameterTypeExp type("ms", "%.2f", kAttackShortestMs, kAttackShortestMs * kAttackRangeRatio);
    return &type;
}

const vqParameterTypeFloat* NoiseGate::typeHold()
{
    static const vqParameterTypeFloat type("ms", "%.0f", 0.0f, NoiseGateHelpers::kHoldLongestMs);
    return &type;
}

const vqParameterTypeExp* NoiseGate::typeRelease()
{
    static const vqParameterTypeExp type("ms", "%.2f", 1.0f, NoiseGateHelpers::kReleaseRangeRatio);
    return &type;
}

const vqParameterTypeFloat* NoiseGate::typeDepth()
{
    using namespace NoiseGateHelpers;
    // The range runs downward, as in setParameter: 0 means 0 dB and 1 means -120 dB.
    static const vqParameterTypeFloat type("dB", "%.0f", 0.0f, kFloorDb);
    return &type;
}

NoiseGate::NoiseGate(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(NoiseGateHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void NoiseGate::setParameter(int index, float value)
{
    using namespace NoiseGateHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float perMs = getRateOrDefault() / 1000.0f;
    switch (index) {
    case kThreshold: {
        // A value of 0.6 gives -120 + 72 = -48 dB to open and -54 dB to close.
        const float t = kFloorDb - kFloorDb * v;
        openThreshold = DspMath::decibelsToGain(t);
        closeThreshold = DspMath::decibelsToGain(t - kHysteresisDb);
        break;
    }
    case kAttack: {
        // The default 0.25 gives about 0.18 ms, or 7.8 samples at 44100 Hz, so the gain climbs by
        // about 0.13 a frame. An attack shorter than one sample opens in a single frame.
        const float n = kAttackShortestMs * std::pow(kAttackRangeRatio, v) * perMs;
        attackStep = n < 1.0f ? 1.0f : 1.0f / n;
        break;
    }
    // The half added after floor keeps the cast from landing one below: 0.25 at 44100 Hz is 11025
    // frames.
    case kHold: holdSamples = static_cast<std::int32_t>(std::floor(kHoldLongestMs * v * perMs) + 0.5f); break;
    case kRelease: {
        // n is the number of frames in which the gain falls to a tenth, so going from 1 down to a
        // -120 dB floor takes six release times.
        const float n = std::pow(kReleaseRangeRatio, v) * perMs;
        releaseFactor = n > 0.0f ? std::pow(kReleaseFall, 1.0f / n) : 0.0f;
        break;
    }
    // At 0 the floor is a gain of 1, so the gate turns nothing down.
    case kDepth: depthFloor = DspMath::decibelsToGain(kFloorDb * v); break;
    case kDenoise: denoiseOn = v > 0.5f; break;
    case kDenoiseThreshold:
        denoiseThresholdSet = DspMath::decibelsToGain(kFloorDb - kFloorDb * v);
        // This drops the doubling or halving that process applies, until the cutoff target next
        // changes.
        denoiseThreshold = denoiseThresholdSet;
        break;
    default: break;
    }
}

void NoiseGate::designBands()
{
    using namespace NoiseGateHelpers;
    const float rate = getRateOrDefault();
    const float perMs = rate / 1000.0f;
    for (int k = 0; k < kBands; ++k) {
        const float w0 = 2.0f * DspMath::kPi * kBandSpecs[k].frequency / rate;
        const BiquadCoefficients<float> c =
            BiquadDesign::highpass(std::cos(w0), BiquadDesign::alphaOf(std::sin(w0), kBandQ)).dividedByA0();
        Band& b = bands[k];
        b.b0 = c.b0;
        b.b2 = c.b2;
        b.b1 = c.b1;
        b.a1 = c.a1;
        b.a2 = c.a2;
        // The envelope's distance to the rectified signal shrinks to a tenth in the given time,
        // with fast used on the way up and slow on the way down.
        b.fast = std::pow(kReleaseFall, 1.0f / (kBandSpecs[k].fastMs * perMs));
        b.slow = std::pow(kReleaseFall, 1.0f / (kBandSpecs[k].slowMs * perMs));
    }
    // The share of the distance covered per sample at the reference rate, kept to the same
    // glide time at any rate.
    closingCoef = 1.0f - std::pow(1.0f - kClosingBase, kReferenceRate / rate);
    // At 44100 Hz opening covers 2% of the remaining distance per sample and closing 0.05%, so the
    // filter opens about forty times quicker than it closes.
    openingCoef = 1.0f - std::pow(1.0f - kOpeningBase, kReferenceRate / rate);
}

// Empties the filter memories and envelopes but keeps the coefficients, so no new design is needed
// afterwards.
void NoiseGate::clearDenoise()
{
    for (Band& b : bands)
        b.s1 = b.s2 = b.envelope = 0.0f;
    lowpassState[0] = lowpassState[1] = 0.0f;
}

// Leaves the gate open with its hold at the last frame: the next frame still counts as attack, and
// release follows unless the signal is loud. It copies closingCoef, closeThreshold and
// denoiseThresholdSet, so those must already be set.
void NoiseGate::restAfterSilence()
{
    holdCounter = 0;
    gain = 1.0f;
    cutoffCoef = closingCoef;
    cutoffTarget = cutoff = kOpenCutoff;
    denoiseThreshold = denoiseThresholdSet;
    activeThreshold = closeThreshold;
    meters.reset();
}

// The stored values and the band design come before restAfterSilence, which copies thresholds and
// a glide factor from them.
bool NoiseGate::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(kNumParameters);
    designBands();
    clearDenoise();
    restAfterSilence();
    denoiseApplied = denoiseOn;
    return true;
}

void* NoiseGate::getData(std::uint32_t id, std::int64_t* size)
{
    float* answer = nullptr;
    if (id == kGateMeterId) {
        // The caller receives a pointer, so the value is kept in a member that outlives the call;
        // the next read overwrites it.
        gateAnswer = MeterScale::gainValue(meters.reduction.takeAndRelax());
        answer = &gateAnswer;
    } else if (id != MeterId::kReduction) {
        // The reduction id is left to the base class, because here the reduction meter holds the
        // gate gain and answers under kGateMeterId.
        answer = meters.read(id);
    }
    if (answer == nullptr)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = sizeof(float);
    return answer;
}

float NoiseGate::detect(float m)
{
    using namespace NoiseGateHelpers;
    for (int k = 0; k < kBands; ++k) {
        Band& b = bands[k];
        const float w = m - b.a1 * b.s1 - b.a2 * b.s2;
        const float y = b.b0 * w + b.b1 * b.s1 + b.b2 * b.s2;
        b.s2 = b.s1;
        b.s1 = w;
        const float e = std::fabs(y);
        b.envelope = e + (b.envelope - e) * (e > b.envelope ? b.fast : b.slow);
        // Returning here leaves the lower bands' filters and envelopes frozen at their last values
        // until a frame reaches them again.
        if (b.envelope > denoiseThreshold)
            return kBandSpecs[k].cutoff;
    }
    return kClosedCutoff;
}

void NoiseGate::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (silenceTailSkips(flags, numFrames)) {
        // The forced mismatch makes the next processed block clear the denoise filters, which
        // still hold sound from before the silence.
        denoiseApplied = !denoiseOn;
        restAfterSilence();
        return;
    }
    if (denoiseOn != denoiseApplied) {
        denoiseApplied = denoiseOn;
        clearDenoise();
    }
    const float rate = getRateOrDefault();
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float l = inLeft[i];
        const float r = inRight[i];
        meters.offerInput(l, r);
        // Averaging the absolute values keeps channels of opposite phase from cancelling out in
        // the level.
        if ((std::fabs(l) + std::fabs(r)) * 0.5f > activeThreshold)
            holdCounter = holdSamples;
        // With a hold of 3, the loud frame and the three after it attack, and the fourth quiet
        // frame starts the release.
        if (holdCounter < 0) {
            gain *= releaseFactor;
            activeThreshold = openThreshold;
        } else {
            gain += attackStep;
            activeThreshold = closeThreshold;
        }
        gain = std::min(1.0f, std::max(depthFloor, gain));
        float outL = l * gain;
        float outR = r * gain;
        if (denoiseOn) {
            const float target = detect((l + r) * 0.5f);
            if (target != cutoffTarget) {
                const bool closing = target < cutoffTarget;
                cutoffCoef = closing ? closingCoef : openingCoef;
                // Hysteresis for the bands: with a set threshold of 0.001, a falling target raises
                // it to 0.002 and a rising one lowers it to 0.0005, so a band near the limit does
                // not flip the target back and forth.
                denoiseThreshold = denoiseThresholdSet * (closing ? 2.0f : 0.5f);
                cutoffTarget = target;
            }
            cutoff += (cutoffTarget - cutoff) * cutoffCoef;
            // The coefficients are worked out anew for each frame because the cutoff is gliding.
            const float w = DspMath::kPi * cutoff / rate;
            const float p = BiquadDesign::firstOrderPole(w);
            const float g = BiquadDesign::firstOrderLowpass(p).b0;
            const float sL = outL - p * lowpassState[0];
            outL = g * lowpassState[0] + g * sL;
            lowpassState[0] = sL;
            const float sR = outR - p * lowpassState[1];
            outR = g * lowpassState[1] + g * sR;
            lowpassState[1] = sR;
        }
        outLeft[i] = outL;
        outRight[i] = outR;
        meters.reduction.offerLower(gain);
        meters.offerOutput(outL, outR);
        // The countdown stops at −1: a gate left quiet for hours still reopens on its first loud frame.
        holdCounter = nextHoldCount(holdCounter);
    }
}

} // namespace Ysk::Z5M

/*
 * Reduces sibilance ahead of time: the detector hears the input at once, while the audio it
 * controls comes out of a delay line. Two cascaded filters isolate the detection band, an envelope
 * compares it with the threshold in dB, and a hold stage smooths the resulting gain. That gain is
 * applied to the part of the delayed signal above the suppression low-pass. prepare sizes the
 * delay lines and must run before process does more than pass audio through. The parameters share
 * their filters and coefficients with process, and the meters collect values there for getData.
 */
#include "dsp/effects/dynamics/DeEsserPro.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/effects/dynamics/Gate.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace DeEsserProHelpers {

constexpr float kDetectLowHz = 1200.0f;
constexpr float kDetectHighHz = 10000.0f;
constexpr float kHighpassQ = 0.5f;
constexpr float kBandpassQ = 1.2f;
constexpr float kThresholdFloorDb = -60.0f;
constexpr float kSuppressionDeepestDb = -48.0f;
constexpr float kSupprLowHz = 20.0f;
constexpr float kSupprHighHz = 6000.0f;
constexpr float kSupprQ = 0.4f;
constexpr float kBodyHz = 300.0f;
constexpr float kBodyQ = 1.0f;
constexpr float kAttackShortestMs = 1.0f;
constexpr float kAttackLongestMs = 50.0f;
constexpr float kReleaseShortestMs = 10.0f;
constexpr float kReleaseLongestMs = 200.0f;
constexpr float kTimeRateScale = 0.25f; // the one-pole runs at 0.25 / T
constexpr float kLevelTopDb = 6.0f;
constexpr float kLevelScale = 2.0f; // 2 v²: 0 dB at 0.707, +6 dB at 1

const vqParameterInfo* parameterInfoTable()
{
    // The defaults work out to 3400 Hz detection, a -30 dB threshold, at most 9 dB of suppression
    // above about 1000 Hz, 1 ms attack, about 30 ms release and a level of about 0 dB.
    static const auto table = parameterTable<DeEsserPro::kNumParameters>({
        param("DetectFreq").named("Detect Freq").type(DeEsserPro::typeDetectFreq()).byDefault(0.5f),
        param("DetectMode").named("Detect Mode").type(DeEsserPro::typeDetectMode()),
        param("Audition").type(Z5Effect::typeOnOff()),
        param("Threshold").type(Gate::typeThreshold()).byDefault(0.5f),
        param("Suppression").type(DeEsserPro::typeSuppression()).byDefault(0.1875f),
        param("SupprFreq").named("Suppress Freq").type(DeEsserPro::typeSupprFreq()).byDefault(0.4048f),
        param("Att").type(DeEsserPro::typeAttack()),
        param("Rel").type(DeEsserPro::typeRelease()).byDefault(0.105f),
        param("Level").type(DeEsserPro::typeLevel()).byDefault(0.707f),
    });
    return table.data();
}

// Converts a time into a corner frequency divided by the sample rate. 1 ms gives 250 Hz and 50 ms
// gives 5 Hz. The time must be above zero, which the lowest Att and Rel settings of 1 and 10 ms
// ensure.
float envelopeCoefficient(float milliseconds, float rate)
{
    return Z5Effect::onePoleCoefficient(kTimeRateScale / (milliseconds * 0.001f) / rate);
}

// Follows the rectified signal, with the attack coefficient while it exceeds the envelope and the
// release coefficient otherwise.
void follow(float& envelope, float x, float attack, float release)
{
    const float m = std::fabs(x);
    envelope += (m - envelope) * (m > envelope ? attack : release);
}

} // namespace DeEsserProHelpers

const vqParameterTypeSquared* DeEsserPro::typeDetectFreq()
{
    using namespace DeEsserProHelpers;
    static const vqParameterTypeSquared type("Hz", "%.0f", kDetectLowHz, kDetectHighHz);
    return &type;
}

const vqParameterTypeString* DeEsserPro::typeDetectMode()
{
    static const vqParameterTypeString type("Highpass|Bandpass", -1);
    return &type;
}

const vqParameterTypeFloat* DeEsserPro::typeSuppression()
{
    static const vqParameterTypeFloat type("dB", "%.1f", 0.0f, DeEsserProHelpers::kSuppressionDeepestDb);
    return &type;
}

const vqParameterTypeSquared* DeEsserPro::typeSupprFreq()
{
    using namespace DeEsserProHelpers;
    static const vqParameterTypeSquared type("Hz", "%.0f", kSupprLowHz, kSupprHighHz);
    return &type;
}

const vqParameterTypeFloat* DeEsserPro::typeAttack()
{
    using namespace DeEsserProHelpers;
    static const vqParameterTypeFloat type("ms", "%.0f", kAttackShortestMs, kAttackLongestMs);
    return &type;
}

const vqParameterTypeFloat* DeEsserPro::typeRelease()
{
    using namespace DeEsserProHelpers;
    static const vqParameterTypeFloat type("ms", "%.0f", kReleaseShortestMs, kReleaseLongestMs);
    return &type;
}

const vqParameterTypedB* DeEsserPro::typeLevel()
{
    static const vqParameterTypedB type("dB", "%+.1f", -100.0f, DeEsserProHelpers::kLevelTopDb, "-Inf");
    return &type;
}

DeEsserPro::DeEsserPro(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(DeEsserProHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

// Both sections get the same design and run in series, which makes the detection filter steeper
// than a single section. Passing false lets a parameter change keep the running filter state;
// prepare passes true to clear it.
void DeEsserPro::designDetector(bool reset)
{
    const float rate = getRateOrDefault();
    if (bandpassMode)
        detectorA.setBandpass(reset, detectFreq, DeEsserProHelpers::kBandpassQ, 1.0f, rate);
    else
        detectorA.setHighpass(reset, detectFreq, DeEsserProHelpers::kHighpassQ, 1.0f, rate);
    detectorB.copyCoefficients(detectorA, reset);
}

void DeEsserPro::setParameter(int index, float value)
{
    using namespace DeEsserProHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kDetectFreq:
        // Has to match the squared law and limits of typeDetectFreq, so that the displayed
        // frequency is the one used. v = 0.5 gives 1200 + 8800 x 0.25 = 3400 Hz.
        detectFreq = kDetectLowHz + (kDetectHighHz - kDetectLowHz) * v * v;
        designDetector(false);
        break;
    case kDetectMode:
        bandpassMode = v > 0.5f;
        // Goes through the Detect Freq case to redesign the filters with the new shape at the same
        // frequency.
        setParameter(kDetectFreq, values[kDetectFreq]);
        break;
    case kAudition: audition = v > 0.5f; break;
    case kThreshold:
        // Runs from -60 dB at 0 to 0 dB at 1.
        thresholdDb = kThresholdFloorDb - kThresholdFloorDb * v;
        thresholdLin = DspMath::decibelsToGain(thresholdDb);
        break;
    // The lowest gain the hold stage may reach: 0.1875 gives -9 dB, or about 0.355. At 0 the floor
    // is 1 and nothing is reduced.
    case kSuppression: suppressionFloor = DspMath::decibelsToGain(kSuppressionDeepestDb * v); break;
    case kSupprFreq:
        supprFreq = kSupprLowHz + (kSupprHighHz - kSupprLowHz) * v * v;
        supprLowpass.setLowpass(false, supprFreq, kSupprQ, 1.0f, rate);
        break;
    case kAtt: attackCoef = envelopeCoefficient(kAttackShortestMs + (kAttackLongestMs - kAttackShortestMs) * v, rate); break;
    case kRel:
        releaseCoef = envelopeCoefficient(kReleaseShortestMs + (kReleaseLongestMs - kReleaseShortestMs) * v, rate);
        break;
    case kLevel: levelTarget = kLevelScale * v * v; break;
    default: break;
    }
}

bool DeEsserPro::prepare(vqStreamInfo* info)
{
    using namespace DeEsserProHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // One sample longer than the look-ahead, so that the slot delaySamples behind the write
    // position still holds the oldest sample rather than the newest.
    const auto length = static_cast<std::size_t>(kLookAheadSeconds * rate + 1.0f);
    for (std::vector<float>& line : delayLines) {
        // The lines are reallocated just when the length changes; otherwise clearing them is
        // enough.
        if (line.size() != length)
            line.assign(length, 0.0f);
        else
            std::fill(line.begin(), line.end(), 0.0f);
    }
    writePosition = 0;
    // Comes before the filter resets and levelRamped below, which use the frequencies, detector
    // mode and level target set here.
    applyStoredValues(kNumParameters);
    designDetector(true);
    bodyLowpass.setLowpass(true, kBodyHz, kBodyQ, 1.0f, rate);
    // The suppression low-pass keeps the Suppress Freq the parameters set, with a cleared state.
    supprLowpass.setLowpass(true, supprFreq, kSupprQ, 1.0f, rate);
    std::fill(std::begin(envelopes), std::end(envelopes), 0.0f);
    sibilanceMax = bodyMax = 0.0f;
    // At least one sample, because recoveryStep divides by it.
    holdSamples = std::max<std::int32_t>(1, static_cast<std::int32_t>(kHoldSeconds * rate));
    // Recovery is linear: a rise from 0 to 1 would take as many samples as the hold, and a rise
    // from 0.355 about 65 % of that.
    recoveryStep = 1.0f / static_cast<float>(holdSamples);
    holdCounter = 0;
    heldGain = 1.0f;
    gain = 1.0f;
    delaySamples = static_cast<std::int32_t>(kLookAheadSeconds * rate);
    levelRamped = levelTarget;
    meters.reset();
    sibilance.reset();
    return true;
}

void* DeEsserPro::getData(std::uint32_t id, std::int64_t* size)
{
    float* value = nullptr;
    if (id == kSibilanceId) {
        // Taking the value also halves the stored peak, so the reading decays with the reads. The
        // result is kept in a member for the returned pointer and is replaced by the next read.
        answer = MeterScale::levelValue(sibilance.takeAndHalve());
        value = &answer;
    } else if (id == MeterId::kReduction || id == MeterId::kOutputLeft || id == MeterId::kOutputRight) {
        value = meters.read(id);
    }
    if (value == nullptr)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = sizeof(float);
    return value;
}

void DeEsserPro::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace DeEsserProHelpers;
    // The lines are empty until prepare has run, and the ring arithmetic below needs a length of
    // at least one.
    if (delayLines[0].empty()) {
        ModulationFrame::passThrough(in, out, numFrames, offset);
        return;
    }
    if (silenceTailSkips(flags, numFrames))
        return;
    // Worked out once per block; the loop adds it per sample so that Level changes do not click.
    const float levelStep = glideStep(levelRamped, levelTarget, rampStep);
    const auto length = static_cast<std::int32_t>(delayLines[0].size());
    float* lineLeft = delayLines[0].data();
    float* lineRight = delayLines[1].data();
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        levelRamped += levelStep;
        const float l = inLeft[i];
        const float r = inRight[i];
        // The ring is written backwards, so a sample from d frames ago lies at writePosition + d.
        writePosition = writePosition == 0 ? length - 1 : writePosition - 1;
        lineLeft[writePosition] = l;
        lineRight[writePosition] = r;

        float dL = 0.0f, dR = 0.0f, bL = 0.0f, bR = 0.0f;
        detectorA.processStereoSmoothed(dL, dR, l, r);
        // The second section filters the first one's output in place, so the two calls must stay
        // in this order.
        detectorB.processStereoSmoothed(dL, dR, dL, dR);
        bodyLowpass.processStereo(bL, bR, l, r);
        follow(envelopes[0], dL, attackCoef, releaseCoef);
        follow(envelopes[1], dR, attackCoef, releaseCoef);
        follow(envelopes[2], bL, attackCoef, releaseCoef);
        follow(envelopes[3], bR, attackCoef, releaseCoef);
        sibilanceMax = std::max(envelopes[0], envelopes[1]);
        bodyMax = std::max(envelopes[2], envelopes[3]);
        sibilance.offer(sibilanceMax);

        // A sibilance of exactly 0 gives minus infinity and no reduction.
        const float over = DspMath::gainToDecibels(sibilanceMax) - thresholdDb;
        // Takes off the whole overshoot: a level 6 dB above the threshold gives a gain of -6 dB,
        // about 0.5.
        gain = over > 0.0f ? DspMath::decibelsToGain(-over) : 1.0f;
        // A lower gain takes effect at once and restarts the hold. With holdSamples = 4 the
        // counter starts at 3, the gain stays for three more frames, and the fourth begins the
        // recovery. If sibilance is still present then, the first step up exceeds gain and the
        // next frame pulls it back and holds again.
        if (heldGain > gain) {
            heldGain = gain;
            holdCounter = holdSamples - 1;
        } else {
            const std::int32_t before = holdCounter;
            holdCounter -= 1;
            if (before <= 0) {
                holdCounter = 0;
                heldGain += recoveryStep;
            }
        }
        // The floor is applied after the clamp, so Suppression limits the depth however far the
        // level is over the threshold. It is also stored back, so recovery starts from the floor
        // and not from the deeper gain.
        heldGain = std::max(std::clamp(heldGain, 0.0f, 1.0f), suppressionFloor);
        meters.reduction.offerLower(heldGain);

        // The sum stays below twice the length, so one subtraction is enough to wrap it.
        std::int32_t readAt = static_cast<std::int32_t>(static_cast<float>(delaySamples) + 0.5f) + writePosition;
        if (readAt >= length)
            readAt -= length;
        float lL = 0.0f, lR = 0.0f;
        const float xL = lineLeft[readAt];
        const float xR = lineRight[readAt];
        supprLowpass.processStereoSmoothed(lL, lR, xL, xR);
        float yL, yR;
        // Audition plays the detection band without delay or reduction, though Level still
        // applies.
        if (audition) {
            yL = dL * levelRamped;
            yR = dR * levelRamped;
        } else {
            // The low-passed part stays whole and the rest is scaled. At heldGain 1 the delayed
            // input comes back unchanged; at 0.355 what lies above the suppression frequency drops
            // by about 9 dB.
            yL = (lL + (xL - lL) * heldGain) * levelRamped;
            yR = (lR + (xR - lR) * heldGain) * levelRamped;
        }
        outLeft[i] = yL;
        outRight[i] = yR;
        meters.offerOutput(yL, yR);
    }
}

} // namespace Ysk::Z5M

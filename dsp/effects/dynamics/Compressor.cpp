/*
 * Compresses a stereo or mono signal by turning detector power into one gain shared by both
 * channels. Knee and Ratio fill gainTable through rebuildCurve, while Threshold and Mode set
 * thresholdFactor. For a frame, computeGain updates the averaged power, the envelope and the gain
 * in that order, and targetGain looks up the table. process puts the side-chain tilt and output
 * smoothing around computeGain; the per-sample calls use it directly. These paths share one
 * detector state, and prepare has to run first because it sets the rate-dependent coefficients.
 */
#include "dsp/effects/dynamics/Compressor.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/dynamics/DynamicsLaws.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr float kLn10000 = 9.21034f;
constexpr float kDbToPowerOctaves = 0.1155245f; // ln 2 / 6: 6 dB counts as one octave of amplitude
// Just under 4, so Knee 1 gives row 3 with fraction 0.999 and row + 1 stays inside the table. Knee
// 0.5 gives 1.9995, which is nearly the hard knee of row 2.
constexpr float kKneeRowSpan = 3.999f;
constexpr float kFirstKneePoint = -18.0f;
constexpr float kKneePointStep = 3.0f;
// The factor is 10000^(1.45 - v), so the full range of v covers 40 dB of power. At v = 0.5 in Peak
// it is about 6310 x 2 = 12619. The table's 0 dB point lies at x = 128, so the threshold falls at
// a power of about 0.0101, or -20 dB.
constexpr float kThresholdOffset = 1.45f;
constexpr float kPeakThresholdScale = 2.0f;
constexpr float kOptoThresholdScale = 4.0f; // Opto sits 3 dB lower
constexpr float kUnityBelow = 2.0f;         // detector values up to here give no reduction
// The biased float exponent of values from 2 up to 4, which form the first table segment.
constexpr int kExponentBase = 128;
// Limits n to 30, so that n + 1 is still the last entry of the 32-entry gainTable. Infinity and
// NaN, with exponent 255, are capped here too.
constexpr int kExponentCap = 158;
constexpr float kMantissaScale = 1.0f / 8388608.0f;
constexpr float kPunchRateBase = 8.0f;
constexpr float kPunchRateSlope = 8.0f;
constexpr float kAdaptRateBase = 10.0f;
constexpr float kAdaptRateSlope = 12.0f;
constexpr float kRmsDetectorRate = 1000.0f;
constexpr float kLowShelfAbove = 100.0f; // Hz, boosting
constexpr float kLowShelfBelow = 250.0f; // Hz, cutting
constexpr float kHighShelfAbove = 2500.0f;
constexpr float kHighShelfBelow = 800.0f;
constexpr float kSideChainActiveAbove = 0.05f;
constexpr float kDenormalOffset = Ysk::Z5M::Denormals::kAntiDenormalOffset;
// 1 / 0.99, so that a ratio of 100 maps to 1.
constexpr float kRatioNormalise = 1.010101f;
constexpr float kRatioMin = 1.0f;
constexpr float kRatioMax = 100.0f;

struct ModePreset {
    float punch;
    float adapt;
};
// Indexed by the Mode step, so the rows must keep the order of the "Peak|RMS|Opto" string and of
// the Mode enum.
constexpr ModePreset kModePresets[3] = { { 0.0f, 0.75f }, { 0.4f, 0.0f }, { 0.1f, 0.25f } };

const vqParameterTypeString* typeMode()
{
    static const vqParameterTypeString type("Peak|RMS|Opto", -1);
    return &type;
}

} // namespace

namespace CompressorHelpers {

const vqParameterInfo* parameterInfoTable()
{
    // Rows must stay in the order of the Parameter enum, whose numbers index both values and the
    // cases of setParameter.
    static const auto table = parameterTable<Compressor::kNumParameters>({
        param("Mode").type(typeMode()).flags(2),
        param("Knee").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Threshold").type(Z5Effect::typeFloat()).byDefault(0.5f),
        param("Ratio").type(Compressor::typeRatio()).byDefault(0.505f),
        param("Attack").type(Compressor::typeAttack()).byDefault(0.5f),
        param("Release").type(Compressor::typeRelease()).byDefault(0.5f),
        param("LowSens").named("Low Sens").type(Compressor::typeSensitivity()).byDefault(0.5f),
        param("HighSens").named("High Sens").type(Compressor::typeSensitivity()).byDefault(0.5f),
        param("Output").type(Compressor::typeOutputGain()).byDefault(0.5f),
        param("Punch").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Adapt").type(Z5Effect::typePercent()),
        param("AdaptRate").named("Adapt Rate").type(Z5Effect::typePercent()).byDefault(0.33f),
    });
    return table.data();
}

} // namespace CompressorHelpers

// Each row starts at -18 for an input of -18, so gainTable[0] is 1 and the curve joins the unity
// range below it without a step. Row 4 ends by rising 3 dB per point, which leaves a constant 15
// dB of reduction for loud input.
const float Compressor::kKneeTable[kKneeRows][kKneePoints] = {
    { -18, -15.5f, -13.1f, -11.1f, -9, -7.3f, -5.6f, -4.2f, -3, -2, -1.3f, -0.7f, -0.4f, -0.2f, 0, 0, 0 },
    { -18, -15, -12, -9, -6.3f, -4.2f, -2.7f, -1.4f, -0.6f, -0.2f, 0, 0, 0, 0, 0, 0, 0 },
    { -18, -15, -12, -9, -6, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { -18, -15, -12, -9, -6, -3, 0, 2.2f, 3.2f, 3, 2.1f, 1.2f, 0.7f, 0.3f, 0.2f, 0, 0 },
    { -18, -15, -12, -9, -6, -3, 0, 1.8f, 2.5f, 2.5f, 2.2f, 2.8f, 4.1f, 6.3f, 9, 12, 15 },
};

// Ratio type ---------------------------------------------------------------------------------

Compressor::vqParameterTypeCompressorRatio::vqParameterTypeCompressorRatio()
    : vqParameterTypeFloat(nullptr, "%.1f:1", kRatioMin, kRatioMax)
{
}

void Compressor::vqParameterTypeCompressorRatio::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::writeFormatted(out, capacity, v > kWholeAbove ? "%.0f:1" : format,
                              static_cast<double>(DynamicsLaws::ratio(v)));
}

float Compressor::vqParameterTypeCompressorRatio::parseValue(const char* text, float current) const
{
    return fromRatio(parseWithDefault(text, current));
}

float Compressor::vqParameterTypeCompressorRatio::fromRatio(float r)
{
    // Written as a negation so that NaN also gives 0. A ratio of 2 gives 0.5 x 1.010101 = 0.505,
    // the default of Ratio.
    if (!(r >= kRatioMin))
        return 0.0f;
    if (r > kRatioMax)
        return 1.0f;
    return (1.0f - 1.0f / r) * kRatioNormalise;
}

const Compressor::vqParameterTypeCompressorRatio* Compressor::typeRatio()
{
    static const vqParameterTypeCompressorRatio type;
    return &type;
}

const vqParameterTypeCutBoost* Compressor::typeSensitivity()
{
    static const vqParameterTypeCutBoost type(-12.0f, 12.0f);
    return &type;
}

const vqParameterTypeCutBoost* Compressor::typeOutputGain()
{
    static const vqParameterTypeCutBoost type(-20.0f, 20.0f);
    return &type;
}

const vqParameterTypeExp* Compressor::typeAttack()
{
    static const vqParameterTypeExp type("s", nullptr, 0.00001f, 0.1f);
    return &type;
}

const vqParameterTypeExp* Compressor::typeRelease()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 10.0f);
    return &type;
}

// Module -------------------------------------------------------------------------------------

Compressor::Compressor(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(CompressorHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
    // Setting Knee runs rebuildCurve, which fills both curve arrays from the values of Knee and
    // Ratio. The curve does not depend on the sample rate, so it can be built before prepare.
    setParameter(kKnee, values[kKnee]);
}

void Compressor::updateThreshold()
{
    thresholdFactor = std::exp((kThresholdOffset - values[kThreshold]) * kLn10000) *
                      (opto ? kOptoThresholdScale : kPeakThresholdScale);
}

void Compressor::rebuildCurve()
{
    // Clamped so that a value a module computes itself can never leave the knee table.
    const float knee = std::clamp(values[kKnee], 0.0f, 1.0f);
    const float ratio = values[kRatio];
    const float s = knee * kKneeRowSpan;
    const int row = std::min(static_cast<int>(s), kKneeRows - 2);
    const float f = s - static_cast<float>(row);
    for (int i = 0; i < kKneePoints; ++i) {
        const float input = kFirstKneePoint + kKneePointStep * static_cast<float>(i);
        const float curve = kKneeTable[row][i] + (kKneeTable[row + 1][i] - kKneeTable[row][i]) * f;
        // Ratio blends between no change at 0 and the full knee curve at 1. On the hard knee with
        // Ratio 0.5, an input of +6 dB gives (0 - 6) x 0.5 + 6 = 3 dB, stored as a gain of about
        // 0.707.
        const float output = (curve - input) * ratio + input;
        kneeCurve[i] = output;
        gainTable[i] = std::exp((output - input) * kDbToPowerOctaves);
    }
    // Repeating the last step's quotient extends the curve as a straight line in dB beyond +30.
    // With the hard knee and Ratio 1, q is about 0.707, 3 dB more reduction per entry.
    const float q = gainTable[kKneePoints - 1] / gainTable[kKneePoints - 2];
    for (int j = kKneePoints; j < kGainTableSize; ++j)
        gainTable[j] = gainTable[j - 1] * q;
}

void Compressor::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kMode: {
        const int mode = typeMode()->toStep(v);
        if (mode >= kPeak && mode <= kOpto) {
            opto = mode == kOpto;
            // Mode overwrites Punch and Adapt through setParameter, so a caller that wants its own
            // values must set them after Mode.
            setParameter(kPunch, kModePresets[mode].punch);
            setParameter(kAdapt, kModePresets[mode].adapt);
            // With a coefficient of 1, Peak and Opto take the instantaneous power. RMS averages
            // over about 1 ms: at 48 kHz the coefficient is 1000 / 48000, about 0.021.
            detectorCoef = mode == kRms ? kRmsDetectorRate * invSampleRate : 1.0f;
        }
        // Needed here as well as for Threshold, because opto selects the scale of the factor.
        updateThreshold();
        break;
    }
    case kKnee:
    case kRatio:
        rebuildCurve();
        break;
    case kThreshold:
        updateThreshold();
        break;
    case kAttack:
        attackCoef = DynamicsLaws::attackCoefficient(v, invSampleRate);
        break;
    case kRelease:
        releaseCoef = DynamicsLaws::releaseCoefficient(v, invSampleRate);
        break;
    case kLowSens:
    case kHighSens: {
        // The band's gain in the key is 1 + amount = 4 v². v = 0.5 gives amount 0 and leaves the
        // key flat, v = 1 gives 3 and a gain of 4 (+12 dB), and v = 0 gives -1, which takes the
        // band out.
        const float amount = 4.0f * v * v - 1.0f;
        if (index == kLowSens) {
            lowAmount = amount;
            lowCoef = onePoleCoefficient((v > 0.5f ? kLowShelfAbove : kLowShelfBelow) * invSampleRate);
        } else {
            highAmount = amount;
            highCoef = onePoleCoefficient((v > 0.5f ? kHighShelfAbove : kHighShelfBelow) * invSampleRate);
        }
        // Near-centre settings skip the filters: Low Sens 0.506 with High Sens 0.5 sums to about
        // 0.024 and counts as flat.
        sideChainActive = std::fabs(lowAmount) + std::fabs(highAmount) > kSideChainActiveAbove;
        break;
    }
    case kOutput:
        if (!outputLocked)
            outputGain = DynamicsLaws::outputGain(v);
        break;
    case kPunch:
        // A higher Punch slows the envelope's fall: the rate goes from e^8, about 2981, at 0 down
        // to 1 at 1.
        punchCoef = DynamicsLaws::rateCoefficient(std::exp(kPunchRateBase - kPunchRateSlope * v), invSampleRate);
        break;
    case kAdapt:
        adaptAmount = v;
        break;
    case kAdaptRate:
        adaptRateCoef = DynamicsLaws::rateCoefficient(std::exp(kAdaptRateBase - kAdaptRateSlope * v), invSampleRate);
        break;
    default:
        break;
    }
}

bool Compressor::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    lowStateLeft = lowStateRight = highStateLeft = highStateRight = 0.0f;
    if (numTotal > 0) {
        // Mode goes ahead of the other parameters because it sets opto and the Punch and Adapt
        // presets. The coefficients are recomputed here since they depend on invSampleRate.
        setParameter(kMode, values[kMode]);
        applyStoredValues(numTotal, kThreshold);
    }
    adaptiveLevel = 0.0f;
    gain = 1.0f;
    envelope = 0.0f;
    powerAverage = 0.0f;
    meterHold.reset();
    // Starts the smoothed gain at its target, so that the first block does not fade in from an old
    // value.
    outputGainSmoothed = outputGain;
    return true;
}

// Maps a scaled power to a gain by using the float's exponent as a base-2 logarithm. One table
// entry covers a doubling of power, about 3 dB, so no logarithm call is needed per sample.
float Compressor::targetGain(float x) const
{
    if (x <= kUnityBelow)
        return 1.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = std::min(static_cast<int>((bits >> 23) & 0xFFu), kExponentCap);
    const int n = exponent - kExponentBase;
    const float fraction = static_cast<float>(bits & 0x7FFFFFu) * kMantissaScale;
    const float w = 1.0f - fraction;
    // Weights the lower entry: 1 at the start of a segment, falling to 0 at its end, so
    // neighbouring segments meet. For x = 3, n is 0, w is 0.5 and q is 0.375; the bend roughly
    // follows log2, where a linear blend would give 0.5.
    const float q = (w * w + w) * 0.5f;
    return gainTable[n + 1] + (gainTable[n] - gainTable[n + 1]) * q;
}

// Runs once per frame, as it advances the detector and gain by one sample. Power is a squared
// amplitude, which is why the table steps are 3 dB apart.
float Compressor::computeGain(float power)
{
    onePoleStep(powerAverage, detectorCoef, power);
    onePoleStep(adaptiveLevel, adaptRateCoef, adaptAmount * powerAverage + kDenormalOffset);
    // The envelope jumps up to a louder level at once but falls gradually, towards adaptiveLevel
    // rather than zero. With Adapt 0.75, a steady signal leaves the floor at three quarters of its
    // average power, which shortens the recovery after peaks.
    if (powerAverage > envelope)
        envelope = powerAverage;
    else
        onePoleStep(envelope, punchCoef, adaptiveLevel);
    float x = envelope * thresholdFactor;
    // Opto feeds back the gain of the previous sample, so existing reduction lowers the level the
    // table sees. This must stay ahead of the gain update below.
    if (opto)
        x *= gain;
    const float target = targetGain(x);
    // A falling gain uses the attack coefficient and a rising one the release.
    gain += (target - gain) * (gain > target ? attackCoef : releaseCoef);
    meterHold.offer(gain);
    return gain;
}

void Compressor::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // Skipped blocks empty the detector, but gain and the tilt filters keep their state.
    if (silenceTailSkips(flags, numFrames)) {
        powerAverage = envelope = adaptiveLevel = 0.0f;
        meterHold.reset();
        return;
    }
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        // Both inputs are read before either output is written, so the blocks may be processed in
        // place.
        const float left = inLeft[i];
        const float right = inRight[i];
        float keyLeft = left;
        float keyRight = right;
        if (sideChainActive) {
            // The small offset keeps the recursive filter states out of the denormal range during
            // silence. It goes into the key alone; the output is computed from left and right.
            const float l = left + kDenormalOffset;
            const float r = right + kDenormalOffset;
            onePoleStep(lowStateLeft, lowCoef, l);
            onePoleStep(lowStateRight, lowCoef, r);
            onePoleStep(highStateLeft, highCoef, l);
            onePoleStep(highStateRight, highCoef, r);
            keyLeft = l + lowAmount * lowStateLeft + highAmount * (l - highStateLeft);
            keyRight = r + lowAmount * lowStateRight + highAmount * (r - highStateRight);
        }
        // The louder channel sets the gain for both, which keeps the stereo image from shifting.
        const float g = computeGain(std::max(keyLeft * keyLeft, keyRight * keyRight));
        outputGainSmoothed += (outputGain - outputGainSmoothed) * rampStep;
        const float factor = g * outputGainSmoothed;
        outLeft[i] = left * factor;
        outRight[i] = right * factor;
    }
    // Rests the tilt filters while they are bypassed, so that turning the tilt on later does not
    // start from old audio.
    if (!sideChainActive)
        lowStateLeft = lowStateRight = highStateLeft = highStateRight = kDenormalOffset;
    // The gain law reads a NaN level as the deepest reduction, so a NaN in the detector would hold
    // the module near silence without ever reaching the output: checked once a block, it clears
    // the module.
    if (!std::isfinite(powerAverage + envelope + adaptiveLevel + gain + lowStateLeft + lowStateRight +
                       highStateLeft + highStateRight))
        prepare(streamInfo);
}

void Compressor::processStereoSample(float* left, float* right)
{
    const float factor = computeGain(std::max(*left * *left, *right * *right)) * outputGain;
    *left *= factor;
    *right *= factor;
}

void Compressor::processStereoSampleKeyed(float* left, float* right, float keyLeft, float keyRight)
{
    const float g = computeGain(std::max(keyLeft * keyLeft, keyRight * keyRight));
    outputGainSmoothed += (outputGain - outputGainSmoothed) * rampStep;
    const float factor = g * outputGainSmoothed;
    *left *= factor;
    *right *= factor;
}

// Uses the same single envelope and gain as the stereo calls, so one instance serves one mono
// stream. Feeding it two channels in turn would advance the detector twice per frame.
float Compressor::processSample(float sample)
{
    return sample * computeGain(sample * sample) * outputGain;
}

void Compressor::setFixedOutputGain(float fixedGain)
{
    // The lock also holds through prepare, which reapplies the parameters but leaves outputGain
    // alone in the Output case.
    outputLocked = true;
    outputGain = fixedGain;
}

void* Compressor::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kKneeCurveId || id == kKneeCurveTag) {
        if (size != nullptr)
            *size = static_cast<std::int64_t>(sizeof kneeCurve);
        // Hands out the live array, which the next Knee or Ratio change rewrites.
        return kneeCurve;
    }
    if (id == MeterId::kReduction) {
        // Reading takes the hold, so two readers would share its minima between them. The result
        // lives in a member and is overwritten by the next meter read.
        meterValue = MeterScale::gainValue(std::min(meterHold.takeAndRelax(), 1.0f));
        if (size != nullptr)
            *size = static_cast<std::int64_t>(sizeof meterValue);
        return &meterValue;
    }
    return Z5Effect::getData(id, size);
}

} // namespace Ysk::Z5M

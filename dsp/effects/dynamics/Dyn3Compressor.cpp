/*
 * Turns the louder of the two channels into one gain per sample and applies it to both. An
 * envelope follower tracks that peak, a table converts it to octaves, and one of three quadratic
 * segments gives the reduction, which becomes a power of two. The threshold, ratio, knee and
 * output setters only move targets; process eases the copies it uses towards them, and prepare
 * starts those copies on the targets. The curve is derived from threshold, ratio and knee
 * together, so a change to one of them has to end in rebuildCurve.
 */
#include "dsp/effects/dynamics/Dyn3Compressor.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/DynamicsLaws.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace Dyn3CompressorHelpers {

constexpr float kThresholdRangeDb = -60.0f;
constexpr float kDbPerOctave = 6.0206f;
constexpr float kKneeDb = 1.5f;         // knee width v x 1.5 / log10(2) octaves, 30 v dB
constexpr float kLog10Of2 = 0.30103f;
constexpr float kOutputRangeDb = 30.0f;
constexpr float kLn10 = 2.302585f;
constexpr float kGlideRate = 265.0f;    // per second, stepped every eight samples
constexpr float kEnvelopeStart = 0.1f;
// Stores a curve value of zero as 1e-14, so a glide towards it settles on a normal float instead
// of shrinking into subnormals; next to ordinary coefficients it vanishes in rounding.
constexpr double kCurveOffset = 1e-14;
// Just under 4096, so an envelope of exactly 1 still falls inside the last segment, at 4095.999.
constexpr float kTableScale = 4095.999f;
constexpr int kLastSegment = Dyn3Compressor::kLog2TableSize - 2;

const vqParameterTypeFloat* typeThreshold()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -60.0f, 0.0f);
    return &type;
}

const vqParameterTypeExp* typeAttack()
{
    static const vqParameterTypeExp type("s", nullptr, 0.0001f, 0.3f);
    return &type;
}

const vqParameterTypeExp* typeRelease()
{
    static const vqParameterTypeExp type("s", nullptr, 0.01f, 4.0f);
    return &type;
}

const vqParameterTypeFloat* typeOutput()
{
    static const vqParameterTypeFloat type("dB", "%.1f", 0.0f, 30.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Dyn3Compressor::kNumParameters>({
        param("Threshold").type(typeThreshold()).byDefault(0.8f),
        param("Ratio").type(Dyn3Compressor::typeRatio()).byDefault(0.75f),
        param("Knee").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Attack").type(typeAttack()).byDefault(0.5f),
        param("Release").type(typeRelease()).byDefault(0.5f),
        param("Output").type(typeOutput()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

// Covers the fraction coef of the remaining distance. With 265 / sampleRate per step and a step
// every eight samples, the time constant is about 30 ms at any usual sample rate.
void dyn3Glide(float& now, float target, float coef) { now -= (now - target) * coef; }

void dyn3Glide(Dyn3Compressor::Segment& now, const Dyn3Compressor::Segment& target, float coef)
{
    dyn3Glide(now.a, target.a, coef);
    dyn3Glide(now.b, target.b, coef);
    dyn3Glide(now.c, target.c, coef);
}

} // namespace Dyn3CompressorHelpers

Dyn3Compressor::vqParameterTypeRatioDyn3::vqParameterTypeRatioDyn3()
    : vqParameterTypeFloat(nullptr, "%.1f:1", 1.0f, 100.0f)
{
}

// Uses the same law as setRatio, so the text matches the ratio applied: 0.75 gives 1 / 0.2575,
// shown as 3.9:1. The 1 to 100 range given to the base type plays no part here.
void Dyn3Compressor::vqParameterTypeRatioDyn3::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::writeFormatted(out, capacity, format, static_cast<double>(DynamicsLaws::ratio(v)));
}

float Dyn3Compressor::vqParameterTypeRatioDyn3::parseValue(const char* text, float current) const
{
    return Compressor::vqParameterTypeCompressorRatio::fromRatio(parseWithDefault(text, current));
}

const Dyn3Compressor::vqParameterTypeRatioDyn3* Dyn3Compressor::typeRatio()
{
    static const vqParameterTypeRatioDyn3 type;
    return &type;
}

Dyn3Compressor::Dyn3Compressor(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // log2(0) is minus infinity, which would make the interpolation in the first segment useless,
    // so entry 0 is set by hand.
    log2Table[0] = kLog2TableFloor;
    for (int i = 1; i < kLog2TableSize; ++i)
        log2Table[i] = static_cast<float>(std::log2(static_cast<double>(i) / (kLog2TableSize - 1)));
    declareParameters(Dyn3CompressorHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

// Per-sample coefficient that leaves about a tenth of the distance after the given time. 10 ms at
// 48 kHz is 480 samples: 2.3026 / 482.3 = 0.00477, and 0.99523 to the power 480 is about 0.1. A
// time or sample rate of 0 gives 1, an immediate step.
float Dyn3Compressor::timeCoefficient(float seconds) const
{
    return Dyn3CompressorHelpers::kLn10 / (Dyn3CompressorHelpers::kLn10 + seconds * sampleRate);
}

void Dyn3Compressor::updateOutputGain()
{
    outputGain = DspMath::decibelsToGain(Dyn3CompressorHelpers::kOutputRangeDb * outputNorm);
}

// The knee segment equals -q x² with x measured from the knee start, but is written in d, measured
// from the knee end, like the segment above it. Both give -s k / 2 at d = 0, so the curve has no
// jump. With t = -2, k = 2 and r = 2, the knee runs from -3 to -1 and both give -0.5 there; a
// level of 0 has d = 1 and is reduced by 1 octave.
void Dyn3Compressor::rebuildCurve()
{
    const double r = ratio;
    const double t = thresholdOct;
    const double k = kneeOct;
    const double s = 1.0 - 1.0 / r;
    // A knee of 0 would divide by zero; q = 0 leaves a hard corner at the threshold.
    const double q = k == 0.0 ? 0.0 : s / (2.0 * k);
    const double a = t - k / 2.0;
    const double b = t + k / 2.0;
    auto stored = [](double x) { return static_cast<float>(x + Dyn3CompressorHelpers::kCurveOffset); };
    kneeStart = stored(a);
    kneeEnd = stored(b);
    kneeWidth = stored(b - a);
    below = { stored(0.0), stored(0.0), stored(0.0) };
    knee = { stored(-q), stored(2.0 * q * (a - b)), stored(-q * (b - a) * (b - a)) };
    above = { stored(0.0), stored(1.0 / r - 1.0), stored(s * t + (1.0 / r - 1.0) * b) };
}

void Dyn3Compressor::setThreshold(float inverted)
{
    using namespace Dyn3CompressorHelpers;
    thresholdOct = inverted * kThresholdRangeDb / kDbPerOctave;
    updateOutputGain();
    rebuildCurve();
}

void Dyn3Compressor::setRatio(float v)
{
    ratio = DynamicsLaws::ratio(v);
    updateOutputGain();
    rebuildCurve();
}

void Dyn3Compressor::setKnee(float v)
{
    using namespace Dyn3CompressorHelpers;
    kneeOct = v * kKneeDb / kLog10Of2;
    rebuildCurve();
}

void Dyn3Compressor::setAttack(float v)
{
    attackCoef = timeCoefficient(Dyn3CompressorHelpers::typeAttack()->toPlain(v));
}

void Dyn3Compressor::setRelease(float v)
{
    releaseCoef = timeCoefficient(Dyn3CompressorHelpers::typeRelease()->toPlain(v));
}

void Dyn3Compressor::setOutput(float v)
{
    outputNorm = v;
    updateOutputGain();
}

void Dyn3Compressor::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    switch (index) {
    case kThreshold: setThreshold(1.0f - value); break;
    case kRatio: setRatio(value); break;
    case kKnee: setKnee(value); break;
    case kAttack: setAttack(value); break;
    case kRelease: setRelease(value); break;
    case kOutput: setOutput(value); break;
    case kMix: mix.target = value; break;
    default: break;
    }
}

bool Dyn3Compressor::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Makes the first processed sample take a glide step. The countdown carries over between
    // blocks, so the step rhythm does not depend on block size.
    glideCountdown = 1;
    kneeOct = 0.0f;
    ratio = 1.0f;
    glideCoef = Dyn3CompressorHelpers::kGlideRate * invSampleRate;
    envelope = Dyn3CompressorHelpers::kEnvelopeStart;
    applyStoredValues(numTotal);
    // These copies must come after the stored values are applied; otherwise playback would open
    // with a glide from stale settings.
    outputGainNow = outputGain;
    belowNow = below;
    kneeNow = knee;
    aboveNow = above;
    kneeStartNow = kneeStart;
    kneeWidthNow = kneeWidth;
    mix.snap();
    meters.reset();
    // Without a sample rate the window is empty, and process then skips RMS metering and its
    // division by the length.
    const auto length = sampleRate > 0.0f ? static_cast<std::int32_t>(sampleRate * kHistorySeconds) : 0;
    inputRms.reset(length);
    outputRms.reset(length);
    historyLength = inputRms.history.length;
    historyPosition = 0;
    tailLength = historyLength;
    return true;
}

void Dyn3Compressor::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                             std::int64_t offset)
{
    using namespace Dyn3CompressorHelpers;
    // A skipped block returns before any sample is computed. The envelope restarts from 0, and the
    // output gain and knee position jump to their targets, as nothing is heard gliding.
    if (silenceTailSkips(flags, numFrames)) {
        envelope = 0.0f;
        outputRms.maximum.reset();
        inputRms.maximum.reset();
        meters.resetPeaks();
        outputGainNow = outputGain;
        kneeStartNow = kneeStart;
        kneeWidthNow = kneeWidth;
        return;
    }
    mix.begin(rampStep);
    const bool metersRms = historyLength > 0;
    const double inverseLength = metersRms ? 1.0 / static_cast<double>(historyLength) : 0.0;
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        mix.advance();
        if (--glideCountdown <= 0) {
            dyn3Glide(outputGainNow, outputGain, glideCoef);
            dyn3Glide(belowNow, below, glideCoef);
            dyn3Glide(kneeNow, knee, glideCoef);
            dyn3Glide(aboveNow, above, glideCoef);
            dyn3Glide(kneeStartNow, kneeStart, glideCoef);
            dyn3Glide(kneeWidthNow, kneeWidth, glideCoef);
            glideCountdown = kGlideInterval;
        }
        const float left = inLeft[i];
        const float right = inRight[i];
        meters.offerInput(left, right);
        if (metersRms)
            inputRms.push((left + right) * 0.5f, historyPosition, inverseLength);

        // Taking the larger channel gives both sides the same gain, so the stereo balance holds.
        // The small offset keeps the peak above zero, so in silence the envelope levels off near
        // 1e-10.
        const float p = std::max(std::fabs(left), std::fabs(right)) + peakOffset;
        // Release decays towards zero, not towards the current peak; the attack branch takes over
        // once the envelope drops to the peak.
        if (p - envelope >= 0.0f)
            onePoleStep(envelope, attackCoef, p);
        else
            envelope -= releaseCoef * envelope;

        const float t = envelope * kTableScale;
        // The limit is tested before the cast, so a huge or NaN envelope never reaches the integer
        // conversion and index + 1 stays within the table. Above full scale the last segment is
        // extended as a straight line.
        const int index = t < static_cast<float>(kLastSegment) ? static_cast<int>(t) : kLastSegment;
        const float x = log2Table[index] + (log2Table[index + 1] - log2Table[index]) * (t - static_cast<float>(index)) -
                        kneeStartNow;
        const Segment* segment = &belowNow;
        float d = x;
        // x is the distance above the knee start. Below it d stays x; otherwise d is measured from
        // the knee end, negative inside the knee, as the coefficients expect.
        if (x >= 0.0f) {
            d = x - kneeWidthNow;
            segment = d < 0.0f ? &kneeNow : &aboveNow;
        }
        const float reduction = (segment->a * d + segment->b) * d + segment->c;
        const float g = std::exp(reduction * ln2);
        // Offered before the output gain and mix, so the meter shows the compressor's own
        // reduction.
        meters.reduction.offer(g);

        // Output gain acts on the wet share only; at a mix of 0 the input passes at its own level.
        const float wet = outputGainNow * g * mix.current;
        const float dry = 1.0f - mix.current;
        const float outL = left * dry + left * wet;
        const float outR = right * dry + right * wet;
        outLeft[i] = outL;
        outRight[i] = outR;
        meters.offerOutput(outL, outR);
        if (metersRms) {
            // Both RMS windows share one position, so it advances only after the input and output
            // of this sample are stored.
            outputRms.push((outL + outR) * 0.5f, historyPosition, inverseLength);
            if (++historyPosition >= historyLength)
                historyPosition = 0;
        }
    }
}

// A meter read relaxes the peak or reduction it returns, so polling changes what the next read
// sees. Other ids go to the base class, and size may be null.
void* Dyn3Compressor::getData(std::uint32_t id, std::int64_t* size)
{
    float* answer = id == MeterId::kInputRms    ? inputRms.read()
                    : id == MeterId::kOutputRms ? outputRms.read()
                                                : meters.read(id);
    if (answer == nullptr)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sizeof(float));
    return answer;
}

} // namespace Ysk::Z5M

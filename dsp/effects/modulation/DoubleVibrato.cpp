/*
 * Bends pitch by reading one circular line per channel at a delay that two table LFOs move, then
 * mixes the read with a cross-modulation term and the input. The parameter setter stores targets;
 * the block path reaches them through ramps, smoothing and random draws, while the per-sample path
 * skips the draws. Both paths share lines, phases and the depth ramp, and keep one order: write
 * the input, update the scales, read, advance. Prepare must first size the lines from stream info.
 */
#include "dsp/effects/modulation/DoubleVibrato.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/modulation/TapeWobbleTable.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace DoubleVibratoHelpers {
namespace Wave = TapeWobbleTable;

// The exponent holds the rate, so smoothing takes the same time at any rate: the distance left
// falls to 1/e in about 1/48 s. At 96 kHz the factor per sample is the square root of 0.999.
constexpr float kRateSmoothingBase = 1.392206e-21f; // 1 − c = base^(1 / rate): 0.999 per sample at 48 kHz
constexpr float kCrossModLowPassHz = 50.0f;
constexpr float kCrossModGain = 12.0f;
constexpr float kVaryReach = 0.99f;
constexpr float kVaryMinSeconds = 0.4f;
constexpr float kVarySpanSeconds = 0.8f;
constexpr float kDepthPeriodSeconds = 0.1f;
constexpr float kSampleDepthPeriodSeconds = 0.3f;
constexpr float kSlowDrawsPerCycle = 4.0f;
constexpr float kDriftScale = 4.0f;
// A value of 0.5 gives 20 × 0.25 + 0.2 = 5.2 Hz; zero still leaves 0.2 Hz, so the LFO keeps
// moving.
constexpr float kExternalRate[2] = { 20.0f, 0.2f }; // a v² + b Hz
// The inner compressor's settings: (index, value).
constexpr std::pair<int, float> kCompressorSettings[] = {
    { Compressor::kAttack, 0.0f }, { Compressor::kThreshold, 0.7f }, { Compressor::kKnee, 0.5f },
    { Compressor::kOutput, 0.6f } };

const vqParameterInfo* parameterInfoTable()
{
    // Row order must match the Parameter enum, since values are set and read by index. The last
    // row, the depth offset, lies past kNumVisible, and its default of 1 leaves the depth
    // unscaled.
    static const auto table = parameterTable<DoubleVibrato::kNumParameters>({
        param("VibDepth").named("Pitch Depth").type(Z5Effect::typePercent()),
        param("VibVary").named("Pitch Vary").type(Z5Effect::typePercent()),
        param("VibFlutterRate").named("Pitch Fast Rate").type(DoubleVibrato::typeFastRate()).byDefault(0.35f),
        param("VibDrift").named("Pitch Drift").type(Z5Effect::typePercent()).byDefault(0.3f),
        param("VibStereo").named("Pitch Stereo").type(Z5Effect::typePercent()),
        param("VibWowRate").named("Pitch Slow Rate").type(DoubleVibrato::typeSlowRate()).byDefault(0.5f),
        param("VibXMod").named("Pitch X-Mod").type(Z5Effect::typePercent()),
        param("VibXModType").named("Pitch X-Mod Type").type(DoubleVibrato::typeCrossModKinds()),
        param("VibMix").named("Pitch Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("VibWowFluttBal").named("Pitch Fast/Slow").type(DoubleVibrato::typeBalance()),
        param("VibDepthOffset").named("Pitch Depth Offset").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace DoubleVibratoHelpers

void DoubleVibrato::TriangleRamp::restart(std::int32_t newPeriod, float current, float target)
{
    period = std::max<std::int32_t>(newPeriod, 1);
    countdown = period;
    increment = (target - current) / static_cast<float>(period);
}

// The weight climbs from 0 to 2 at mid-period and falls again. For a period of 4 the countdowns 4,
// 3, 2, 1 give 0, 1, 2, 1, which sum to 4 and so cover the whole distance. An odd period sums to
// slightly less (3 gives 2.67), but the next restart begins at the value reached, so no error
// builds up.
float DoubleVibrato::TriangleRamp::weightedIncrement() const
{
    const float p = static_cast<float>(countdown) / static_cast<float>(period);
    return increment * (p < 0.5f ? 4.0f * p : 4.0f - 4.0f * p);
}

const vqParameterTypeFloat* DoubleVibrato::typeFastRate()
{
    static const vqParameterTypeFloat type("Hz", "%.2f", 0.5f, 20.0f);
    return &type;
}

const vqParameterTypeFloat* DoubleVibrato::typeSlowRate()
{
    return DoubleVibratoHelpers::Wave::slowRateType();
}

const vqParameterTypeString* DoubleVibrato::typeCrossModKinds()
{
    static const vqParameterTypeString type("Mult|Diff", -1);
    return &type;
}

const vqParameterTypeStyleMix* DoubleVibrato::typeBalance()
{
    return DoubleVibratoHelpers::Wave::balanceType();
}

float DoubleVibrato::lfoAt(const float* table, float phase)
{
    return std::max(0.0f, DoubleVibratoHelpers::Wave::at(table, phase) + 1.0f);
}

DoubleVibrato::DoubleVibrato(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5Effect(parent, info), compressor(parent, info), table(DoubleVibratoHelpers::Wave::values())
{
    declareParameters(DoubleVibratoHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
}

void DoubleVibrato::setParameter(int index, float value)
{
    using namespace DoubleVibratoHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kDepth: {
        // Bypass fades in as the scaled depth drops under 0.05: 0.02 gives 1 − 0.4 = 0.6, and 0
        // gives the pure input. The power 1.5 is squared in updateScales, so the excursion follows
        // d³: half depth gives an eighth of the span.
        const float d = v * depthOffset;
        depthTarget = std::pow(d, 1.5f);
        bypassTarget = d < kBypassBelowDepth ? 1.0f - d / kBypassBelowDepth : 0.0f;
        break;
    }
    case kVary:
        varyAmount = 0.8f * v;
        break;
    case kFastRate:
        // The drifted rate is set too, so a change acts at once instead of waiting for the next
        // drift draw.
        fastTarget = fastDrifted =
            externalRate ? kExternalRate[0] * v * v + kExternalRate[1] : typeFastRate()->toPlain(v);
        break;
    case kDrift:
        fastDrift = slowDrift = kDriftScale * v;
        break;
    case kStereo:
        // Measured in LFO cycles: 0.5 puts the right channel 0.125 of a cycle ahead, the full
        // value half a cycle.
        stereoTarget = 0.5f * v * v;
        break;
    case kSlowRate:
        slowTarget = slowDrifted = typeSlowRate()->toPlain(v);
        break;
    case kCrossMod:
        // The halves meet at 0.5 with both gains at 1. Below it only the product's gain moves
        // (0.25 gives 4 × 0.0625 = 0.25); above it only the delayed signal's gain falls (0.75
        // gives 0.5² = 0.25).
        if (v <= 0.5f) {
            gainATarget = 1.0f;
            gainBTarget = 4.0f * v * v;
        } else {
            gainBTarget = 1.0f;
            gainATarget = (2.0f - 2.0f * v) * (2.0f - 2.0f * v);
        }
        break;
    case kCrossModType:
        difference = v > 0.5f;
        break;
    case kMix:
        mixTarget = v;
        break;
    case kBalance:
        balanceTarget = v;
        break;
    case kDepthOffset:
        depthOffset = v;
        // The depth target and the bypass share both depend on the offset, so the stored depth
        // goes through its case again.
        setParameter(kDepth, values[kDepth]);
        break;
    default:
        break;
    }
}

bool DoubleVibrato::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kExternalRateId)
        return false;
    externalRate = true;
    return true;
}

void DoubleVibrato::snapToTargets()
{
    bypass = bypassTarget;
    depth = depthTarget;
    // A depth ramp under way would otherwise keep adding its increment and carry the depth past
    // the target just taken.
    depthRamp.increment = 0.0f;
    fastSmoothed = fastDrifted = fastTarget;
    slowSmoothed = slowDrifted = slowTarget;
    stereoFast = stereoSlow = stereoTarget;
    balance = balanceTarget;
    gainA = gainATarget;
    gainB = gainBTarget;
    mix = mixTarget;
}

bool DoubleVibrato::prepare(vqStreamInfo* info)
{
    using namespace DoubleVibratoHelpers;
    Z5Effect::prepare(info);
    compressor.prepare(info);
    for (const auto& setting : kCompressorSettings)
        compressor.setParameter(setting.first, setting.second);
    const float rate = getRateOrDefault();
    // Without stream info the lines and the excursion stay as they were; if the lines are still
    // empty, prepared ends up false.
    if (info != nullptr) {
        const auto length = static_cast<std::int64_t>(rate);
        for (auto& line : lines)
            if (length > 0 && static_cast<std::int64_t>(line.size()) != length)
                line.assign(static_cast<std::size_t>(length), 0.0f);
        // At 48 kHz this is about 959 samples for each LFO. Both at their peak ask for about 1919,
        // well inside the one-second line, as readLine requires.
        maxExcursion = kMaxSpanSeconds * kSpanUse * rate;
    }
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    rateSmoothing = 1.0f - std::pow(kRateSmoothingBase, 1.0f / rate);
    lowPassCoefficient = onePoleCoefficient(kCrossModLowPassHz / rate);
    writeIndex = 0;
    lowPass[0] = lowPass[1] = 0.0f;
    fastPhase = slowPhase = 0.0f;
    fastCountdown = slowCountdown = 1;
    varyRamp = TriangleRamp {};
    depthRamp = TriangleRamp {};
    // Stored values must go in before the snap, which copies the targets they set. The count takes
    // in the hidden depth offset.
    applyStoredValues(kNumParameters);
    snapToTargets();
    varyGain = 1.0f;
    varyRamp.increment = 0.0f;
    prepared = !lines[0].empty();
    return true;
}

// Interpolates between two neighbours, after the current sample was written. A value of 1 returns
// that very sample, so the real delay is one less: 3.25 takes a quarter of the sample three back
// and three quarters of the one two back, 2.25 in all. The delay must not exceed the line length,
// or the index could turn negative.
float DoubleVibrato::readLine(int channel, float delaySamples) const
{
    const std::vector<float>& line = lines[channel];
    const auto length = static_cast<std::int32_t>(line.size());
    const float d = std::max(1.0f, delaySamples);
    const auto whole = static_cast<std::int32_t>(d);
    const float fraction = d - static_cast<float>(whole);
    const std::int32_t k = (writeIndex + length - whole) % length;
    return line[static_cast<std::size_t>(k)] * fraction + line[static_cast<std::size_t>((k + 1) % length)] * (1.0f - fraction);
}

void DoubleVibrato::writeInputs(float left, float right)
{
    lines[0][static_cast<std::size_t>(writeIndex)] = left;
    lines[1][static_cast<std::size_t>(writeIndex)] = right;
}

void DoubleVibrato::advanceWrite()
{
    if (++writeIndex >= static_cast<std::int32_t>(lines[0].size()))
        writeIndex = 0;
}

// Turns depth, vary and balance into samples per unit of LFO weight; the factor 0.5 is there
// because weights run 0..2. Both LFOs are full at balance 0.5; 0.25 halves the slow one, 0.75 the
// fast one.
void DoubleVibrato::updateScales()
{
    const float a = (depth * varyGain) * (depth * varyGain);
    const float fastAmount = (balance < 0.5f ? a : (2.0f - 2.0f * balance) * a) * maxExcursion;
    const float slowAmount = (balance < 0.5f ? 2.0f * balance * a : a) * maxExcursion;
    // Pitch deviation grows with excursion times rate, so above 6 Hz the excursion shrinks in
    // proportion: 12 Hz gets half.
    fastScale = 0.5f * fastAmount * std::min(1.0f, kFullSwingBelowHz / fastSmoothed);
    slowScale = 0.5f * slowAmount * std::min(1.0f, kFullSwingBelowHz / slowSmoothed);
}

void DoubleVibrato::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace DoubleVibratoHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // Zeros still go into the lines during a skipped block, so old sound does not reappear at
        // the wrong distance when input returns.
        snapToTargets();
        for (std::int64_t i = 0; i < numFrames; ++i) {
            writeInputs(0.0f, 0.0f);
            advanceWrite();
        }
        return;
    }
    const float rate = getRateOrDefault();
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    const float mixStep = Frame::rampStep(mix, mixTarget, ramp);
    const float aStep = Frame::rampStep(gainA, gainATarget, ramp);
    const float bStep = Frame::rampStep(gainB, gainBTarget, ramp);
    const float bypassStep = Frame::rampStep(bypass, bypassTarget, ramp);
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (--fastCountdown <= 0) {
            fastDrifted = DoubleVibratoHelpers::Wave::driftedRate(fastTarget, fastDrift);
            fastCountdown = DoubleVibratoHelpers::Wave::drawCountdown(rate, fastDrifted);
        }
        if (--slowCountdown <= 0) {
            slowDrifted = DoubleVibratoHelpers::Wave::driftedRate(slowTarget, slowDrift);
            slowCountdown = DoubleVibratoHelpers::Wave::drawCountdown(rate, kSlowDrawsPerCycle * slowDrifted);
        }
        if (varyRamp.expired()) {
            // The draws choose the period, 0.4 s plus up to 0.8 s, and how far the gain sinks:
            // varyAmount 0.8 with a draw of 0.5 gives 1 − 0.99 × 0.8 × 0.5 = 0.604.
            const float u1 = randomUnipolar();
            const float u2 = randomUnipolar();
            varyRamp.restart(static_cast<std::int32_t>((kVarySpanSeconds * u2 + kVaryMinSeconds) * rate), varyGain,
                             1.0f - kVaryReach * varyAmount * u1);
        }
        if (depthRamp.expired())
            depthRamp.restart(static_cast<std::int32_t>(kDepthPeriodSeconds * rate), depth, depthTarget);

        const float inL = in[0][i];
        const float inR = in[1][i];
        writeInputs(inL, inR);
        varyGain += varyRamp.weightedIncrement();
        depth += depthRamp.weightedIncrement();

        DoubleVibratoHelpers::Wave::smoothTowards(fastSmoothed, fastDrifted, rateSmoothing);
        DoubleVibratoHelpers::Wave::smoothTowards(slowSmoothed, slowDrifted, rateSmoothing);
        DoubleVibratoHelpers::Wave::smoothTowards(stereoFast, stereoTarget, rateSmoothing);
        DoubleVibratoHelpers::Wave::smoothTowards(stereoSlow, stereoTarget, rateSmoothing);
        DoubleVibratoHelpers::Wave::smoothTowards(balance, balanceTarget, rateSmoothing);
        updateScales();

        fastPhase = DoubleVibratoHelpers::Wave::advancePhase(fastPhase, fastSmoothed / rate);
        slowPhase = DoubleVibratoHelpers::Wave::advancePhase(slowPhase, slowSmoothed / rate);
        // The right phases are derived from the left ones for each sample and not accumulated, so
        // the channels cannot drift apart.
        const float fastRight = DoubleVibratoHelpers::Wave::advancePhase(fastPhase, stereoFast);
        const float slowRight = DoubleVibratoHelpers::Wave::advancePhase(slowPhase, stereoSlow);
        // The constant 1 matches readLine's floor, so at zero depth the wet path adds no latency.
        delay[0] = lfoAt(table, fastPhase) * fastScale + 1.0f + lfoAt(table, slowPhase) * slowScale;
        delay[1] = lfoAt(table, fastRight) * fastScale + 1.0f + lfoAt(table, slowRight) * slowScale;
        const float yL = readLine(0, delay[0]);
        const float yR = readLine(1, delay[1]);

        mix += mixStep;
        gainA += aStep;
        gainB += bStep;
        bypass += bypassStep;

        float xL = 0.0f;
        float xR = 0.0f;
        if (difference) {
            xL = yL - inL;
            xR = yR - inR;
        } else {
            // A signal times its own delayed copy carries a slowly varying offset. Subtracting the
            // 50 Hz low-pass takes it out before the gain of 12 and the compressor.
            const float pL = inL * yL;
            const float pR = inR * yR;
            onePoleStep(lowPass[0], lowPassCoefficient, pL);
            onePoleStep(lowPass[1], lowPassCoefficient, pR);
            xL = kCrossModGain * gainB * (pL - lowPass[0]);
            xR = kCrossModGain * gainB * (pR - lowPass[1]);
            compressor.processStereoSample(&xL, &xR);
        }
        out[0][i] = inL * bypass + (1.0f - bypass) * ((gainA * yL + xL) * mix + (1.0f - mix) * inL);
        out[1][i] = inR * bypass + (1.0f - bypass) * ((gainA * yR + xR) * mix + (1.0f - mix) * inR);
        advanceWrite();
    }
}

// Serves both per-sample forms. It smooths straight to the rate targets, gives both channels one
// delay, ramps depth over 0.3 s instead of 0.1 s and leaves varyGain where it stands. Unprepared,
// it returns the samples unchanged.
void DoubleVibrato::perSampleCommon(float& left, float& right, bool slowToo)
{
    using namespace DoubleVibratoHelpers;
    if (!prepared)
        return;
    const float rate = getRateOrDefault();
    bypass += Frame::rampStep(bypass, bypassTarget, rampStep);
    if (depthRamp.expired())
        depthRamp.restart(static_cast<std::int32_t>(kSampleDepthPeriodSeconds * rate), depth, depthTarget);
    depth += depthRamp.weightedIncrement();
    writeInputs(left, right);
    DoubleVibratoHelpers::Wave::smoothTowards(fastSmoothed, fastTarget, rateSmoothing);
    DoubleVibratoHelpers::Wave::smoothTowards(slowSmoothed, slowTarget, rateSmoothing);
    DoubleVibratoHelpers::Wave::smoothTowards(balance, balanceTarget, rateSmoothing);
    updateScales();
    fastPhase = DoubleVibratoHelpers::Wave::advancePhase(fastPhase, fastSmoothed / rate);
    float d = lfoAt(table, fastPhase) * fastScale + 1.0f;
    // With the fast LFO alone the slow phase stands still and resumes from there when a later call
    // uses both.
    if (slowToo) {
        slowPhase = DoubleVibratoHelpers::Wave::advancePhase(slowPhase, slowSmoothed / rate);
        d += lfoAt(table, slowPhase) * slowScale;
    }
    delay[0] = delay[1] = d;
    const float yL = readLine(0, d);
    const float yR = readLine(1, d);
    left = left * bypass + (1.0f - bypass) * yL;
    right = right * bypass + (1.0f - bypass) * yR;
    advanceWrite();
}

void DoubleVibrato::processStereoSample(float& left, float& right)
{
    perSampleCommon(left, right, true);
}

void DoubleVibrato::processStereoSampleFastOnly(float& left, float& right)
{
    perSampleCommon(left, right, false);
}

} // namespace Ysk::Z5M

/*
 * Multiplies each channel by three gains: a fast wobble, a slow wobble and a dropout gain.
 * setParameter only sets targets and ranges; process moves the working values towards them frame
 * by frame, and four countdowns decide when a new random fast rate, slow rate, wobble strength or
 * dropout is drawn. Both channels share the oscillators, the right one reading them at a phase
 * offset, but each has its own dropout counter and gain. prepare sets the coefficients and puts
 * the working values on their targets before the first block.
 */
#include "dsp/effects/modulation/VolumeMods.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/effects/modulation/TapeWobbleTable.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace VolumeModsHelpers {
namespace Wave = TapeWobbleTable;

// Dropout timing in seconds from the dropout setting d: length base + r × range, interval base
// + r × range (base a + b d).
constexpr float kLengthBase[2] = { 1e-6f, 0.005f };
constexpr float kLengthRange = 0.1f;
constexpr float kIntervalBase[2] = { 0.55f, -0.5f };
constexpr float kIntervalRange[2] = { 1.5f, -1.3f };
constexpr float kShallowDepth = 0.4f;      // below it the dropouts scale with the depth
constexpr float kShallowDepthScale = 2.5f;
constexpr float kFaintDepth = 0.05f;       // below it the dropout amount scales with the depth
constexpr float kFaintDepthScale = 20.0f;
constexpr float kVaryMinSeconds = 0.4f;
constexpr float kVarySpanSeconds = 0.8f;
constexpr float kSlowDrawsPerCycle = 4.0f;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<VolumeMods::kNumParameters>({
        param("VolDepth").named("Volume Depth").type(Z5Effect::typePercent()),
        param("VolVary").named("Volume Vary").type(Z5Effect::typePercent()).byDefault(0.7f),
        param("VolFastRate").named("Volume Fast Rate").type(VolumeMods::typeFastRate()).byDefault(0.2307f),
        param("VolSlowRate").named("Volume Slow Rate").type(VolumeMods::typeSlowRate()).byDefault(0.2307f),
        param("VolBalance").named("Volume Fast/Slow").type(VolumeMods::typeBalance()).byDefault(0.5f),
        param("VolFastDrift").named("Volume Fast Drift").type(Z5Effect::typePercent()),
        param("VolSlowDrift").named("Volume Slow Drift").type(Z5Effect::typePercent()).byDefault(0.8f),
        param("VolStereo").named("Volume Stereo").type(Z5Effect::typePercent()),
        param("VolDropOuts").named("Volume Dropouts").type(Z5Effect::typePercent()),
        param("VolDepthOffset").named("Volume Depth Offset").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace VolumeModsHelpers

const vqParameterTypeFloat* VolumeMods::typeFastRate()
{
    static const vqParameterTypeFloat type("Hz", "%.2f", 4.0f, 30.0f);
    return &type;
}

const vqParameterTypeFloat* VolumeMods::typeSlowRate()
{
    return VolumeModsHelpers::Wave::slowRateType();
}

const vqParameterTypeStyleMix* VolumeMods::typeBalance()
{
    return VolumeModsHelpers::Wave::balanceType();
}

VolumeMods::VolumeMods(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5Effect(parent, info), table(VolumeModsHelpers::Wave::values())
{
    declareParameters(VolumeModsHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
}

void VolumeMods::setParameter(int index, float value)
{
    using namespace VolumeModsHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    switch (index) {
    case kDepth:
        // With an offset of 1, a setting of 0.5 gives 0.5^1.5 = 0.354.
        depthTarget = std::pow(v * depthOffset, kDepthPower);
        // The dropout ranges and amount are derived from depthTarget, so they would go stale
        // without this.
        setParameter(kDropouts, values[kDropouts]);
        break;
    case kVary:
        varyAmount = kVaryScale * v;
        break;
    case kFastRate:
        fastTarget = fastDrifted = typeFastRate()->toPlain(v);
        // Also drops the current drift, so the new rate takes over at once as the smoothing goal
        // instead of waiting for the next draw.
        break;
    case kSlowRate:
        slowTarget = slowDrifted = typeSlowRate()->toPlain(v);
        break;
    case kBalance:
        balanceTarget = v;
        break;
    case kFastDrift:
        fastDrift = kDriftScale * v;
        break;
    case kSlowDrift:
        slowDrift = kDriftScale * v;
        break;
    case kStereo:
        stereo = v;
        stereoTarget = kStereoScale * v;
        break;
    case kDropouts: {
        // Shallow wobble gets fewer and shorter dropouts: depthTarget 0.2 and v = 0.8 give d = 0.8
        // × 2.5 × 0.2 = 0.4. At 0.4 the factor reaches 1, so the two cases meet without a jump.
        const float d = depthTarget < kShallowDepth ? v * kShallowDepthScale * depthTarget : v;
        // At d = 1 a dropout lasts 0.005 to 0.105 s with 0.05 to 0.25 s between them. At d = 0 the
        // length is a microsecond, which drawDropouts truncates to zero frames at usual sample
        // rates, so nothing dips.
        dropoutLengthBase = kLengthBase[1] * d + kLengthBase[0];
        dropoutLengthRange = kLengthRange * d;
        dropoutIntervalBase = kIntervalBase[0] + kIntervalBase[1] * d;
        dropoutIntervalRange = kIntervalRange[0] + kIntervalRange[1] * d;
        dropoutAmountTarget = depthTarget < kFaintDepth ? kFaintDepthScale * depthTarget : 1.0f;
        break;
    }
    case kDepthOffset:
        depthOffset = v;
        setParameter(kDepth, values[kDepth]);
        break;
    default:
        break;
    }
}

bool VolumeMods::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    rateSmoothing = onePoleCoefficient(kRateSmoothingHz / rate);
    dropoutSmoothing = onePoleCoefficient(kDropoutSmoothingHz / rate);
    fastPhase = slowPhase = kStartPhase;
    // A count of 1 runs out on the first frame, so the rates, the wobble strength and the first
    // dropout are drawn right away.
    fastCountdown = slowCountdown = varyCountdown = intervalCountdown = 1;
    // Takes in the hidden depth offset too. The lines below copy the targets into the working
    // values, so they have to follow this call.
    applyStoredValues(kNumParameters);
    depth = depthTarget;
    dropoutAmount = dropoutAmountTarget; // no depth: transparent from the first sample
    varyGain = 1.0f;
    varyIncrement = 0.0f;
    fastSmoothed = fastDrifted = fastTarget;
    slowSmoothed = slowDrifted = slowTarget;
    stereoFast = stereoSlow = stereoTarget;
    balance = balanceTarget;
    dropoutCounter[0] = dropoutCounter[1] = 0;
    dropoutGain[0] = dropoutGain[1] = 1.0f;
    prepared = true;
    return true;
}

// Starts a dropout on both channels at once and sets the pause after it. Up to the Stereo
// threshold the right channel copies the left length; above it the right length is drawn
// separately, so only the ends differ. With d = 1, a draw of 0.5 and 48 kHz, the length is 0.055 ×
// 48000 = 2640 frames and the pause 0.15 × 48000 = 7200.
void VolumeMods::drawDropouts()
{
    const float rate = getRateOrDefault();
    dropoutCounter[0] =
        static_cast<std::int32_t>((randomUnipolar() * dropoutLengthRange + dropoutLengthBase) * rate);
    dropoutCounter[1] = stereo > kIndependentDropoutsAbove
                            ? static_cast<std::int32_t>((randomUnipolar() * dropoutLengthRange + dropoutLengthBase) * rate)
                            : dropoutCounter[0];
    intervalCountdown =
        static_cast<std::int32_t>((randomUnipolar() * dropoutIntervalRange + dropoutIntervalBase) * rate);
}

void VolumeMods::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace VolumeModsHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // Nothing is heard here, so the values jump to their targets and the next audible block
        // starts without a ramp.
        dropoutAmount = dropoutAmountTarget;
        depth = depthTarget;
        fastSmoothed = fastDrifted = fastTarget;
        slowSmoothed = slowDrifted = slowTarget;
        stereoFast = stereoSlow = stereoTarget;
        balance = balanceTarget;
        return;
    }
    const float rate = getRateOrDefault();
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    const float depthStep = Frame::rampStep(depth, depthTarget, ramp);
    const float dropoutStep = Frame::rampStep(dropoutAmount, dropoutAmountTarget, ramp);
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (--fastCountdown <= 0) {
            // The drifted rate comes first because the countdown to the next draw is based on it.
            fastDrifted = VolumeModsHelpers::Wave::driftedRate(fastTarget, fastDrift);
            fastCountdown = VolumeModsHelpers::Wave::drawCountdown(rate, fastDrifted);
        }
        if (--slowCountdown <= 0) {
            slowDrifted = VolumeModsHelpers::Wave::driftedRate(slowTarget, slowDrift);
            slowCountdown = VolumeModsHelpers::Wave::drawCountdown(rate, kSlowDrawsPerCycle * slowDrifted);
        }
        if (--varyCountdown <= 0) {
            const float r = randomUnipolar();
            const float s = randomUnipolar();
            varyCountdown = static_cast<std::int32_t>((kVarySpanSeconds * s + kVaryMinSeconds) * rate);
            // Spreads the way to the new strength, 1 − r × varyAmount, evenly over the countdown,
            // so it arrives just as the next draw falls due. At full Vary the goal lies between
            // 0.2 and 1.
            varyIncrement = ((1.0f - r * varyAmount) - varyGain) / static_cast<float>(varyCountdown);
        }
        // The short circuit holds the pause while either channel is still in a dropout, so it
        // counts from the end of the longer one.
        if (dropoutCounter[0] <= 0 && dropoutCounter[1] <= 0 && --intervalCountdown <= 0)
            drawDropouts();

        varyGain += varyIncrement;
        depth += depthStep;
        dropoutAmount += dropoutStep;

        VolumeModsHelpers::Wave::smoothTowards(fastSmoothed, fastDrifted, rateSmoothing);
        VolumeModsHelpers::Wave::smoothTowards(slowSmoothed, slowDrifted, rateSmoothing);
        fastIncrement = fastSmoothed / rate;
        slowIncrement = slowSmoothed / rate;
        VolumeModsHelpers::Wave::smoothTowards(stereoFast, stereoTarget, rateSmoothing);
        VolumeModsHelpers::Wave::smoothTowards(stereoSlow, stereoTarget, rateSmoothing);
        VolumeModsHelpers::Wave::smoothTowards(balance, balanceTarget, rateSmoothing);

        for (int ch = 0; ch < 2; ++ch) {
            if (dropoutCounter[ch] > 0)
                --dropoutCounter[ch];
            const float goal = dropoutCounter[ch] > 0 ? 0.0f : 1.0f;
            dropoutGain[ch] += (goal - dropoutGain[ch]) * dropoutSmoothing;
        }

        // Balance 0.5 gives both wobbles full weight and moving away fades only one: 0.75 halves
        // the fast, 0.25 halves the slow.
        const float fastWeight = balance >= 0.5f ? (2.0f - 2.0f * balance) * depth : depth;
        const float slowWeight = balance < 0.5f ? 2.0f * balance * depth : depth;
        // Depth enters a second time here, so with an offset of 1 the amount follows the cube of
        // the setting: 0.5 gives 0.354 × 0.354 = 0.125 before varyGain.
        const float fastAmount = fastWeight * varyGain * depth;
        const float slowAmount = slowWeight * varyGain * depth;

        fastPhase = VolumeModsHelpers::Wave::advancePhase(fastPhase, fastIncrement);
        slowPhase = VolumeModsHelpers::Wave::advancePhase(slowPhase, slowIncrement);
        // The offset is added afresh to the left phase in each frame, so the right channel cannot
        // drift away from it.
        const float fastRight = VolumeModsHelpers::Wave::advancePhase(fastPhase, stereoFast);
        const float slowRight = VolumeModsHelpers::Wave::advancePhase(slowPhase, stereoSlow);

        const float phases[2][2] = { { fastPhase, slowPhase }, { fastRight, slowRight } };
        for (int ch = 0; ch < 2; ++ch) {
            // Blends from 1 at amount 0 to the full gain at amount 1, as do the two lines below.
            const float dropout = dropoutGain[ch] * dropoutAmount + 1.0f - dropoutAmount;
            const float slow = VolumeModsHelpers::Wave::unipolarAt(table, phases[ch][1]) * slowAmount + 1.0f - slowAmount;
            const float fast = VolumeModsHelpers::Wave::unipolarAt(table, phases[ch][0]) * fastAmount + 1.0f - fastAmount;
            out[ch][i] = in[ch][i] * dropout * slow * fast;
        }
    }
}

} // namespace Ysk::Z5M

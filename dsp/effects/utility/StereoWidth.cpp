/*
 * Widens or narrows a stereo pair by rebuilding it from the sum of its channels and a reshaped
 * difference. Parameter changes only write targets; process moves the running values towards them
 * over the following blocks, while prepare copies the targets straight across so that playback
 * starts settled. The right channel passes through a ring buffer written from high to low indexes,
 * and the left leaves at once. The changed flag joins the two sides: setParameter raises it, and
 * process clears it in a block that finds nothing left to move.
 */
#include "dsp/effects/utility/StereoWidth.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace StereoWidthHelpers {

const vqParameterTypePan* panType()
{
    static const vqParameterTypePan type("LCR", 200.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<StereoWidth::kNumParameters>({
        param("Width").type(StereoWidth::typeWidth()).byDefault(0.5f),
        param("Low").type(StereoWidth::typeWidth()).byDefault(0.5f),
        param("Mid").type(StereoWidth::typeWidth()).byDefault(0.5f),
        param("High").type(StereoWidth::typeWidth()).byDefault(0.5f),
        param("Delay").type(StereoWidth::typeDelay()),
        param("LevelTrim").named("Level Trim").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("PanTrim").named("Pan Trim").type(panType()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace StereoWidthHelpers

const vqParameterTypeFloat* StereoWidth::typeWidth()
{
    static const vqParameterTypeFloat type("%", "%.0f", 0.0f, 200.0f);
    return &type;
}

const vqParameterTypeSquared* StereoWidth::typeDelay()
{
    static const vqParameterTypeSquared type("ms", "%.1f", 0.0f, 8.0f);
    return &type;
}

StereoWidth::StereoWidth(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(StereoWidthHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

// At the defaults of 0.5 the gain is 4 × 0.25 = 1, split into 0.5 per side. The loop in process
// feeds each side twice its channel, so that is unity. Pan at 1 gives about 0.707 on the right and
// 0 on the left.
void StereoWidth::applyTrims()
{
    const float level = values[kLevelTrim];
    const float pan = values[kPanTrim];
    const float gain = (1.0f - kPanDip * std::fabs(pan - 0.5f)) * kTrimScale * level * level;
    target[kGainRight] = pan * gain;
    target[kGainLeft] = gain - pan * gain;
}

void StereoWidth::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    switch (index) {
    // Width is a factor of each band target, so all three are redone from their stored values.
    case kWidth:
        for (int band = kLow; band <= kHigh; ++band)
            setParameter(band, values[band]);
        break;
    case kLow:
    case kMid:
    case kHigh:
        // Width and band both at 0.5 give 1, which leaves the band as it was; both at 1 give 4.
        // Width 0 removes the difference and leaves the sum on both sides.
        target[kBandLow + (index - kLow)] = kWidthScale * values[kWidth] * value;
        break;
    case kDelay:
        // Whole frames, so a settled delay reads one slot without interpolating; 8 ms at 48000 Hz
        // is 384.
        delayTarget = std::floor(typeDelay()->toPlain(value) * 0.001f * getRateOrDefault());
        break;
    case kLevelTrim:
    case kPanTrim:
        applyTrims();
        break;
    default:
        break;
    }
    changed = true;
}

bool StereoWidth::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    writePosition = 0;
    const float rate = getRateOrDefault();
    // 480 slots at 48000 Hz, which leaves room above the longest delay of 384 frames.
    resetPosition = std::max<std::int32_t>(1, static_cast<std::int32_t>(kLineSeconds * rate));
    line.resize(resetPosition, 1);
    s1 = s2 = 0.0f;
    cLow = onePoleCoefficient(kLowSplitHz / rate);
    cHigh = onePoleCoefficient(kHighSplitHz / rate);
    // The delay target is in frames and depends on the rate, so it is worked out again here before
    // the running values take over the targets.
    applyStoredValues(numVisible);
    delayCurrent = delayTarget;
    std::copy(target, target + kNumSmoothed, current);
    prepared = true;
    return true;
}

void StereoWidth::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (skipsBlock(in, out, numFrames, flags, offset, changed))
        return;

    float step[kNumSmoothed] = {};
    bool gliding = false;
    if (changed) {
        changed = false;
        if (std::fabs(delayCurrent - delayTarget) < kDelaySnap) {
            delayCurrent = delayTarget;
        } else {
            changed = true;
            gliding = true;
        }
        const float ramp = Frame::blockRamp(rampStep, numFrames);
        for (int k = 0; k < kNumSmoothed; ++k) {
            step[k] = Frame::rampStep(current[k], target[k], ramp);
            if (step[k] != 0.0f) {
                changed = true;
                gliding = true;
            }
        }
    }
    const float delayRamp = Frame::blockRamp(rampStep, numFrames) * kDelayGlide;

    float* data = line.data.get();
    const std::int32_t length = resetPosition;
    // Older frames lie at higher indexes, so the delay is added to the write position. With 480
    // slots, a delay of 10.25 at position 475 gives 485, wrapped to 5, and f = 0.25.
    auto readPosition = [&](std::int32_t& k, float& f) {
        const auto whole = static_cast<std::int32_t>(delayCurrent);
        f = delayCurrent - static_cast<float>(whole);
        k = whole + writePosition;
        if (k >= length)
            k -= length;
    };
    std::int32_t k = 0;
    float f = 0.0f;
    readPosition(k, f);

    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (gliding) {
            for (int s = 0; s < kNumSmoothed; ++s)
                current[s] += step[s];
            // Near a long delay the step falls below the float spacing; the glide then ends there.
            const float next = delayCurrent + (delayTarget - delayCurrent) * delayRamp;
            delayCurrent = next == delayCurrent ? delayTarget : next;
            readPosition(k, f);
        }
        const float xL = in[0][i];
        const float xR = in[1][i];
        const float sum = xL + xR;
        const float side = xL - xR;
        // The tiny offset keeps the filter states from decaying into denormal numbers during
        // silence.
        onePoleStep(s1, cHigh, side + kSideOffset);
        onePoleStep(s2, cLow, s1);
        // The three parts add up to the difference again, so equal band gains scale it without
        // colouring it.
        const float shaped =
            (side - s1) * current[kBandHigh] + (s1 - s2) * current[kBandMid] + s2 * current[kBandLow];
        // Written before the read below, so a delay of 0 returns the current frame.
        data[writePosition] = sum - shaped;
        // Slot 0 is repeated behind the last slot, so that k + 1 is valid when k is length - 1.
        if (writePosition < 1) {
            data[length] = data[0];
            writePosition = length;
        }
        const float a = data[k];
        const float b = data[k + 1];
        if (k < 1)
            k = length;
        --writePosition;
        --k;
        out[0][i] = (sum + shaped) * current[kGainLeft];
        out[1][i] = (a + (b - a) * f) * current[kGainRight];
    }
}

} // namespace Ysk::Z5M

/*
 * Mixes the host's input channels into the effect's own signal, with a smoothed level and DC
 * removal, and reports a peak meter. setParameter sets a target gain, and process ramps
 * smoothedGain toward it while it measures the host signal, mixes it and updates the silence
 * flags. The block peak reaches getData through an atomic and is turned into a meter value there,
 * so the logarithm stays out of process. prepare must run first, since it sets the filter
 * coefficient and puts the gain on its target.
 */
#include "dsp/effects/patch-parts/AudioInput.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

namespace Ysk::Z5M {

namespace AudioInputHelpers {

constexpr float kGainScale = 4.0f; // 4 v²: unity at 0.5, +12 dB at 1
constexpr std::uint64_t kMultichannelBits =
    ProcessFlags::kLayout4 | ProcessFlags::kLayout5 | ProcessFlags::kLayout6 | ProcessFlags::kLayout8;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<AudioInput::kNumParameters>({
        param("Level").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace AudioInputHelpers

AudioInput::AudioInput(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    if (Z5Patch* patch = Z5Patch::fromParent(parent))
        streams = patch->getStreamManager();
    declareParameters(AudioInputHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

float AudioInput::meterOf(float blockPeak)
{
    return std::min(1.0f, kMeterSlope * std::log(blockPeak + kMeterFloor) + 1.0f);
}

void* AudioInput::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != kMeterId) {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    // Each block's peak is consumed once; later reads repeat the meter.
    const float blockPeak = peak.exchange(-1.0f, std::memory_order_relaxed);
    if (blockPeak >= 0.0f)
        meter.store(meterOf(blockPeak), std::memory_order_relaxed);
    // The caller gets a pointer into this object, so the value holds until the next read of the
    // meter.
    meterAnswer = meter.load(std::memory_order_relaxed);
    if (size != nullptr)
        *size = sizeof meterAnswer;
    return &meterAnswer;
}

void AudioInput::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    if (index == kLevel)
        targetGain = AudioInputHelpers::kGainScale * value * value;
}

bool AudioInput::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    dcCoefficient = kDcHz / getRateOrDefault();
    std::fill(std::begin(dc), std::end(dc), kDcStart);
    applyStoredValues(numVisible);
    // The stored level is applied by now, so the first block starts on its gain instead of ramping
    // from an old one.
    smoothedGain = targetGain;
    peak.store(0.0f, std::memory_order_relaxed);
    meter.store(0.0f, std::memory_order_relaxed);
    prepared = true;
    return true;
}

int AudioInput::usableChannels(int hostChannels) const
{
    int count = std::min(hostChannels, kMaxChannels);
    if (streamInfo != nullptr)
        count = std::min({ count, static_cast<int>(streamInfo->numOutputs), static_cast<int>(streamInfo->numInputs) });
    return std::max(count, 0);
}

void AudioInput::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    const bool inputSilent = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    int hostChannels = 0;
    Z5ChannelSet* host = streams != nullptr && numFrames > 0 ? streams->getInputs(&hostChannels) : nullptr;
    const int count = host != nullptr ? usableChannels(hostChannels) : 0;
    // Host buffers (the silent one among them) hold the prepared frames; past them the host adds nothing.
    const std::int64_t hostEnd = streams != nullptr ? streams->getPreparedFrames() : 0;

    // The ramp of a block longer than the owner announced ends on the target, never past it.
    float step = (targetGain - smoothedGain) * rampStep;
    // With rampStep at 1/64 and 128 frames, the plain step would travel twice the distance.
    if (rampStep * static_cast<float>(numFrames) > 1.0f)
        step = (targetGain - smoothedGain) / static_cast<float>(numFrames);
    // A change this small snaps to the target, so the ramp ends instead of creeping on.
    if (std::fabs(step) < kSignalPeak) {
        smoothedGain = targetGain;
        step = 0.0f;
    }

    auto hostSample = [&](int c, std::int64_t i) {
        const float* samples = host->channel[c];
        return samples != nullptr && i < hostEnd ? samples[i] : 0.0f;
    };
    // The whole block is measured before anything is mixed, because the decision to skip needs its
    // peak. The peak is taken after the gain but before the effect's own input, so the meter shows
    // the host's share.
    float blockPeak = 0.0f;
    for (int c = 0; c < count; ++c) {
        float g = smoothedGain;
        for (std::int64_t i = offset; i < offset + numFrames; ++i) {
            blockPeak = std::max(blockPeak, std::fabs(g * hostSample(c, i)));
            g += step;
        }
    }
    // Silence in and from the host: the outputs stay as they are, silent.
    const bool skip = count == 0 || (inputSilent && !(blockPeak > kSignalPeak));
    if (!skip) {
        for (int c = 0; c < count; ++c) {
            // Restarting from smoothedGain gives each channel the same ramp that the peak was
            // measured with.
            float g = smoothedGain;
            float state = dc[c];
            for (std::int64_t i = offset; i < offset + numFrames; ++i) {
                const float x = g * hostSample(c, i);
                g += step;
                // The offset keeps the filter state off denormal numbers; being constant, it is
                // itself removed by the filter.
                const float y = x + in[c][i] + kDenormalOffset;
                onePoleStep(state, dcCoefficient, y);
                out[c][i] = y - state;
            }
            dc[c] = state;
        }
    }
    if (numFrames > 0)
        smoothedGain = step == 0.0f ? targetGain : smoothedGain + step * static_cast<float>(numFrames);
    // Stored before the notification, so an observer that asks for the meter at once finds this
    // block's peak. An unread peak is replaced.
    peak.store(blockPeak, std::memory_order_relaxed);
    if (observer != nullptr)
        observer->notify(this, kMeterEvent, kMeterId, nullptr, 0, 0.0f);
    if (flags == nullptr)
        return;
    if (blockPeak > kSignalPeak && count > 2)
        *flags |= AudioInputHelpers::kMultichannelBits;
    if (blockPeak > kSignalPeak || !inputSilent)
        *flags &= ~ProcessFlags::kOutputSilent;
    else if (skip)
        *flags |= ProcessFlags::kOutputSilent;
}

} // namespace Ysk::Z5M

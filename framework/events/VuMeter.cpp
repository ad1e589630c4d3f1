/*
 * Measures the peak of each audio block into one atomic level per channel and hands the levels out
 * either linear or on a 0..1 decibel scale. process starts from the stored level, decays or clears
 * it, then raises it to the loudest sample of the block. A restart is requested by setting the
 * channel's bit in resetMask, which the next process call on an enabled meter takes. The provider
 * keeps the meter enabled while it has users and applies the decibel scale at reading time, so the
 * stored levels stay linear.
 */
#include "framework/events/VuMeter.h"

#include <algorithm>
#include <cmath>

namespace Vudarar {
namespace {

// 20 / ln(10): 20 log10(x) = kDecibelsPerNeper * ln(x).
constexpr float kDecibelsPerNeper = 8.685889f;

} // namespace

VuMeterProcessor::VuMeterProcessor(std::uint32_t numChannels)
{
    for (auto& level : levels)
        level.store(0.0f, std::memory_order_relaxed);
    setNumChannels(numChannels);
}

VuMeterProcessor::~VuMeterProcessor() { zeroLevels(); }

void VuMeterProcessor::setNumChannels(std::uint32_t numChannels)
{
    const std::uint32_t count = std::min(numChannels, kMaxChannels);
    const std::uint32_t previous = channelCount.load(std::memory_order_relaxed);
    // Clears from the smaller of the two counts upward: going from 2 to 6 channels keeps levels 0
    // and 1 and silences 2 to 31.
    for (std::uint32_t channel = std::min(count, previous); channel < kMaxChannels; ++channel)
        levels[channel].store(0.0f, std::memory_order_relaxed);
    channelCount.store(count, std::memory_order_relaxed);
    // allChannelsMask reads channelCount, so the new count has to be stored first or the mask
    // would cover the old channels.
    resetMask.fetch_or(allChannelsMask(), std::memory_order_relaxed);
}

std::uint64_t VuMeterProcessor::allChannelsMask() const
{
    const std::uint32_t count = channelCount.load(std::memory_order_relaxed);
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. Two channels give (1 <<
    // 2) - 1 = 3, bits 0 and 1.
    return count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
}

void VuMeterProcessor::zeroLevels()
{
    for (auto& level : levels)
        level.store(0.0f, std::memory_order_relaxed);
}

void VuMeterProcessor::process(const float* const* channels, std::int32_t start, std::int32_t length)
{
    if (!isEnabled())
        return;
    // Taking the mask whole keeps a reset requested meanwhile for the next block.
    const std::uint64_t restart = resetMask.exchange(0, std::memory_order_relaxed);
    const bool decay = hasDecay();
    const std::uint32_t count = getNumChannels();
    for (std::uint32_t channel = 0; channel < count; ++channel) {
        const bool restartChannel = (restart >> channel) & 1u;
        float level = levels[channel].load(std::memory_order_relaxed);
        // The factor applies once per block, whatever its length: a stored 0.5 enters this block
        // as 0.495. Without decay the old peak is held unless a restart is due.
        if (decay)
            level = (restartChannel ? 0.0f : level) * kDecayFactor;
        else if (restartChannel)
            level = 0.0f;

        const float* samples = channels != nullptr ? channels[channel] : nullptr;
        // A null channel or an empty range skips the measuring only; the decayed or restarted
        // level is still stored below.
        if (samples != nullptr && length >= 1 && start >= 0) {
            for (std::int32_t frame = start; frame < start + length; ++frame) {
                const float magnitude = std::fabs(samples[frame]);
                // A NaN sample fails both comparisons and leaves the level as it was.
                if (magnitude > kSilenceThreshold && magnitude > level)
                    level = magnitude;
            }
        }
        // Decay alone only creeps towards zero. From 1.0 a silent channel drops below the
        // threshold after about 1600 blocks and is then set to exactly 0.
        if (level > 0.0f && level < kSilenceThreshold)
            level = 0.0f;
        levels[channel].store(level, std::memory_order_relaxed);
    }
}

void VuMeterProcessor::reset(bool clearLevels)
{
    resetMask.fetch_or(allChannelsMask(), std::memory_order_relaxed);
    if (clearLevels)
        zeroLevels();
}

void VuMeterProcessor::markRead(std::int32_t channel)
{
    if (channel < 0 || static_cast<std::uint32_t>(channel) >= getNumChannels())
        return;
    resetMask.fetch_or(std::uint64_t(1) << channel, std::memory_order_relaxed);
}

void VuMeterProcessor::setEnabled(bool enabled)
{
    enabledFlag.store(enabled, std::memory_order_relaxed);
    if (!enabled) {
        // process returns before taking the mask while disabled, so these bits wait and the first
        // block after enabling starts from 0.
        resetMask.fetch_or(allChannelsMask(), std::memory_order_relaxed);
        zeroLevels();
    }
}

VuMeterProvider::VuMeterProvider(std::uint32_t numChannels) : VuMeterProcessor(numChannels) {}

void VuMeterProvider::addUser()
{
    if (++users == 1)
        setEnabled(true);
}

void VuMeterProvider::removeUser()
{
    // An unmatched removal is ignored; a negative count would keep the next addUser from reaching
    // 1 and enabling the meter.
    if (users <= 0)
        return;
    if (--users == 0)
        setEnabled(false);
}

void VuMeterProvider::setDbRange(float min, float max)
{
    // The negated comparison also refuses NaN, and equal limits would make the scale below divide
    // by zero.
    if (!(max > min) || !std::isfinite(min) || !std::isfinite(max))
        return;
    dbMin = min;
    dbMax = max;
    dbScale = 1.0f / (max - min);
}

void VuMeterProvider::getDbRange(float& min, float& max) const
{
    min = dbMin;
    max = dbMax;
}

float VuMeterProvider::scaled(float linear) const
{
    if (!dbMode)
        return linear;
    // Zero has no finite logarithm, so silence goes straight to the bottom of the scale.
    if (!(linear > 0.0f))
        return 0.0f;
    // With the default range, 0.5 is about -6.02 dB and gives (-6.02 + 96) / 96, about 0.94.
    const float value = (kDecibelsPerNeper * std::log(linear) - dbMin) * dbScale;
    return std::clamp(value, 0.0f, 1.0f);
}

float VuMeterProvider::getLevel(std::uint32_t channel) const
{
    if (channel >= getNumChannels())
        return 0.0f;
    return scaled(linearLevel(channel));
}

// For a channel outside the meter `linear` is left untouched. Reading does not restart the peak;
// that takes markRead.
float VuMeterProvider::getLevel(std::uint32_t channel, float& linear) const
{
    if (channel >= getNumChannels())
        return 0.0f;
    linear = linearLevel(channel);
    return scaled(linear);
}

} // namespace Vudarar

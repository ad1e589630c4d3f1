#pragma once
// Peak level meters: the audio thread measures blocks into per-channel levels,
// the UI thread reads them. Levels cross threads as relaxed atomics.

#include <array>
#include <atomic>
#include <cstdint>

namespace Vudarar {

class VuMeterProcessor {
public:
    static constexpr std::uint32_t kMaxChannels = 32;
    static constexpr float kDecayFactor = 0.99f;
    static constexpr float kSilenceThreshold = 1e-7f;

    // Levels zero, every channel restarting, decay on, disabled. Counts above kMaxChannels are clamped.
    explicit VuMeterProcessor(std::uint32_t numChannels = 0);
    virtual ~VuMeterProcessor();
    VuMeterProcessor(const VuMeterProcessor&) = delete;
    VuMeterProcessor& operator=(const VuMeterProcessor&) = delete;

    // Keeps the existing levels, adds silent channels, makes every channel restart.
    void setNumChannels(std::uint32_t numChannels);
    std::uint32_t getNumChannels() const { return channelCount.load(std::memory_order_relaxed); }

    // Audio thread: measures frames start .. start + length - 1 of each channel
    // (a null channel only decays). Nothing while disabled; never allocates or locks.
    void process(const float* const* channels, std::int32_t start, std::int32_t length);

    // Every channel restarts from 0 at the next block; clearLevels also zeroes the levels now.
    void reset(bool clearLevels = false);
    // A reader took `channel`'s level: that channel alone restarts at the next block.
    // Nothing for a channel outside 0 .. count - 1. Lock-free, any thread.
    void markRead(std::int32_t channel);
    // Switching off also restarts and zeroes every channel.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabledFlag.load(std::memory_order_relaxed); }
    // With decay off a peak holds until reset.
    void setDecay(bool decay) { decayFlag.store(decay, std::memory_order_relaxed); }
    bool hasDecay() const { return decayFlag.load(std::memory_order_relaxed); }

protected:
    float linearLevel(std::uint32_t channel) const { return levels[channel].load(std::memory_order_relaxed); }
    void zeroLevels();
    std::uint64_t allChannelsMask() const;

private:
    std::array<std::atomic<float>, kMaxChannels> levels;
    std::atomic<std::uint32_t> channelCount { 0 };
    std::atomic<bool> decayFlag { true };
    std::atomic<std::uint64_t> resetMask { 0 };
    std::atomic<bool> enabledFlag { false };
};

// The form the widgets read: counts its readers and converts to a dB scale.
// UI thread.
class VuMeterProvider : public VuMeterProcessor {
public:
    static constexpr float kDefaultDbMin = -96.0f;
    static constexpr float kDefaultDbMax = 0.0f;

    explicit VuMeterProvider(std::uint32_t numChannels = 0);

    // The first user enables the meter; the last one disables and zeroes it.
    void addUser();
    void removeUser();
    int getNumUsers() const { return users; }

    void setDbMode(bool on) { dbMode = on; }
    bool getDbMode() const { return dbMode; }
    // A range with max not above min is refused and the previous one kept.
    void setDbRange(float min, float max);
    void getDbRange(float& min, float& max) const;

    // 0 outside the meter; linear, or in dB mode (dB - min) / (max - min) limited to 0..1.
    float getLevel(std::uint32_t channel) const;
    float getLevel(std::uint32_t channel, float& linear) const;

private:
    float scaled(float linear) const;

    int users = 0;
    bool dbMode = false;
    float dbMin = kDefaultDbMin;
    float dbMax = kDefaultDbMax;
    float dbScale = 1.0f / (kDefaultDbMax - kDefaultDbMin);
};

} // namespace Vudarar

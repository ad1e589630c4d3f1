#pragma once
// The bypass fade of a container effect: a linear ramp of the wet part between 1
// (audible) and 0 (faded out). Started from the thread that bypasses the module (UI or
// audio); advanced per sample by the container's voice. Fields are relaxed atomics.

#include <atomic>
#include <cstdint>

class BypassFadeRamp {
public:
    static constexpr float kAudible = 1.0f;
    static constexpr float kSilent = 0.0f;

    // `lengthSamples` fixes the ramp length for the ramp's life.
    explicit BypassFadeRamp(std::uint32_t lengthSamples)
        : length(lengthSamples), inverseLength(lengthSamples != 0 ? 1.0f / static_cast<float>(lengthSamples) : 0.0f)
    {
    }

    BypassFadeRamp(const BypassFadeRamp&) = delete;
    BypassFadeRamp& operator=(const BypassFadeRamp&) = delete;

    // Ramps from the present gain to `newTarget` over the whole length (at once for length 0).
    void startTowards(float newTarget)
    {
        const float from = current.load(std::memory_order_relaxed);
        target.store(newTarget, std::memory_order_relaxed);
        if (length == 0) {
            step.store(0.0f, std::memory_order_relaxed);
            current.store(newTarget, std::memory_order_relaxed);
            remaining.store(0, std::memory_order_relaxed);
            return;
        }
        step.store((newTarget - from) * inverseLength, std::memory_order_relaxed);
        remaining.store(length, std::memory_order_relaxed);
    }

    // No ramp: the gain and the target become `gain` at once.
    void jumpTo(float gain)
    {
        target.store(gain, std::memory_order_relaxed);
        current.store(gain, std::memory_order_relaxed);
        step.store(0.0f, std::memory_order_relaxed);
        remaining.store(0, std::memory_order_relaxed);
    }

    // Ends a running ramp at its target.
    void finish()
    {
        current.store(target.load(std::memory_order_relaxed), std::memory_order_relaxed);
        remaining.store(0, std::memory_order_relaxed);
        step.store(0.0f, std::memory_order_relaxed);
    }

    // The gain of the next sample: while running, one step nearer the target (recomputed
    // from the target, so it lands on it exactly); otherwise the present gain.
    float next()
    {
        std::uint32_t left = remaining.load(std::memory_order_relaxed);
        if (left == 0)
            return current.load(std::memory_order_relaxed);
        --left;
        remaining.store(left, std::memory_order_relaxed);
        const float gain =
            target.load(std::memory_order_relaxed) - static_cast<float>(left) * step.load(std::memory_order_relaxed);
        current.store(gain, std::memory_order_relaxed);
        return gain;
    }

    bool isRunning() const { return remaining.load(std::memory_order_relaxed) != 0; }
    // Ended (or never started) with the wet part faded out.
    bool hasFadedOut() const { return !isRunning() && getTarget() == kSilent; }

    float getTarget() const { return target.load(std::memory_order_relaxed); }
    float getStep() const { return step.load(std::memory_order_relaxed); }
    float getCurrent() const { return current.load(std::memory_order_relaxed); }
    std::uint32_t getRemaining() const { return remaining.load(std::memory_order_relaxed); }
    std::uint32_t getLength() const { return length; }
    float getInverseLength() const { return inverseLength; }

private:
    std::atomic<float> target { kAudible };
    std::atomic<float> step { 0.0f };
    std::atomic<float> current { kAudible };
    std::atomic<std::uint32_t> remaining { 0 };
    const std::uint32_t length;
    const float inverseLength;
};

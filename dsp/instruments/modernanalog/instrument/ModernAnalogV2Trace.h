#pragma once
// One oscillator's display trace of the ModernAnalogV2 instrument: three buffers of 400 points,
// one period each. The display voice writes one buffer sample by sample on the audio thread and
// moves on atomically when a period is complete; the editor's getData copies the buffer finished
// last. Points are relaxed atomics so the reader never races the writer.

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

struct ModernAnalogV2Trace {
    static constexpr int kPoints = 400;
    static constexpr int kBuffers = 3;
    static constexpr float kFrequencyOffset = 0.1f;

    std::atomic<float> buffer[kBuffers][kPoints] = {};
    std::atomic<int> slot{ 0 };
    std::atomic<std::uint8_t> ready{ 0 };
    // Writer state (audio thread).
    float phase = 0.0f;
    int lastPosition = -1;
    float lastValue = 0.0f;

    // Back to the first buffer, every point 0 and nothing finished (a new stream; no writer runs).
    void reset()
    {
        for (auto& b : buffer)
            for (auto& point : b)
                point.store(0.0f, std::memory_order_relaxed);
        slot.store(0, std::memory_order_release);
        ready.store(0, std::memory_order_release);
        phase = 0.0f;
        lastPosition = -1;
        lastValue = 0.0f;
    }
    // One sample of the main output at the oscillator's frequency.
    void write(float output, float frequency, float rate)
    {
        float v = output * 0.5f;
        if (!(v == v))
            v = 0.0f;
        if (v > 1.0f || v < -1.0f)
            v = v > 0.0f ? 1.0f : -1.0f;
        const int s = slot.load(std::memory_order_relaxed);
        int n = static_cast<int>(phase + 0.5f);
        n = n < 0 ? 0 : (n >= kPoints ? kPoints - 1 : n);
        if (lastPosition < n) {
            const int from = lastPosition;
            const float start = from < 0 ? v : lastValue;
            for (int k = from + 1; k <= n; ++k) {
                const float t = from < 0 || n == from ? 1.0f : static_cast<float>(k - from) / static_cast<float>(n - from);
                buffer[s][k].store(start + (v - start) * t, std::memory_order_relaxed);
            }
            lastPosition = n;
            lastValue = v;
        } else if (n == 0) {
            buffer[s][0].store(v, std::memory_order_relaxed);
            lastValue = v;
        }
        const float step = (frequency - kFrequencyOffset) / rate * static_cast<float>(kPoints);
        phase += step > 0.0f ? step : 0.0f;
        if (phase + 0.5f >= static_cast<float>(kPoints)) {
            phase -= static_cast<float>(kPoints);
            if (phase < 0.0f)
                phase = 0.0f;
            lastPosition = -1;
            slot.store(s + 1 < kBuffers ? s + 1 : 0, std::memory_order_release);
            ready.store(1, std::memory_order_release);
        }
    }
    // Editor thread: when a buffer was finished since the last copy, copies it (the one before
    // the buffer now being written) into out; true when it did.
    bool copyFinished(float* out)
    {
        if (ready.exchange(0, std::memory_order_acq_rel) == 0)
            return false;
        const int s = (slot.load(std::memory_order_acquire) + kBuffers - 1) % kBuffers;
        for (int k = 0; k < kPoints; ++k)
            out[k] = buffer[s][k].load(std::memory_order_relaxed);
        return true;
    }
};

} // namespace Ysk::Z5M

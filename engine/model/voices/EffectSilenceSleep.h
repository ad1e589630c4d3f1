#pragma once
// When an in-place effect may stop working: once its input and output have both stayed under
// the silence floor for the effect's hold, its state is flushed and its spans are skipped (left
// at exact zero) until a louder input or a note wakes it. Owned by the effect; audio thread.

#include "dsp/base/math/SilenceFloor.h"

#include <atomic>
#include <cstdint>

class EffectSilenceSleep {
public:
    // A hold of this many frames never sleeps.
    static constexpr std::int64_t kNeverSleeps = -1;
    static constexpr int kNumChannels = 2;
    // The hold of an effect whose own filters and detectors settle well within it (a band
    // split, a limiter's release, a library module without a longer tail).
    static constexpr double kRingOutSeconds = 1.0;
    static std::int64_t ringOutFrames(double sampleRate) { return static_cast<std::int64_t>(kRingOutSeconds * sampleRate); }

    // Before the span is rendered: true when it is to be skipped. A skipped span is set to
    // exact zero (it held only samples under the floor). A louder span wakes the effect.
    bool skipsSpan(float** buffers, int start, int length)
    {
        if (wakeRequested.exchange(false, std::memory_order_acquire))
            wake();
        inputQuiet = buffers != nullptr && Ysk::Z5M::isBelowSilenceFloor(buffers, kNumChannels, start, length);
        if (!inputQuiet) {
            wake();
            return false;
        }
        if (!asleep)
            return false;
        silence(buffers, start, length);
        ++skippedSpans;
        return true;
    }

    // After the span was rendered: true when the effect falls asleep now (the caller then
    // flushes its state). holdFrames kNeverSleeps keeps it awake.
    bool fallsAsleep(float** buffers, int start, int length, std::int64_t holdFrames)
    {
        if (!inputQuiet || holdFrames < 0 || buffers == nullptr || !Ysk::Z5M::isBelowSilenceFloor(buffers, kNumChannels, start, length)) {
            quietFrames = 0;
            return false;
        }
        quietFrames += length;
        if (quietFrames < holdFrames)
            return false;
        asleep = true;
        silence(buffers, start, length);
        return true;
    }

    // Audio thread (a note, a louder input): the next span renders.
    void wake()
    {
        asleep = false;
        quietFrames = 0;
    }

    // Any thread (a parameter change): the next span renders.
    void requestWake() { wakeRequested.store(true, std::memory_order_release); }

    bool isAsleep() const { return asleep; }
    // Spans skipped since construction (for tests and benchmarks).
    std::uint64_t getSkippedSpans() const { return skippedSpans; }

private:
    static void silence(float** buffers, int start, int length)
    {
        for (int c = 0; c < kNumChannels; ++c)
            if (buffers[c] != nullptr)
                for (int i = 0; i < length; ++i)
                    buffers[c][start + i] = 0.0f;
    }

    std::int64_t quietFrames = 0;
    std::uint64_t skippedSpans = 0;
    std::atomic<bool> wakeRequested { false };
    bool inputQuiet = false;
    bool asleep = false;
};

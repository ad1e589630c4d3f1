#pragma once
// The instrument's own float copy of a loaded sample, made on the idle thread and read by the
// voices. Voices count themselves in from note start to note end; the idle thread frees a
// replaced copy once no voice holds it, so nothing is freed on the audio thread.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M::Granular {

struct GranularSampleBuffer {
    std::unique_ptr<float[]> data; // frames × channels, interleaved
    std::int32_t channels = 0;
    std::int32_t frames = 0;
    float sampleRate = 44100.0f;
    std::int32_t rootKey = 60;
    float fineTune = 0.0f; // semitones
    float peak = 0.0f;
    std::atomic<std::int32_t> holders{0}; // voices that play it

    void retain() { holders.fetch_add(1, std::memory_order_acq_rel); }
    void drop() { holders.fetch_sub(1, std::memory_order_acq_rel); }
    bool isHeld() const { return holders.load(std::memory_order_acquire) != 0; }
};

} // namespace Ysk::Z5M::Granular

#pragma once
// Sizes the long buffers of an effect's voices. A refused allocation leaves the voice's
// buffer empty (the voice then passes its input through) and shows one alert per module.
// A buffer longer than the module's frame limit is refused the same way before any memory
// is asked for. UI thread (voice construction and sample-rate changes).

#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Vor {

class EffectVoiceMemory {
public:
    // Largest frame count framesOf gives; far above any memory, so its request is refused.
    static constexpr std::size_t kMaxFrames = std::size_t { 1 } << 40;

    // A frame count worked out from the host's rate as a buffer length: no frames when it
    // is not a positive finite number, at most kMaxFrames.
    static std::size_t framesOf(double frames);

    // The frame limit when none is set: only the memory itself refuses.
    static constexpr std::size_t kNoFrameLimit = std::numeric_limits<std::size_t>::max();

    explicit EffectVoiceMemory(std::string moduleName) : moduleName(std::move(moduleName)) {}

    // Refuses every later buffer of more than `frames` frames as memory that is not there
    // (emptied, one alert), so that a refusal can be seen without exhausting the machine.
    void setFrameLimit(std::size_t frames) { frameLimit = frames; }
    std::size_t getFrameLimit() const { return frameLimit; }

    // Resizes `buffer` to `frames` zeroed entries (existing entries kept, new ones zero).
    // False, with `buffer` emptied, when the memory is refused.
    bool resize(std::vector<float>& buffer, std::size_t frames);
    // Every entry of `buffer` zero, the length `frames`; false and empty when refused.
    bool assignZeros(std::vector<float>& buffer, std::size_t frames);

    // `buffer` holds `count` copies of `value`; false and empty when refused, reported as a
    // buffer of `frames` samples.
    template <typename T>
    bool assign(std::vector<T>& buffer, std::size_t count, const T& value, std::size_t frames)
    {
        if (frames <= frameLimit) {
            try {
                buffer.assign(count, value);
                return true;
            } catch (const std::bad_alloc&) {
            } catch (const std::length_error&) {
            }
        }
        std::vector<T>().swap(buffer);
        reportRefusal(frames);
        return false;
    }

    bool hasReported() const { return reported.load(std::memory_order_relaxed); }

private:
    void reportRefusal(std::size_t frames);

    std::string moduleName;
    std::size_t frameLimit = kNoFrameLimit;
    std::atomic<bool> reported { false };
};

} // namespace Vor

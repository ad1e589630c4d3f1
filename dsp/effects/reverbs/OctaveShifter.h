#pragma once
// Octave-up pitch shifter of the plate reverb: four read heads a quarter buffer apart read
// pairs of samples at twice the write speed under triangular windows, with feedback. Its output
// is scaled to unity gain at low frequencies, so feedback up to ±0.5 stays stable. Held by value
// by its module; sized in prepare, run per sample on the audio thread.

#include "dsp/blocks/delay/DelayBuffer.h"

#include <cstdint>

namespace Ysk::Z5M {

class OctaveShifter {
public:
    static constexpr int kHeads = 4;
    // The heads' pairs (×2) under windows that sum to 2 (×2) give 4 at low frequencies.
    static constexpr float kOutputScale = 0.25f;

    // Buffer of `size` samples (at least kHeads); reallocates and resets the heads only when the
    // size changes. Answers true when it did.
    bool setSize(std::int32_t size);
    // Zeroes the buffer; heads and write index stay, moving on as they do over silence.
    void clear() { buffer.clear(); }
    // One sample: answers the shifted signal and writes feedback × it + x.
    float process(float x, float feedback);
    // As numFrames of process on a silent buffer: the write position and the heads move on.
    void advanceSilent(std::int64_t numFrames);

    std::int32_t getSize() const { return buffer.length; }

private:
    void placeHeads();

    DelayBuffer buffer;
    std::int32_t writeIndex = 0;
    std::int32_t heads[kHeads] = {};
    float windowScale = 0.0f;
};

} // namespace Ysk::Z5M

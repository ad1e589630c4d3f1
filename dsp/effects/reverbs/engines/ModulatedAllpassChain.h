#pragma once
// Six allpass stages in series with one write index, read at a fractional extra delay that the
// animated reverb tank modulates. Held by value by the tank; sized when the tank's rate changes,
// run on the owner's audio thread without allocating.

#include "dsp/base/math/Denormals.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class ModulatedAllpassChain {
public:
    static constexpr int kStages = 6;
    static constexpr int kKeptStages = 4; // outputs of stages 1..4 are kept; stage 3 is the mid tap
    static constexpr int kMidStage = 2;
    static constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalFlush;

    ModulatedAllpassChain() = default;
    ModulatedAllpassChain(const ModulatedAllpassChain&) = delete;
    ModulatedAllpassChain& operator=(const ModulatedAllpassChain&) = delete;

    // Line length L (at least 2) and the headroom the modulation may add to every tap; storage of
    // six lines of L + 1 floats is reallocated only when L changes; all of it is zeroed.
    void setLength(int length, int headroom);
    // Zeroes the lines, the kept stage outputs and the write index.
    void clear();

    void setCoefficient(int stage, float g) { coefficients[stage] = g; }
    float coefficient(int stage) const { return coefficients[stage]; }
    // Stores min(max(trunc(samples), 0) + 1, L − 1 − headroom), so that any offset below the
    // headroom still reads inside the line, and answers it.
    int setTap(int stage, float samples);
    int tap(int stage) const { return taps[stage]; }

    // One sample through the six stages, every read delayed by offset more samples (0 ≤ offset <
    // headroom); answers stage 6.
    float process(float input, float offset) { return run(input + kAntiDenormal, 1.0f, offset); }
    // The same with the input and every delayed sample scaled by gain (the retune fade).
    float processScaled(float input, float gain, float offset)
    {
        return run(input * gain + kAntiDenormal, gain, offset);
    }

    float midTap() const { return stageOutput[kMidStage]; }
    int length() const { return lineLength; }
    int writePosition() const { return writeIndex; }
    std::int64_t allocatedFloats() const { return allocated; }

private:
    float run(float x, float gain, float offset)
    {
        const int whole = static_cast<int>(offset);
        const float fraction = offset - static_cast<float>(whole);
        const int w = writeIndex;
        for (int s = 0; s < kStages; ++s) {
            int r = w + taps[s] + whole;
            if (r > wrap)
                r -= lineLength;
            const int r2 = r == wrap ? 0 : r + 1;
            float* line = lines.get() + static_cast<std::ptrdiff_t>(s) * stride;
            const float d = gain * (line[r] * (1.0f - fraction) + line[r2] * fraction);
            const float y = d - coefficients[s] * x;
            line[w] = x + coefficients[s] * y;
            if (s < kKeptStages)
                stageOutput[s] = y;
            x = y;
        }
        writeIndex = w < 1 ? wrap : w - 1;
        return x;
    }

    float coefficients[kStages] = {};
    int taps[kStages] = { 1, 1, 1, 1, 1, 1 };
    float stageOutput[kKeptStages] = {};
    std::unique_ptr<float[]> lines; // six lines of stride = L + 1 floats, one after the other
    std::int64_t allocated = 0;
    std::ptrdiff_t stride = 0;
    int lineLength = 0;
    int wrap = 0;
    int headroom = 0;
    int writeIndex = 0;
};

} // namespace Ysk::Z5M

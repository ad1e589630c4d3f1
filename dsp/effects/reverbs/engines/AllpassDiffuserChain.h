#pragma once
// Six Schroeder allpass stages in series sharing one ring length and one write index: a line of
// the reverb tanks and a stand-alone diffuser inside delays. Held by value by its owner; sized on
// the owner's preparation, processed and set on the owner's audio thread without allocating.

#include "dsp/base/math/Denormals.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class AllpassDiffuserChain {
public:
    static constexpr int kStages = 6;
    static constexpr int kThirdStage = 2; // zero-based index of the stage whose output is kept
    static constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalFlush;

    AllpassDiffuserChain() = default;
    AllpassDiffuserChain(const AllpassDiffuserChain&) = delete;
    AllpassDiffuserChain& operator=(const AllpassDiffuserChain&) = delete;

    // Stores the ring length (at least 2) and write index 0; each stage's storage is reallocated
    // only when its size differs from length + 1 floats; all of it is zeroed. Taps stay.
    void setLength(int length);
    // For the stored length: reallocates storage of another size, zeroes it, write index 0.
    void allocateBuffers();
    // Zeroes the stages' storage and the write index.
    void clear();

    // One sample through the six stages; answers stage 6 and keeps stage 3 in getStage3Output.
    float process(float x)
    {
        return run(x + kAntiDenormal, 1.0f, false);
    }
    // The same with the input and every delayed sample scaled by gain (the change fades).
    float processScaled(float x, float gain) { return run(x * gain + kAntiDenormal, gain, true); }

    // Stage 1..6 as its own index 0..5; a tap is min(max(trunc(samples), 0) + 1, length − 1).
    void setTap(int stage, float samples);
    void setTapSamples(int stage, int samples); // an exact tap, held to 1 .. length − 1
    void setCoefficient(int stage, float g) { coefficients[stage] = g; }
    float getCoefficient(int stage) const { return coefficients[stage]; }
    int getTap(int stage) const { return taps[stage]; }

    void setDelay1(float samples) { setTap(0, samples); }
    void setDelay2(float samples) { setTap(1, samples); }
    void setDelay3(float samples) { setTap(2, samples); }
    void setDelay4(float samples) { setTap(3, samples); }
    void setDelay5(float samples) { setTap(4, samples); }
    void setDelay6(float samples) { setTap(5, samples); }
    void setCoefficient1(float g) { coefficients[0] = g; }
    void setCoefficient2(float g) { coefficients[1] = g; }
    void setCoefficient3(float g) { coefficients[2] = g; }
    void setCoefficient4(float g) { coefficients[3] = g; }
    void setCoefficient5(float g) { coefficients[4] = g; }
    void setCoefficient6(float g) { coefficients[5] = g; }
    float getCoefficient1() const { return coefficients[0]; }
    float getCoefficient2() const { return coefficients[1]; }
    float getCoefficient3() const { return coefficients[2]; }
    float getCoefficient4() const { return coefficients[3]; }
    float getCoefficient5() const { return coefficients[4]; }
    float getCoefficient6() const { return coefficients[5]; }

    float getStage3Output() const { return stage3Output; }
    int getLength() const { return length; }
    int getWriteIndex() const { return writeIndex; }
    // Allocated floats of one stage (for tests of the reuse rule).
    std::int64_t getAllocatedSize() const { return allocated; }
    const float* getStageStorage(int stage) const { return storage[stage].get(); }

private:
    float run(float x, float gain, bool scaled)
    {
        const int w = writeIndex;
        for (int k = 0; k < kStages; ++k) {
            int r = w + taps[k];
            if (r > lastIndex)
                r -= length;
            float* ring = storage[k].get();
            const float d = scaled ? gain * ring[r] : ring[r];
            const float y = d - coefficients[k] * x;
            ring[w] = coefficients[k] * y + x;
            x = y;
            if (k == kThirdStage)
                stage3Output = y;
        }
        writeIndex = w == 0 ? lastIndex : w - 1;
        return x;
    }

    float coefficients[kStages] = {};
    int taps[kStages] = { 1, 1, 1, 1, 1, 1 };
    float stage3Output = 0.0f;
    std::unique_ptr<float[]> storage[kStages];
    std::int64_t allocated = 0;
    int length = 0;
    int lastIndex = 0;
    int writeIndex = 0;
};

} // namespace Ysk::Z5M

#pragma once
// One reader of a band-limited wavetable in four lanes (phase, smoothed rate, decimators) and
// the block kernels that render it, one per interpolation, oversampling factor and smoother
// state. A voice owns two; audio thread only, no allocation.

#include "dsp/base/math/DspMath.h"
#include "dsp/oscillators/Halfband19Decimator.h"
#include "dsp/oscillators/VSimd.h"
#include "dsp/wavetables/VectorSmoother.h"
#include "dsp/wavetables/Wavetable.h"

#include <cstdint>

namespace Vudarar::Dsp {

class WavetableDefinition;

struct alignas(32) WavetableRenderCore {
    // Renders numSamples output samples into (adding to) outLeft and outRight. Answers false,
    // touching nothing, when the core has no usable table.
    using Kernel = bool (*)(WavetableRenderCore& core, float* outLeft, float* outRight, VectorSmoother& levelLeft,
                            VectorSmoother& levelRight, VectorSmoother& phaseOffset, Float4 laneRatios,
                            int numSamples);

    static constexpr int kNumInterpolations = 3;
    static constexpr int kMaxOversampleAmount = 2;
    static constexpr float kRateSmoothingSeconds = 0.02f;

    // The remaining fraction of the distance to the target rate after each output sample.
    static float rateCoefficientFor(float sampleRate);

    // The dispatcher for an interpolation (0 linear, 1 cubic Hermite, 2 z-form) and an
    // oversampling of 2^oversampleAmount; both are held to 0..2.
    static Kernel dispatcherFor(int interpolation, int oversampleAmount);

    explicit WavetableRenderCore(float rateCoefficientValue = 0.0f);

    // The table the bound definition holds for the core's note, or null when there is none.
    const Wavetable<float>* resolveTable() const;

    // Restarts the core on a definition (null unbinds): phase 0, decimators cleared, the rate
    // continuing from the previous target, and the target set for `frequency` (cycles per
    // sub-sample) when a table resolves.
    void bind(const WavetableDefinition* newDefinition, std::uint8_t newNote, float frequency);
    void unbind() { definition = nullptr; }
    // Unbinds and forgets the rate and phase of the notes before, as a new core.
    void restart();
    // The target rate for `frequency`, when a table resolves.
    void setFrequency(float frequency);

    bool render(float* outLeft, float* outRight, VectorSmoother& levelLeft, VectorSmoother& levelRight,
                VectorSmoother& phaseOffset, Float4 laneRatios, int numSamples)
    {
        return kernel(*this, outLeft, outRight, levelLeft, levelRight, phaseOffset, laneRatios, numSamples);
    }

    // The variant for a given smoother state; the dispatchers pick one per block.
    template <int Interpolation, int Oversampling, bool LevelsSettled, bool PhaseSettled>
    static bool renderBlock(WavetableRenderCore& core, float* outLeft, float* outRight, VectorSmoother& levelLeft,
                            VectorSmoother& levelRight, VectorSmoother& phaseOffset, Float4 laneRatios,
                            int numSamples);

    template <int Interpolation, int Oversampling>
    static bool renderDispatch(WavetableRenderCore& core, float* outLeft, float* outRight,
                               VectorSmoother& levelLeft, VectorSmoother& levelRight, VectorSmoother& phaseOffset,
                               Float4 laneRatios, int numSamples);

    Float4 phase {};
    static constexpr float kInitialRateTarget = 1.0f;

    float rateTarget = kInitialRateTarget;
    Halfband19Decimator<Float4> secondStage;
    Halfband19Decimator<Float4> firstStage;
    const WavetableDefinition* definition = nullptr;
    std::uint8_t note = 0;
    float rateCoefficient;
    float rateValue = 0.0f;
    Kernel kernel;
};

} // namespace Vudarar::Dsp

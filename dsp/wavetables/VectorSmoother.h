#pragma once
// One-pole smoother of four lanes (levels or phase offsets of a wavetable voice's lanes) that
// settles on its exact target and then stops stepping. Owned by a voice; audio thread.

#include "dsp/base/math/Denormals.h"
#include "dsp/base/math/DspMath.h"
#include "dsp/oscillators/VSimd.h"

#include <cmath>

namespace Vudarar::Dsp {

struct VectorSmoother {
    // A lane counts as settled within this fraction of the jump it was given.
    static constexpr float kSettleFraction = 0.001f;
    // Added and removed after each step so that a decay to zero ends at exact zero.
    static constexpr float kDenormalGuard = Ysk::Z5M::Denormals::kAntiDenormalFlush;
    static constexpr float kMillisecond = 0.001f;

    // The per-step coefficient of a smoothing time in milliseconds: 1 - exp(-2 pi / (0.001 t sr)),
    // or 1 (jump at once) for a time of 0.
    static float coefficientFor(float timeMs, float sampleRate)
    {
        if (timeMs == 0.0f)
            return 1.0f;
        return 1.0f - std::exp(-Ysk::Z5M::DspMath::kTwoPi / (kMillisecond * timeMs * sampleRate));
    }

    void retarget(Float4 newTarget)
    {
        target = newTarget;
        threshold = absolute(newTarget - value) * kSettleFraction;
        const Int4 equal = newTarget == value;
        settled = (equal[0] & equal[1] & equal[2] & equal[3]) != 0;
    }

    // The values for this step: the target once settled; settled lanes give their target.
    Float4 step()
    {
        if (settled)
            return target;
        Float4 next = (target - value) * coefficient + value;
        next = next + kDenormalGuard;
        next = next + (-kDenormalGuard);
        value = next;
        const Int4 done = absolute(target - next) <= threshold;
        settled = (done[0] & done[1] & done[2] & done[3]) != 0;
        return blend(done, target, next);
    }

    void snap() { value = target; }

    Float4 value {};
    float coefficient = 1.0f;
    Float4 target {};
    Float4 threshold {};
    bool settled = true;
};

} // namespace Vudarar::Dsp

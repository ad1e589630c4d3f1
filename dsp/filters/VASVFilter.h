#pragma once
// State-variable (two-pole) virtual-analog kernel with low-, high-, band-pass, notch and a
// matched low-pass, optionally saturating integrators. Owned by value; runs on its owner's audio thread.

#include "dsp/filters/IFilterBaseEx.h"
#include "dsp/filters/PreciseTanh.h"

#include <cmath>

namespace Ruvaze {

class VASVFilter final : public IFilterBaseEx {
public:
    // q = (resonance − 1) · kQPerResonance + kMinimumQ: 0.707 at 1, 25.507 at 10.
    static constexpr double kQPerResonance = 2.7555555555555555;
    static constexpr double kMinimumQ = 0.707;
    // Above this Q the damping term is dropped and the filter self-oscillates.
    static constexpr double kSelfOscillationQ = 24.9;

    static double qForResonance(double resonance) { return (resonance - 1.0) * kQPerResonance + kMinimumQ; }

    bool reset(double rate) override;
    bool update() override;
    void setFilterParams(const KernelParams& params) override;

    KernelOutputs& process(double x) override
    {
        const double hp = (x - rho * s1 - s2) * alpha0;
        double bp = s1 + g * hp;
        double lp;
        if (saturate) {
            bp = PreciseTanh::of(bp);
            lp = PreciseTanh::of(s2 + g * bp);
        } else {
            lp = s2 + g * bp;
        }
        outputs[highPass2] = hp;
        outputs[bandPass2] = bp;
        outputs[lowPass2] = lp;
        outputs[bandStop2] = hp + lp;
        outputs[matchedLowPass2] = lp + sigma * s1;
        s1 = bp + g * hp;
        s2 = lp + g * bp;
        return outputs;
    }

    void copyCoefficientsFrom(const VASVFilter& other);

    KernelOutputs outputs;
    double sampleRate = Detail::kDefaultSampleRate;
    double halfSamplePeriod = Detail::kUnsetHalfSamplePeriod;
    double cutoff = 0.0; // Hz
    double q = 0.0;
    bool saturate = false;
    double s1 = 0.0;
    double s2 = 0.0;
    double g = 0.0;
    double rho = 0.0;    // damping term
    double sigma = 0.0;  // matched-output factor
    double alpha0 = 0.0; // input normaliser
};

} // namespace Ruvaze

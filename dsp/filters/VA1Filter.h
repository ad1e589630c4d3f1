#pragma once
// One-pole virtual-analog kernel (low-, high- and all-pass), also the stage the Korg35
// and ladder kernels are built from. Owned by value; runs on its owner's audio thread.

#include "dsp/filters/IFilterBaseEx.h"

namespace Ruvaze {

class VA1Filter final : public IFilterBaseEx {
public:
    bool reset(double rate) override;
    bool update() override;
    void setFilterParams(const KernelParams& params) override;

    KernelOutputs& process(double x) override
    {
        const double v = (x - z) * alpha;
        const double lp = z + v;
        const double hp = x - lp;
        outputs[lowPass1] = lp;
        outputs[highPass1] = hp;
        outputs[allPass1] = lp - hp;
        outputs[matchedLowPass1] = lp + alpha * hp;
        z = lp + v;
        return outputs;
    }

    // What an enclosing kernel reads of this stage in its feedback sum.
    double feedbackOutput() const { return feedbackScale * z; }

    void copyCoefficientsFrom(const VA1Filter& other);

    KernelOutputs outputs;
    double sampleRate = Detail::kDefaultSampleRate;
    double halfSamplePeriod = Detail::kUnsetHalfSamplePeriod;
    double cutoff = 0.0; // Hz
    double z = 0.0;
    double alpha = 0.0; // G = g / (1 + g)
    double feedbackScale = 1.0;
};

} // namespace Ruvaze

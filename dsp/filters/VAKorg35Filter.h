#pragma once
// Korg35-type two-pole kernel (low- and high-pass with a matched low-pass), built from six
// one-pole stages. Owned by value; runs on its owner's audio thread.

#include "dsp/filters/VA1Filter.h"

namespace Ruvaze {

class VAKorg35Filter final : public IFilterBaseEx {
public:
    // k = (resonance − 1) · kFeedbackPerResonance + kMinimumFeedback: 0.707 at 1, 2.0 at 10.
    static constexpr double kFeedbackPerResonance = 0.1436666666666667;
    static constexpr double kMinimumFeedback = 0.707;

    static double feedbackForResonance(double resonance)
    {
        return (resonance - 1.0) * kFeedbackPerResonance + kMinimumFeedback;
    }

    bool reset(double rate) override;
    bool update() override;
    void setFilterParams(const KernelParams& params) override;

    KernelOutputs& process(double x) override
    {
        const double a = inputLowPass.process(x)[matchedLowPass1];
        const double u = alpha0 * (a + lowPass.feedbackOutput() + feedbackHighPass.feedbackOutput());
        const KernelOutputs& b = lowPass.process(u);
        const double lp = k * b[lowPass1];
        outputs[lowPass2] = lp;
        outputs[matchedLowPass2] = k * b[matchedLowPass1];
        feedbackHighPass.process(lp);

        const double h = inputHighPass.process(x)[highPass1];
        const double hp = k * alpha0 * (h + highPass.feedbackOutput() + feedbackLowPass.feedbackOutput());
        outputs[highPass2] = hp;
        const double e = highPass.process(hp)[highPass1];
        feedbackLowPass.process(e);

        if (k > 0.0) {
            outputs[lowPass2] /= k;
            outputs[matchedLowPass2] /= k;
            outputs[highPass2] /= k;
        }
        return outputs;
    }

    void copyCoefficientsFrom(const VAKorg35Filter& other);

    KernelOutputs outputs;
    VA1Filter inputLowPass;
    VA1Filter lowPass;
    VA1Filter feedbackHighPass;
    VA1Filter inputHighPass;
    VA1Filter highPass;
    VA1Filter feedbackLowPass;
    double sampleRate = Detail::kDefaultSampleRate;
    double halfSamplePeriod = Detail::kUnsetHalfSamplePeriod;
    double cutoff = 0.0; // Hz
    double k = 0.0;      // feedback gain
    double alpha = 0.0;  // G
    double alpha0 = 0.0;
    double g = 0.0;

private:
    // Sets the stages' gains and feedback scales from k, alpha and g.
    void applyStageCoefficients();
};

} // namespace Ruvaze

#pragma once
// Four-stage ladder kernel: four one-pole low-passes in a resonant feedback loop, plus an
// optional matched chain that never feeds back. Owned by value; runs on its owner's audio thread.

#include "dsp/filters/VA1Filter.h"

#include <array>

namespace Ruvaze {

class VADizizFilter final : public IFilterBaseEx {
public:
    static constexpr int kStages = 4;
    // k = (resonance − 1) · kFeedbackPerResonance: 0 at 1, 4.0 at 10.
    static constexpr double kFeedbackPerResonance = 0.4444444444444444;

    static double feedbackForResonance(double resonance) { return (resonance - 1.0) * kFeedbackPerResonance; }

    bool reset(double rate) override;
    bool update() override;
    void setFilterParams(const KernelParams& params) override;

    KernelOutputs& process(double x) override
    {
        double sigma = 0.0;
        for (const VA1Filter& stage : stages)
            sigma += stage.feedbackOutput();
        const double u = ((1.0 + passbandCompensation * k) * x - k * sigma) * alpha0;

        const double y1 = stages[0].process(u)[lowPass1];
        const double y2 = stages[1].process(y1)[lowPass1];
        const double y3 = stages[2].process(y2)[lowPass1];
        const double y4 = stages[3].process(y3)[lowPass1];
        outputs[lowPass1] = y1;
        outputs[lowPass2] = y2;
        outputs[lowPass3] = y3;
        outputs[lowPass4] = y4;

        if (matchedOutputs) {
            const double m1 = matched[0].process(u)[matchedLowPass1];
            const double m2 = matched[1].process(m1)[matchedLowPass1];
            const double m3 = matched[2].process(m2)[matchedLowPass1];
            const double m4 = matched[3].process(m3)[matchedLowPass1];
            outputs[matchedLowPass1] = m1;
            outputs[matchedLowPass2] = m2;
            outputs[matchedLowPass3] = m3;
            outputs[matchedLowPass4] = m4;
        }
        return outputs;
    }

    void copyCoefficientsFrom(const VADizizFilter& other);

    KernelOutputs outputs;
    std::array<VA1Filter, kStages> stages;
    std::array<VA1Filter, kStages> matched;
    double sampleRate = Detail::kDefaultSampleRate;
    double halfSamplePeriod = Detail::kUnsetHalfSamplePeriod;
    double cutoff = 0.0; // Hz
    bool matchedOutputs = true;
    double k = 1.0; // feedback gain
    double alpha = 0.0; // G
    double alpha0 = 0.0;
    double passbandCompensation = 0.0;
    double g = 0.0;
    // G³/(1+g), G²/(1+g), G/(1+g), 1/(1+g) as last computed.
    std::array<double, kStages> stageScales {};

private:
    // Sets every stage's gain and feedback scale from alpha and stageScales.
    void applyStageCoefficients();
};

} // namespace Ruvaze

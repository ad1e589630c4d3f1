#pragma once
// Diode-ladder kernel: a four-pole low-pass of four coupled diode stages in a resonant loop,
// with an optional matched chain. Owned by value; runs on its owner's audio thread.

#include "dsp/filters/IFilterBaseEx.h"

#include <array>

namespace Ruvaze {

// The coefficients of one diode stage; the ladder computes one record per stage.
struct DiodeStageCoefficients {
    double a0 = 0.0;      // pre-gain
    double alpha = 0.0;   // one-pole gain
    double beta = 1.0;    // feedback-output scale
    double gamma = 1.0;   // input scale
    double delta = 1.0;   // weight of the feedback input in the feedback output
    double epsilon = 1.0; // weight of the stage's own feedback output in its input
};

// One stage of the diode ladder. The enclosing ladder writes its coefficients and its
// feedback input before every sample.
class VADiodeSubFilter final : public IFilterBaseEx {
public:
    bool reset(double rate) override;
    bool update() override;
    void setFilterParams(const KernelParams& params) override;

    KernelOutputs& process(double x) override
    {
        const double t = c.gamma * x + feedbackInput + c.epsilon * feedbackOutput();
        const double v = (c.a0 * t - z) * c.alpha;
        const double lp = z + v;
        outputs[lowPass1] = lp;
        outputs[highPass1] = t - lp;
        outputs[matchedLowPass1] = lp + c.alpha * (t - lp);
        z = lp + v;
        return outputs;
    }

    double feedbackOutput() const { return c.beta * (z + c.delta * feedbackInput); }

    DiodeStageCoefficients c;
    KernelOutputs outputs;
    double sampleRate = Detail::kDefaultSampleRate;
    double halfSamplePeriod = Detail::kUnsetHalfSamplePeriod;
    double cutoff = 0.0; // Hz
    double z = 0.0;
    double feedbackInput = 0.0;
};

class VADiodeFilter final : public IFilterBaseEx {
public:
    static constexpr int kStages = 4;
    // k = (resonance − 1) · kFeedbackPerResonance: 0 at 1, 17.0 at 10.
    static constexpr double kFeedbackPerResonance = 1.8888888888888888;
    // Pre-gain of the first stage and of the three others.
    static constexpr double kFirstStageGain = 1.0;
    static constexpr double kLaterStageGain = 0.5;
    // matchedGain = kGainScale / (1 + (ω / kGainCorner)^kGainExponent) − kGainOffset, ω = 2π · cutoff / rate.
    static constexpr double kGainScale = 1.2164154;
    static constexpr double kGainCorner = 1.113067;
    static constexpr double kGainExponent = 0.8783896;
    static constexpr double kGainOffset = 0.2110344;

    static double feedbackForResonance(double resonance) { return (resonance - 1.0) * kFeedbackPerResonance; }

    VADiodeFilter();

    bool reset(double rate) override;
    bool update() override;
    void setFilterParams(const KernelParams& params) override;

    KernelOutputs& process(double x) override
    {
        stages[3].feedbackInput = 0.0;
        matched[3].feedbackInput = 0.0;
        const double f4 = stages[3].feedbackOutput();
        stages[2].feedbackInput = f4;
        matched[2].feedbackInput = f4;
        const double f3 = stages[2].feedbackOutput();
        stages[1].feedbackInput = f3;
        matched[1].feedbackInput = f3;
        const double f2 = stages[1].feedbackOutput();
        stages[0].feedbackInput = f2;
        matched[0].feedbackInput = f2;
        const double f1 = stages[0].feedbackOutput();
        const double sigma = weights[0] * f1 + weights[1] * f2 + weights[2] * f3 + weights[3] * f4;
        const double u = ((1.0 + passbandCompensation * k) * x - k * sigma) * alpha0;

        const double y1 = stages[0].process(u)[lowPass1];
        const double y2 = stages[1].process(y1)[lowPass1];
        const double y3 = stages[2].process(y2)[lowPass1];
        outputs[lowPass4] = stages[3].process(y3)[lowPass1];

        if (matchedOutputs) {
            const double m1 = matched[0].process(u)[matchedLowPass1];
            const double m2 = matched[1].process(m1)[matchedLowPass1];
            const double m3 = matched[2].process(m2)[matchedLowPass1];
            const double m4 = matched[3].process(m3)[matchedLowPass1];
            outputs[matchedLowPass4] = matchedGain * m4;
        }
        return outputs;
    }

    void copyCoefficientsFrom(const VADiodeFilter& other);

    KernelOutputs outputs;
    std::array<VADiodeSubFilter, kStages> stages;
    std::array<VADiodeSubFilter, kStages> matched;
    double sampleRate = Detail::kDefaultSampleRate;
    double halfSamplePeriod = Detail::kUnsetHalfSamplePeriod;
    double cutoff = 0.0; // Hz
    bool matchedOutputs = true;
    double alpha0 = 0.0; // input normaliser
    double gammaTotal = 0.0;
    std::array<double, kStages> weights { 0.0, 0.0, 0.0, 1.0 }; // the last stays 1
    std::array<DiodeStageCoefficients, kStages> records;
    double passbandCompensation = 0.0;
    double matchedGain = 1.0;
    double k = 1.0; // feedback gain

private:
    // Copies each stage record into its stage and its matched stage.
    void applyStageCoefficients();
};

} // namespace Ruvaze

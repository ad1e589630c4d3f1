#pragma once
// Single-sideband frequency shifter with feedback: a 90-degree splitter per channel mixed with an
// integer-phase quadrature oscillator moves every partial by the same number of hertz (or rings
// both sidebands). The owner's audio thread.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/FrequencyShifterState.h"

#include <cstdint>

namespace Ysk::Z5M {

class FrequencyShifter : public Z5Effect {
public:
    enum Parameter { kMode = 0, kFreq, kFeedback, kMix };
    enum Mode { kUp = 0, kDown, kUpAndDown, kStereo };
    static constexpr int kNumParameters = 4;
    static constexpr int kSections = FrequencyShifterState::kSecondChain;
    static constexpr float kFeedbackScale = 0.95f;
    static constexpr float kMaxRatio = 0.996f;       // of the Nyquist frequency
    static constexpr float kZeroRatioBelow = 2e-6f;  // 2f / sr counted as no shift
    static constexpr float kInputOffset = 1e-8f;
    static constexpr float kSplitterOffset = 1e-10f;
    static constexpr float kDcBlockerHz = 250.0f;    // k = 250 / sr: a corner near 40 Hz
    static constexpr float kWetClip = 2.0f;
    static constexpr float kRingFeedbackTrim = 0.7f; // Up & Down's wet × (1 − 0.7 fb)
    static constexpr float kModeSwitchBelow = 0.01f; // mix below which a pending mode switches

    // One channel's 90-degree network: two chains of six second-order all-pass sections in z^-2.
    struct PhaseSplitter {
        float inputHistory[2] = {};           // x[n-1], x[n-2]
        float historyA[kSections][2] = {};    // each section's y[n-1], y[n-2]
        float historyB[kSections][2] = {};
        float coefficientsA[kSections] = {};
        float coefficientsB[kSections] = {};
        float sequence[FrequencyShifterState::kQuadratureValues] = {};
        float outA = 0.0f;
        float outB = 0.0f;
        float previousB = 0.0f; // chain B's output one sample ago
        float offset = 0.0f;

        PhaseSplitter() { reset(); }
        void reset();
        void step(float u);
    };

    FrequencyShifter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typeModes();
    static const vqParameterTypeExp* typeFreq();
    // The polynomial of the oscillator: close to sin(πz/2) on −1..1.
    static float halfSine(float z);
    // −cos θ and sin θ of a 32-bit phase θ = 2π phase / 2^32.
    static void quadrature(std::uint32_t phase, float& cosine, float& sine);

    std::uint32_t getPhaseIncrement() const { return phasor.increment; }
    std::uint32_t getPhase() const { return phasor.phase; }
    int getModeInUse() const { return modeInUse; }
    float getCurrentMix() const { return currentMix; }
    float getDcCoefficient() const { return dcCoefficient; }
    const PhaseSplitter& getSplitter(int channel) const { return splitters[channel]; }

private:
    void resetNetwork();

    PhaseSplitter splitters[2];
    QuadratureOscillator phasor;
    int modeTarget = kUp;
    int modeInUse = kUp;
    float feedbackTarget = 0.0f;
    float feedback = 0.0f;
    float mixTarget = 1.0f;
    float currentMix = 1.0f;
    float feedbackState[2] = {};
    float dcState[2] = {};
    float dcCoefficient = 0.0f;
};

} // namespace Ysk::Z5M

#pragma once
// Stereo four-pole resonant filter with a saturating feedback path, run at twice the rate, with
// five responses that cross-fade step by step; the cutoff follows an envelope of the input and a
// free or song-locked LFO at a 0.5 ms control rate. The owner's audio thread; the LFO Rate
// descriptor (Hz or a division list, by sync) is a per-instance copy that any thread may read.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/filters/sections/VintageFilterStage.h"

#include <cstdint>

namespace Ysk::Z5M {

class VintageFilter : public Z5Effect {
public:
    enum Parameter {
        kMode = 0, kCutoff, kResonance, kFat, kEnvDepth, kAttack, kRelease, kLfoDepth, kLfoRate, kLfoSync, kOutput
    };
    enum Response { kLP24 = 0, kLP18, kLP12, kBP, kHP };
    static constexpr int kNumParameters = 11;
    static constexpr float kMaxCutoff = 0.4535f;
    static constexpr float kControlSeconds = 0.0005f;

    VintageFilter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    bool isParameterInfoDynamic(int index) override { return index == kLfoRate; }

    static const vqParameterTypeString* typeModes();
    static const vqParameterTypeString* typeDivisions();

    int getControlPeriod() const { return controlPeriod; }
    int getCurrentMode() const { return currentMode; }
    int getTargetMode() const { return targetMode; }
    float getFadePosition() const { return fadePosition; }
    float getCutoffValue() const { return cutoffValue; }
    // The largest per-sample cutoff value since prepare.
    float getLargestCutoffValue() const { return largestCutoff; }
    float getLfoPhase() const { return lfoPhase; }
    float getOutputGainTarget() const { return outputTarget; }

private:
    struct Channel {
        float previousInput = 0.0f;
        float poles[4] = {};
        float taps[5] = {}; // P4, P3, P2, band-pass, high-pass
        VintageFilterStage decimator;
        float dc = 0.0f;
    };
    // One sub-step of a channel's core for core input c.
    void coreStep(Channel& ch, float c, float g) const;
    float syncedPhase() const;

    InstanceDescriptors descriptors;
    int targetMode = 0, currentMode = 0;
    float fadePosition = 0.0f;
    float cutoffTarget = 0.0f, cutoffSmoothed = 0.0f, cutoffValue = 0.45f, cutoffStep = 0.0f;
    float largestCutoff = 0.0f;
    float resonance = 0.5f, fat = 1.0f, envDepth = 0.0f, lfoDepth = 0.0f;
    float attack = 0.0f, release = 0.0f;
    float outputTarget = 1.0f, output = 1.0f;
    int controlCounter = 1, controlPeriod = 1;
    float inverseControl = 1.0f;
    float energy = 0.0001f, power = 0.0001f;
    float detector = 0.0f, detectorCoefficient = 0.0f;
    float lfoPhase = 0.0f, phaseStep = 0.0f;
    float doubleCyclesPerBeat = 0.0f;
    bool sync = false;
    Channel channels[2];
    float dcCoefficient = 0.0f;
};

} // namespace Ysk::Z5M

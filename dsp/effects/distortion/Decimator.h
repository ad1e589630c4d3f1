#pragma once
// Bit-crusher and sample-rate reducer for a stereo signal: a sample-and-hold whose rate an LFO
// (free or tempo-synced, seven shapes) and an envelope follower move, noise, a hard clip, a
// biased quantiser and a rectifier on each new sample, an anti-alias mode that places each held
// value with a band-limited impulse, a DC blocker and a dry/wet mix. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>

namespace Ysk::Z5M {

// The decimator's rate LFO: a phase stepped once per control period and its value by shape.
struct DecimatorLfo {
    enum Shape { kSine = 0, kTri, kSaw, kSquare, kMorse, kSampleHold, kRandom };
    int shape = kSine;
    float increment = 0.0f;
    float phase = 0.0f;
    float current = 0.0f;
    float difference = 0.0f;

    // Advances one control period; answers the value (0..1).
    float tick();
    float value() const;
};

class Decimator : public Z5Effect {
public:
    enum Parameter {
        kBitDepth = 0,
        kClip,
        kRectify,
        kNoise,
        kSampleRate,
        kAntiAlias,
        kPreFilter,
        kPostFilter,
        kLfoSync,
        kLfoRate,
        kLfoWave,
        kLfoDepth,
        kEnvAttack,
        kEnvRelease,
        kEnvDepth,
        kMix,
        kDcBias
    };
    static constexpr int kNumVisible = 16;
    static constexpr int kNumParameters = 17;
    static constexpr int kNumDivisions = 16;
    static constexpr int kRingSize = 16;
    static constexpr int kImpulsePhases = 64;
    static constexpr int kImpulseSize = kImpulsePhases * kRingSize; // plus one trailing 0
    static constexpr float kLongestHoldHz = 440.0f;
    static constexpr float kDcBlockerRate = 100.0f;

    Decimator(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    bool isParameterInfoDynamic(int index) override { return index == kLfoRate; }
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typeDivisions();
    // LFO cycles per beat of each division step.
    static float cyclesPerBeat(int division);
    // The band-limited impulse: kImpulseSize floats and a trailing 0, index = phase + 64 × tap.
    static const float* impulseTable();

    float getHoldRatio() const { return holdRatio; }
    float getLongestHold() const { return longestHold; }
    float getLfoIncrement() const { return lfo.increment; }
    float getLfoPhase() const { return lfo.phase; }
    int getControlPeriod() const { return controlPeriod; }
    float getLevelCount() const { return levels; }
    float getBias() const { return bias; }
    bool getSync() const { return sync; }

private:
    void applyParameter(int index, float v);
    void updateLfoRate();
    void controlUpdate();
    float shape(float s, float noiseDraw, float levelCount) const;
    void clearAntiAlias();

    InstanceDescriptors descriptors;
    int controlCountdown = 1;
    int controlPeriod = 32;
    float attackCoef = 0.0f, releaseCoef = 0.0f, peak = 0.0f, envelope = 0.0f;
    float lfoDepth = 0.0f;
    float lfoCyclesPerBeat = 1.0f;
    bool sync = false;
    float mixTarget = 1.0f, mix = 1.0f;
    float clipGainTarget = 1.0f, clipGain = 1.0f;
    float clipScale = 0.5f;
    float rectifyTarget = 0.0f, rectify = 0.0f;
    float levelsTarget = 1.0f, levels = 1.0f;
    float bias = 100.5f;
    float noise = 0.0f;
    float logHoldRatio = 0.0f;
    float envDepth = 0.0f;
    float holdCountdown = 0.5f;
    float holdRatio = 1.0f;
    float longestHold = 1.0f;
    float held[2] = {};
    float previousFiltered[2] = {};
    float dcState[2] = {};
    float previousHeld[2] = {};
    float dcCoef = 0.0f;
    // Per channel: stage-one band and low, stage-two band and low, previous stage-one low.
    float preState[2][5] = {};
    float postState[2][5] = {};
    float preFactor = 1.6f, postFactor = 3.2f;
    bool antiAlias = false;
    float ring[2][kRingSize] = {};
    int ringRead[2] = {};
    DecimatorLfo lfo;
};

} // namespace Ysk::Z5M

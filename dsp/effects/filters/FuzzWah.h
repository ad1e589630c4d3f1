#pragma once
// A mono fuzz and a stereo wah in either order; the wah's pedal is set by hand and moved by a
// song-locked LFO or an envelope follower. The owner's audio thread; the Rate descriptor (a
// division list or percent, by mode) is a per-instance copy that any thread may read.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/ControlGrid.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/SignedAmount.h"

#include <cstdint>

namespace Ysk::Z5M {

class FuzzWah : public Z5Effect {
public:
    enum Parameter {
        kMix = 0, kOrder, kFuzz, kFuzzMix, kDrive, kTone, kOutput, kWah, kWahMix, kPedal, kMinFreq, kMaxFreq,
        kMinReso, kMaxReso, kFilterMode, kModMode, kModRate, kModDepth
    };
    static constexpr int kNumParameters = 18;
    static constexpr int kControlPeriod = 32;
    static constexpr float kClipThreshold = 0.375f;
    static constexpr float kCubic = 2.3703699f;
    static constexpr int kBandGainEntries = 12;
    static const float kBandGains[kBandGainEntries];

    FuzzWah(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    bool isParameterInfoDynamic(int index) override { return index == kModRate; }

    static const vqParameterTypeString* typeDivisions();

    float getDriveTarget() const { return driveTarget; }
    float getLfoPhase() const { return lfoPhase; }
    float getCyclesPerBeat() const { return cyclesPerBeat; }
    bool isEnvelopeMode() const { return envelopeMode; }
    // The wah's pedal position of the last control step (0..1).
    float getPedalPosition() const { return pedalPosition; }

private:
    void updateModRate();
    void resetState();
    float fuzz(float u);
    void controlStep();
    // At a tick of the grid, `framesIntoCall` frames into the call: the LFO from the song position
    // there and the glide steps of the period that starts.
    void startPeriod(std::int64_t framesIntoCall);
    void renderFrames(float** in, float** out, std::int64_t numFrames, std::int64_t offset);
    // At the end of a period: tiny states flushed, a stage that has faded out cleared.
    void finishPeriod();

    InstanceDescriptors descriptors;
    bool fuzzOn = false, fuzzActive = false, fuzzFirst = true;
    bool wahOn = true, wahActive = true, highpassMode = false, envelopeMode = false;
    float mixTarget = 1.0f, mix = 1.0f, mixStep = 0.0f;
    float outputTarget = 1.0f, output = 1.0f, outputStep = 0.0f;
    float driveTarget = 0.0f, drive = 0.0f, driveStep = 0.0f;
    float biasTarget = 0.0f, bias = 0.0f, biasStep = 0.0f;
    float fuzzMixTarget = 1.0f, fuzzMix = 0.0f, fuzzMixStep = 0.0f;
    float toneTarget = 0.0f, tone = 0.0f, toneStep = 0.0f;
    float wahMixTarget = 1.0f, wahMix = 0.0f, wahMixStep = 0.0f;
    SignedAmount clip;
    float limiter = 0.0f;
    float inputLowpass = 0.0f, inputCoefficient = 0.0f;
    float dc = 0.0f, dcCoefficient = 0.0f;
    float toneBand = 0.0f, toneLow = 0.0f;
    float band[2] = {}, low[2] = {}, previous[2] = {}, post[2] = {};
    float c1 = 0.0f, c2 = 0.0f, damping = 0.0f;
    float bandGain = 0.0f, bandGainIncrement = 0.0f, bandFactor = 0.0f;
    float modeGain = 0.178f, postCoefficient = 0.0f;
    float pedal = 0.5f, pedalPosition = 0.5f;
    float minCoefficient = 0.0f, logRatio = 0.0f;
    float minDamping = 0.0f, maxDamping = 0.0f;
    int controlCounter = 0;
    ControlGrid grid; // a period of the prepared block
    float controlSmoothing = 0.0f;
    float rateBase = 0.0f;
    float lfoPhase = 0.0f, phaseStep = 0.0f;
    float cyclesPerBeat = 1.0f, beatsPerCycle = 1.0f;
    float envelopeDecay = 0.0f, oneMinusRate = 0.0f, depth = 0.0f;
    float detectorBand = 0.0f, detectorLow = 0.0f, detectorCoefficient = 0.0f, peak = 0.0f;
    float follower1 = 0.0f, follower2 = 0.0f;
};

} // namespace Ysk::Z5M

#pragma once
// Cheap-digital artefacts on the band between an input high-pass and low-pass: a bit crush whose
// rounding differs between channels and signs, sample-and-hold rate reduction, a stutter that
// replays short segments, slow random drift, an envelope follower and a smoothing lowpass. The
// owner's audio thread; the delay lines are made by prepare with a stream record.

#include "dsp/base/Z5Effect.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class DigitalDistortion : public Z5Effect {
public:
    enum Parameter {
        kDepth = 0,
        kVary,
        kBits,
        kRate,
        kStutter,
        kStutterLength,
        kInputHighpass,
        kInputLowpass,
        kWetLowpass,
        kEnvelope,
        kStereo,
        kDepthOffset
    };
    static constexpr int kNumVisible = 11;
    static constexpr int kNumParameters = 12;
    static constexpr float kLineSeconds = 0.4f;
    static constexpr float kNoReductionHz = 50000.0f;
    static constexpr float kMaxBits = 16.0f;
    static constexpr float kMinBits = 2.0f;

    // 16 bits at 0 down to 9 at 0.1, 3 at 0.9 and 2 at 1.
    class vqParameterTypeBits : public vqParameterTypeFloat {
    public:
        vqParameterTypeBits() : vqParameterTypeFloat("bit", "%.2f", 16.0f, 2.0f) {}
        float toPlain(float v) const override;
        // The inverse of toPlain, so that a shown value reads back as itself.
        float parseValue(const char* text, float current) const override;
    };
    // 50000 Hz (no reduction) below 0.01, else 20000 · 20^(−v) Hz.
    class vqParameterTypeRate : public vqParameterTypeExp {
    public:
        vqParameterTypeRate() : vqParameterTypeExp("Hz", nullptr, 20000.0f, 1000.0f) {}
        float toPlain(float v) const override;
        // Above 20 kHz: no reduction (0); otherwise the inverse of the exponential law.
        float parseValue(const char* text, float current) const override;
    };

    DigitalDistortion(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeBits* typeBits();
    static const vqParameterTypeRate* typeRate();

    float getHoldLength() const { return holdLength; }
    float getRate() const { return rate; }
    float getRateSmoothed() const { return rateSmoothed; }
    float getBitsSmoothed() const { return bitsSmoothed; }
    int getLineLength() const { return lineLength; }
    int getSegmentLength(int channel) const { return segmentLength[channel]; }
    int getReadOffset(int channel) const { return readOffset[channel]; }
    int getPreviousOffset(int channel) const { return previousOffset[channel]; }

private:
    void applyParameter(int index, float v);
    void controlUpdate();
    void updateBitDepth();
    void updateHoldLength();
    void updateStutterSegments();
    void processStutter(float fL, float fR, float& sL, float& sR);
    void endSegment(int channel, bool resync);
    float quantise(int channel, float s) const;

    float depthTarget = 0.0f;
    float depth = 0.0f;
    float depthBoost = 1.0f;
    float depthOffset = 1.0f;
    float bits = kMaxBits;
    float rate = kNoReductionHz;

    int controlCountdown = 1, bitCountdown = 1, rateCountdown = 1, lengthCountdown = 1;
    int controlPeriod = 32, bitPeriod = 1, ratePeriod = 1, lengthPeriod = 1;

    float steps = 32768.0f;
    float stepsInverse = 1.0f / 32768.0f;
    float levelGain = 1.0f;

    float holdPhase[2] = {};
    float holdLength = 1.0f;
    float longestHold = 1.0f;
    float held[2] = {};

    float dcState[2] = {};
    float dcCoef = 0.0f;
    float stereo = 1.0f;
    float envelopeAmount = 1.0f;
    float envelopeCoef = 0.0f;
    float envelopeStage1 = 0.0f;
    float envelopeStage2 = 0.0f;

    float bitDrift = 0.0f, rateDrift = 0.0f, lengthDrift = 0.0f;
    float bitsSmoothed = kMaxBits, rateSmoothed = kNoReductionHz, lengthSmoothed = 0.5f;
    float bitsTarget = kMaxBits, rateTarget = kNoReductionHz, lengthTarget = 0.5f;

    float wetState[2] = {};
    float wetCoef = 1.0f;
    float wetHz = 20000.0f, wetTarget = 20000.0f;
    float coef5Hz = 0.0f;
    float coef1Hz = 0.0f;

    float lowpassHz = 20000.0f, lowpassTarget = 20000.0f;
    float highpassHz = 10.0f, highpassTarget = 10.0f;
    float lowpassCoef = 1.0f, highpassCoef = 0.0f;
    float lowpassState[2] = {};
    float highpassState[2] = {};

    float glitchAmount = 0.0f;
    float glitchLength = 0.5f;

    std::unique_ptr<float[]> lines[2];
    int lineLength = 0;
    int lineCapacity = 0;
    int writeIndex = 0;
    int readOffset[2] = {};
    int previousOffset[2] = {};
    int segmentCount[2] = {};
    int repeatCount[2] = {};
    int segmentLength[2] = {};
    int repeatLimit[2] = { 3, 4 };
    float crossfade[2] = { 1.0f, 1.0f };
    float crossfadeStep = 0.01f;
    bool resync = false;
};

} // namespace Ysk::Z5M

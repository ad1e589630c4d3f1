#pragma once
// Granular delay: the input plus filtered feedback goes into a 16-second stereo history, and a
// scheduler starts up to eight grains that read it from randomised delays at randomised (optionally
// scale-quantised) pitches, in four directions and with a random pan; the grains' sum is filtered
// and mixed with the input. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"

#include <cstdint>

namespace Ysk::Z5M {

class GrainCloud : public Z5Effect {
public:
    enum Parameter {
        kRateSync = 0,
        kRate,
        kLength,
        kAttack,
        kDirection,
        kProbability,
        kRandomPan,
        kPitch,
        kRandomPitch,
        kPitchQuantize,
        kDelaySync,
        kDelay,
        kRandomDelay,
        kAltDelay,
        kFeedback,
        kFeedbackDelay,
        kLowCut,
        kHighCut,
        kMix
    };
    enum Direction { kForwards = 0, kReverse, kAlternating, kRandom };
    enum Quantize { kQuantizeOff = 0, kOneSemi, kTwoSemi, kMajor, kMinor, kFifths, kOctaves };
    static constexpr int kNumParameters = 19;
    static constexpr int kGrains = 8;
    static constexpr int kQuantizeSteps = 7;
    static constexpr int kQuantizeEntries = 25; // −12 .. +12 semitones
    static constexpr float kHistorySeconds = 16.0f;

    struct Grain {
        float envelope = 0.0f; // active while above 0
        float envelopeStep = 0.0f;
        float decayStep = 0.0f;
        float fraction = 0.0f;
        float speed = 0.0f;    // per half step; negative reads toward newer frames
        float gainLeft = 1.0f;
        float gainRight = 1.0f;
        std::int32_t index = 0; // interleaved history position (even)
        float semitones = 0.0f;
    };

    GrainCloud(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeExp* typeRate();
    static const vqParameterTypeSquared* typeLength();
    static const vqParameterTypeString* typeDirections();
    static const vqParameterTypeFloat* typePitch();
    static const vqParameterTypeSquared* typeRandomPitch();
    static const vqParameterTypeString* typeQuantize();
    static const vqParameterTypeSquared* typeLongDelay();  // 0..4000 ms
    static const vqParameterTypeSquared* typeShortDelay(); // 0..2000 ms
    // The semitones `semitones` (−12..12) lands on under quantisation step `step`.
    static float quantized(int step, float semitones);

    std::int32_t getHistoryLength() const { return history.length; }
    std::int64_t getHistoryFloats() const { return history.total(); }
    const Grain& getGrain(int slot) const { return grains[slot]; }
    int activeGrains() const;
    float getHighCutCoefficient() const { return highCut; }
    float getLowCutCoefficient() const { return lowCut; }
    float getGrainLength() const { return grainLength; }
    std::int32_t getWritePosition() const { return write; }
    std::int64_t getSkippedStarts() const { return skippedStarts; }

private:
    void applyTiming();
    void applyDelays();
    void startGrain(Grain& grain);
    void renderGrain(Grain& grain, float& left, float& right);

    DelayBuffer history;
    std::int32_t span = 0; // S: interleaved positions
    std::int32_t write = 0;
    Grain grains[kGrains];
    float spawnPhase = 0.0f;
    int nextSlot = 0;
    bool alternate = false;
    std::int64_t skippedStarts = 0;

    float spawnRate = 0.0f;
    float grainLength = 0.0f;
    float attackShare = 0.0f;
    int direction = kForwards;
    float probability = 1.0f;
    float panAmount = 0.0f;
    float pitch = 0.0f;
    float randomPitch = 0.0f;
    int quantize = kQuantizeOff;
    float delay = 1.0f;
    float randomDelay = 0.0f;
    float altDelay = 0.0f;
    std::int32_t feedbackDelay = 2;
    float feedback = 0.0f;
    float lowCut = 0.0f;
    float highCut = 1.0f;
    float wet = 1.0f;
    float dry = 0.0f;
    float highLeft = 0.0f;
    float highRight = 0.0f;
    float lowLeft = 0.0f;
    float lowRight = 0.0f;
};

} // namespace Ysk::Z5M

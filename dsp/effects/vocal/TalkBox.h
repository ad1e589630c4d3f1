#pragma once
// Makes an instrument speak vowels: each channel runs through an order-20 all-pole lattice whose
// coefficients come from the 42 vowel frames, at a position set by "Vowel", moved by an LFO
// (free or locked to the song) and by an envelope follower on the input level. The owner's audio
// thread; the LFO Rate descriptor may be read from any thread.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/filters/sections/LatticeFilter.h"
#include "dsp/effects/vocal/TalkBoxVowelFrames.h"

#include <cstdint>

namespace Ysk::Z5M {

class TalkBox : public Z5Effect {
public:
    // 0..1 shown as the vowel nearest the position.
    class vqParameterTypeVowel : public vqParameterTypeFloat {
    public:
        static constexpr int kNames = 13;
        static constexpr float kNameScale = 12.9f;
        vqParameterTypeVowel() : vqParameterTypeFloat(nullptr, "%.2f", 0.0f, 1.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
        // A vowel name selects the middle of its span; other text reads as a number.
        float parseValue(const char* text, float current) const override;
        static const char* nameAt(float v);
    };

    enum Parameter {
        kVowel = 0, kFormant, kLfoSync, kLfoRate, kLfoWave, kLfoDepth, kEnvThresh, kEnvAttack, kEnvRelease,
        kEnvDepth, kMix,
    };
    enum Wave { kSine = 0, kTri, kSaw, kSquare, kSampleHold, kRandom };
    static constexpr int kNumParameters = 11;
    static constexpr int kOrder = TalkBoxVowelFrames::kOrder;
    static constexpr int kFrames = TalkBoxVowelFrames::kCount;
    static constexpr std::uint32_t kPositionId = 12;
    static constexpr int kNoiseSeed = 9999;
    static constexpr float kControlSeconds = 0.00073f;
    static constexpr float kSmoothingHz = 1000.0f;   // frame smoothing per control tick: 1000 / rate
    static constexpr int kBaseRows = 3;              // interleave rows at 64 kHz and below
    static constexpr float kRowRateLimit = 64000.0f;
    static constexpr float kFamilyAbove = 46000.0f;  // a reduced rate above this is of the 48 kHz family
    static constexpr float kFamilyFactor = 0.91875f; // 44100 / 48000
    static constexpr float kInputOffset = 1e-8f;
    static constexpr float kPeakDecay = 0.9f;

    TalkBox(vqDSP_Parent* parent, vqStreamInfo* info);

    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // The control ticks (the LFO, the envelope, the vowel frames and their dither) run on as over
    // a silent input; the filters rest.
    void advanceSilent(std::int64_t numFrames) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kLfoRate; }

    static const vqParameterTypeVowel* typeVowel();
    static const vqParameterTypeFloat* typeFormant();
    static const vqParameterTypeString* typeWaves();
    static const vqParameterTypeString* typeDivisions();
    static const vqParameterTypeFloat* typeThreshold();
    static const vqParameterTypeExp* typeSeconds();

    float getPosition() const { return position; }
    float getFormantFactor() const { return formantFactor; }
    int getRows() const { return rows; }
    int getControlPeriod() const { return controlPeriod; }
    float getLfoIncrement() const { return increment; }
    float getLfoPhase() const { return phase; }
    // The table frame the last control tick aimed at.
    int getFrameIndex() const { return frameIndex; }
    // The frame a position selects with the dither value `dither` (0..1), held to 0..41.
    static int frameAt(float position, float dither);

private:
    float lfoStep();
    // A synced LFO takes its phase from the song position at the block's start.
    void followSongPosition();
    void applyRate();
    void controlTick();

    InstanceDescriptors descriptors;
    LatticeFilter left;
    LatticeFilter right;
    float gain = 0.0f;
    float coefficients[kOrder] = {};
    FastNoise16 noise;
    int controlPeriod = 1;
    int countdown = 1;
    int rows = kBaseRows;
    bool family48 = false;
    float smoothing = 0.0f;
    float vowelBase = 0.0f;
    float position = 0.0f;
    int frameIndex = 0;
    float formantFactor = 1.0f;
    float mixTarget = 0.0f;
    float mix = 0.0f;
    float peakHold = 0.0f;
    float envelope = 0.0f;
    float threshold = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    float envDepth = 0.0f;
    int wave = kSine;
    float phase = 0.0f;
    float increment = 0.0f;
    float current = 0.0f;
    float previous = 0.0f;
    bool synced = false;
    float multiplier = 0.0f;
    float lfoDepth = 0.0f;
};

} // namespace Ysk::Z5M

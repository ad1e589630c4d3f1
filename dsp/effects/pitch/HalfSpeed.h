#pragma once
// Tempo-locked slow-down: the input is recorded into a long stereo line, and at every loop
// boundary of the song position a read head restarts at the live signal and falls behind at a
// fixed rate, so each loop plays the music that began at its boundary at 3/4, 1/2 or 1/4 speed.
// Successive loops are crossfaded; a band window limits the slowed signal while the bands
// outside it may pass live; On fades the effect in and out. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/filters/sections/EQBand.h"

#include <cstdint>

namespace Ysk::Z5M {

class HalfSpeed : public Z5Effect {
public:
    enum Parameter { kOn = 0, kLoopLength, kMode, kFadeInTime, kFadeOutTime, kSmooth, kHPF, kLPF, kBand, kMix };
    static constexpr int kNumParameters = 10;
    // The longest call processed in one piece (the scratch arrays' length).
    static constexpr int kScratchFrames = 4096;
    static constexpr double kMinimumTempo = 50.0;
    // The tempo doubling stops here, so a tiny tempo cannot overflow or loop for ever.
    static constexpr std::int64_t kMaxTempoMultiplier = 1 << 16;
    // The line holds 16 beats at the lowest tempo read at the largest lag, plus 0.5 s.
    static constexpr double kLineSeconds = 14.9; // 60 / 50 × 16 × 0.75 + 0.5
    static constexpr float kFilterDamping = 1.414f;
    static constexpr float kHardFadeSeconds = 0.005f;
    static constexpr float kSoftFadeSeconds = 0.02f;
    static constexpr double kResyncBelowBeats = 0.01;
    static constexpr double kNearBoundaryShare = 0.25; // of a loop: a boundary this close after a restart is skipped

    // An exponential 20..20000 Hz type whose one end (0 or 1) shows and reads "Off", with no unit.
    class FilterTypeWithOff : public vqParameterTypeExp {
    public:
        explicit FilterTypeWithOff(float offEnd);
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        void formatValueWithUnit(char* out, std::size_t capacity, float v) const override;
        float parseValue(const char* text, float current) const override;
        bool isOff(float v) const { return offEnd > 0.5f ? v >= 1.0f : v <= 0.0f; }

    private:
        float offEnd;
    };
    class vqParameterTypeFilterHP_withOff : public FilterTypeWithOff {
    public:
        vqParameterTypeFilterHP_withOff() : FilterTypeWithOff(0.0f) {}
    };
    class vqParameterTypeFilterLP_withOff : public FilterTypeWithOff {
    public:
        vqParameterTypeFilterLP_withOff() : FilterTypeWithOff(1.0f) {}
    };

    static const vqParameterTypeString* typeLoopLength();
    static const vqParameterTypeString* typeMode();
    static const vqParameterTypeString* typeFade();
    static const vqParameterTypeExp* typeSmooth();
    static const vqParameterTypeFilterHP_withOff* typeHighPass();
    static const vqParameterTypeFilterLP_withOff* typeLowPass();

    HalfSpeed(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    float getLagRate() const { return lagRate; }
    float getLoopBeats() const { return loopBeats; }
    float getSamplesPerBeat() const { return samplesPerBeat; }
    std::int64_t getTempoMultiplier() const { return tempoMultiplier; }
    float getReadDelay() const { return delayA; }
    float getCrossfadeIncrement() const { return crossfadeIncrement; }
    float getLoopFadeIncrement() const { return loopFadeIncrement; }
    bool isRestartPending() const { return restartPending; }
    float getGate() const { return gate; }
    bool isHighBandEnabled() const { return highBandTarget > 0.5f; }
    bool isLowBandEnabled() const { return lowBandTarget > 0.5f; }
    std::int32_t getLineLength() const { return lineLength; }

private:
    void applyTempo(double tempo);
    void updateHalfLoopIncrement();
    float fadeFrames(float v) const;
    // Samples to the next loop boundary at sample i of the call's piece, with the near-boundary rule.
    std::int64_t countdownAt(std::int64_t i);
    double loopPositionAt(std::int64_t i) const;
    float readLine(const float* line, float delay) const;
    void processPiece(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      std::int64_t n, std::int64_t base);
    void snapGains();

    DelayBuffer line[2];
    DelayBuffer loopOut[2];
    DelayBuffer highBand[2];
    DelayBuffer lowBand[2];
    EQBand loopHighPass, loopLowPass, highBandFilter, lowBandFilter;
    std::int32_t lineLength = 0; // Lb: ring positions 0..Lb
    std::int32_t writePosition = 0;
    float delayA = 0.0f, delayB = 0.0f;
    float lagRate = 0.5f;
    float crossfade = 1.0f, crossfadeIncrement = 0.0f;
    float loopFadeIncrement = 0.0f;
    float halfLoopIncrement = 0.0f;
    float loopBeats = 4.0f;
    float samplesPerBeat = 0.0f;
    std::int64_t tempoMultiplier = 1;
    std::int64_t countdown = 0;
    bool nearBoundary = false;
    bool restartPending = false;
    bool resync = false;
    bool on = false;
    float gate = 1.0f, gateIncrement = 0.0f;
    float fadeInIncrement = 0.0f, fadeOutIncrement = 0.0f;
    float wetTarget = 0.5f, wet = 0.5f, dryTarget = 0.0f, dry = 0.0f;
    float highBandTarget = 0.0f, highBandGain = 0.0f, lowBandTarget = 0.0f, lowBandGain = 0.0f;
};

} // namespace Ysk::Z5M

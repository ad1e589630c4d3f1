#pragma once
// The library's tempo gate: chops a stereo signal into song-synced steps shaped by one of 32
// patterns (gate, level, pan, cutoff, resonance per step), through a state-variable filter or a
// six-stage phaser, the ending step fading under the new one; the position runs on the stream's
// own clock while the host does not play, and the mix glides start on a control grid of that
// clock. Processed on the owner's audio thread; idle (editing thread) only offers the parent's
// groove to the hand-over.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/modulation/GrooveHandOver.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/dynamics/StreamBeatClock.h"

#include <array>
#include <cstdint>

namespace Ysk::Z5M {

class TranceGate : public Z5Effect {
public:
    enum Parameter {
        kPattern = 0, kRate, kSwing, kAttack, kGate, kRelease, kFilterMode, kCutoff, kReso, kEnvMod, kLfoMod,
        kLfoSteps, kMix
    };
    enum FilterMode { kFilterOff = 0, kFilterLP, kFilterBP, kFilterHP, kFilterPhaser };
    static constexpr int kNumVisible = 13;
    static constexpr int kNumPatterns = 32;
    static constexpr int kMaxSteps = 32;
    static constexpr int kStepBytes = 5;
    static constexpr int kRecordBytes = 1 + kMaxSteps * kStepBytes; // 161
    static constexpr int kNumParameters = kNumVisible + kNumPatterns;
    // Data ids: the slot records, the step in play, the change count, the step count of the
    // pattern in play, "modified" for it, and the records whether modified or not.
    static constexpr std::uint32_t kFirstSlotId = 13;
    static constexpr std::uint32_t kStepIndexId = 46;
    static constexpr std::uint32_t kChangeCounterId = 47;
    static constexpr std::uint32_t kStepCountId = 48;
    static constexpr std::uint32_t kMarkModifiedId = 49;
    static constexpr std::uint32_t kFirstRecordId = 50;
    static constexpr std::uint32_t kGrooveId = fourCharCode("grve");
    static constexpr int kIdleCallsPerGroove = 10;
    static constexpr int kPhaserStages = 6;

    // One pattern as setData and getData exchange it whole.
    using TranceGatePattern = std::array<std::uint8_t, kRecordBytes>;

    static const vqParameterTypeInt* typePattern();
    static const vqParameterTypeString* typePatternNames();
    static const vqParameterTypeString* typeRate();
    static const vqParameterTypeFloat* typeSwing();
    static const vqParameterTypeString* typeFilterModes();
    static const vqParameterTypeString* typeLfoWaves();

    TranceGate(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void idle() override;
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;

    // Every record back to its built-in content, all modified flags cleared.
    void loadBuiltInPatterns();

    std::int32_t getStepIndex() const { return stepIndex; }
    std::uint32_t getChangeCounter() const { return changeCounter; }
    float getPhaseIncrement() const { return phaseInc; }
    float getLevel() const { return level; }
    float getPan() const { return pan; }
    float getGatePoint() const { return gatePoint; }
    const GrooveOffset& getGroove() const { return groove.current(); }

private:
    struct Bank {
        float svfFreq = 0.0f, svfDamp = 0.0f;
        float band[2] = {}, low[2] = {};
        float apCoef = 0.0f, feedback = 0.0f, wetShare = 0.0f;
        float chainInput[2] = {};
        float stage[2][kPhaserStages] = {};

        void clearFilters();
        void clearPhaser();
    };

    // Frames [0, n) of a call from `offset`, frame `first` of the call on; `step` glides the mix.
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, std::int64_t first, float step);
    void advanceStep(std::int64_t frame);
    // Clock steps 1 and 2 of one frame: answers the attack gain.
    float clockStart(std::int64_t frame);
    float clockPrevious(); // step 3: the previous step's gain q
    void clockCurrent();   // step 4
    float phaserChain(Bank& bank, int channel, float x);

    TranceGatePattern records[kNumPatterns] {};
    bool modified[kNumPatterns] {};
    std::uint32_t changeCounter = 1;
    std::uint32_t stepCountAnswer = 0;
    std::int32_t stepIndexAnswer = 0;
    std::uint32_t changeCounterAnswer = 0;

    std::int32_t patternIndex = 0;
    std::int32_t stepIndex = 0;
    std::int32_t lfoSteps = 0;
    std::int32_t filterMode = kFilterLP;
    float phase = 1.0f, swing = 0.0f, stepsPerBeat = 4.0f, phaseInc = 1.0f, attackCoef = 1.0f, attackRamp = 1.0f;
    float holdOffset = 0.0f, releaseFactor = 0.0f, cutoffOffset = 0.0f, resoOffset = 0.0f, envAmount = 0.0f;
    float energy = 1e-8f, lfoAmount = 0.0f, mixTarget = 1.0f, mix = 1.0f;
    float inputMemory[2] = {};
    Bank current, previous;
    float level = 0.0f, pan = 0.0f, gatePoint = 0.0f, releaseEnv = 0.0f, prevPan = 0.0f;
    float phaserLogBase = 0.0f;
    GrooveHandOver groove;
    std::int32_t idleCountdown = 1;
    InstanceDescriptors descriptors;
    StreamBeatClock clock;
    // Frames since the last control tick, carried across calls, and the mix step it set; the
    // ticks come one prepared block apart.
    std::int64_t controlPhase = 0;
    std::int64_t controlPeriod = 1;
    float mixStep = 0.0f;
};

} // namespace Ysk::Z5M

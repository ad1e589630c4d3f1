#pragma once
// Tempo-synced repeats: the stereo input is recorded without pause, time is cut into intervals
// (a note division of the beat, or milliseconds) and each interval into equal steps, and every
// step replays the audio captured at the interval's start, pitched further than the one before,
// panned to the other side and shortened by a gate. Freeze keeps looping the capture as it dies
// away. The owner's audio thread; descriptor queries from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>

namespace Ysk::Z5M {

class Stutter : public Z5Effect {
public:
    enum Parameter { kIntervalLength = 0, kSync, kNumSteps, kWidth, kLength, kSweep, kFreeze, kDecay, kFreezeVol, kMix };
    static constexpr int kNumParameters = 10;
    static constexpr float kRingSeconds = 1.1f;
    static constexpr int kRingGuard = 2;
    static constexpr int kMaxHalvings = 64; // of an interval longer than a second
    static constexpr float kGridAlignAboveBeats = 0.25f;
    static constexpr float kMaxFadeSeconds = 0.004f;
    static constexpr float kFadeShareOfStep = 0.8f;
    static constexpr float kGateShareOfStep = 0.4f;
    static constexpr float kDecayTarget = 0.01f; // a frozen loop falls by 40 dB over the decay time
    static constexpr float kDecayFloor = 1e-6f;
    static constexpr float kFadeDoneBelow = 0.001f;
    static constexpr float kShortestFadeOut = 5.0f; // samples
    static constexpr float kLowCutHz = 100.0f;
    static constexpr float kPitchSemitones = 5.0f;
    static constexpr float kLengthScale = 0.99f;

    struct Voice {
        float delay = 0.0f;   // read delay in samples
        float speed = 0.0f;   // speed offset: 0 plays at normal speed
        float gate = 1.0f;
        float decay = 1.0f;
        float freezeGain = 1.0f;
        float panLeft = 1.0f;
        float panRight = 1.0f;
        float fade = 1.0f;
        float fadeIncrement = 0.0f;
        bool done = false;
        bool frozen = false; // reads the freeze rings
    };

    static const vqParameterTypeString* typeDivisions();
    static const vqParameterTypeSquared* typeMilliseconds();
    static const vqParameterTypeString* typeSteps();
    static const vqParameterTypeExp* typeDecay();
    static const vqParameterTypeFloat* typeFreezeVol();

    Stutter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void idle() override {}
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kIntervalLength; }

    float getIntervalFrames() const { return intervalFrames; }
    float getStepFrames() const { return stepFrames; }
    float getFadeFrames() const { return fadeFrames; }
    float getPitchStep() const { return pitchStep; }
    float getSamplesPerBeat() const { return samplesPerBeat; }
    float getDecayFactor() const { return decayFactor; }
    const Voice& getCurrentVoice() const { return current; }
    std::int32_t getStepIndex() const { return stepIndex; }
    bool isFreezeActive() const { return freezeActive; }

private:
    void updateTiming(std::int64_t offset);
    float halved(float frames) const;
    void handOver();
    void checkOverrun(Voice& voice, float k) const;
    float readVoice(const Voice& voice, int channel) const;

    DelayBuffer live[2];
    DelayBuffer freeze[2];
    std::int32_t ringLast = 0; // C: ring positions 0..C
    std::int32_t liveWrite = 0;
    std::int32_t freezeWrite = 0;

    float interval = 0.25f; // beats when synced, milliseconds when not
    std::int32_t stepCount = 5;
    float width = 0.0f;
    float lengthFactor = 0.0f;
    float pitchStep = 0.0f;
    bool freezeRequested = false;
    float decaySeconds = 7.0f;
    float freezeVolume = 1.0f;
    bool sync = true;
    bool dirty = true;
    float samplesPerBeat = 0.0f;
    float wetTarget = 0.5f, wet = 0.5f, dryTarget = 0.0f, dry = 0.0f;

    float intervalFrames = 1000.0f, stepFrames = 250.0f, gateOff = 0.0f, fadeFrames = 1.0f;
    float crossfadeIncrement = 1.0f, gateDecrement = 1.0f, decayFactor = 1.0f;
    float panA = 1.0f, panB = 1.0f;
    float intervalLeft = 0.0f, stepLeft = 0.0f;
    std::int32_t stepIndex = 0;
    bool freezeActive = false;
    Voice current, previous;
    float crossfade = 1.0f, crossfadeStep = 0.0f;
    float lowCut[2][2] = {};
    float lowCutCoefficient = 0.0f;
    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M

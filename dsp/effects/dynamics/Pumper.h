#pragma once
// Tempo-synced ducking: at every beat division of the song position the gain falls to the depth
// floor, holds, and rises back along a shaped release, as a kicked side-chain compressor would;
// the position runs on the stream's own clock while the host does not play. Runs on its owner's
// audio thread; leaves the process flags alone and keeps no tail.

#include "dsp/base/Z5Effect.h"
#include "dsp/base/FourCharCode.h"
#include "dsp/effects/dynamics/StreamBeatClock.h"

#include <cstdint>

namespace Ysk::Z5M {

class Pumper : public Z5Effect {
public:
    enum Parameter { kDepth = 0, kAttackTime, kHoldTime, kReleaseTime, kReleaseShape, kShift, kSpeed };
    static constexpr int kNumParameters = 7;
    enum Stage : std::int64_t { kStageAttack = 0, kStageHold, kStageRelease, kStageIdle };
    static constexpr std::uint32_t kElapsedId = fourCharCode("cPos");
    static constexpr std::uint32_t kElapsedNumberId = 9;
    static constexpr std::uint32_t kChangeCounterId = 8;
    static constexpr int kNumDivisions = 11;
    static constexpr float kTriggersPerBeat[kNumDivisions] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f,
                                                              3.0f,  4.0f, 6.0f,  8.0f, 12.0f };

    Pumper(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    // The trigger grid and the envelope move on as over a silent input; frames at rest between
    // triggers, and the runs of the hold and of the release between curve points, are passed
    // over at once.
    void advanceSilent(std::int64_t numFrames) override;
    // 'cPos' or 9: seconds since the last trigger; 8: the envelope settings' change counter.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    static const vqParameterTypeBiSquared* typeShift();
    static const vqParameterTypeString* typeSpeed();

    // Samples from frame i of the coming call to the next trigger, at least 1.
    std::int64_t samplesToNextTrigger(std::int64_t frame) const;
    // Starts the envelope from the current gain.
    void trigger();
    // The envelope's shape value for the current stage and position (1 at rest, 0.01 ducked).
    float envelopeValue();

    float getGain() const { return gain; }
    float getDepthLevel() const { return depthLevel; }
    float getOffsetMs() const { return offsetMs; }
    float getTriggersPerBeat() const { return triggersPerBeat; }
    std::int64_t getCountdown() const { return countdown; }
    std::int64_t getStage() const { return stage; }
    double getSamplesPerBeat() const { return samplesPerBeat; }

private:
    // Frame `frame` of the block: a trigger when due, then the gain and the envelope's next step.
    void step(std::int64_t frame, double beatsPerSample);
    void advanceStage();
    // Asleep: up to `limit` frames of the hold or of the release between two evaluations of its
    // curve taken at once, bit for bit as step() takes them (no trigger falls inside); answers
    // the frames taken, 0 where the next frame must be stepped.
    std::int64_t takeRun(std::int64_t limit);

    float rate = vqStreamInfo::kDefaultSampleRate;
    float floor = 1.0f;
    float depthLevel = 1.0f;
    float attackStep = 0.0f;
    float holdStep = 0.0f;
    float releaseStep = 0.0f;
    std::int64_t stage = kStageIdle;
    float stagePos = 1.0f;
    float gain = 1.0f;
    float span = 1.0f;
    float releaseShape = 1.0f;
    float curvePrevious = 0.0f;
    float curveCurrent = 0.0f;
    int curveSubStep = 0; // frames since the curve was last evaluated, of kCurveInterval
    float previousValue = 1.0f;
    std::int64_t countdown = 22050;
    double samplesPerBeat = 22050.0;
    float triggersPerBeat = 1.0f;
    std::int64_t changeCounter = 0;
    float elapsed = 0.0f;
    float offsetMs = 0.0f;
    std::int32_t sinceTrigger = 10000000;
    StreamBeatClock clock;
};

} // namespace Ysk::Z5M

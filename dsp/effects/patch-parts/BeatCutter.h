#pragma once
// Beat slicer of the patch host: records its input into a four-second ring, cuts the song into
// slices on the beat grid (with a groove) and decides at every slice boundary, weighted by a
// 16-step pattern, whether the next slice plays live, repeats, re-orders, gates, scratches or
// freezes; two slice players crossfade at each boundary. The patch's audio thread; idle runs
// on the editing thread and hands the parent's groove over without locks.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/modulation/GrooveHandOver.h"
#include "dsp/effects/patch-parts/SongTiming.h"

#include <cstdint>

namespace Ysk::Z5M {

class BeatCutter : public Z5Effect {
public:
    enum Parameter {
        kSpeed = 0,
        kRepeat,
        kRepeatNow,
        kReorder,
        kReorderNow,
        kGate,
        kGateNow,
        kGateTime,
        kAutoPan,
        kScratch,
        kScratchNow,
        kScratchType,
        kFreeze,
        kFreezeNow,
        kRate,
        kRandomRate,
        kSweep,
        kRandomSweep,
        kSteps,
    };
    static constexpr int kNumVisible = 18;
    static constexpr int kNumParameters = 19;
    static constexpr std::uint32_t kPatternId = 18;
    static constexpr std::uint32_t kDisplayedStepId = 20;
    static constexpr std::uint32_t kGrooveId = fourCharCode("grve");
    static constexpr int kPatternSteps = 16;
    static constexpr float kFullWeight = 240.0f;
    static constexpr int kHistory = 8;
    static constexpr int kIdleCallsPerGroove = 10;
    static constexpr float kRingSeconds = 4.0f;
    static constexpr float kHighpassHz = 16.0f;
    // Scratch and freeze modes of a slice player.
    static constexpr int kModeOctaveUp = -3;
    static constexpr int kModeOctaveDown = -2;
    static constexpr int kModeFreeze = -1;
    static constexpr int kModeLive = 0;
    static constexpr int kScratchTypes = 6;
    static constexpr int kScratchRandom = 6;
    static constexpr int kScratchOctaveUp = 7;
    static constexpr int kScratchOctaveDown = 8;
    // A block holds at most this many boundaries (each moves the next one by at least 0.05 beat).
    static constexpr int kMaxBoundariesPerBlock = 4096;

    // One of the two alternating slice players.
    struct SlicePlayer {
        std::int32_t remaining = 0;
        std::int32_t loopCountdown = 0;
        float rateFactor = 1.0f;
        float level = 0.0f;
        float gainLeft = 0.0f;
        float gainRight = 0.0f;
        float levelStep = 0.0f;
        std::int32_t loopStart = 0;
        std::int32_t readIndex = 0;
        float fraction = 0.0f;
        float speed = 1.0f;
        float speedChange = 0.0f;
        float speedFactorPerLoop = 1.0f;
        float highpassLeft = 0.0f;
        float highpassRight = 0.0f;
        float highpassCoefficient = 0.0f;
    };

    BeatCutter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void idle() override;
    void setParameter(int index, float value) override;

    static const vqParameterTypeString* typeSpeed();
    static const vqParameterTypeSquared* typeProbability();
    static const vqParameterTypeString* typeScratchType();
    static const vqParameterTypeFloat* typeRate();
    static const vqParameterTypeFloat* typeSweep();

    int getSliceCount() const { return sliceCount; }
    double getSliceBeats() const { return sliceBeats; }
    int getSliceIndex() const { return sliceIndex; }
    int getHistoryCount() const { return historyCount; }
    int getRepeatCounter() const { return repeatCounter; }
    double getNextBoundary() const { return nextBoundary; }
    const GrooveOffset& getGroove() const { return groove.current(); }
    const SlicePlayer& getPlayer(int which) const { return players[which]; }
    int getActivePlayer() const { return activePlayer; }
    // The mode and back distance (frames) the last boundary started its player with.
    int getLastMode() const { return lastMode; }
    std::int32_t getLastBack() const { return lastBack; }

private:
    void boundary(double pos);
    void startPlayer(SlicePlayer& player, std::int32_t length, std::int32_t back, int mode, float pan);
    void render(SlicePlayer& player, float** out, std::int64_t from, std::int64_t frames);
    void readFrame(const SlicePlayer& player, float& left, float& right) const;
    void writeFrame(float left, float right);
    std::int32_t wrapRing(std::int64_t index) const;
    double gridReference() const;
    int sliceOf(double position) const;

    // Settings.
    std::int32_t sliceCount = 16;
    double sliceBeats = 0.25;
    float repeatProbability = 0.0f;
    float reorderProbability = 0.0f;
    float gateProbability = 0.0f;
    float scratchProbability = 0.0f;
    float freezeProbability = 0.0f;
    bool repeatNow = false;
    bool reorderNow = false;
    bool gateNow = false;
    bool scratchNow = false;
    bool freezeNow = false;
    float gateTime = 0.33f;
    float autoPanStep = 0.125f;
    int scratchType = kScratchRandom;
    float freezeLoopLength = 0.0f; // samples
    float randomRate = 0.0f;
    float sweep = 0.0f;            // octaves
    float randomSweep = 0.0f;
    std::uint8_t pattern[kPatternSteps] = {};

    // Ring of interleaved stereo frames; the write index counts down by 2 (left at it, right below).
    DelayBuffer ring;
    std::int32_t ringSize = 0; // 2N
    std::int32_t writeIndex = 0;
    std::int32_t now = 0;

    // Slices.
    double nextBoundary = -1.0;
    std::int32_t sliceIndex = 0;
    std::int32_t displayedStep = 0;
    float panPosition = 0.5f;
    std::int32_t repeatCounter = 0;
    std::int32_t history[kHistory] = {};
    int historyHead = 0;
    int historyCount = 0;
    int activePlayer = 0;
    int lastMode = kModeLive;
    std::int32_t lastBack = 0;
    float ms = 0.0f;
    float inverseMs = 0.0f;
    SongTiming timing;

    GrooveHandOver groove;
    int idleCountdown = 1; // editing thread only
    SlicePlayer players[2];
};

} // namespace Ysk::Z5M

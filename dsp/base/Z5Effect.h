#pragma once
// Base of the library's audio effects: the stream timing in per-sample form, a parameter-ramp
// step, the silence tail that lets an effect stop working 0.2 s after its input fell silent and
// the frame of process most effects share (the pass-through until prepared, the skip, the tail
// kept while ringing, the stored values applied again). Driven like any vqDSP (process on the
// audio thread); also hands out the value types many effects share, built on first use and
// read-only afterwards.

#include "dsp/base/Z5Surround.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/vqDSP.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5Effect : public vqDSP, public Z5Surround {
public:
    // e^(n × semitoneLog) is the frequency ratio of n semitones: ln(2) / 12.
    static constexpr float semitoneLog = 0.05776226504666211f;
    static constexpr float kTailSeconds = 0.2f;
    static constexpr float kRampsPerSecond = 32.0f;
    static constexpr float kSilenceThreshold = 1e-6f;

    // Computes the timing from info when it is given; otherwise prepare does.
    Z5Effect(vqDSP_Parent* parent, vqStreamInfo* info);
    // Timing from info (when not null), tail reset, then the vqDSP prepare.
    bool prepare(vqStreamInfo* info) override;

    // ((x² − x) × 17.7 + 2π) × x: close to 1 − e^(−2πx), the one-pole coefficient for a
    // normalised frequency x, without exp.
    static float onePoleCoefficient(float x);
    // True when no sample of frames offset .. offset + numFrames − 1 of the first
    // max(numChannels, 1) channels is louder than kSilenceThreshold, or numFrames ≤ 0.
    static bool isSilent(float** buffers, std::int64_t numFrames, std::int64_t offset, int numChannels);
    // Copies frames offset .. offset + numFrames − 1 of the first numChannels inputs to the
    // outputs (a channel already in place stays); nothing when in or out is null or numFrames ≤ 0.
    static void passThrough(float** in, float** out, std::int64_t numFrames, std::int64_t offset, int numChannels = 2);

    // Shared value types: stable addresses, built on first call (safe from any static
    // initialiser of another translation unit) and never changed afterwards.
    static const vqParameterTypeString* typeOutIn();
    static const vqParameterTypeDelayRatio* typeDelayRatio();
    static const vqParameterTypeLfoRate* typeLfoRate();
    static const vqParameterTypeExp* typeLowFreq();
    static const vqParameterTypeExp* typeHighFreq();
    static const vqParameterInterpolated<vqParameterTypeExp>* typeLowFreqSmooth();
    static const vqParameterInterpolated<vqParameterTypeExp>* typeHighFreqSmooth();
    static const vqParameterInterpolated<vqParameterTypedB>* typeLevel();
    static const vqParameterInterpolated<vqParameterTypedB>* typeLevelBoost();
    static const vqParameterTypePercent* typePercent();     // 0..100 "%.0f" "%"
    static const vqParameterTypeBiPercent* typeBiPercent(); // -100..100 "%+.0f" "%"
    static const vqParameterTypeSquared* typeSquared();     // 0..250 "%.0f" "ms" (pre-delays)
    static const vqParameterTypeFloat* typeFloat();         // -40..0 "%.1f" "dB" (thresholds)
    static const vqParameterTypeOnOff* typeOnOff();

    // While an owner leaves silent spans unprocessed (its effect asleep): the module's
    // free-running parts (trigger grids, control-rate LFOs and their random draws) move on by
    // numFrames as they would on a silent input, so what it plays once woken depends only on the
    // frames since prepare. Cheap: no audio-rate work. Audio thread; the default keeps nothing.
    virtual void advanceSilent(std::int64_t numFrames) { (void)numFrames; }

    std::int64_t getTailCounter() const { return tailCounter; }
    std::int64_t getTailLength() const { return tailLength; }
    float getRampStep() const { return rampStep; }
    float getSampleRate() const { return sampleRate; }
    // The prepared rate, or the stream record's default before the first prepare.
    float getRateOrDefault() const { return sampleRate > 0.0f ? sampleRate : vqStreamInfo::kDefaultSampleRate; }
    float getInvSampleRate() const { return invSampleRate; }

protected:
    // The silence protocol, run at the start of process: answers true when the block is to
    // be skipped (the output-silent bit is then set). An effect with pending work of its own
    // passes true and keeps processing.
    bool silenceTailSkips(std::uint64_t* flags, std::int64_t numFrames, bool hasPendingWork = false);
    // The opening of process for an effect that has nothing to work with before its prepare
    // sets `prepared`: until then the first numChannels inputs pass and the answer is true.
    bool passesUnprepared(float** in, float** out, std::int64_t numFrames, std::int64_t offset, int numChannels = 2);
    // passesUnprepared (the first numChannels), then silenceTailSkips: true when process is done.
    bool skipsBlock(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset,
                    bool hasPendingWork = false, int numChannels = 2);
    // The close of process for an effect that rings on: a block marked input-silent whose first
    // numChannels outputs are still above kSilenceThreshold reloads the tail.
    void keepTailWhileRinging(const std::uint64_t* flags, float** out, std::int64_t numFrames, std::int64_t offset,
                              int numChannels = 2);
    // A tail of its own length (a reverb's network, say), counted from full.
    void setTail(std::int64_t frames)
    {
        tailLength = frames;
        tailCounter = frames;
    }
    bool prepared = false;        // set by the effect's own prepare once process may run

    std::int64_t tailCounter = 0; // silent frames still to process before reporting silence
    std::int64_t tailLength = 0;  // kTailSeconds in frames
    float rampStep = 0.0f;        // per-sample step of a 0-to-1 parameter ramp
    float sampleRate = 0.0f;
    float invSampleRate = 0.0f;

private:
    void applyTiming(const vqStreamInfo& info);
};

} // namespace Ysk::Z5M

#pragma once
// Thickens a voice with up to eight re-sung copies: each copy is a small pitch shifter reading a
// shared one-second line of the mono input, wandering slightly above or below the input pitch at
// a randomly changing delay, and splicing its read point by whole pitch periods (from a
// zero-crossing tracker) so that voiced material stays smooth. The copies spread across the
// stereo field in pairs; the lead is mixed back with its own gain. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class VocalDoubler;

// One copy: its wandering pitch, its target delay, its splices between two read points, its
// fade and its pans. Driven by its VocalDoubler, whose line and tracker it reads.
struct DoublerVoice {
    explicit DoublerVoice(bool up) : up(up) {}

    float upOffset = 0.0f;   // U
    float downOffset = 0.0f; // W
    float aim = 0.0f;        // t
    float timingRange = 0.0f; // seconds
    float targetDelay = 0.0f; // T, samples
    float panLeft = 1.0f;
    float panRight = 1.0f;
    float smoothLeft = 1.0f;
    float smoothRight = 1.0f;
    bool restart = false;
    float fadeIncrement = 0.0f;
    float level = 1.0f;
    bool up;
    float offset = 0.0f; // q, gliding towards the aim
    float delay = 0.0f;  // D
    float second = 0.0f; // D2
    float crossfadeIncrement = 0.0f;
    float crossfadePosition = 1.0f;
    std::int64_t timingCounter = 0;
    std::int64_t pitchCounter = 0;
};

class VocalDoubler : public Z5Effect {
public:
    // 0..250 cents shown "+/- n%"; a typed text may keep or drop the "+/-".
    class vqParameterTypePitchVari : public vqParameterTypeFloat {
    public:
        vqParameterTypePitchVari() : vqParameterTypeFloat(nullptr, "+/- %.0f%%", 0.0f, 250.0f) {}
        float parseValue(const char* text, float current) const override;
    };

    enum Parameter { kVoiceNum = 0, kPitch, kPitchSpeed, kDelay, kSpread, kLeadVol, kDoubVol };
    static constexpr int kNumParameters = 7;
    static constexpr int kPoolVoices = 32;
    static constexpr int kMaxVoices = 8;
    static constexpr int kVoiceChoices = 5;
    static constexpr int kVoiceCounts[kVoiceChoices] = { 1, 2, 4, 6, 8 };
    static constexpr float kPairBase[kVoiceChoices] = { 1.0f, 0.9f, 0.7f, 0.6f, 0.5f };
    static constexpr float kCrossfadeSeconds = 0.058f;
    static constexpr float kGlideSeconds = 0.04f;
    static constexpr float kTrackerHz = 665.0f;
    static constexpr float kMinPeriodSeconds = 0.002f;
    static constexpr float kReferenceRate = 48000.0f;
    // The tracker's period before its first crossing, a span in time: these samples at kReferenceRate.
    static constexpr float kStartPeriodAtReference = 500.0f;
    static constexpr float kTimingSeconds = 0.2f; // period of a new target delay
    static constexpr float kPitchSeconds = 0.4f;  // period of a new pitch aim
    static constexpr float kPanSmoothing = 0.1f;
    static constexpr float kUpGuardSeconds = 0.01f;
    static constexpr int kSpliceSteps = 4;   // whole periods a splice may add after its first
    static constexpr int kGuardSteps = 16;   // bound of the short forward guard loop
    static constexpr float kGainScale = 2.0f; // 2 v²: v 0.7071 is unity
    static constexpr std::int64_t kControlFrames = 64; // frames of the stream between voice updates

    VocalDoubler(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typeVoices();
    static const vqParameterTypePitchVari* typePitch();
    static const vqParameterTypeSquared* typeDelay();
    static const vqParameterTypedB* typeVolume();

    int getActiveCount() const { return activeCount; }
    int getPendingCount() const { return pendingCount; }
    const DoublerVoice& getVoice(int index) const { return *voices[index]; }
    float getLeadGainTarget() const { return leadTarget; }
    float getDoublerGainTarget() const { return doublerTarget; }
    float getLeadPanLeft() const { return leadPanLeft; }
    float getLeadPanRight() const { return leadPanRight; }
    std::int32_t getLineLength() const { return lineLength; }
    float getPeriod() const { return period; }

private:
    void setVoiceCount(int count, int choice);
    void computePans(int count);
    void resetVoice(DoublerVoice& voice) const;
    void restartVoice(DoublerVoice& voice) const;
    void blockUpdate(DoublerVoice& voice, std::int64_t frames) const;
    float read(float d, float p) const;
    void forwardSplice(DoublerVoice& voice, float p) const;
    void backwardSpliceDown(DoublerVoice& voice, float p) const;
    void backwardSpliceUp(DoublerVoice& voice, float p, float guard) const;
    static void takeSecond(DoublerVoice& voice, float p);
    float upGuard() const;
    void sampleVoice(DoublerVoice& voice, float& sumL, float& sumR) const;
    // The voices' update and the gains' steps at a tick; the voice count's fade at its end.
    void startTick();
    void endTick();
    void processFrames(float** in, float** out, std::int64_t numFrames, std::int64_t offset);

    std::unique_ptr<DoublerVoice> voices[kPoolVoices];
    int activeCount = 1;
    int pendingCount = -1;
    bool fading = false;
    int voiceChoice = 0;

    DelayBuffer line;            // N + 1 positions and 2 guard positions
    std::int32_t lineLength = 0; // N
    std::int32_t writeIndex = 0;

    float band = 0.0f;
    float low = 0.0f;
    float crossing = 0.0f; // z
    float trackerCoefficient = 0.0f;
    float startPeriod = kStartPeriodAtReference;
    float period = kStartPeriodAtReference;
    float sinceCrossing = kStartPeriodAtReference;
    float minPeriod = 0.0f;

    float crossfade = 1.0f; // X
    float inverseCrossfade = 1.0f;
    float glide = 1.0f;     // G

    float upOffset = 0.0f;
    float downOffset = 0.0f;
    float speedA = 0.0f;
    float speedB = 0.0f;
    float timingRange = 0.0f;
    float spread = 0.0f;
    float pairGain = 1.0f;

    float leadPanLeft = 1.0f;
    float leadPanRight = 1.0f;
    float smoothLeadLeft = 1.0f;
    float smoothLeadRight = 1.0f;
    float leadTarget = 0.0f;
    float lead = 0.0f;
    float doublerTarget = 0.0f;
    float doubler = 0.0f;
    float leadStep = 0.0f;
    float doublerStep = 0.0f;
    std::int64_t tickPosition = 0; // frames into the current control tick
    float lastRate = -1.0f;
};

} // namespace Ysk::Z5M

#pragma once
// A re-pitched copy of a monophonic voice, one pitch period at a time: once per output period it
// finds the input's period on its owner's analysis rings (a coarse-to-fine average magnitude
// difference search with an octave check, refined at the full rate), asks the owner what
// frequency the period should have, captures one period into a grain and loops it at the asked
// rate, crossfading successive grains. Embedded by value in the vocal pitch modules; prepare
// sizes its buffers, processSample runs on the owner's audio thread.

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

// What a voice asks its owner once per period.
class AutoTuneVoiceUser {
public:
    virtual ~AutoTuneVoiceUser() = default;
    // Voiced: `frequency` is the detected pitch (Hz) and the answer the pitch to play. Unvoiced:
    // `frequency` is −1 and the answer is ignored. periodMs is the detected period.
    virtual float targetFrequency(int voiceIndex, bool voiced, float frequency, float periodMs) = 0;
};

// One captured period and its loop.
struct PeriodGrain {
    std::int32_t length = 0; // 0: silent
    std::int32_t capacity = 0;
    float position = 0.0f;
    float ratio = 1.0f;
    float increment = 1.0f;
    float sourceFrequency = 0.0f;
    bool voiced = false;
    std::int32_t overlap = 0;
    bool wrapped = false;
    std::unique_ptr<float[]> buffer; // capacity + 2 floats
    std::int32_t allocated = 0;

    float read();
};

class AutoTuneVoice {
public:
    struct Range {
        const char* name;
        float low;
        float high;
    };
    struct Detection {
        const char* name;
        float thresholdLow;
        float thresholdHigh;
    };
    static constexpr int kRanges = 5;
    static constexpr Range kVoiceRanges[kRanges] = {
        { "Very Low", 55.0f, 300.0f }, { "Low", 72.0f, 400.0f },        { "Mid", 108.0f, 600.0f },
        { "High", 144.0f, 800.0f },    { "Very High", 205.0f, 1100.0f },
    };
    static constexpr int kDetections = 5;
    static constexpr Detection kDetectionRows[kDetections] = {
        { "Unworried", 0.4f, 0.6f }, { "Default", 0.7f, 1.1f }, { "Selective", 0.85f, 1.3f },
        { "Picky", 1.0f, 1.5f },     { "Blind", 1.1f, 1.6f },
    };
    static constexpr std::int32_t kLockTarget = 10;
    static constexpr float kLowestRangeHz = 55.0f;
    static constexpr std::int32_t kLagTableSpare = 20;
    static constexpr float kGrainSeconds = 0.1f;
    static constexpr float kOverlapSeconds = 0.001f;
    static constexpr float kUnvoicedHz = 300.0f; // the length of an unvoiced period
    static constexpr float kLockFadeHz = 300.0f;
    static constexpr float kLockFadeShare = 0.05f;
    static constexpr float kShortFadeSeconds = 0.0005f;
    static constexpr float kMinFadeSeconds = 0.001f;
    static constexpr float kHumanizeDepthSeconds = 0.1f;
    static constexpr float kTuneHumanizeScale = 0.04f;
    static constexpr float kContinuityLimit = 1.5f;
    static constexpr float kPeakShare = 0.3f;
    static constexpr float kOctaveShare = 0.8f;
    static constexpr float kBoundDrift = 0.02f;
    static constexpr float kLowBoundShare = 0.67f;
    static constexpr float kHighBoundShare = 1.5f;
    static constexpr float kSilentMean = 5e-5f;
    static constexpr float kSilentDifference = 1000.0f;
    // An unvoiced period lasts this share of the unvoiced lag.
    static constexpr float kLongestPeriodShare = 0.9f;
    static constexpr float kRetuneLimit = 1.2f;
    static constexpr float kFormantFreeRatio = 1.8f;
    static constexpr float kFormantSlope = 1.2f;
    static constexpr int kRefineReach = 4;
    static constexpr float kRefineOffset = 10.0f;

    AutoTuneVoice() = default;
    virtual ~AutoTuneVoice() = default;
    AutoTuneVoice(const AutoTuneVoice&) = delete;
    AutoTuneVoice& operator=(const AutoTuneVoice&) = delete;

    void attach(int index, AutoTuneVoiceUser* owner, float* fullRing, float* decimatedRing, std::int32_t fullSize,
                std::int32_t decimatedSize);
    // full: sizes the grains and the lag table for the rate (reallocating only on a change of
    // size); otherwise clears the grains. Both restart the voice.
    void prepare(bool full, float rate, float humanizePeriod);
    float processSample(std::int32_t fullWriteIndex, std::int32_t decimatedWriteIndex);

    void setFormantMode(bool on) { formantMode = on; }
    void setFormantFactor(float factor) { formantFactor = factor; }
    void setTimeHumanize(float amount) { timeHumanize = amount; }
    void setTuneHumanize(float amount) { tuneHumanize = amount * kTuneHumanizeScale; }
    void setRefine(bool on) { refineAtFullRate = on; }
    void setDetection(int step);
    void setDetectionRange(float low, float high);

    // The period search, in decimated samples (0 or less: none); quality out.
    int detectPeriod(int expectedLag, float position, float& quality);
    // The full-rate period near lagFull and the correction ratio of its sub-sample offset.
    int refinePeriod(int lagFull, float position, float& ratio);
    float measureLag(int lag, int expectedLag, float position);
    static float formantSpeed(float ratio);

    bool isLocked() const { return lockCount == lockTarget; }
    std::int32_t getLockCount() const { return lockCount; }
    float getCaptureDelay() const { return captureDelay; }
    float getBaseDelay() const { return baseDelay; }
    float getSearchLow() const { return searchLow; }
    float getSearchHigh() const { return searchHigh; }
    float getMinLag() const { return minLag; }
    float getMaxLag() const { return maxLag; }
    float getThresholdLow() const { return thresholdLow; }
    float getThresholdHigh() const { return thresholdHigh; }
    float getCrossfadeIncrement() const { return crossfadeIncrement; }
    std::int32_t getPeriodLength() const { return periodLength; }
    std::int32_t getCrossfadeLength() const { return crossfadeLength; }
    const PeriodGrain& getGrain(int which) const { return grains[which == 0 ? currentGrain : otherGrain]; }
    float getLastQuality() const { return lastQuality; }
    int getLastPeriod() const { return lastPeriod; }

private:
    struct LagEntry {
        float score = 0.0f;
        std::uint8_t peak = 0;
    };

    void nextPeriod();
    void capture(PeriodGrain& grain, int lag);
    void retune(PeriodGrain& grain, float target) const;
    LagEntry* entry(int lag);
    float decimatedAt(int i) const;
    float fullAt(int i) const;

    int voiceIndex = 0;
    PeriodGrain grains[2];
    AutoTuneVoiceUser* user = nullptr;
    float* full = nullptr;
    float* decimated = nullptr;
    std::int32_t fullCapacity = 0;
    std::int32_t decimatedCapacity = 0;
    std::int32_t fullWrite = 0;
    std::int32_t decimatedWrite = 0;
    float sampleRate = 44100.0f;
    std::unique_ptr<LagEntry[]> lagTable;
    LagEntry spareEntry; // answers lags outside the table
    std::int32_t lagTableSize = 0;
    std::int32_t lockCount = 0;
    std::int32_t lockTarget = kLockTarget;
    std::int32_t minCaptureDistance = 0;
    float baseDelay = 0.0f;
    float targetDelay = 0.0f;
    float captureDelay = 0.0f;
    float humanizeDepth = 0.0f;
    int currentGrain = 0;
    int otherGrain = 1;
    float crossfadePosition = 1.0f;
    float crossfadeIncrement = 0.0f;
    std::int32_t crossfadeLength = 1; // samples of the last period's grain crossfade
    std::int32_t countdown = 0;
    std::int32_t periodLength = 0;
    float refineRatio = 1.0f;
    std::int32_t b100 = 0, b75 = 0, b50 = 0, b25 = 0, b15 = 0;
    float thresholdLow = kDetectionRows[1].thresholdLow;
    float thresholdHigh = kDetectionRows[1].thresholdHigh;
    float maxLag = 0.0f, minLag = 0.0f, searchHigh = 0.0f, searchLow = 0.0f;
    bool formantMode = false;
    float crossfadeFraction = 0.5f;
    float formantFactor = 1.0f;
    bool refineAtFullRate = true;
    float humanizePhase = 0.0f;
    float humanizePhaseIncrement = 0.0f;
    float timeHumanize = 0.0f;
    float tuneHumanize = 0.0f;
    float lastQuality = 0.0f;
    int lastPeriod = 0;
};

} // namespace Ysk::Z5M

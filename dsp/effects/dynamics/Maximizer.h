#pragma once
// Stereo look-ahead brick-wall limiter: input gain, a delay during which each chunk's reduction
// ramps in along a smooth window, a release re-armed at zero crossings, an output ceiling and a
// low-frequency mono filter, with peak and RMS meters; its glides start on a control grid of the
// stream's own clock, so any cut of the stream renders alike. Runs on its owner's audio thread;
// its meters may be read from another. Buffers are sized in prepare only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/effects/dynamics/RmsWindow.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class Maximizer : public Z5Effect {
public:
    enum Parameter { kThreshold = 0, kCeiling, kLookAhead, kRelease, kKnee, kLowMono };
    static constexpr int kNumParameters = 6;
    static constexpr int kStages = 8;
    static constexpr float kRingSeconds = 0.022f;
    static constexpr float kLongestLookAhead = 0.02f;
    static constexpr float kLookAheadOffBelow = 0.1f;
    static constexpr float kDefaultLookAhead = 0.35f; // 2.45 ms
    static constexpr float kRmsSeconds = 0.7f;
    static constexpr float kCrossfadeStep = 0.001f;   // 1000 samples from one delay to the next
    static constexpr float kEnvelopeRate = 4447.065f; // per second, the in-block envelope
    static constexpr float kSideOffset = 1e-8f;
    static constexpr float kLegacyCeilingTop = 0.99f;
    static constexpr float kLn10 = 2.3026f;
    static constexpr float kLn100 = 4.60517f;
    static constexpr float kCeilingMarginDb = 0.1f;
    // The RMS meters offer their mean square once every this many frames.
    static constexpr std::int64_t kRmsRun = 16;
    static constexpr std::uint32_t kLookAheadDefaultId = fourCharCode("LAH5");
    static constexpr std::uint32_t kLimiterRangesId = fourCharCode("limt");
    static constexpr std::uint32_t kLatencyId = fourCharCode("ltcy");
    // 3x² − 2x³ at x = k/7, k = 1..6, then full strength twice.
    static constexpr float kLookAheadWindow[kStages] = { 0.0553935878f, 0.198250741f, 0.393586069f, 0.60641402f,
                                                        0.801749229f,  0.944606423f, 1.0f,         1.0f };

    static const vqParameterTypeFloat* typeLegacyThreshold(); // -40..0 dB
    static const vqParameterTypeFloat* typeLegacyCeiling();   // -20..0 dB FS
    static const vqParameterTypeFloat* typeThreshold();       // -12..36 dB
    static const vqParameterTypeFloat* typeCeiling();         // -24..0 dB
    static const vqParameterTypeSquared* typeLookAhead();
    static const vqParameterTypeExp* typeRelease();
    static const vqParameterTypeString* typeKnee();
    static const vqParameterTypeExp* typeLowMono();

    Maximizer(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'LAH5': LookAhead to 2.45 ms once; 'limt': the limiter ranges, once.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    // 'ltcy' (latency, 32-bit unsigned; applies 'LAH5' first when it was never sent), 'rmet',
    // 'imtl', 'imtr', 'omtl', 'omtr', 'RMmt', 'iRMt' (one float each).
    void* getData(std::uint32_t id, std::int64_t* size) override;
    // The delay of the LookAhead in `valueOf`, without applying anything ('ltcy' may apply 'LAH5').
    std::int32_t latencyFor(float sampleRate, const ParameterValues& valueOf) const override;
    // Samples per chunk of a normalised LookAhead at `rate`: at least 1; the delay is kStages chunks.
    static std::int32_t chunkLengthAt(float rate, float lookAhead);

    std::int32_t getLatency() const { return latency; }
    std::int32_t getChunkLength() const { return chunkLength; }
    bool isLookAheadOff() const { return lookAheadOff; }
    bool hasLegacyRanges() const { return legacyRanges; }
    std::int64_t getRingLength() const { return ringLength; }
    float getThresholdGain() const { return thresholdGain.target; }
    float getCeiling() const { return ceiling.target; }
    float getGain() const { return gain; }

private:
    void applyLookAheadDefault();
    void updateGains();
    // Frames up to the next control tick.
    template <bool LookAheadOff, bool Legacy>
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);
    void meterRuns(RmsWindow& window, const float* mids, std::int64_t n, double inverseRms) const;
    std::int64_t wrap(std::int64_t position) const
    {
        return position < 0 ? position + ringLength : position >= ringLength ? position - ringLength : position;
    }

    InstanceDescriptors descriptors;
    float reductionStages[kStages] = {};
    std::vector<float> ringLeft, ringRight;
    std::vector<float> meterScratch; // two prepared blocks: the meters' mid values, scaled inputs
    std::int64_t ringLength = 0;
    std::int64_t writePosition = 0;
    std::int32_t chunkCounter = 0;
    bool lookAheadOff = true;
    std::int32_t chunkLength = 1;
    std::int32_t latency = kStages;
    std::int64_t readA = 0, readB = 0;
    float crossfade = 0.0f;
    float lowMonoCoef = 0.0f;
    float side1 = 0.0f, side2 = 0.0f;
    float gainTarget = 1.0f, gainStep = 0.0f, gain = 1.0f;
    float releaseCoef = 0.0f, releaseInUse = 0.0f;
    float chunkPeak = 0.0f, previousMid = 0.0f;
    float envelope = 0.0f; // the peak follower without look-ahead
    // Frames since the last control tick (the glides start at each), carried across calls.
    std::int64_t controlPhase = 0;
    LinearGlide thresholdGain{ 1.0f, 1.0f };
    LinearGlide ceiling{ 1.0f, 1.0f };
    float knee = 0.0f;
    float envelopeCoef = 0.0f;
    StereoDynamicsMeters meters;
    RmsWindow inputRms, outputRms;
    std::int64_t rmsLength = 0, rmsIndex = 0;
    std::uint32_t latencyAnswer = 0;
    bool lookAheadDefaultApplied = false;
    bool legacyRanges = true;
    std::int64_t preparedBlock = 0;
};

} // namespace Ysk::Z5M

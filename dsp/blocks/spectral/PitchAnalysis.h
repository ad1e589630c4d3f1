#pragma once
// A sample's pitch track ('PitA' record): one period and confidence every kHop frames, computed
// from the audio on a loading thread or adopted from a stored record; read by players at any position.

#include "dsp/content/Sample.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class PitchAnalysis : public Sample::Metadata {
public:
    static constexpr std::uint32_t kId = 0x50697441; // 'PitA'
    static constexpr int kHop = 256;

    // Rates up to kDirectMaxRate are analysed directly, higher ones decimated to about kDecimatedRate.
    static constexpr float kDirectMaxRate = 15000.0f;
    static constexpr float kDecimatedRate = 7200.0f;
    static constexpr float kDirectHighestPitch = 1100.0f;
    static constexpr float kDirectLowestPitch = 70.0f;
    static constexpr int kDirectFrame = 512;
    static constexpr double kDirectWindowStep = 0.0122241;
    static constexpr double kDirectLagBias = 2000.0;
    static constexpr int kLongFrame = 270;
    static constexpr int kLongMaxLag = 240;
    static constexpr int kShortFrame = 85;
    static constexpr int kShortMaxLag = 75;
    static constexpr int kMinLag = 3;
    static constexpr int kLongCheckInterval = 8;
    static constexpr float kMinConfidence = 0.01f;
    static constexpr float kFirstDecimatedPeriod = 3.0f;
    static constexpr float kJumpUp = 1.25f;
    static constexpr float kJumpDown = 0.8f;
    static constexpr float kDipFactor = 0.55f;
    static constexpr float kDirectPeakFactor = 0.95f;
    static constexpr float kDecimatedPeakFactor = 1.82f;
    static constexpr float kRepairConfidence = 0.25f;

    struct Entry {
        float period = 0.0f;
        float confidence = 0.0f;
    };

    // Analyses numFrames of mono float audio; allocates (loading thread).
    PitchAnalysis(const float* audio, int numFrames, Sample::Metadata* next, float sampleRate);
    // Adopts a stored track of `size` bytes; valid only when it holds numFrames / kHop + 2 entries.
    PitchAnalysis(const void* data, int size, bool swap, Sample::Metadata* next, int numFrames);

    bool isValid() const { return !track.empty(); }
    // The period (samples at the sample's rate) at a position in frames.
    float pitchAt(double position) const;
    float confidenceAt(double position) const;
    const void* getData(std::uint32_t* idOut, std::uint32_t* sizeOut) override;

    int getCount() const { return count; }
    const Entry& entry(int index) const { return track[static_cast<std::size_t>(index)]; }

private:
    void analyseDirect(const float* audio, int numFrames, float sampleRate);
    void analyseDecimated(const float* audio, int numFrames, float sampleRate);
    void fillFrom(int analysed);
    // Negates the confidence of the entry before f when f's period jumps away from it.
    void flagJumpBefore(int f);
    int entryIndex(double position) const;

    int count = 0;
    std::vector<Entry> track; // count + 1 entries; empty when invalid
};

} // namespace Ysk::Z5M

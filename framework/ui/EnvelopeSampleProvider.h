#pragma once
// Preview curve of an envelope module: delay, attack, a second and a third segment, a
// sustain and a release spread over a fixed number of points. Derived previews answer the
// times, levels and shapes from their module's values. Built and read on the UI thread.

#include "framework/ui/SampleProvider.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vudarar {

class EnvelopeSampleProvider : public SampleProvider {
public:
    // Segment numbers getSegmentShape is asked about.
    static constexpr int kAttackSegment = 0;
    static constexpr int kSecondSegment = 1;
    static constexpr int kThirdSegment = 2;
    static constexpr int kReleaseSegment = 4;
    // A negative sustain length gives the sustain this share of (1 + the other times).
    static constexpr float kSustainShare = 0.2f;
    static constexpr std::size_t kNumSegmentEnds = 4;

    // Times in seconds; a negative sustain length asks for the automatic one.
    struct SegmentTimes {
        float delay = 0.0f;
        float attack = 0.0f;
        float second = 0.0f;
        float third = 0.0f;
        float sustain = -1.0f;
        float release = 0.0f;
    };

    EnvelopeSampleProvider(std::size_t numPoints, std::int32_t version);

    std::size_t getNumSamples() const override { return numPoints; }
    float getSample(std::size_t index) const override;
    // One curve: displays draw no channel pair.
    std::int32_t getNumChannels() const override { return 0; }
    // Recomputes the segment ends, then the change callback.
    void refresh() override;

    // The four segment ends and the release start, as shares of the whole length.
    void computeSegmentEnds();
    const std::array<float, kNumSegmentEnds>& getSegmentEnds() const { return segmentEnds; }
    float getReleaseStart() const { return releaseStart; }

protected:
    virtual SegmentTimes getSegmentTimes() const = 0;
    virtual float getSustainLevel() const = 0;
    virtual float getPeakLevel() const { return 1.0f; }
    // The shaped progress of `segment` at linear progress `t` (0 … 1).
    virtual float getSegmentShape(int segment, float t) const = 0;

private:
    std::size_t numPoints;
    std::array<float, kNumSegmentEnds> segmentEnds {};
    float releaseStart = 1.0f;
    // Every time was 0: no segment has a length.
    bool noLength = false;
};

} // namespace Vudarar

/*
 * Turns segment times into end positions on a 0 to 1 axis, then answers each sample by finding the
 * segment its position falls in. The ends are stored and change only when computeSegmentEnds()
 * runs, which refresh() does before the base class refresh. Levels and shapes are asked for anew
 * at each sample.
 */
#include "framework/ui/EnvelopeSampleProvider.h"

namespace Vudarar {
namespace {

// Progress of `x` between `start` and `end` (0 for an empty span).
float progressIn(float x, float start, float end)
{
    const float span = end - start;
    return span > 0.0f ? (x - start) / span : 0.0f;
}

} // namespace

EnvelopeSampleProvider::EnvelopeSampleProvider(std::size_t numPoints, std::int32_t version) : numPoints(numPoints)
{
    dataVersion = version;
}

void EnvelopeSampleProvider::computeSegmentEnds()
{
    const SegmentTimes times = getSegmentTimes();
    const float sum = times.delay + times.attack + times.second + times.third;
    // With attack 1, release 1 and the rest 0, the automatic sustain is (1 + 1 + 1) * 0.2 = 0.6
    // and the total 2.6, so attack ends near 0.385 and release starts near 0.615.
    const float sustain = times.sustain >= 0.0f ? times.sustain : (1.0f + sum + times.release) * kSustainShare;
    const float total = sum + times.release + sustain;
    // The negated test also catches a NaN total, which must not reach the divisions below.
    noLength = !(total > 0.0f);
    if (noLength) {
        segmentEnds.fill(0.0f);
        releaseStart = 0.0f;
        return;
    }
    float end = 0.0f;
    const float lengths[kNumSegmentEnds] = { times.delay, times.attack, times.second, times.third };
    for (std::size_t i = 0; i < kNumSegmentEnds; ++i) {
        end += lengths[i];
        segmentEnds[i] = end / total;
    }
    // A release of 0 gives total / total, exactly 1, which getSample() tests for.
    releaseStart = (total - times.release) / total;
}

void EnvelopeSampleProvider::refresh()
{
    computeSegmentEnds();
    SampleProvider::refresh();
}

float EnvelopeSampleProvider::getSample(std::size_t index) const
{
    if (index >= numPoints)
        return 0.0f;
    const float x = numPoints > 1 ? static_cast<float>(index) / static_cast<float>(numPoints - 1) : 0.0f;
    const float peak = getPeakLevel();
    const float sustain = getSustainLevel();
    // An envelope without length is a flat line at its sustain level.
    if (noLength)
        return sustain;
    // Strict comparisons pass over a segment of no length, since its end equals the one before.
    if (x < segmentEnds[0])
        return 0.0f;
    if (x < segmentEnds[1])
        return getSegmentShape(kAttackSegment, progressIn(x, segmentEnds[0], segmentEnds[1]));
    // Moves from full level to the peak; at the default peak of 1 it stays flat.
    if (x < segmentEnds[2])
        return 1.0f + (peak - 1.0f) * getSegmentShape(kSecondSegment, progressIn(x, segmentEnds[1], segmentEnds[2]));
    if (x < segmentEnds[3])
        return peak + (sustain - peak) * getSegmentShape(kThirdSegment, progressIn(x, segmentEnds[2], segmentEnds[3]));
    if (x < releaseStart)
        return sustain;
    // A release of no length shows its end.
    if (!(releaseStart < 1.0f))
        return 0.0f;
    return (1.0f - getSegmentShape(kReleaseSegment, progressIn(x, releaseStart, 1.0f))) * sustain;
}

} // namespace Vudarar

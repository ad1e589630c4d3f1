/*
 * Turns each display point into one getPeak call on the inner provider, so zooming and scrolling
 * only change the step and the offset, never the data. Channel, peak mode and display calls go to
 * the same inner provider, whose own mode decides which peak is answered.
 */
#include "framework/ui/SampleDisplayAdapter.h"

namespace Vudarar {

SampleDisplayAdapter::SampleDisplayAdapter(std::unique_ptr<SampleProvider> source, std::size_t points, float step,
    float pointOffset)
    : ownedInner(std::move(source)), inner(ownedInner.get()), numPoints(points), samplesPerPoint(step),
      offset(pointOffset)
{
}

SampleDisplayAdapter::SampleDisplayAdapter(SampleProvider& source, std::size_t points, float step, float pointOffset)
    : inner(&source), numPoints(points), samplesPerPoint(step), offset(pointOffset)
{
}

SampleDisplayAdapter::~SampleDisplayAdapter() = default;

float SampleDisplayAdapter::stepFor(std::size_t sourceSamples, std::size_t points)
{
    if (points == 0)
        return 1.0f;
    // 1000 samples in 200 points give a step of 5; an empty source would give 0, which is replaced
    // by 1.
    const float step = static_cast<float>(sourceSamples) / static_cast<float>(points);
    return step == 0.0f ? 1.0f : step;
}

float SampleDisplayAdapter::getSample(std::size_t index) const
{
    // With offset -1 and step 4, point 3 starts at sample 8 and covers 8 to 11, while point 0
    // lands at -4 and reads 0. The negated test also stops NaN before the cast to an unsigned
    // index.
    const float position = (static_cast<float>(index) + offset) * samplesPerPoint;
    if (!(position >= 0.0f))
        return 0.0f;
    return inner->getPeak(static_cast<std::size_t>(position), samplesPerPoint);
}

void SampleDisplayAdapter::setLayout(std::size_t points, float step, float pointOffset)
{
    numPoints = points;
    samplesPerPoint = step > 0.0f ? step : 1.0f;
    offset = pointOffset;
}

void SampleDisplayAdapter::beginDisplay()
{
    inner->beginDisplay();
}

void SampleDisplayAdapter::endDisplay()
{
    inner->endDisplay();
}

int32_t SampleDisplayAdapter::getNumChannels() const
{
    return inner->getNumChannels();
}

void SampleDisplayAdapter::setChannel(int32_t channel)
{
    inner->setChannel(channel);
}

int32_t SampleDisplayAdapter::getChannel() const
{
    return inner->getChannel();
}

void SampleDisplayAdapter::setPeakMode(int32_t mode)
{
    peakMode = mode;
    inner->setPeakMode(mode);
}

} // namespace Vudarar

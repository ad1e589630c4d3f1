/*
 * Supplies the default behaviour of a curve source: a subclass must give only a length and a
 * sample reader, and interpolation and peak search are built on those two. By default a source has
 * one channel, ignores writes and does not scroll. A version change leads to refresh, which calls
 * the onChange callback.
 */
#include "framework/ui/SampleProvider.h"

#include <cmath>

namespace Vudarar {

SampleProvider::~SampleProvider() = default;

float SampleProvider::sampleOrZero(std::size_t index) const
{
    return index < getNumSamples() ? getSample(index) : 0.0f;
}

float SampleProvider::getInterpolatedSample(float position) const
{
    if (!(position >= 0.0f))
        return 0.0f; // negative or not a number: before the first sample
    // The whole part is compared as a double before it is cast, since converting a value too large
    // for size_t is undefined.
    const double whole = std::floor(static_cast<double>(position));
    if (whole >= static_cast<double>(getNumSamples()))
        return 0.0f;
    const auto index = static_cast<std::size_t>(whole);
    const float first = sampleOrZero(index);
    const float second = sampleOrZero(index + 1);
    const float fraction = position - static_cast<float>(whole);
    // Position 2.25 between samples 4 and 8 gives 4 + 0.25 x 4 = 5. Beyond the last sample the
    // line runs towards 0.
    return first + fraction * (second - first);
}

void SampleProvider::setSample(std::size_t, std::size_t, float) {}
std::size_t SampleProvider::shiftSamples() { return 0; }
void SampleProvider::beginDisplay() {}
void SampleProvider::endDisplay() {}
int32_t SampleProvider::getNumChannels() const { return 1; }
void SampleProvider::setChannel(int32_t) {}
int32_t SampleProvider::getChannel() const { return 0; }
void SampleProvider::setPeakMode(int32_t mode) { peakMode = mode; }
int32_t SampleProvider::getPeakPolarities() const { return kBothPolarities; }

float SampleProvider::peakMeasure(float value) const
{
    // A measure is never below 0, so getPeak can start its search from 0. An unknown mode measures
    // 0 for every sample.
    switch (peakMode) {
    case kPeakPositive: return value > 0.0f ? value : 0.0f;
    case kPeakNegative: return value < 0.0f ? -value : 0.0f;
    case kPeakEither: return std::fabs(value);
    default: return 0.0f;
    }
}

float SampleProvider::getPeak(std::size_t start, float count) const
{
    if (std::isnan(count))
        return 0.0f;
    // Less than one sample per point means the display is zoomed in, so the value at the
    // fractional end is interpolated and a steep slope still shows.
    if (count < 1.0f) {
        const float first = sampleOrZero(start);
        const float later = getInterpolatedSample(static_cast<float>(start) + count);
        return peakMeasure(later) < peakMeasure(first) ? first : later;
    }

    // Samples past the end measure 0 and never win, so only existing ones are visited.
    const std::size_t available = getNumSamples();
    if (start >= available)
        return 0.0f;
    const double whole = std::floor(static_cast<double>(count));
    const std::size_t remaining = available - start;
    // Comparing as doubles first keeps a huge or infinite count out of the cast. With 10 samples,
    // start 8 and count 4.7, whole is 4 but only 2 remain, so the span is 2.
    const std::size_t span = whole >= static_cast<double>(remaining) ? remaining : static_cast<std::size_t>(whole);

    float best = 0.0f;
    float bestMeasure = 0.0f;
    for (std::size_t i = 0; i < span; ++i) {
        const float value = getSample(start + i);
        const float measure = peakMeasure(value);
        // The strict comparison keeps the first of equal peaks and passes over NaN samples. In the
        // either mode -0.9 beats 0.5 and is answered with its sign.
        if (bestMeasure < measure) {
            best = value;
            bestMeasure = measure;
        }
    }
    return best;
}

bool SampleProvider::setDataVersion(int32_t version)
{
    if (version == dataVersion)
        return false;
    // Stored before the refresh, so a callback that sets the same version again returns at the
    // test above instead of recursing.
    dataVersion = version;
    refresh();
    return true;
}

void SampleProvider::refresh()
{
    // Calling an empty std::function would throw, so a provider without a listener is skipped.
    if (onChange)
        onChange(this);
}

} // namespace Vudarar

/*
 * Connects a widget to its source of curve data by name. rebuild resolves the name, asks the
 * source for a provider and derives the channel count and scale from it; keepUp then forwards
 * version changes to that provider. The source itself is not stored but looked up again on each
 * use, so a renamed or replaced module is picked up. The provider is owned here and must be
 * dropped before its source goes.
 */
#include "framework/ui/SampleSourceHolder.h"

#include "framework/ui/RingSampleProvider.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Vudarar {

namespace {

// The whole part of v as an int, held inside the int range (not a number gives -1: not shown).
int wholePart(double v)
{
    if (std::isnan(v))
        return -1;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined. Truncation goes towards zero, so -0.4 becomes 0 and still counts as the first
    // point.
    return static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

} // namespace

std::unique_ptr<SampleProvider> SampleSourceHolder::OwnWaveforms::getWaveformProvider(int, std::size_t numSamples,
                                                                                       float)
{
    return std::make_unique<RingSampleProvider>(numSamples);
}

SampleSourceHolder::SampleSourceHolder(SampleSourceLookup* lookup) : lookup(lookup) {}

ISampleDataProviderInterface* SampleSourceHolder::findSource()
{
    // The empty name is tested before the lookup, so the widget's own waveforms work without an
    // engine. The instrument's name is tested before the modules are searched.
    if (sourceName.empty())
        return &own;
    if (lookup == nullptr)
        return nullptr;
    if (sourceName == kInstrumentSource)
        return lookup->findInstrument();
    return lookup->findModule(sourceName);
}

void SampleSourceHolder::rebuild(bool attached, std::int32_t numPoints)
{
    // The old provider goes first, on every path, so a failed rebuild leaves none behind. The
    // early returns keep the previous name, channel count and scale.
    provider.reset();
    if (!attached)
        return;
    ISampleDataProviderInterface* source = findSource();
    if (source == nullptr || waveformIndex < 0 || waveformIndex >= source->getNumWaveforms())
        return;
    const std::size_t points = numPoints > 0 ? static_cast<std::size_t>(numPoints) : 0;
    provider = source->getWaveformProvider(waveformIndex, points, 1.0f);
    // A provider that reads its data only when refreshed (a sampler's region) starts empty:
    // it is brought to the source's version now, so that the channels and length below are its data's.
    if (provider != nullptr && provider->getNumSamples() == 0)
        provider->setDataVersion(static_cast<std::int32_t>(source->getWaveformVersion()));
    waveformName = source->getName(waveformIndex);
    numChannels = provider != nullptr && !forceMonoDisplay ? provider->getNumChannels() : 1;
    viewOffset = 0;
    const std::size_t perChannel = provider != nullptr ? provider->getNumSamples() : 0;
    // The division is in whole samples: 1000 samples over 300 points give 3, and 100 over 300 give
    // 0, which becomes 1 below.
    const std::size_t quotient = points != 0 ? perChannel / points : 0;
    samplesPerPoint = quotient != 0 ? static_cast<double>(quotient) : 1.0;
}

void SampleSourceHolder::drop()
{
    // Name, index and layout stay, so a later rebuild can restore the same waveform.
    provider.reset();
}

bool SampleSourceHolder::keepUp()
{
    ISampleDataProviderInterface* source = findSource();
    if (provider == nullptr || source == nullptr)
        return false;
    return provider->setDataVersion(static_cast<std::int32_t>(source->getWaveformVersion()));
}

SampleSourceHolder::ValueRange SampleSourceHolder::valueRange(float itemMinY, float itemMaxY) const
{
    constexpr ValueRange kDefault { -1.0f, 1.0f };
    if (provider == nullptr)
        return kDefault;
    // Polarities share their numbers with the peak modes: 0 for positive only, 1 for negative
    // only, and other values keep both sides.
    switch (provider->getPeakPolarities()) {
    case SampleProvider::kPeakPositive: return { 0.0f, itemMaxY };
    case SampleProvider::kPeakNegative: return { itemMinY, 0.0f };
    default: return { itemMinY, itemMaxY };
    }
}

SampleSourceHolder::ActiveArea SampleSourceHolder::activeArea(double startSample, double endSample,
                                                              std::int32_t numPoints) const
{
    const double perPoint = samplesPerPoint > 0.0 ? samplesPerPoint : 1.0;
    // With 4 samples per point, view offset 10 and 100 points, samples 80 to 119 give a = 10 and b
    // = 19, so the area runs from 0.10 to 0.20.
    const int a = wholePart(startSample / perPoint - viewOffset);
    const int b = wholePart(endSample / perPoint - viewOffset);
    // Hidden only when both ends lie before the first point or both past the last; an area that
    // spans the whole view is still shown.
    const bool shown = !(a < 0 && b < 0) && (a < numPoints || b < numPoints);
    if (numPoints <= 0)
        return { shown, 0.0f, 1.0f };
    const auto n = static_cast<double>(numPoints);
    // The 1 makes the end point inclusive. It is added as a double because b may be INT_MAX.
    return { shown, static_cast<float>(a / n), static_cast<float>((static_cast<double>(b) + 1.0) / n) };
}

float SampleSourceHolder::value(float x, const ICurveDisplayer::Curve& plain)
{
    ISampleDataProviderInterface* source = findSource();
    // The source is asked at each call, so the curve returns to plain(x) as soon as the gesture
    // ends.
    if (source != nullptr && source->isDeforming())
        return source->getDeformedValue(plain, x);
    return plain(x);
}

} // namespace Vudarar

#pragma once
// The transfer curve a distortion effect shows on its panel: n points for inputs
// x = −1 + i × 2/n, recomputed by the effect when the display passes a newer version.
// Built and read on the UI thread.

#include "framework/ui/ISampleDataProviderInterface.h"
#include "framework/ui/SampleProvider.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vor {

// What the provider asks its effect for: every point of the curve at the current values.
class ICurveSource {
public:
    virtual ~ICurveSource() = default;
    virtual void fillCurve(std::vector<float>& points) = 0;
};

class EffectCurveProvider : public Vudarar::SampleProvider {
public:
    static constexpr float kStart = -1.0f;
    static constexpr float kSpan = 2.0f;

    // Records the interface's waveform version and, when it is not 0, computes the points.
    EffectCurveProvider(ICurveSource& source, const Vudarar::ISampleDataProviderInterface& versions,
                        std::size_t numPoints)
        : source(source), points(numPoints, 0.0f)
    {
        peakMode = kPeakEither;
        dataVersion = static_cast<std::int32_t>(versions.getWaveformVersion());
        if (dataVersion != 0)
            refresh();
    }

    std::size_t getNumSamples() const override { return points.size(); }
    // Throws std::out_of_range at or beyond the end.
    float getSample(std::size_t index) const override { return points.at(index); }
    void refresh() override
    {
        if (!points.empty())
            source.fillCurve(points);
    }

    // The inputs of the points, the step added once per point.
    template <typename Function>
    static void forEachInput(std::vector<float>& points, Function&& function)
    {
        const float step = kSpan / static_cast<float>(points.size());
        float x = kStart;
        for (float& point : points) {
            point = function(x);
            x += step;
        }
    }

private:
    ICurveSource& source;
    std::vector<float> points;
};

} // namespace Vor

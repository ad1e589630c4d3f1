#pragma once
// Shows an inner provider at a display's resolution: point i is the inner provider's peak over
// the `samplesPerPoint` samples starting at (i + offset) x samplesPerPoint. Editor main thread only.

#include "framework/ui/SampleProvider.h"

#include <memory>

namespace Vudarar {

class SampleDisplayAdapter : public SampleProvider {
public:
    // The adapter owns `source`.
    SampleDisplayAdapter(std::unique_ptr<SampleProvider> source, std::size_t numPoints, float step = 1.0f,
        float pointOffset = 0.0f);
    // `source` outlives the adapter.
    SampleDisplayAdapter(SampleProvider& source, std::size_t numPoints, float step = 1.0f, float pointOffset = 0.0f);
    ~SampleDisplayAdapter() override;

    // Samples per display point for showing `sourceSamples` in `numPoints` points: 1 when
    // numPoints is 0 or the quotient is 0.
    static float stepFor(std::size_t sourceSamples, std::size_t numPoints);

    std::size_t getNumSamples() const override { return numPoints; }
    float getSample(std::size_t index) const override;
    void beginDisplay() override;
    void endDisplay() override;
    int32_t getNumChannels() const override;
    void setChannel(int32_t channel) override;
    int32_t getChannel() const override;
    void setPeakMode(int32_t mode) override;

    // A new layout: points shown, samples per point (never 0: 1 instead) and the
    // signed point offset; points whose first sample lies before 0 read 0.
    void setLayout(std::size_t points, float step, float pointOffset);

    SampleProvider& getInner() const { return *inner; }
    float getSamplesPerPoint() const { return samplesPerPoint; }
    float getOffset() const { return offset; }

private:
    std::unique_ptr<SampleProvider> ownedInner;
    SampleProvider* inner;
    std::size_t numPoints;
    float samplesPerPoint;
    float offset;
};

} // namespace Vudarar

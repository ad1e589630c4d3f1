#pragma once
// A display's source of curve data: indexed float samples, optionally in
// channels, reducible to one peak per display point. Editor main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Vudarar {

class SampleProvider {
public:
    // Peak modes: which sample of a span getPeak answers.
    static constexpr int32_t kPeakPositive = 0;
    static constexpr int32_t kPeakNegative = 1;
    static constexpr int32_t kPeakEither = 2;
    static constexpr int32_t kBothPolarities = 2;

    virtual ~SampleProvider();

    virtual std::size_t getNumSamples() const = 0;
    virtual float getSample(std::size_t index) const = 0;
    // Linear between the two neighbouring samples; samples past the end count as 0.
    virtual float getInterpolatedSample(float position) const;
    virtual void setSample(std::size_t channel, std::size_t index, float value);
    virtual std::size_t shiftSamples();
    virtual void beginDisplay();
    virtual void endDisplay();
    virtual int32_t getNumChannels() const;
    virtual void setChannel(int32_t channel);
    virtual int32_t getChannel() const;
    // One signed sample of the span [start, start + count) with the largest
    // measure under peakMode (the first of equals); 0 for a span of zero measure.
    // Below one sample, sample `start` is compared with the value at start + count.
    // Allocates nothing.
    virtual float getPeak(std::size_t start, float count) const;
    virtual void setPeakMode(int32_t mode);
    virtual int32_t getPeakPolarities() const;
    // Stores a new version and refreshes; false when the version is unchanged.
    virtual bool setDataVersion(int32_t version);
    virtual void refresh();

    std::function<void(SampleProvider*)> onChange;
    int32_t peakMode = kPeakEither;
    int32_t dataVersion = 0;

protected:
    // Sample at `index`, or 0 at and past the end.
    float sampleOrZero(std::size_t index) const;
    float peakMeasure(float value) const;
};

} // namespace Vudarar

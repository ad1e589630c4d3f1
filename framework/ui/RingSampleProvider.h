#pragma once
// The waveform widget's own curve: a ring of points that scripts write and
// scroll. Positive and negative peaks are kept apart so a script can set either.
// Editor main thread only.

#include "framework/ui/SampleProvider.h"

#include <cstddef>
#include <vector>

namespace Vudarar {

class RingSampleProvider : public SampleProvider {
public:
    // n points, starting as the rising parabola i² / n² (negated for the negative peaks).
    explicit RingSampleProvider(std::size_t n);

    std::size_t getNumSamples() const override { return positive.size(); }
    // The point shown at display position `index`: ring slot index + writeIndex,
    // wrapped once; the negative peak in peak mode 1. 0 past the end.
    float getSample(std::size_t index) const override;
    // Writes ring slot `index` (the channel is ignored): a positive value the
    // positive peak, a negative one the negative peak, 0 both. Past the end: nothing.
    void setSample(std::size_t channel, std::size_t index, float value) override;
    // Scrolls by one point; answers the slot now shown at the last position.
    std::size_t shiftSamples() override;

    std::vector<float> positive;
    std::vector<float> negative;
    std::size_t writeIndex = 0;
};

} // namespace Vudarar

#pragma once
// Linear-interpolation up-sampler of one input channel: each input sample
// becomes `factor` samples ramping from the previous one. Audio thread; set up on the UI thread.

namespace Vudarar {

class LinearUpsampler {
public:
    // factor 1, no history.
    LinearUpsampler() = default;

    // Factor 1 .. 16 (others are clamped); keeps the history.
    void setFactor(int factor);
    int getFactor() const { return factor; }
    void reset() { last = 0.0f; }

    // Writes numInput × factor samples; each group of `factor` ends on its input sample.
    // `output` must not overlap `input`.
    void process(const float* input, float* output, int numInput);

    static constexpr int kMaxFactor = 16;

private:
    int factor = 1;
    float step = 1.0f;
    float last = 0.0f;
};

} // namespace Vudarar

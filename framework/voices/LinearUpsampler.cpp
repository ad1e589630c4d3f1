/*
 * Ramps linearly from the last input sample to each new one, carrying that sample across blocks.
 */
#include "framework/voices/LinearUpsampler.h"

#include <algorithm>

namespace Vudarar {

void LinearUpsampler::setFactor(int newFactor)
{
    factor = std::clamp(newFactor, 1, kMaxFactor);
    step = 1.0f / static_cast<float>(factor);
}

void LinearUpsampler::process(const float* input, float* output, int numInput)
{
    float previous = last;
    for (int i = 0; i < numInput; ++i) {
        const float x = input[i];
        const float difference = x - previous;
        // With factor 4, previous 0 and x 1 this writes 0.25, 0.5, 0.75, then x itself.
        for (int j = 1; j < factor; ++j)
            *output++ = previous + difference * static_cast<float>(j) * step;
        *output++ = x;
        previous = x;
    }
    last = previous;
}

} // namespace Vudarar

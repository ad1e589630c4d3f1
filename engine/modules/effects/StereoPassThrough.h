#pragma once
// The unchanged stereo input of a span on the outputs. Racks render in place, so buffers that
// are already the inputs are left alone. Audio thread; no allocation.

#include <cstddef>
#include <cstring>

namespace Vor {

inline void copyStereoUnlessInPlace(float** inputs, float** outputs, int start, int length)
{
    constexpr int kChannels = 2;
    if (length <= 0)
        return;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (outputs[channel] != inputs[channel])
            std::memmove(outputs[channel] + start, inputs[channel] + start, static_cast<std::size_t>(length) * sizeof(float));
    }
}

} // namespace Vor

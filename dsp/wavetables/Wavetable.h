#pragma once
// One band-limited single-cycle table of a wavetable definition, peak-normalised to 1. Built on
// the loading thread; read without locks by voices once its definition is published.

#include <cstdint>

namespace Vudarar::Dsp {

template <typename T>
class Wavetable {
public:
    // `tableLength` samples, all 0; the length is a power of two so that readers wrap with `mask`.
    explicit Wavetable(std::uint64_t tableLength)
        : length(tableLength), data(new T[tableLength == 0 ? 1 : tableLength]()),
          lengthAsDouble(static_cast<double>(tableLength)),
          inverseLength(tableLength == 0 ? 0.0 : 1.0 / static_cast<double>(tableLength)),
          mask(tableLength == 0 ? 0 : tableLength - 1)
    {
    }
    ~Wavetable() { delete[] data; }
    Wavetable(const Wavetable&) = delete;
    Wavetable& operator=(const Wavetable&) = delete;

    std::uint64_t length;
    T* data;
    double lengthAsDouble;
    double inverseLength;
    std::uint64_t mask;
};

} // namespace Vudarar::Dsp

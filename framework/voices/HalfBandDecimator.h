#pragma once
// One stage of 2:1 decimation: a 35-tap linear-phase half-band low-pass FIR in
// transposed form, working in place. One record per channel and stage; audio thread.

#include <array>
#include <cstdint>

namespace Vudarar {

class HalfBandDecimator {
public:
    static constexpr int kNumCoefficients = 10;
    static constexpr int kNumStates = 17;
    static constexpr int kNumTaps = 35;
    // Delay of one stage, in its input samples.
    static constexpr int kLatency = 17;
    // Bit patterns of c0 (the centre tap) to c9 (the taps at distance 1, 3, …, 17).
    static constexpr std::array<std::uint32_t, kNumCoefficients> kCoefficientBits = {
        0x3F000000u, 0x3EA0F34Du, 0xBDC20D1Fu, 0x3D3DB3F9u, 0xBCC5548Eu,
        0x3C4504ADu, 0xBBB1FC79u, 0x3B07F05Au, 0xBA162075u, 0x3859A94Au,
    };

    HalfBandDecimator();

    void reset();
    // Reads 2 × numOutput samples and writes numOutput; `output` may be `input`.
    void process(const float* input, float* output, int numOutput);

    float getCoefficient(int index) const { return c[static_cast<std::size_t>(index)]; }

private:
    std::array<float, kNumCoefficients> c;
    std::array<float, kNumStates + 1> s; // s[1] .. s[17]; s[0] unused
};

} // namespace Vudarar

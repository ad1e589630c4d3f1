#pragma once
// Read-only tables of the saturating filter cores: the 23 output mixes (weights of the ladder
// input and its four stage outputs, modes "LP4" … "HP1_AP3") and the per-type tone filters.

#include <cstdint>

namespace Ysk::Z5M::FilterMix {

constexpr int kModes = 23;
constexpr int kTaps = 5;

constexpr float kWeights[kModes][kTaps] = {
    {0, 0, 0, 0, 1},        // LP4
    {0, 0, 0, 1, 0},        // LP3
    {0, 0, 1, 0, 0},        // LP2
    {0, 1, 0, 0, 0},        // LP1
    {0, 1, -1, 0, 0},       // BP2
    {0, 0, 2, -4, 2},       // BP4
    {0, 1, -2, 1, 0},       // HP2_LP1
    {0, 1, -3, 3, -1},      // HP3_LP1
    {1, -4, 6, -4, 1},      // HP4
    {1, -3, 3, -1, 0},      // HP3
    {1, -2, 1, 0, 0},       // HP2
    {1, -1, 0, 0, 0},       // HP1
    {1, -2, 2, 0, 0},       // BR2
    {1, -3, 5, -4, 2},      // BR4
    {0, 1, -2, 2, 0},       // BR2_LP1
    {0, 0, 1, -2, 2},       // BR2_LP2
    {1, -3, 4, -2, 0},      // HP1_BR2
    {0, 2, -6, 8, -4},      // BP2_BR2
    {0, 0, 1.5f, -1.5f, 0}, // HP1_LP2
    {0, 0, 0, 2, -2},       // HP1_LP3
    {1, -3, 6, -4, 0},      // AP3
    {0, 1, -3, 6, -4},      // AP3_LP1
    {1, -4, 9, -10, 4},     // HP1_AP3
};

// Copies the weights of mode into out; a mode outside the table gives all zeros.
inline void setWeights(int mode, float* out)
{
    for (int i = 0; i < kTaps; ++i)
        out[i] = (mode >= 0 && mode < kModes) ? kWeights[mode][i] : 0.0f;
}

} // namespace Ysk::Z5M::FilterMix

namespace Ysk::Z5M::SaturationTone {

// What a change of saturation type sets: the bias the shaper glides to, whether the shaper
// input is used, and the tone high-pass and low-pass frequencies.
struct Setting {
    float bias;
    bool setsBias;
    std::uint32_t mask;
    float highpassHz;
    float lowpassHz;
};

constexpr int kTypes = 6;
constexpr Setting kSettings[kTypes] = {
    {-0.2f, true, 0u, 300.0f, 700.0f},      // Resample (shaper input cut)
    {0.0f, false, ~0u, 80.0f, 16000.0f},    // Bit Crush (bias set with the amount)
    {0.0f, true, ~0u, 40.0f, 16000.0f},     // Rectify
    {0.0f, true, ~0u, 80.0f, 16000.0f},     // Hard Clip
    {-0.05f, true, ~0u, 120.0f, 8000.0f},   // Distort
    {-0.2f, true, ~0u, 300.0f, 700.0f},     // Overdrive, and any other type
};

inline const Setting& forType(int type)
{
    return kSettings[(type >= 0 && type < kTypes) ? type : kTypes - 1];
}

} // namespace Ysk::Z5M::SaturationTone

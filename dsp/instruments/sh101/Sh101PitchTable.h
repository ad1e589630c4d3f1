#pragma once
// The SH101's shared pitch-modulation table: 1024 factors 2^((2 i / 976 − 1) × 3), so entry 488
// is 1, entry 0 is 1/8 and entry 976 is 8. Built once per process on first use.

namespace Ysk::Z5M::SH101 {

class Sh101PitchTable {
public:
    static constexpr int kSize = 1024;
    static constexpr int kCentre = 488;
    static constexpr int kSpan = 976;
    static constexpr float kOctavesEachWay = 3.0f;

    static const float* get();
    // The factor 2^(3 x) for x in −1..1, read from the table with linear interpolation.
    static float lookup(float x);
};

} // namespace Ysk::Z5M::SH101

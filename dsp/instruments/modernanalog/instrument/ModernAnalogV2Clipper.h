#pragma once
// The two-point soft clipper of the modern-analogue voice: Filter 2's Sallen-Key clipper and the
// filter-feedback saturator. A plain record per voice with one previous input per side; the
// constants are set per control tick, samples run on the audio thread.

namespace Ysk::Z5M {

struct ModernAnalogV2Clipper {
    // The feedback saturator: passes |x| ≤ 0.09 and never exceeds 0.1.
    static constexpr float kSaturatorA = -2.5f;
    static constexpr float kSaturatorB = 5.5f;
    static constexpr float kSaturatorC = -2.025f;
    static constexpr float kSaturatorDrive = 10.0f;
    static constexpr float kSaturatorCompensation = 0.1f;
    static constexpr float kSaturatorHalfWidth = 0.1f;
    static constexpr float kCentre = 1.0f;
    // Filter 2's settings are held here (NaN to the low ends): the knee never divides by zero.
    static constexpr float kMinHalfWidth = 0.001f;
    static constexpr float kMaxHalfWidth = 0.999f;
    static constexpr float kMinDrive = 0.05f;
    static constexpr float kMaxDrive = 100.0f;

    float a = kSaturatorA, b = kSaturatorB, c = kSaturatorC;
    float drive = kSaturatorDrive;
    float compensation = kSaturatorCompensation;
    float centre = kCentre;
    float halfWidth = kSaturatorHalfWidth;
    float previous[2] = {};

    // The saturator's constants.
    void setSaturator();
    // Filter 2's clipper: knee half-width d and drive (held to the limits above); below a drive
    // of 1 the output is scaled back by 1 / drive.
    void setClipper(float d, float newDrive);
    void clear() { previous[0] = previous[1] = 0.0f; }

    // Linear inside centre − d, ±1 beyond centre + d, a quadratic knee between.
    float shape(float u) const
    {
        const float m = u < 0.0f ? -u : u;
        const float s = u < 0.0f ? -1.0f : 1.0f;
        if (m <= centre - halfWidth)
            return u;
        if (m > centre + halfWidth)
            return s;
        return s * ((a * m + b) * m + c);
    }
    // comp × (K(drive × (x + x_prev) / 2) + K(drive × x)) / 2 for side 0 or 1.
    float process(int side, float x)
    {
        const float y = compensation * (shape(drive * 0.5f * (x + previous[side])) + shape(drive * x)) * 0.5f;
        previous[side] = x;
        return y;
    }
};

} // namespace Ysk::Z5M

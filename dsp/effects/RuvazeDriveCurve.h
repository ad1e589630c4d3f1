#pragma once
// The Ruvaze drive's curve: a rational tanh approximation after a drive k of 1 to 10, scaled
// so that a full-scale input gives the level correction P(k). Pure; any thread.

namespace Vudarar::Dsp {

struct RuvazeDriveCurve {
    static constexpr float kOneOver24 = 0.0416666679f;
    // Below this drive the effect passes its input untouched.
    static constexpr double kMinDrive = 1.05;

    // ((q + 70) q + 600) u / (((q / 24 + 11) q + 270) q + 600), q = u², lane by lane.
    template <typename T>
    static T tanhApprox(T u)
    {
        const T q = u * u;
        return ((q + 70.0f) * q + 600.0f) * u / (((q * kOneOver24 + 11.0f) * q + 270.0f) * q + 600.0f);
    }

    // P(k), the output level of a full-scale input.
    static float levelCorrection(float k);
    // m = P(k) / T(k).
    static float scaleFor(float k);
    // k = 9v + 1.
    static float driveOf(float value) { return 9.0f * value + 1.0f; }
    static bool isActive(float k) { return static_cast<double>(k) >= kMinDrive; }
};

} // namespace Vudarar::Dsp

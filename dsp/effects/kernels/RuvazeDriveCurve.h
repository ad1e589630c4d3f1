#pragma once
// The Ruvaze drive's curve: a rational tanh approximation after a drive k of 1 to 10, scaled
// so that a full-scale input gives the level correction P(k). Pure; any thread.

#include "dsp/base/math/FastMath.h"

namespace Vudarar::Dsp {

struct RuvazeDriveCurve {
    // Below this drive the effect passes its input untouched.
    static constexpr double kMinDrive = 1.05;

    // The curve's shape: the shared rational tanh, lane by lane.
    template <typename T>
    static T tanhApprox(T u)
    {
        return Ysk::Z5M::FastMath::tanhApprox(u);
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

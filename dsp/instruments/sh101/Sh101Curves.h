#pragma once
// The SH101's value curves: the LFO rate, the envelope times, the cutoff, the sub curve, the
// tempo divisions and the four measured mixer tables. Built once per process on first use and
// read-only after that, so any thread may read them.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqCustomTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

namespace Ysk::Z5M::SH101 {

class Sh101Curves {
public:
    using LfoRateFunction = float (*)(float);
    using LfoRateCurve = vqParameterInterpolated<vqParameterTypeCustomFunc<LfoRateFunction>>;
    using AttackCurve = vqParameterInterpolated<vqParameterTypeVariableExpPower>;
    using TimeCurve = vqParameterInterpolated<vqParameterTypeVariableExp>;
    using CutoffCurve = vqParameterInterpolated<vqParameterTypeExp>;
    static constexpr int kDivisions = 18;

    static const LfoRateCurve& lfoRate();
    static const AttackCurve& attackTime();
    static const TimeCurve& decayTime();
    static const TimeCurve& releaseTime();
    static const CutoffCurve& cutoff();
    static const TimeCurve& sub();
    static const vqParameterTypeString& divisions();
    static const vqParameterTypeCustomMeasurements& sawTable();
    static const vqParameterTypeCustomMeasurements& pulseTable();
    static const vqParameterTypeCustomMeasurements& noiseTable();
    // Falls from 5 to 1: read as a lookup curve only, never parsed.
    static const vqParameterTypeCustomMeasurements& subCompensationTable();

    // exp of a quartic: 0.0889 Hz at 0 to 40 Hz at 1.
    static float lfoRateFunction(float x);
    // Cycles per beat of a step of the division list (0..17; held inside).
    static float divisionFactor(int step);
};

} // namespace Ysk::Z5M::SH101

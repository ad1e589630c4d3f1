#pragma once
// Composite kernel: holds one kernel of each kind and runs the one its mode selects, with an
// input drive stage before it and an output level limiter after it. Owned by value; runs on
// its owner's audio thread.

#include "dsp/filters/VA1Filter.h"
#include "dsp/filters/VADiodeFilter.h"
#include "dsp/filters/VADizizFilter.h"
#include "dsp/filters/VAKorg35Filter.h"
#include "dsp/filters/VASVFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Ruvaze {

class BremenFilter final {
public:
    // Modes past the last filter mode pass the driven input through.
    static constexpr std::uint32_t kLastFilterMode = 13;
    // The drive stage is on above this drive.
    static constexpr double kDriveThreshold = 1.05;
    // The make-up polynomial is evaluated for the drive clamped to this range.
    static constexpr double kMinimumCompensatedDrive = 1.0;
    static constexpr double kMaximumCompensatedDrive = 10.0;
    // Level detector attack and release times, in seconds, and its time-constant factor.
    static constexpr double kAttackSeconds = 0.01;
    static constexpr double kReleaseSeconds = 0.2;
    static constexpr double kDetectorTimeFactor = 2.2;
    // Level limiter: threshold, smoothing coefficient and ceiling of the smoothed level.
    static constexpr double kLevelThreshold = 0.0;
    static constexpr double kLevelSmoothing = 0.999;
    static constexpr double kLevelCeiling = 1.0;

    // The make-up gain of the drive stage at drive d (clamped to 1 … 10).
    static double driveCompensation(double drive);

    bool reset(double rate);
    bool update();
    void setFilterParams(const KernelParams& params);
    void copyCoefficientsFrom(const BremenFilter& other);

    double process(double x)
    {
        if (drive > kDriveThreshold)
            x = std::tanh(drive * x) / std::tanh(drive) * driveCompensation(drive);
        double y = filter(x);
        if (levelTracking)
            y *= trackedGain(y);
        return y;
    }

    VA1Filter onePole;
    VASVFilter stateVariable;
    VAKorg35Filter korg35;
    VADizizFilter ladder;
    VADiodeFilter diode;

    // Level detector.
    double detectorSampleRate = Detail::kDefaultSampleRate; // rounded to float precision
    double detectorSamplePeriod = 1.0 / Detail::kDefaultSampleRate;
    double attack = 0.0;
    double release = 0.0;
    double envelope = 0.0;             // e
    double threshold = kLevelThreshold; // T
    double smoothing = kLevelSmoothing; // m
    double smoothedLevel = 0.0;        // s
    double ceiling = kLevelCeiling;    // L

    double drive = 1.0;
    std::uint32_t mode = 0;
    bool matchedOutputs = true;
    bool levelTracking = true;

private:
    double filter(double x)
    {
        const bool m = matchedOutputs;
        switch (mode) {
        case 0: return onePole.process(x)[m ? matchedLowPass1 : lowPass1];
        case 1: return onePole.process(x)[highPass1];
        case 2: return onePole.process(x)[allPass1];
        case 3: return stateVariable.process(x)[m ? matchedLowPass2 : lowPass2];
        case 4: return stateVariable.process(x)[highPass2];
        case 5: return stateVariable.process(x)[bandPass2];
        case 6: return stateVariable.process(x)[bandStop2];
        case 7: return korg35.process(x)[m ? matchedLowPass2 : lowPass2];
        case 8: return korg35.process(x)[highPass2];
        case 9: return ladder.process(x)[m ? matchedLowPass1 : lowPass1];
        case 10: return ladder.process(x)[m ? matchedLowPass2 : lowPass2];
        case 11: return ladder.process(x)[m ? matchedLowPass3 : lowPass3];
        case 12: return ladder.process(x)[m ? matchedLowPass4 : lowPass4];
        case kLastFilterMode: return diode.process(x)[m ? matchedLowPass4 : lowPass4];
        default: return x;
        }
    }

    // Advances the level detector on |y| and returns the gain that keeps the smoothed
    // level at or under the ceiling.
    double trackedGain(double y)
    {
        const double a = std::fabs(y);
        const double r = envelope > 0.0 && envelope >= threshold ? envelope : 0.0;
        envelope += (a > envelope ? attack : 0.0) - release * r;
        smoothedLevel = smoothing * smoothedLevel + (1.0 - smoothing) * r;
        return ceiling - smoothedLevel > 0.0 ? 1.0 : ceiling / smoothedLevel;
    }
};

} // namespace Ruvaze

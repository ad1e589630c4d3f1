/*
 * Keeps the five filter kernels and the level detector of the composite filter configured. Rate,
 * updates and parameters go to each kernel whatever the mode, so a change of mode meets a kernel
 * that already has the current settings.
 */
#include "dsp/filters/BremenFilter.h"

namespace Ruvaze {

namespace {
// Make-up polynomial of the drive stage, lowest power first.
constexpr double kCompensation[] = { 0.999996, -0.2979094, 0.05881076, -0.005281829, 0.0001783854 };
} // namespace

double BremenFilter::driveCompensation(double drive)
{
    // The clamp matters because the quartic climbs again beyond its range: it gives about 0.756 at
    // drive 1 and 0.404 at 10, but would give about 4.85 at 20.
    const double d = std::clamp(drive, kMinimumCompensatedDrive, kMaximumCompensatedDrive);
    return kCompensation[0] + d * (kCompensation[1] + d * (kCompensation[2] + d * (kCompensation[3] + d * kCompensation[4])));
}

bool BremenFilter::reset(double rate)
{
    onePole.reset(rate);
    stateVariable.reset(rate);
    korg35.reset(rate);
    ladder.reset(rate);
    diode.reset(rate);
    detectorSampleRate = static_cast<double>(static_cast<float>(rate));
    detectorSamplePeriod = 1.0 / detectorSampleRate;
    // At 44100 Hz the attack is 1 − exp(−2.2 / 441), about 0.005 per sample.
    attack = 1.0 - std::exp(-kDetectorTimeFactor / (kAttackSeconds * detectorSampleRate));
    release = 1.0 - std::exp(-kDetectorTimeFactor / (kReleaseSeconds * detectorSampleRate));
    envelope = 0.0;
    smoothedLevel = 0.0;
    return true;
}

bool BremenFilter::update()
{
    onePole.update();
    stateVariable.update();
    korg35.update();
    ladder.update();
    diode.update();
    return true;
}

void BremenFilter::setFilterParams(const KernelParams& params)
{
    onePole.setFilterParams(params);
    stateVariable.setFilterParams(params);
    korg35.setFilterParams(params);
    ladder.setFilterParams(params);
    diode.setFilterParams(params);
    drive = params.drive;
    mode = params.mode;
    matchedOutputs = params.matchedOutputs;
    levelTracking = params.levelTracking;
}

void BremenFilter::copyCoefficientsFrom(const BremenFilter& other)
{
    // Detector coefficients and levels are not copied, so both filters need a reset at the same
    // rate.
    onePole.copyCoefficientsFrom(other.onePole);
    stateVariable.copyCoefficientsFrom(other.stateVariable);
    korg35.copyCoefficientsFrom(other.korg35);
    ladder.copyCoefficientsFrom(other.ladder);
    diode.copyCoefficientsFrom(other.diode);
    drive = other.drive;
    mode = other.mode;
    matchedOutputs = other.matchedOutputs;
    levelTracking = other.levelTracking;
}

} // namespace Ruvaze

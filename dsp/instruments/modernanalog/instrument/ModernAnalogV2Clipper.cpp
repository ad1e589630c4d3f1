/*
 * Sets the curve constants that shape and process read, either fixed or derived from knee width
 * and drive, leaving the previous inputs untouched.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Clipper.h"

namespace Ysk::Z5M {

void ModernAnalogV2Clipper::setSaturator()
{
    a = kSaturatorA;
    b = kSaturatorB;
    c = kSaturatorC;
    drive = kSaturatorDrive;
    compensation = kSaturatorCompensation;
    centre = kCentre;
    halfWidth = kSaturatorHalfWidth;
}

void ModernAnalogV2Clipper::setClipper(float d, float newDrive)
{
    d = d > kMinHalfWidth ? (d < kMaxHalfWidth ? d : kMaxHalfWidth) : kMinHalfWidth;
    newDrive = newDrive > kMinDrive ? (newDrive < kMaxDrive ? newDrive : kMaxDrive) : kMinDrive;
    halfWidth = d;
    // These make the knee meet both straight parts in value and slope: d = 0.5 gives K(0.5) = 0.5
    // and K(1.5) = 1.
    a = -0.25f / d;
    b = (1.0f / d + 1.0f) * 0.5f;
    c = ((2.0f - d) - 1.0f / d) * 0.25f;
    centre = kCentre;
    drive = newDrive;
    // Drive 0.5 gives 2, so small signals keep unity gain and peaks reach ±2.
    compensation = newDrive < 1.0f ? 1.0f / newDrive : 1.0f;
}

} // namespace Ysk::Z5M

/*
 * Holds the arithmetic of the modulation matrix as functions without state. rowDepth, rowKind and
 * controlKind turn settings into a depth and two kind numbers; controlledAmount then bends the
 * depth by a control value, and apply moves a destination by the result. A kind returned by
 * rowKind needs its case in apply.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2MatrixCurves.h"

#include <cmath>

namespace Ysk::Z5M::ModernAnalogV2MatrixCurves {

namespace {

float matrixClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool isBipolarModulator(int source)
{
    return source == kLfo1 || source == kLfo2 || source == kModLfo1 || source == kModLfo2 || source == kSlopeEnv;
}

bool isLevelDestination(int destination)
{
    return destination == kAmp || (destination >= kFirstMix && destination <= kLastMix) || destination == kFilt1Mix
           || destination == kFilt2Mix || destination == kPostMix;
}

} // namespace

float apply(int kind, float b, float a, float m)
{
    const float magnitude = std::fabs(a);
    switch (kind) {
    case 0:
        return matrixClamp(b + a * m, 0.0f, 1.0f);
    case 1: {
        const float w = matrixClamp(a > 0.0f ? m : -m, 0.0f, 1.0f);
        return b * (1.0f - magnitude + w * w * magnitude);
    }
    case 2:
        return b * std::exp2(4.0f * a * m);
    case 3:
        return b * std::exp2(7.0f * a * m);
    case 4:
        return b * std::exp2(0.5f * a * m);
    case 5: {
        const float a2 = a * a;
        // Neither a2 * a2 nor magnitude keeps the sign, so it is put back here. A depth of 0.5
        // gives 0.5625 of kCutoffDepth, and 1 gives twice it.
        return b + (a < 0.0f ? -1.0f : 1.0f) * kCutoffDepth * (a2 * a2 + magnitude) * m;
    }
    case 6:
        return matrixClamp(b + a * m, -1.0f, 1.0f);
    case 7: {
        // Both branches meet at b when m is 0, so a macro at rest changes nothing; at depth 1, m
        // of -1 gives 0 and m of 1 gives 2b.
        const float u = matrixClamp(m + 1.0f, 0.0f, 2.0f);
        if (u <= 1.0f)
            return b * (1.0f - a + u * u * a);
        return b * (a * (u - 1.0f) * (u - 1.0f) + 1.0f);
    }
    case 8:
        // Does not use b, so the result replaces what earlier rows did. At depth 1, m of 0.5 gives
        // 1 and 0.75 gives 12 semitones, a factor of 2.
        return std::pow(kSemitone, (std::trunc(kNoteSteps * m + 0.5f) - kNoteCentre) * a);
    case 9: {
        // A negative depth mirrors the positive one about the centre: |a| moves towards m, then
        // the result is flipped. A depth of 0 leaves b.
        const float r = b * (1.0f - magnitude) + magnitude * m;
        return a < 0.0f ? 1.0f - r : r;
    }
    default:
        return b;
    }
}

float rowDepth(float v)
{
    const float d = 2.0f * v - 1.0f;
    // pow of a negative base with this exponent is NaN, hence the absolute value. A v of 0.75
    // gives about 0.177.
    const float shaped = std::pow(std::fabs(d), kDepthExponent);
    return d < 0.0f ? -shaped : shaped;
}

int controlKind(int controlSourceStep)
{
    if (controlSourceStep < 0 || controlSourceStep >= kControlSourceCount)
        return 0;
    const int source = kControlSources[controlSourceStep];
    if (isMacro(source))
        return 2;
    return isBipolarModulator(source) ? 1 : 0;
}

float controlledAmount(float D, bool hasControl, int kind, float c, float M)
{
    if (!hasControl)
        return D;
    if (kind == 2) {
        // A macro changes the size of the depth but never its sign: D -0.5, c 1 and M 0.25 give
        // -0.75, and M -1 gives 0.
        if (D >= 0.0f)
            return matrixClamp(D + c * M, 0.0f, 1.0f);
        return matrixClamp(-(-D + c * M), -1.0f, 0.0f);
    }
    float shifted = matrixClamp(kind == 1 ? (c + 1.0f) * 0.5f : c, 0.0f, 1.0f);
    if (M < 0.0f)
        shifted = 1.0f - shifted;
    // D 0.8, M 0.5 and c 0 give 0.4 for kind 0; with M -0.5 the same c leaves 0.8.
    return D * ((shifted - 1.0f) * std::fabs(M) + 1.0f);
}

int rowKind(int destination, int source, bool electric1, bool electric2)
{
    if (isLevelDestination(destination))
        return isMacro(source) ? 7 : (isBipolarModulator(source) ? 0 : 1);
    if (destination >= kCutoff && destination <= kCutoff2)
        return 5;
    if (destination == kPitch || destination == kOsc1Pitch || destination == kOsc2Pitch) {
        if (source == kSeqCtrl1 || source == kSeqCtrl2 || source == kSeqNote)
            return 8;
        return source == kSlopeEnv ? 3 : 2;
    }
    if (destination >= kFirstRate && destination <= kLastRate)
        return 6;
    if ((destination == kOsc1P1 && electric1) || (destination == kOsc2P1 && electric2))
        return source >= kEnv1 && source <= kEnv3 ? 1 : 0;
    return 0;
}

} // namespace Ysk::Z5M::ModernAnalogV2MatrixCurves

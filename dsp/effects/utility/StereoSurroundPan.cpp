/*
 * Works out how loudly the left and right inputs reach each speaker of a surround layout.
 * setOwnParameter converts the normalised controls to the units used here, and computeGains turns
 * them into gainTarget, one row per input. Each input is placed on the speaker circle twice, once
 * weighted towards the front and once towards the rear; the centre share is then redistributed,
 * the rears optionally swapped and the result blended towards an even spread.
 */
#include "dsp/effects/utility/StereoSurroundPan.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/utility/SurroundChannels.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Ch = SurroundChannels;
using Control = SurroundPanControl;

} // namespace

namespace StereoSurroundPanHelpers {

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<StereoSurroundPan::kNumParameters>({
        param("InputWidth").named("Input Width").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("LeftRight").named("Left to Right Position").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("FrontRear").named("Front to Rear Position").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Center").named("Center Level").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Divergence").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("RearOrder").named("Rear Channel Order").type(Control::typeRearOrder()),
        param("LFELevel").named("LFE Level").type(Z5Effect::typeLevelBoost()),
        param("Rotate").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Auto").type(Control::typeAuto()),
        param("Sync").type(Z5Effect::typeOnOff()),
        param("Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace StereoSurroundPanHelpers

// Whatever the constants, x = 0 gives exactly 0.5.
float StereoSurroundPan::spreadCurve(float x)
{
    return ((std::exp(kCurveRate * x) - 1.0f) * kCurveDepth + 1.0f) * 0.5f;
}

StereoSurroundPan::StereoSurroundPan(vqDSP_Parent* parent, vqStreamInfo* info)
    : SurroundPanner(parent, info, StereoSurroundPanHelpers::parameterInfoTable())
{
}

void StereoSurroundPan::setOwnParameter(int index, float value)
{
    switch (index) {
    // Width runs 0..100 and the two positions −100..100, with 0.5 as their middle.
    case kInputWidth: width = 100.0f * value; break;
    case kLeftRight: leftRight = (value - 0.5f) * 200.0f; break;
    case kFrontRear: frontRear = (value - 0.5f) * 200.0f; break;
    case kDivergence: divergence = value; break;
    default:
        break;
    }
}

void StereoSurroundPan::computeGains()
{
    using P = Control;
    const float x = leftRight;
    float lx = 0.0f;
    float rx = 0.0f;
    // lx and rx say how far each input moves in from its own side. Width 50 at centre gives 25 and
    // 25; at x = 50 it gives 50 and 0.
    if (x > 0.0f) {
        const float h = (100.0f - std::min(100.0f, width + x)) / 2.0f;
        lx = std::min(100.0f, x + h);
        rx = std::min(100.0f, h);
    } else {
        const float h = (100.0f - std::min(100.0f, width - x)) / 2.0f;
        lx = std::min(100.0f, h);
        rx = std::min(100.0f, h - x);
    }
    // Equals width / 100 until the image meets an edge, then shrinks: width 50 at x = 80 leaves
    // 0.2.
    const float spread = std::max(0.0f, 1.0f - (lx + rx) / 100.0f);
    const float e2 = spreadCurve(1.0f - 0.02f * (std::clamp(lx + rx, 50.0f, 100.0f) - 50.0f));
    // Undoes the scaling of setOwnParameter, so y is the control value again, from 0 to 1. The
    // front weight falls with y as the rear weight grows.
    const float y = frontRear / 200.0f + 0.5f;
    const float gA = std::clamp((spreadCurve(width / 100.0f) * e2 + spreadCurve(spread)) / 2.0f, 0.5f, 1.0f) *
                     P::panLaw((1.0f - y) * (1.0f - y));
    const float gB = spreadCurve(spread) * P::panLaw(y * y);

    // Taken once, so all four placements turn together.
    const double rot = control.rotation(speed, rotate);
    float a[P::kSpeakers];
    float b[P::kSpeakers];
    float c[P::kSpeakers];
    float d[P::kSpeakers];
    // The right input mirrors the left by using opposite signs for its turns.
    P::panCircle(rot + kNearTurn * lx, gA, a);
    P::panCircle(rot - kFarTurn * lx, gB, b);
    P::panCircle(rot - kNearTurn * rx, gA, c);
    P::panCircle(rot + kFarTurn * rx, gB, d);

    const float k = 1.0f - centreLevel / 100.0f;
    const float spillBase = 1.0f - kSpillShare * k;
    // The part of the centre signal that goes equally to left and right, while keep scales what
    // stays in the centre.
    const float spill = P::panLaw(spillBase * spillBase);
    const float keep = P::panLaw(k * k);

    float* fromL = gainTarget[Ch::kLeft];
    const float centreL = a[1] + b[2];
    // All four arrays run in the order left, centre, right, right surround, left surround, but
    // each begins at its own corner: a at left, b at left surround, c at right, d at right
    // surround. Hence the centre is a[1], b[2], c[4] and d[3].
    fromL[Ch::kLeft] = a[0] + b[1] + spill * centreL;
    fromL[Ch::kRight] = a[2] + b[3] + spill * centreL;
    fromL[Ch::kCentre] = keep * centreL;
    fromL[Ch::kLeftSurround] = a[4] + b[0];
    fromL[Ch::kRightSurround] = a[3] + b[4];
    float* fromR = gainTarget[Ch::kRight];
    const float centreR = c[4] + d[3];
    fromR[Ch::kLeft] = c[3] + d[2] + spill * centreR;
    fromR[Ch::kRight] = c[0] + d[4] + spill * centreR;
    fromR[Ch::kCentre] = keep * centreR;
    fromR[Ch::kLeftSurround] = c[2] + d[1];
    fromR[Ch::kRightSurround] = c[1] + d[0];
    for (float* g : { fromL, fromR }) {
        if (swapRear)
            std::swap(g[Ch::kLeftSurround], g[Ch::kRightSurround]);
        for (int o = 0; o < kOutputs; ++o)
            g[o] = g[o] * divergence + (1.0f - divergence) / 2.0f;
    }
}

void StereoSurroundPan::clearOwnSettings()
{
    // These zeros are not the parameter defaults; divergence 0 would level every path to 0.5 until
    // real values are stored.
    width = leftRight = frontRear = divergence = 0.0f;
}

} // namespace Ysk::Z5M

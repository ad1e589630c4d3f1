/*
 * Works out the 5 × 5 gain matrix that moves a five-channel bed around the listener. Each input is
 * first spread over five slots in circle order, then the whole pattern is rotated, and only then
 * are slots mapped to output channels. Centre level, rear order and the master divergence act
 * after the rotation, on whatever has arrived at a speaker. The parameters held here are plain
 * numbers read on the next computation, and the rotation comes from the shared control object.
 */
#include "dsp/effects/utility/SurroundPan.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/utility/SurroundChannels.h"

#include <algorithm>

namespace Ysk::Z5M {

namespace {

namespace Ch = SurroundChannels;
using Control = SurroundPanControl;

} // namespace

namespace SurroundPanHelpers {

// Circle slots in speaker order around the listener.
enum Slot { kSlotLs = 0, kSlotL, kSlotC, kSlotR, kSlotRs };

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<SurroundPan::kNumParameters>({
        param("LRCmix").named("LRC Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("FrontDivergence").named("Front Divergence").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("RearDivergence").named("Rear Divergence").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("FrontRearDivergence").named("Front-Rear Divergence").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Center").named("Center Level").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("MasterDivergence").named("Master Divergence").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("RearOrder").named("Rear Channel Order").type(Control::typeRearOrder()),
        param("LFELevel").named("LFE Level").type(Z5Effect::typeLevelBoost()),
        param("Rotate").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Auto").type(Control::typeAuto()),
        param("Sync").type(Z5Effect::typeOnOff()),
        param("Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace SurroundPanHelpers

SurroundPan::SurroundPan(vqDSP_Parent* parent, vqStreamInfo* info)
    : SurroundPanner(parent, info, SurroundPanHelpers::parameterInfoTable())
{
}

void SurroundPan::setOwnParameter(int index, float value)
{
    // Indexes not listed here belong to settings this class reads but does not store itself, such
    // as the centre level and the rotation.
    switch (index) {
    case kLrcMix: mix = value; break;
    case kFrontDivergence: frontDivergence = value; break;
    case kRearDivergence: rearDivergence = value; break;
    case kFrontRearDivergence: frontRearDivergence = value; break;
    case kMasterDivergence: masterDivergence = value; break;
    default:
        break;
    }
}

void SurroundPan::computeGains()
{
    using namespace SurroundPanHelpers;
    using P = Control;
    // Mix 1 gives pm = 1 and pn = 0, so a front channel stays on its own speaker. Mix 0 gives pm =
    // 0 and pn of about 0.5, so left and right each put half into the centre.
    const float pm = P::panLaw((1.0f - mix) * (1.0f - mix));
    const float pnBase = 1.0f - kCentreFold * (1.0f - mix);
    const float pn = P::panLaw(pnBase * pnBase);
    // Level 100 gives k = 0, keep = 1 and spill = 0. Level 0 gives keep = 0 and a spill of about
    // 0.709 into both left and right.
    const float k = 1.0f - centreLevel / 100.0f;
    const float spillBase = 1.0f - kSpillShare * k;
    const float spill = P::panLaw(spillBase * spillBase);
    const float keep = P::panLaw(k * k);
    const float fd = frontDivergence;
    const float frd = frontRearDivergence;
    const float rd = rearDivergence;

    float slots[kBed][kBed] = {}; // [input][slot]
    // near, centre and far always add up to pm + pn. At full front divergence they are pm, pn and
    // 0; at 0 each is a third of the sum.
    const float near = (pm + pn + fd * (2.0f * pm - pn)) / 3.0f;
    const float centre = (pm + pn + fd * (2.0f * pn - pm)) / 3.0f;
    const float far = (1.0f - fd) * (pm + pn) / 3.0f;
    float* l = slots[Ch::kLeft];
    l[kSlotL] = near * (1.0f + frd) / 2.0f;
    l[kSlotLs] = near * (1.0f - frd) / 2.0f;
    l[kSlotC] = centre;
    l[kSlotR] = far * (1.0f + frd) / 2.0f;
    l[kSlotRs] = far * (1.0f - frd) / 2.0f;
    // The right channel mirrors the left, so only the left needs its own formulas; the rear pair
    // below does the same.
    float* r = slots[Ch::kRight];
    r[kSlotR] = l[kSlotL];
    r[kSlotRs] = l[kSlotLs];
    r[kSlotC] = centre;
    r[kSlotL] = l[kSlotR];
    r[kSlotLs] = l[kSlotRs];
    float* ls = slots[Ch::kLeftSurround];
    // The four shares add up to 1 for all settings: with both divergences at 1 the channel stays
    // in place, with both at 0 each corner gets 0.25.
    ls[kSlotLs] = (1.0f + frd) * (1.0f + rd) / 4.0f;
    ls[kSlotRs] = (1.0f + frd) * (1.0f - rd) / 4.0f;
    ls[kSlotL] = (1.0f - frd) * (1.0f + rd) / 4.0f;
    ls[kSlotR] = (1.0f - frd) * (1.0f - rd) / 4.0f;
    float* rs = slots[Ch::kRightSurround];
    rs[kSlotRs] = ls[kSlotLs];
    rs[kSlotLs] = ls[kSlotRs];
    rs[kSlotR] = ls[kSlotL];
    rs[kSlotL] = ls[kSlotR];
    slots[Ch::kCentre][kSlotC] = 1.0f;

    float weights[kBed];
    Control::panCircle(control.rotation(speed, rotate), 1.0f, weights);
    for (int input = 0; input < kBed; ++input) {
        float rotated[kBed];
        for (int s = 0; s < kBed; ++s) {
            float sum = 0.0f;
            // A circular shift blended between two slots. A rotation of 0.2 turn puts the weight
            // on j = 1 and moves L to C and Rs to Ls; 0.1 turn splits it between j = 0 and j = 1
            // at about 0.708 each.
            for (int j = 0; j < kBed; ++j)
                sum += weights[j] * slots[input][(s - j + kBed) % kBed];
            rotated[s] = sum;
        }
        float* g = gainTarget[input];
        g[Ch::kLeft] = rotated[kSlotL] + spill * rotated[kSlotC];
        g[Ch::kRight] = rotated[kSlotR] + spill * rotated[kSlotC];
        g[Ch::kCentre] = keep * rotated[kSlotC];
        g[Ch::kLeftSurround] = rotated[kSlotLs];
        g[Ch::kRightSurround] = rotated[kSlotRs];
        if (swapRear)
            std::swap(g[Ch::kLeftSurround], g[Ch::kRightSurround]);
        // At 1 the matrix is kept, at 0 each path gets the same share, and values between blend
        // the two linearly.
        for (int o = 0; o < kBed; ++o)
            g[o] = g[o] * masterDivergence + (1.0f - masterDivergence) * kEvenShare;
    }
}

void SurroundPan::clearOwnSettings()
{
    // A master divergence of 0 makes computeGains return the even share on every path until the
    // parameters are set again.
    mix = frontDivergence = rearDivergence = frontRearDivergence = masterDivergence = 0.0f;
}

} // namespace Ysk::Z5M

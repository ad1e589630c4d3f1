/*
 * Feeds a constant 1 through the tremolo, so the output is the gain itself, and checks its depth,
 * smoothing and channel phase. Parameters are set before prepare(), and the slowest rate of 0.25
 * Hz makes a cycle last 4 s, which the render lengths are chosen to cover.
 */
#include "dsp/effects/modulation/VintageTremolo.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// The sine shape is s = u - u³ + 0.3849 for u from -1 to 1, which runs from 0 to 0.7698. The gain
// is 1 - 1.3 s at full depth, so its lowest value is 1 - 1.00074 = -0.00074.
constexpr float kTremoloSineTrough = 1.0f - 0.7698f * 1.3f;

float tremoloLowest(const std::vector<float>& x)
{
    return *std::min_element(x.begin(), x.end());
}

} // namespace

TEST(VintageTremolo, FullSineDepthDipsJustBelowZero)
{
    ModulationRig rig;
    VintageTremolo tremolo(nullptr, nullptr);
    tremolo.setParameter(VintageTremolo::kShape, 0.0f);
    tremolo.setParameter(VintageTremolo::kDepth, 1.0f);
    tremolo.setParameter(VintageTremolo::kRate, 0.0f); // 0.25 Hz
    tremolo.prepare(&rig.info);
    // Eight seconds are two full cycles, so the trough is reached even though the gain is smoothed
    // from the start.
    const ModulationSignal out = rig.render(tremolo, rig.constant(1.0f, 8.0));
    EXPECT_NEAR(tremoloLowest(out.left), kTremoloSineTrough, 2e-3f);
    EXPECT_NEAR(tremoloLowest(out.right), kTremoloSineTrough, 2e-3f);
}

TEST(VintageTremolo, FullSquareDepthFallsToTheSquaredFloor)
{
    ModulationRig rig;
    VintageTremolo tremolo(nullptr, nullptr);
    tremolo.setParameter(VintageTremolo::kDepth, 1.0f);
    tremolo.setParameter(VintageTremolo::kRate, 0.0f);
    tremolo.prepare(&rig.info);
    const ModulationSignal out = rig.render(tremolo, rig.constant(1.0f, 8.0));
    // The floor is 1e-8 squared. The tolerance is a hundredth of it, so a gain of exactly zero
    // would fail too.
    EXPECT_NEAR(tremoloLowest(out.left), 1e-16f, 1e-18f);
    EXPECT_GT(*std::max_element(out.left.begin(), out.left.end()), 0.99f);
}

TEST(VintageTremolo, SineGainSmoothingIsTheSameAtEveryRate)
{
    for (const float rate : { 44100.0f, 96000.0f, 192000.0f }) {
        ModulationRig rig(rate);
        VintageTremolo tremolo(nullptr, nullptr);
        tremolo.setParameter(VintageTremolo::kShape, 0.0f);
        tremolo.setParameter(VintageTremolo::kDepth, 1.0f);
        tremolo.prepare(&rig.info);
        // Two frames are enough, as only the first is compared.
        const ModulationSignal out = rig.render(tremolo, rig.constant(1.0f, 2.0 / rate));
        // The first frame wraps the phase to one increment: u is just above -1, s just above 0.3849.
        const float u = 2.0f * tremolo.getLfoIncrement() - 1.0f;
        const float s = u - u * u * u + 0.3849f;
        // The gain starts at 1 and moves 0.003 of the way to its target in one frame. With s near
        // 0.3849 that gives about 0.9985, and the same fraction has to hold at each rate.
        EXPECT_NEAR(out.left[0], 1.0f - 0.003f * s * 1.3f, 1e-6f) << rate;
    }
}

TEST(VintageTremolo, SyncPhaseAtZeroDegreesIsOneCycle)
{
    VintageTremolo tremolo(nullptr, nullptr);
    tremolo.setParameter(VintageTremolo::kSyncPhase, 0.5f);
    // The middle setting yields a whole cycle rather than 0 or 0.5, while 0.25 and 0.75 come back
    // unchanged.
    EXPECT_FLOAT_EQ(tremolo.getSyncPhase(), 1.0f);
    tremolo.setParameter(VintageTremolo::kSyncPhase, 0.25f);
    EXPECT_FLOAT_EQ(tremolo.getSyncPhase(), 0.25f);
    tremolo.setParameter(VintageTremolo::kSyncPhase, 0.75f);
    EXPECT_FLOAT_EQ(tremolo.getSyncPhase(), 0.75f);
}

TEST(VintageTremolo, PanModeAlternatesTheChannels)
{
    ModulationRig rig;
    VintageTremolo tremolo(nullptr, nullptr);
    tremolo.setParameter(VintageTremolo::kDepth, 1.0f);
    tremolo.setParameter(VintageTremolo::kRate, 0.0f);
    tremolo.setParameter(VintageTremolo::kMode, 1.0f);
    tremolo.prepare(&rig.info);
    const ModulationSignal out = rig.render(tremolo, rig.constant(1.0f, 4.0));
    // Half a cycle apart: when one side is open the other is closed.
    int opposite = 0;
    int checked = 0;
    // The first half second is left out, and a stride of 997 frames still gives about 155 points
    // over the cycle.
    for (std::size_t i = rig.frames(0.5); i < out.size(); i += 997) {
        ++checked;
        opposite += (out.left[i] > 0.5f) != (out.right[i] > 0.5f) ? 1 : 0;
    }
    // A quarter of the points may disagree, which leaves room for the moments when the sides
    // change over.
    EXPECT_GT(opposite, checked * 3 / 4);
}

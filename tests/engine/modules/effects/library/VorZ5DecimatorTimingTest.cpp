#include "dsp/effects/distortion/Decimator.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/effects/library/VorZ5Effect.h"

#include "framework/threading/Executionner.h"
#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Ysk::Z5M::Decimator;

namespace {

class VorZ5DecimatorTimingTest : public ::testing::Test, protected Z5InstrumentRig {};

// The distance between two phases on the unit circle.
double phaseDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
}

} // namespace

// A synced "4" LFO (one cycle per beat) under a playing host: after every block its phase is the
// position in the bar the adapter wrote before the block's last span, plus that span's ticks.
TEST_F(VorZ5DecimatorTimingTest, ASyncedQuarterLfoFollowsThePositionInTheBar)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // registers the library kinds
    auto* effect = dynamic_cast<VorZ5Effect<Decimator>*>(rig.instrument->addEffect("@Z5Decimator", "crush"));
    ASSERT_NE(effect, nullptr);
    Decimator& decimator = effect->getWrappedModule();
    decimator.setParameter(Decimator::kLfoSync, 1.0f);
    decimator.setParameter(Decimator::kLfoRate, 9.0f / 15.0f);
    double ppq = 37.1;
    const double barStart = 36.0;
    hostTime(kVstTransportChanged | kVstTransportPlaying | kVstPpqPosValid | kVstBarsValid, ppq, barStart);
    hostBlock();
    // One cycle per beat: the increment per control period is that period's share of a beat.
    EXPECT_NEAR(decimator.getLfoIncrement(), decimator.getControlPeriod() * kBeatsPerSample, 1e-7);
    for (int b = 0; b < 40; ++b) {
        ppq += kBlock * kBeatsPerSample;
        hostTime(kVstTransportPlaying | kVstPpqPosValid | kVstBarsValid, ppq, barStart);
        hostBlock();
        const double end = ppq + kBlock * kBeatsPerSample - barStart;
        const double expected = end - std::floor(end);
        // A span's ticks advance the phase by at most its length's share of a beat.
        EXPECT_LT(phaseDistance(decimator.getLfoPhase(), expected), 0.01) << "block " << b << " at " << ppq;
    }
}

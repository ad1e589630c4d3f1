#include "dsp/effects/delays/DJDelay.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/effects/library/VorZ5Effect.h"

#include "framework/threading/Executionner.h"
#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using Ysk::Z5M::DJDelay;

namespace {

class VorZ5DJDelayTimingTest : public ::testing::Test, protected Z5InstrumentRig {};

} // namespace

// The host plays and its position advances block by block; each quantised mode, switched on a
// little after a beat, starts within the next few beats from the position the adapter carries.
TEST_F(VorZ5DJDelayTimingTest, EchoOutFillOutRollAndTimeSweepStartUnderAPlayingHost)
{
    const int modes[] = { DJDelay::kEchoOut, DJDelay::kFillOut, DJDelay::kRoll, DJDelay::kTimeSweep };
    Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // registers the library kinds
    int n = 0;
    for (const int mode : modes) {
        auto* effect = dynamic_cast<VorZ5Effect<DJDelay>*>(
            rig.instrument->addEffect("@Z5DJDelay", "dj" + std::to_string(++n)));
        ASSERT_NE(effect, nullptr);
        DJDelay& dj = effect->getWrappedModule();
        dj.setParameter(DJDelay::kMode, static_cast<float>(mode) / (DJDelay::kNumModes - 1));
        dj.setParameter(DJDelay::kDepth, 0.6f);
        double ppq = 100.3;
        hostTime(kVstTransportChanged | kVstTransportPlaying | kVstPpqPosValid, ppq);
        hostBlock();
        ASSERT_EQ(dj.getActiveMode(), mode);
        dj.setParameter(DJDelay::kOn, 1.0f);
        EXPECT_FALSE(dj.isOn()) << mode << ": waits for a boundary";
        for (int b = 0; b < 4 * 48 && !dj.isOn(); ++b) { // four beats of 512-frame blocks
            ppq += kBlock * kBeatsPerSample;
            hostTime(kVstTransportPlaying | kVstPpqPosValid, ppq);
            hostBlock();
        }
        EXPECT_TRUE(dj.isOn()) << mode;
        dj.setParameter(DJDelay::kOn, 0.0f);
    }
}

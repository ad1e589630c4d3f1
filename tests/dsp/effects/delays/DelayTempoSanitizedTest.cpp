#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Extreme tempi and a record without beat rates, in both sync states, with the longest time:
// every call returns and the output stays finite (reads outside the buffers fail the sanitizer).
template <typename Module>
void expectDelayTempoExtremesAreSafe(int syncIndex, int timeIndex)
{
    for (const double bpm : { 1.0, 1000.0, 0.0 }) {
        for (const float sync : { 1.0f, 0.0f }) {
            DelayKitRig<Module> rig(44100.0f, bpm == 0.0 ? 120.0 : bpm);
            if (bpm == 0.0) {
                rig.info.beatsPerSample = 0.0; // no setter has run yet
                rig.info.samplesPerBeat = 0.0;
            }
            if (syncIndex >= 0)
                rig.module->setParameter(syncIndex, sync);
            for (const float time : { 1.0f, 0.0f, 0.5f }) {
                rig.module->setParameter(timeIndex, time);
                rig.module->tempoChanged(TransportChange::kTempo, 0.0);
                std::vector<float> left(8192, 0.25f), right(8192, -0.25f);
                rig.render(left, right);
                EXPECT_TRUE(allFiniteSamples(left) && allFiniteSamples(right)) << bpm << ' ' << sync << ' ' << time;
            }
        }
    }
}

} // namespace

TEST(DelayTempoSanitized, ExtremeTempiNeitherHangNorReadOutsideTheBuffers)
{
    expectDelayTempoExtremesAreSafe<Delay>(Delay::kSync, Delay::kTime);
    expectDelayTempoExtremesAreSafe<DiffuserDelay>(-1, DiffuserDelayCore::kTime);
    expectDelayTempoExtremesAreSafe<DiffusorDelayMKII>(DiffusorDelayMKII::kSync, DiffuserDelayCore::kTime);
}

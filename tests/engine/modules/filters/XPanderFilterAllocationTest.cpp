// The multimode filter's audio path allocates nothing: rendering in every routine, parameter
// changes, note starts, clears and settings changes, for every voice class and both levels.

#include "engine/modules/filters/XPanderFilterEffect.h"
#include "tests/support/EffectAllocationCheck.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;

namespace {

class XPanderFilterAllocation : public SingletonFixture {};

} // namespace

TEST_F(XPanderFilterAllocation, RenderingParametersStartsAndClearsAllocateNothing)
{
    // A setting of -1 takes the pass-through voice, 0 runs the ladder at twice the rate and 2 at
    // four times. The loops below build 3 x 3 x 2 = 18 rigs.
    for (int oversample : { -1, 0, 2 }) {
        // One counter drives the cutoff approximation and the distortion model together, so of
        // their nine pairs the three with equal numbers are rendered: 0/0, 1/1 and 2/2.
        for (int variant = 0; variant < 3; ++variant) {
            for (int level : { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel }) {
                const std::string settings = "{\"oversample\": " + std::to_string(oversample) +
                                             ", \"cutoffApproximationMode\": " + std::to_string(variant) +
                                             ", \"distortionModel\": " + std::to_string(variant) + "}";
                SCOPED_TRACE(settings + " level " + std::to_string(level));
                EffectRig rig(Vor::XPanderFilterEffect::kTag);
                // The settings go in before the start, because they decide which voice class the
                // started module renders with.
                ASSERT_TRUE(rig.setSettings(settings));
                rig.start(level);
                // A fatal failure inside the helper returns from the helper alone; this wrapper
                // makes it end the test too, with the trace naming the failing rig.
                ASSERT_NO_FATAL_FAILURE(expectRenderingAllocatesNothing(
                    rig, level, EffectAllocationRun{ 6 },
                    [&rig](VorPlugin::VorVoice* voice, int block) {
                        // The values walk through 0, 0.25, 0.5, 0.75 and 1, shifted by one step
                        // per block: index 5 gets 0.75 in block 3 and 1 in block 4. A changed
                        // value keeps the glides busy.
                        for (int index = 0; index < rig.effect->getNumParameters(); ++index)
                            voice->setModulationValue(index, static_cast<float>((block + index) % 5) / 4.0f);
                        if (block == 3) {
                            voice->trigger();
                            voice->clear();
                        }
                    },
                    [](int) {},
                    [](Vudarar::IVoice* second) { static_cast<VorPlugin::VorVoice*>(second)->trigger(); }));
            }
        }
    }
}

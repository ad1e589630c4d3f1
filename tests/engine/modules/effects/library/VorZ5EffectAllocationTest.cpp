/*
 * Renders sixteen blocks through a recording module while a parameter, the tempo, the meter and
 * the transport keep changing, and checks that none of it allocates memory.
 */
#include "engine/modules/effects/library/VorZ5Effect.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

namespace {

class VorZ5EffectAllocationTest : public ::testing::Test, protected Z5InstrumentRig {};

} // namespace

TEST_F(VorZ5EffectAllocationTest, RenderingParametersTicksAndTransportClearsAllocateNothing)
{
    RecordingZ5Effect* effect = addInstrumentEffect();
    effect->getZ5Settings().clearOnTransportStart.store(true);
    effect->getZ5Settings().clearOnTransportStop.store(true);
    hostBlock();
    const int prepares = z5ModuleLog().prepares.load();

    // The first block has already run by now, so whatever it allocated stays out of the count.
    CountingAllocator::Scope scope;
    for (int round = 0; round < 16; ++round) {
        effect->setParameter(RecordingZ5Effect::kFirstModuleParameter + 1, 0.0625f * static_cast<float>(round));
        // Two rounds play and two stand still, with the changed flag on the even ones: round 0
        // starts, 2 stops, 4 starts again, so both clears get their turn.
        const bool playing = round % 4 < 2;
        const VstInt32 changed = round % 2 == 0 ? kVstTransportChanged : 0;
        hostTime(changed | (playing ? kVstTransportPlaying | kVstPpqPosValid | kVstTimeSigValid : 0),
                 round % 3 == 0 ? 8.0 : 64.0 + round, 0.0, round % 2 == 0 ? 3 : 4, 4);
        rig.host.timeInfo.tempo = 100.0 + round;
        hostBlock();
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_GT(z5ModuleLog().prepares.load(), prepares) << "the transport clears ran";
    EXPECT_EQ(rig.plugin->getFailedBlockCount(), 0u);
}

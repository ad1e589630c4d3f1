// A host's reset reaching a library effect inside the engine's instrument: carried out by a block,
// the effect's module is prepared once, after the host's state has started again (the step
// between the suspend and the resume), so that what it draws is what a fresh prepare draws; the
// suspend and resume of a prepare between blocks keep their clear at the suspend.

#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

namespace Felu::Test {
namespace {

class VorZ5HostResetTest : public ::testing::Test, protected Z5InstrumentRig {
protected:
    // The prepares the recording module had counted when the reset's middle step ran.
    static void notePreparesAtStep(void* context)
    {
        *static_cast<int*>(context) = z5ModuleLog().prepares.load();
    }
};

} // namespace

TEST_F(VorZ5HostResetTest, AResetInABlockPreparesTheModuleOnceAndOnlyAfterTheHostsStateStartedAgain)
{
    RecordingZ5Effect* effect = addInstrumentEffect();
    ASSERT_NE(effect, nullptr);
    hostBlock();
    Z5ModuleLog& log = z5ModuleLog();

    const int before = log.prepares.load();
    int atStep = -1;
    ASSERT_TRUE(rig.instrument->resetInBlock(&VorZ5HostResetTest::notePreparesAtStep, &atStep));
    EXPECT_EQ(atStep, before) << "no prepare ahead of the host's state starting again";
    EXPECT_EQ(log.prepares.load(), before + 1) << "one prepare, by the resume";
    EXPECT_EQ(log.lastPrepared, &effect->getStreamInfo());

    const int beforeBetweenBlocks = log.prepares.load();
    rig.instrument->suspend();
    EXPECT_EQ(log.prepares.load(), beforeBetweenBlocks + 1) << "a suspend between blocks clears the module";
    rig.instrument->resume();
    EXPECT_EQ(log.prepares.load(), beforeBetweenBlocks + 2) << "and its resume prepares it again";

    hostBlock();
    const int beforeSecondReset = log.prepares.load();
    ASSERT_TRUE(rig.instrument->resetInBlock(&VorZ5HostResetTest::notePreparesAtStep, &atStep));
    EXPECT_EQ(log.prepares.load(), beforeSecondReset + 1) << "the suspend's skip ends with the reset";
}

} // namespace Felu::Test

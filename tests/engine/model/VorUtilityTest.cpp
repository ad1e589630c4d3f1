/*
 * Checks a utility module's fixed ports and processing levels: no inputs or outputs, global level
 * straight from construction, per-voice level refused.
 */
#include "engine/model/VorUtility.h"

#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(VorUtility, HasNoAudioPortsAndRunsAtLevelOneFromConstructionWithoutLevelZero)
{
    TestInstrument instrument;
    TestUtility utility(&instrument, "u");
    EXPECT_EQ(utility.getNumInputs(), 0);
    EXPECT_EQ(utility.getNumOutputs(), 0);
    EXPECT_EQ(utility.getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_FALSE(utility.canSetProcessingLevel(VorPlugin::kPerVoiceLevel));
    EXPECT_TRUE(utility.canSetProcessingLevel(VorPlugin::kSecondGlobalLevel));

    // The setter ignores a level that canSetProcessingLevel refuses, so the module stays at the
    // global level.
    utility.setProcessingLevel(VorPlugin::kPerVoiceLevel);
    EXPECT_EQ(utility.getProcessingLevel(), VorPlugin::kGlobalLevel);
}

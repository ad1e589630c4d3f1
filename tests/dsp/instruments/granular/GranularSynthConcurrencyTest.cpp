/*
 * Runs the kit's threaded sample and window replacement scenario as a separate test.
 */
#include "tests/dsp/instruments/granular/GranularTestKit.h"

#include <gtest/gtest.h>

TEST(GranularSynthConcurrency, TheIdleThreadReplacesSamplesAndWindowsWhileEightNotesSound)
{
    GranularTest::replaceSamplesWhileNotesSound();
}

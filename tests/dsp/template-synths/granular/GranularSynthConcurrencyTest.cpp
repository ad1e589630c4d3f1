/*
 * Delegates to replaceSamplesWhileNotesSound(), which holds the whole check; change it there.
 */
#include "tests/dsp/template-synths/granular/GranularTestKit.h"

#include <gtest/gtest.h>

TEST(GranularSynthConcurrency, TheIdleThreadReplacesSamplesAndWindowsWhileEightNotesSound)
{
    GranularTest::replaceSamplesWhileNotesSound();
}

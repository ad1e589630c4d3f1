// The two-line delay's hostile settings under AddressSanitizer: the longest times with the widest
// spread in every mode and at the highest rate read only inside the lines.

#include "tests/dsp/effects/delays/ProDelayTestKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

// Both tests push the delay to extreme times, compare the tap offsets it computed with the length
// of its lines, and render a constant signal so that the reads really happen. The first builds a
// new rig for each pairing of rate, mode and tap layout, while the second keeps one rig running
// and changes only its tempo.
TEST(ProDelaySanitized, TheLongestTimesWithTheWidestSpreadReadInsideTheLines)
{
    struct LongCase {
        const char* what;
        int tapMode;
        float time2;
    };
    const LongCase cases[] = {
        { "Single, widest spread", ProDelay::kSingle, 1.0f },
        { "Dual, both times at 4 s", ProDelay::kDual, 1.0f },
        { "Cross", ProDelay::kCross, 1.0f },
    };
    for (const float rate : { 44100.0f, 192000.0f })
        for (const float mode : { 0.0f, 1.0f })
            for (const LongCase& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (mode > 0.5f ? ", Analog at " : ", Digital at ") +
                             std::to_string(static_cast<int>(rate)));
                ProDelayRig rig(rate);
                // With the alignment on too: the diffuser's compensation shortens the taps.
                for (const float size : { 0.0f, 1.0f }) {
                    rig.module->setParameter(ProDelay::kMode, mode);
                    rig.module->setParameter(ProDelay::kTapMode, proDelayTapModeValue(c.tapMode));
                    rig.module->setParameter(ProDelay::kTime, 1.0f);
                    rig.module->setParameter(ProDelay::kTime2, c.time2);
                    rig.module->setParameter(ProDelay::kDiffusionSize, size);
                    rig.module->setParameter(ProDelay::kFeedback, 1.0f);
                    rig.module->prepare(&rig.info);
                    // The largest offset accepted is two below the line length: a line of 1000
                    // would allow taps up to 998.
                    const std::int32_t limit = rig.module->getLineLength() - 2;
                    const ProDelay::TapTimes taps = rig.module->getTapTargets();
                    EXPECT_LE(taps.feedback, limit);
                    EXPECT_LE(taps.output1, limit);
                    EXPECT_LE(taps.output2, limit);
                    // Shortening a tap by the compensation could take it below zero, which the
                    // upper limits would not catch.
                    EXPECT_GE(taps.output1, 0);
                    EXPECT_LE(taps.align, rig.module->getAlignLength() - 2);
                    std::vector<float> l(8 * kDelayKitBlock, 0.25f), r(8 * kDelayKitBlock, -0.25f);
                    rig.render(l, r);
                    EXPECT_TRUE(allFiniteSamples(l) && allFiniteSamples(r));
                }
                // A time change while gliding and crossfading passes through the same bounds.
                rig.module->setParameter(ProDelay::kTime, 0.0f);
                // Unlike in the loop above, no prepare follows the change, so the new time is
                // reached during rendering. The second render reuses these vectors, which by then
                // hold the output of the first.
                std::vector<float> l(16 * kDelayKitBlock, 0.25f), r(16 * kDelayKitBlock, -0.25f);
                rig.render(l, r);
                rig.module->setParameter(ProDelay::kTime, 1.0f);
                rig.render(l, r);
                EXPECT_TRUE(allFiniteSamples(l) && allFiniteSamples(r));
            }
}

// The tempo reaches a prepared delay through tempoChanged alone, with no new prepare, so the
// synced times must be fitted into lines that already exist. The check before the loop fixes a
// known starting point, which shows that Sync is in effect before the extremes are tried.
TEST(ProDelaySanitized, AHostileTempoNeverHangsOrBreaksTheSyncedLayout)
{
    ProDelayRig rig(48000.0f, 120.0);
    rig.module->setParameter(ProDelay::kSync, 1.0f);
    rig.module->setParameter(ProDelay::kTapMode, proDelayTapModeValue(ProDelay::kDual));
    rig.module->setParameter(ProDelay::kTime, 1.0f);
    rig.module->setParameter(ProDelay::kTime2, 0.5f);
    rig.module->prepare(&rig.info);
    const std::int32_t before = rig.module->getMainDelay();
    EXPECT_EQ(before, 192000); // 8/4 at 120 BPM is 4 s
    // At 1e-3 BPM a beat lasts 60000 s, and at 1e-300 its length in seconds no longer fits a
    // float. At 1e6 it is 0.06 ms, under three frames at 48 kHz.
    for (const double bpm : { 1e-300, 1e-30, 1e-3, 1e6 }) {
        rig.info.setTempo(bpm);
        rig.module->tempoChanged(TransportChange::kTempo, 0.0);
        std::vector<float> l(4 * kDelayKitBlock, 0.5f), r(4 * kDelayKitBlock, 0.5f);
        rig.render(l, r);
        EXPECT_TRUE(allFiniteSamples(l) && allFiniteSamples(r)) << bpm;
        // Checked after rendering and for each tempo, since a fault at one setting could be hidden
        // by the next.
        EXPECT_LE(rig.module->getTapTargets().feedback, rig.module->getLineLength() - 2) << bpm;
        EXPECT_LE(rig.module->getTapTargets().output2, rig.module->getLineLength() - 2) << bpm;
    }
}

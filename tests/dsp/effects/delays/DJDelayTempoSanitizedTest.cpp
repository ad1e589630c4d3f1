#include "dsp/effects/delays/DJDelay.h"

#include "tests/dsp/effects/delays/DJDelayTestKit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Every mode switched on (and, in the trigger modes, fired by the fader) over a short render;
// answers whether the output stayed finite. Reads outside the lines fail the sanitizer.
bool djEveryModeRunsFinite(DJDelayKitRig& rig, std::int64_t frames, std::initializer_list<float> param1s)
{
    bool finite = true;
    for (int mode = 0; mode < DJDelay::kNumModes; ++mode) {
        rig.dj->setParameter(DJDelay::kMode, djModeValue(mode));
        rig.dj->setParameter(DJDelay::kDepth, 0.7f);
        for (const float p1 : param1s) {
            rig.dj->setParameter(DJDelay::kParam1, p1);
            rig.render(kDJDelayKitBlock, {});
            rig.dj->setParameter(DJDelay::kOn, 1.0f);
            rig.dj->setParameter(DJDelay::kFader, 0.0f);
            std::vector<float> out;
            rig.render(frames, [](std::int64_t i) { return (i % 97) < 48 ? 0.3f : -0.3f; }, &out);
            finite = finite && djAllFinite(out);
            rig.dj->setParameter(DJDelay::kFader, 1.0f);
            rig.dj->setParameter(DJDelay::kOn, 0.0f);
        }
    }
    return finite;
}

} // namespace

TEST(DJDelayTempoSanitized, EveryModeFinishesAtExtremeTempiAndWithoutBeatRates)
{
    for (const double bpm : { 1.0, 1000.0, 0.0 }) {
        DJDelayKitRig rig(bpm == 0.0 ? 120.0 : bpm);
        if (bpm == 0.0) {
            rig.info.beatsPerSample = 0.0; // a record whose beat rates were never set
            rig.info.samplesPerBeat = 0.0;
            rig.dj->prepare(&rig.info);
        }
        EXPECT_TRUE(djEveryModeRunsFinite(rig, 4096, { 0.0f, 1.0f })) << bpm;
    }
}

TEST(DJDelayTempoSanitized, SteppedModesStayInsideTheLineAtSlowTempoAndNegativeSongPositions)
{
    for (const double start : { -3.01, -0.49 }) {
        DJDelayKitRig rig(30.0, 44100.0f, start);
        // The longest times: the captured stretches reach furthest back.
        EXPECT_TRUE(djEveryModeRunsFinite(rig, 3 * 44100 / 2, { 1.0f })) << start;
    }
}

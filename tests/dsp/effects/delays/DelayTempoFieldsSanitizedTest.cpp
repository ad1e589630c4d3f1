/*
 * Runs seven delay modules against tempo records whose fields contradict each other and passes if
 * no rendered sample is NaN or infinite. One template does the work: it damages the record,
 * applies a setting, then changes the time and renders, 18 renders per call. The test body only
 * picks the parameter pair for each module.
 */
#include "dsp/effects/delays/DynamicDelay.h"
#include "dsp/effects/delays/FilterTapDelay.h"
#include "dsp/effects/delays/FinalDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/MultiTapSurround.h"
#include "dsp/effects/delays/PlimsyDelay.h"
#include "dsp/effects/delays/TapeDelay.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Tempo fields written directly to 0 and to 1e30 (past the record's own setter): every call
// returns and the output stays finite, whatever the setting swept (the ratio, or Sync).
template <typename Module>
void expectTempoFieldsStayFinite(int settingIndex, int timeIndex)
{
    for (const double field : { 0.0, 1e30 }) {
        for (const float setting : { 0.5f, 0.0f, 1.0f }) {
            // A fresh rig per setting keeps a bad state left by one setting from failing the next;
            // the three times below share a rig on purpose.
            DelayKitRig<Module> rig;
            // The fields must be damaged before setParameter, so that the setting is already
            // applied under the bad values.
            rig.info.tempo = field;
            rig.info.samplesPerBeat = field;
            rig.info.beatsPerSample = field;
            rig.module->setParameter(settingIndex, setting);
            for (const float time : { 1.0f, 0.0f, 0.44f }) {
                rig.module->setParameter(timeIndex, time);
                // Assigning the fields tells the module nothing, so the change is announced by
                // hand.
                rig.module->tempoChanged(TransportChange::kTempo, 0.0);
                std::vector<float> left(4096, 0.25f), right(4096, -0.25f);
                rig.render(left, right);
                EXPECT_TRUE(allFiniteSamples(left) && allFiniteSamples(right)) << field << ' ' << setting << ' ' << time;
            }
        }
    }
}

} // namespace

TEST(DelayTempoFieldsSanitized, ZeroAndHugeTempoFieldsStayFinite)
{
    expectTempoFieldsStayFinite<FinalDelay>(FinalDelay::kRatio, FinalDelay::kTime);
    expectTempoFieldsStayFinite<DynamicDelay>(Delay::kRatio, Delay::kTime);
    expectTempoFieldsStayFinite<TapeDelay>(TapeDelay::kSync, TapeDelay::kTime);
    expectTempoFieldsStayFinite<MultiTapDelay>(MultiTapDelay::kSync, MultiTapDelay::kDelay);
    expectTempoFieldsStayFinite<PlimsyDelay>(PlimsyDelay::kMode, PlimsyDelay::kTime);
    expectTempoFieldsStayFinite<MultiTapSurround>(MultiTapSurround::kSync, MultiTapSurround::kDelay);
    expectTempoFieldsStayFinite<FilterTapDelay>(FilterTapDelay::kSync, FilterTapDelay::kMasterDelay);
    // The second pass covers the feedback delay, a time parameter separate from the master delay.
    expectTempoFieldsStayFinite<FilterTapDelay>(FilterTapDelay::kSync, FilterTapDelay::kFeedbackDelay);
}

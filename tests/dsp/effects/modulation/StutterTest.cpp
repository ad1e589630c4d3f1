/*
 * Drives the stutter with seeded noise and compares its timing, step levels and voice state with
 * values worked out by hand. A test sets parameters in their 0 to 1 form, puts the tempo in the
 * rig's stream record, prepares the module and then renders. Most frame positions below rest on
 * 120 BPM at 44100 Hz, where a beat is 22050 frames and the default interval 5512.5. The module
 * keeps its state between renders, so consecutive renders of one instance continue the same
 * timeline.
 */
#include "dsp/effects/modulation/Stutter.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/DspTestModules.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Finds the parameter value that selects `count` steps by its place in the list. A count that is
// not listed gives 0, so a typing error in a test would show up as a wrong step length rather than
// as a failure here.
float stepsValue(int count)
{
    // The order has to match the entries of typeSteps(), because the index goes straight to
    // fromStep(). For example, 5 steps is entry 3.
    const int counts[] = { 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64 };
    for (int step = 0; step < 19; ++step)
        if (counts[step] == count)
            return Stutter::typeSteps()->fromStep(step);
    return 0.0f;
}

// Unsynced intervals of `ms`.
void setStutterMilliseconds(Stutter& module, float ms)
{
    // With Sync off the interval length is typed in milliseconds, so the plain value has to go
    // through that type and not through the divisions.
    module.setParameter(Stutter::kSync, 0.0f);
    module.setParameter(Stutter::kIntervalLength, Stutter::typeMilliseconds()->fromPlain(ms));
}

// A stutter at `bpm` on the rig's record, prepared and told the tempo.
void startStutter(Stutter& module, ModulationRig& rig, double bpm)
{
    // The tempo goes into the record before prepare() gets it, and tempoChanged() then has the
    // module take up the tempo from there.
    Conformance::SongPosition::start(rig.info, bpm);
    module.prepare(&rig.info);
    module.tempoChanged(TransportChange::kTempo, 0.0);
}

} // namespace

// The expected values are in frames. At 120 BPM a sixteenth is 22050 / 4 = 5512.5, a fifth of that
// is 1102.5, and 4 ms is 176.4. At 40 BPM a beat is 66150 frames, halved once to 33075. In the
// last case a step is only 21.53 frames, shorter than the 4 ms fade, so the fade shrinks to 0.8 ×
// 21.53 = 17.23.
TEST(Stutter, IntervalsAndStepsFollowTheBeatAndLongOnesAreHalved)
{
    struct TimingCase {
        double bpm;
        int division;
        int steps;
        float interval;
        float step;
        float fade;
    };
    const TimingCase cases[] = {
        { 120.0, 6, 5, 5512.5f, 1102.5f, 176.4f },  // the defaults: "1/16", 5 steps, a 4 ms crossfade
        { 40.0, 12, 4, 33075.0f, 8268.75f, 176.4f }, // "1/4" at 40 BPM: 1.5 s halved to 0.75 s
        { 120.0, 0, 64, 1378.125f, 21.533203f, 17.226563f }, // "1/64" over 64 steps: the fade takes 80 % of a step
    };
    for (const TimingCase& c : cases) {
        ModulationRig rig;
        Stutter module(nullptr, &rig.info);
        module.setParameter(Stutter::kIntervalLength, Stutter::typeDivisions()->fromStep(c.division));
        module.setParameter(Stutter::kNumSteps, stepsValue(c.steps));
        startStutter(module, rig, c.bpm);
        rig.render(module, rig.noise(0.5f, 0.01), 0, true);
        EXPECT_NEAR(module.getIntervalFrames(), c.interval, 0.01f) << c.bpm << " " << c.division;
        EXPECT_NEAR(module.getStepFrames(), c.step, 0.01f) << c.bpm << " " << c.division;
        EXPECT_NEAR(module.getFadeFrames(), c.fade, 0.01f) << c.bpm << " " << c.division;
    }
}

TEST(Stutter, FullDownwardPitchModMutesTheFifthStep)
{
    ModulationRig rig;
    Stutter module(nullptr, &rig.info);
    module.setParameter(Stutter::kSweep, 0.0f);
    // Four steps of -0.2508 add up to -1.0032, just enough to bring a playback speed of 1 down
    // past zero by the fifth step.
    EXPECT_NEAR(module.getPitchStep(), -0.2508f, 1e-4f);
    startStutter(module, rig, 120.0);
    const ModulationSignal out = rig.render(module, rig.noise(0.5f, 0.5), 0, true);
    // The second interval: steps of 1102.5 frames from 5512.5; the fade of step 3 ends 176 frames
    // into step 4.
    const auto stepStart = [](int step) { return static_cast<std::size_t>(5512.5 + 1102.5 * step); };
    // Steps count from 0, so stepStart(4) begins the fifth. Starting 300 frames in leaves out the
    // 176-frame crossfade, which still carries the previous step.
    const double third = rmsLinear(out.left, stepStart(3) + 300, stepStart(4));
    const double fifth = rmsLinear(out.left, stepStart(4) + 300, stepStart(5));
    EXPECT_GT(third, 0.05);
    EXPECT_LT(fifth, 0.002);
}

TEST(Stutter, MixZeroPassesTheInputAndAMonoInputStaysMonoWithoutPanMod)
{
    ModulationRig rig;
    Stutter dryOnly(nullptr, &rig.info);
    dryOnly.setParameter(Stutter::kMix, 0.0f);
    startStutter(dryOnly, rig, 120.0);
    const ModulationSignal input = rig.noise(0.5f, 1.0);
    const ModulationSignal passed = rig.render(dryOnly, input, 0, true);
    // Compared sample for sample without a tolerance: a dry path that was scaled or delayed would
    // fail.
    EXPECT_EQ(passed.left, input.left);
    EXPECT_EQ(passed.right, input.right);

    ModulationRig monoRig;
    Stutter mono(nullptr, &monoRig.info);
    // Pitch mod is on so that the repeats are really altered; both channels must still be read
    // identically.
    mono.setParameter(Stutter::kSweep, 0.8f);
    startStutter(mono, monoRig, 120.0);
    const ModulationSignal out = monoRig.render(mono, monoRig.monoNoise(0.5f, 1.0), 0, true);
    EXPECT_EQ(out.channelDifference(), 0.0f);
    // Two silent channels would also be equal, so the output has to carry some level.
    EXPECT_GT(rmsLinear(out.left, 0, out.size()), 0.05);
    // With Pan Mod the steps alternate sides.
    mono.setParameter(Stutter::kWidth, 1.0f);
    EXPECT_GT(monoRig.render(mono, monoRig.monoNoise(0.5f, 1.0), 0, true).channelDifference(), 0.1f);
}

TEST(Stutter, AFrozenLoopFallsByTheDecayFactorAtEveryStepUntilItIsCut)
{
    // Freeze Decay 0.05 s with 25 ms steps: each step 20 dB below the one before.
    ModulationRig rig;
    Stutter module(nullptr, &rig.info);
    // 250 ms over 10 steps gives 25 ms a step, or 1102.5 frames.
    setStutterMilliseconds(module, 250.0f);
    module.setParameter(Stutter::kNumSteps, stepsValue(10));
    module.setParameter(Stutter::kDecay, 0.0f);
    module.setParameter(Stutter::kFreezeVol, Stutter::typeFreezeVol()->fromPlain(0.0f));
    startStutter(module, rig, 120.0);
    rig.render(module, rig.noise(0.5f, 0.3), 0, true); // captures; the next interval starts at 0.5 s
    module.setParameter(Stutter::kFreeze, 1.0f);
    // This stops 128 frames short of the interval start: 13230 frames are already rendered and
    // 8692 follow, while the interval starts at 22050. Freeze is therefore switched on before the
    // boundary, and the frozen loop begins about 128 frames into the next render.
    const ModulationSignal before = rig.render(module, rig.noise(0.5f, 0.2 - 128.0 / 44100.0, 3), 0, true);
    EXPECT_FLOAT_EQ(module.getDecayFactor(), 0.1f);
    const ModulationSignal frozen = rig.render(module, rig.noise(0.5f, 0.5, 4), 0, true);
    EXPECT_TRUE(module.isFreezeActive());
    // From the interval start near frame `at`, step k plays at 0.1^k.
    const std::size_t at = rig.frames(0.5) - rig.frames(0.3) - before.size();
    const auto stepLevel = [&](int k) {
        // The 200 frames skipped cover the 176-frame crossfade, and 800 more end at 1000, still
        // inside the 1102.5-frame step.
        const auto from = at + static_cast<std::size_t>(1102.5 * k) + 200;
        return rmsLinear(frozen.left, from, from + 800);
    };
    const double l0 = stepLevel(0), l1 = stepLevel(1), l2 = stepLevel(2);
    EXPECT_GT(l0, 0.05);
    // A factor of 0.1 is -20 dB. The 1.5 dB of slack is there because the level is measured on a
    // short piece of noise.
    EXPECT_NEAR(20.0 * std::log10(l1 / l0), -20.0, 1.5);
    EXPECT_NEAR(20.0 * std::log10(l2 / l1), -20.0, 1.5);
    // Half a second holds nearly 20 steps, and seven factors of 0.1 already give 1e-7, so the cut
    // lies well before the end of the render.
    EXPECT_EQ(module.getCurrentVoice().decay, 0.0f); // cut once under 1e-6
}

TEST(Stutter, AFrozenVoicePitchedUpOverManyStepsNeverReadsLouderThanTwiceItsInput)
{
    ModulationRig rig;
    Stutter module(nullptr, &rig.info);
    // Full upward pitch mod over the highest step setting drives the voice speed as far up as
    // these parameters allow.
    module.setParameter(Stutter::kSweep, 1.0f);
    module.setParameter(Stutter::kNumSteps, 1.0f);
    module.setParameter(Stutter::kFreeze, 1.0f);
    module.setParameter(Stutter::kFreezeVol, Stutter::typeFreezeVol()->fromPlain(0.0f));
    module.setParameter(Stutter::kDecay, 1.0f);
    startStutter(module, rig, 120.0);
    // Freeze engages at the second interval, once the rings hold noise.
    module.setParameter(Stutter::kFreeze, 0.0f);
    // At 0.2 s, 8820 frames have passed, more than one interval of 5512.5, so there is recorded
    // noise to freeze.
    const ModulationSignal first = rig.render(module, rig.noise(0.5f, 0.2), 0, true);
    module.setParameter(Stutter::kFreeze, 1.0f);
    const ModulationSignal input = rig.noise(0.5f, 10.0, 9);
    const ModulationSignal out = rig.render(module, input, 0, true);
    EXPECT_TRUE(module.isFreezeActive());
    EXPECT_GT(module.getCurrentVoice().speed, 2.0f); // far past the read's own range
    // The limit follows the peak of the noise actually rendered, so a read that extrapolates
    // beyond its samples shows up as a single frame that is too loud.
    EXPECT_LE(out.peak(), 2.0f * input.peak());
    EXPECT_LE(first.peak(), 2.0f * input.peak());
}

// The interval parameter changes its type with Sync, so a host has to fetch its description again.
// The test checks both the new type and the notice that announces it.
TEST(Stutter, SyncSwitchesTheIntervalsTypeAndTellsTheObserver)
{
    std::vector<DspObserverEvent> events;
    int idleCalls = 0;
    bool destroyed = false;
    Stutter module(nullptr, nullptr);
    // The three locals the observer is built with are declared before the module, so they still
    // exist when the module is destroyed.
    module.setObserver(new RecordingDspObserver(events, idleCalls, destroyed));
    EXPECT_TRUE(module.isParameterInfoDynamic(Stutter::kIntervalLength));
    EXPECT_FALSE(module.isParameterInfoDynamic(Stutter::kSync));
    // Sync is on by default, so the interval starts out as a note division.
    EXPECT_EQ(module.getParameterInfo(Stutter::kIntervalLength)->type, Stutter::typeDivisions());
    module.setParameter(Stutter::kSync, 0.0f);
    EXPECT_EQ(module.getParameterInfo(Stutter::kIntervalLength)->type, Stutter::typeMilliseconds());
    char text[32] = {};
    module.getParameterInfo(Stutter::kIntervalLength)->type->formatValueWithUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "258 ms");
    bool told = false;
    // Other events may be recorded as well; one descriptor change for the interval length is
    // enough.
    for (const DspObserverEvent& e : events)
        told = told || (e.event == ObserverEvent::kDescriptorChanged && e.index == Stutter::kIntervalLength);
    EXPECT_TRUE(told);
    // Another instance keeps its own type.
    Stutter other(nullptr, nullptr);
    EXPECT_EQ(other.getParameterInfo(Stutter::kIntervalLength)->type, Stutter::typeDivisions());
}

// The samples per beat must survive tempi that cannot be used. Some are refused by the record
// itself, one is accepted there but is far too slow to use, and one record never had a tempo.
TEST(Stutter, UnusableTempiAndARecordWithoutABeatRateKeepTheLastTiming)
{
    ModulationRig rig;
    Stutter module(nullptr, &rig.info);
    startStutter(module, rig, 120.0);
    const float spb = module.getSamplesPerBeat();
    EXPECT_FLOAT_EQ(spb, 22050.0f);
    for (const double bpm : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        EXPECT_FALSE(rig.info.setTempo(bpm)) << bpm;
        // The module is told of a change even though the record refused it, so it has to cope with
        // a notice that brings nothing new.
        module.tempoChanged(TransportChange::kTempo, 0.0);
        EXPECT_FLOAT_EQ(module.getSamplesPerBeat(), spb) << bpm;
    }
    ASSERT_TRUE(rig.info.setTempo(1e-300));
    // At 1e-300 BPM a beat is too long for a float and becomes infinite, and halving infinity
    // never makes it shorter. The work runs on another thread with a time limit, so an endless
    // loop is reported at the wait.
    auto done = std::async(std::launch::async, [&] {
        module.tempoChanged(TransportChange::kTempo, 0.0);
        rig.render(module, rig.noise(0.5f, 0.2), 0, true);
    });
    // Once the future is ready the task has finished, so the module can be read from this thread
    // again.
    ASSERT_EQ(done.wait_for(HangGuard::kLimit), std::future_status::ready);
    EXPECT_FLOAT_EQ(module.getSamplesPerBeat(), spb);
    EXPECT_FLOAT_EQ(module.getIntervalFrames(), 5512.5f);

    // A record whose beat rate was never set.
    vqStreamInfo blank;
    Stutter fresh(nullptr, &blank);
    fresh.prepare(&blank);
    const float freshSpb = fresh.getSamplesPerBeat();
    // Without a tempo the module still needs a positive beat length, since the interval is derived
    // from it.
    EXPECT_GT(freshSpb, 0.0f);
    auto tick = std::async(std::launch::async, [&] {
        fresh.tempoChanged(TransportChange::kTempo, 0.0);
        ModulationRig blankRig;
        blankRig.render(fresh, blankRig.noise(0.5f, 0.2));
    });
    ASSERT_EQ(tick.wait_for(HangGuard::kLimit), std::future_status::ready);
    EXPECT_FLOAT_EQ(fresh.getSamplesPerBeat(), freshSpb);
    // No particular length is expected here, only that no infinity or NaN reached the interval.
    EXPECT_TRUE(std::isfinite(fresh.getIntervalFrames()));
}

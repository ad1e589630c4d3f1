/*
 * Renders signals through a loop effect whose read head falls behind the input and restarts on
 * musical boundaries. The timing tests start a song position at a tempo, prepare the module, tell
 * it of the tempo, and then render span by span while the position advances. Restarts are worked
 * out from how the read delay changes between spans. The module reads tempo and position from the
 * stream info it was given, so that same record has to be advanced. Other tests check the filter
 * bands, the fade at switch-off, extreme tempi, and the line's length and allocation.
 */
#include "dsp/effects/pitch/HalfSpeed.h"

#include "tests/dsp/effects/modulation/ModulationPatchRig.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HangGuard.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace HalfSpeedTestHelpers {
// Delays are compared once per span, so two restarts inside one span would count as one. The
// shortest loop used here, a sixteenth at 240 BPM, is 2756.25 frames, about 43 spans.
constexpr int kSpan = 64;

// Renders `seconds` of `input` through the module with the song position following, and answers
// the frames at which the read head restarted (found from how far it has fallen behind since).
// `atFrame` runs before each span with the span's first frame.
template <typename AtFrame>
std::vector<double> restartTimes(vqDSP& module, HalfSpeed& view, vqStreamInfo& info, const ModulationSignal& input,
                                      ModulationSignal* output, AtFrame atFrame)
{
    std::vector<double> restarts;
    // With this baseline, a restart at frame 0 from a delay of 0 looks like ordinary falling
    // behind and is not listed.
    float previous = view.getReadDelay();
    for (std::size_t start = 0; start + kSpan <= input.size(); start += kSpan) {
        atFrame(start);
        // The pointers stay at the signals' first frame; the last argument of process is the
        // span's offset into them.
        float* in[2] = { const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data()) };
        float* out[2] = { output->left.data(), output->right.data() };
        std::uint64_t flags = 0;
        module.process(in, out, kSpan, &flags, static_cast<std::int64_t>(start));
        Conformance::SongPosition::advance(info, kSpan);
        const float delay = view.getReadDelay();
        // Without a restart the delay grows by lag rate times span, 0.5 × 64 = 32 frames at half
        // speed, with half a frame of slack for rounding. A smaller delay means the head went back
        // inside the span, and dividing it by the lag rate gives the frames since then. At a span
        // end of 88256, a delay of 28 is 56 frames, so the restart was at 88200.
        if (delay < previous + view.getLagRate() * kSpan - 0.5f)
            restarts.push_back(static_cast<double>(start + kSpan) - delay / view.getLagRate());
        previous = delay;
    }
    return restarts;
}
} // namespace HalfSpeedTestHelpers

float loopValue(int step)
{
    return HalfSpeed::typeLoopLength()->fromStep(step);
}

ModulationSignal silentLike(const ModulationSignal& input)
{
    return { std::vector<float>(input.size()), std::vector<float>(input.size()) };
}

// A click every `period` frames.
ModulationSignal clickTrain(const ModulationRig& rig, double seconds, std::size_t period)
{
    ModulationSignal s = rig.constant(0.0f, seconds);
    for (std::size_t i = 0; i < s.size(); i += period)
        s.left[i] = s.right[i] = 1.0f;
    return s;
}

} // namespace

TEST(HalfSpeed, AtTheDefaultsRestartsOnEveryBarLineAndPlaysTheBarAtHalfSpeed)
{
    ModulationRig rig(44100.0f, HalfSpeedTestHelpers::kSpan);
    Conformance::SongPosition::start(rig.info, 120.0);
    HalfSpeed module(nullptr, &rig.info);
    module.prepare(&rig.info);
    // A beat is now 44100 × 60 / 120 = 22050 frames, which puts bar lines at 88200 and 176400. The
    // next, at 264600, lies past the 5 seconds rendered.
    module.tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_FLOAT_EQ(module.getLagRate(), 0.5f);
    EXPECT_FLOAT_EQ(module.getSamplesPerBeat(), 22050.0f);

    constexpr std::size_t kClickPeriod = 2205; // 20 clicks a bar
    const ModulationSignal clicks = clickTrain(rig, 5.0, kClickPeriod);
    ModulationSignal out = silentLike(clicks);
    float crossfadeFrames = 0.0f;
    const std::vector<double> restarts = HalfSpeedTestHelpers::restartTimes(module, module, rig.info, clicks, &out, [&](std::size_t start) {
        // The callback sees the state the previous span left: at 88256 the crossfade is 56 frames
        // old and still running. The increment is one over the crossfade's length in frames, and
        // the first value found is kept.
        if (start >= 88200 && crossfadeFrames == 0.0f && module.getCrossfadeIncrement() > 0.0f)
            crossfadeFrames = 1.0f / module.getCrossfadeIncrement();
    });
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_DOUBLE_EQ(restarts[0], 88200.0);
    EXPECT_DOUBLE_EQ(restarts[1], 176400.0);
    // Loop Fade 0.3 is about 4.9 ms.
    EXPECT_NEAR(crossfadeFrames, 0.0049f * 44100.0f, 2.0f);

    // After each bar line the clicks come at twice their spacing: the bar plays at half speed.
    for (const double bar : restarts) {
        // Click m went in m × 2205 frames after the bar line and comes out at twice that, 4410
        // frames for m = 1. Nine clicks keep the second bar's checks inside the rendered 220480
        // frames.
        for (int m = 1; m < 10; ++m) {
            const auto expected = static_cast<std::size_t>(bar) + static_cast<std::size_t>(m) * 2 * kClickPeriod;
            float atClick = 0.0f, between = 0.0f;
            for (std::size_t i = expected - 2; i <= expected + 2; ++i)
                atClick = std::max(atClick, std::fabs(out.left[i]));
            // The quiet window closes before the next input click, 2205 frames on, so a dry click
            // cannot fall into it.
            for (std::size_t i = expected + 200; i < expected + 2000; ++i)
                between = std::max(between, std::fabs(out.left[i]));
            EXPECT_GT(atClick, 0.3f) << "bar " << bar << " click " << m;
            EXPECT_LT(between, 0.05f) << "bar " << bar << " click " << m;
        }
    }
}

TEST(HalfSpeed, BelowFiftyBeatsPerMinuteTheLoopCountsAtTwiceTheTempo)
{
    ModulationRig rig(44100.0f, HalfSpeedTestHelpers::kSpan);
    Conformance::SongPosition::start(rig.info, 40.0);
    HalfSpeed module(nullptr, &rig.info);
    module.prepare(&rig.info);
    module.tempoChanged(TransportChange::kTempo, 0.0);
    // 40 doubles once to 80, so a beat is 33075 frames and four beats are 132300, exactly 3
    // seconds.
    EXPECT_EQ(module.getTempoMultiplier(), 2);
    EXPECT_FLOAT_EQ(module.getSamplesPerBeat(), 44100.0f * 60.0f / 80.0f);
    // A loop of 4 beats lasts 4 × 0.75 s: two host beats.
    const ModulationSignal input = rig.constant(0.0f, 7.0);
    ModulationSignal out = silentLike(input);
    const std::vector<double> restarts = HalfSpeedTestHelpers::restartTimes(module, module, rig.info, input, &out, [](std::size_t) {});
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_NEAR(restarts[0], 3.0 * 44100.0, 1.0);
    EXPECT_NEAR(restarts[1], 6.0 * 44100.0, 1.0);
}

TEST(HalfSpeed, ARestartDueInACrossfadeWaitsForItsEndAndABoundarySoonAfterIsSkipped)
{
    // 240 BPM: a beat is 11025 frames; a Loop Fade of 175 ms lasts 0.7 beats.
    ModulationRig rig(44100.0f, HalfSpeedTestHelpers::kSpan);
    Conformance::SongPosition::start(rig.info, 240.0);
    HalfSpeed module(nullptr, &rig.info);
    module.setParameter(HalfSpeed::kSmooth, HalfSpeed::typeSmooth()->fromPlain(175.0f));
    module.prepare(&rig.info);
    module.tempoChanged(TransportChange::kTempo, 0.0);
    const ModulationSignal input = rig.constant(0.0f, 1.4);
    ModulationSignal out = silentLike(input);
    bool pendingSeen = false;
    bool switched = false;
    const std::vector<double> restarts = HalfSpeedTestHelpers::restartTimes(module, module, rig.info, input, &out, [&](std::size_t start) {
        // Just after the restart on the bar line at beat 4, loops of a sixteenth (0.25 beats).
        if (start > 44100 && !switched) {
            // The bar line's restart must still happen with the longer loop. The first span start
            // past it is 44160, 60 frames into a crossfade of about 7718.
            module.setParameter(HalfSpeed::kLoopLength, loopValue(0));
            switched = true;
        }
        // Pending is a passing state, so it is sampled before each span and remembered once seen.
        pendingSeen = pendingSeen || module.isRestartPending();
    });
    // These are beats 4, 4.7, 5, 5.25 and 5.5. The last is counted without a check of its
    // position, and beat 5.75, at frame 63394, lies past the end of the input.
    ASSERT_EQ(restarts.size(), 5u);
    EXPECT_DOUBLE_EQ(restarts[0], 44100.0);
    // The sixteenth at 0.25 beats into the bar falls in the crossfade: the restart waits for its
    // end at 0.7 beats ...
    EXPECT_TRUE(pendingSeen);
    EXPECT_NEAR(restarts[1], 44100.0 + 0.7 * 11025.0, 2.0);
    // ... and the one at 0.75, 0.05 beats later (under a quarter of the loop), is skipped.
    EXPECT_NEAR(restarts[2], 5.0 * 11025.0, 1.0);
    EXPECT_NEAR(restarts[3], 5.25 * 11025.0, 1.0);
}

TEST(HalfSpeed, ModesFiltersAndTheirOffEnds)
{
    HalfSpeed module(nullptr, nullptr);
    ModulationRig rig;
    module.prepare(&rig.info);
    // The lag rate is what the head loses per frame, so the three steps play at 0.75, 0.5 and 0.25
    // of the original speed.
    const float lagRates[] = { 0.25f, 0.5f, 0.75f };
    for (int step = 0; step < 3; ++step) {
        module.setParameter(HalfSpeed::kMode, HalfSpeed::typeMode()->fromStep(step));
        EXPECT_FLOAT_EQ(module.getLagRate(), lagRates[step]) << step;
    }
    char text[32] = {};
    const vqParameterInfo* hpf = module.getParameterInfo(HalfSpeed::kHPF);
    const vqParameterInfo* lpf = module.getParameterInfo(HalfSpeed::kLPF);
    hpf->type->formatValueWithUnit(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "Off");
    lpf->type->formatValueWithUnit(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "Off");
    hpf->type->formatValueWithUnit(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "20.0 kHz");
    lpf->type->formatValueWithUnit(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "20.0 Hz");
    // At the off ends the live bands are out; moving a filter lets its band through unless Band is on.
    EXPECT_FALSE(module.isLowBandEnabled());
    EXPECT_FALSE(module.isHighBandEnabled());
    module.setParameter(HalfSpeed::kHPF, 0.3f);
    module.setParameter(HalfSpeed::kLPF, 0.7f);
    EXPECT_TRUE(module.isLowBandEnabled());
    EXPECT_TRUE(module.isHighBandEnabled());
    module.setParameter(HalfSpeed::kBand, 1.0f);
    EXPECT_FALSE(module.isLowBandEnabled());
    EXPECT_FALSE(module.isHighBandEnabled());
}

TEST(HalfSpeed, BandOffWithAHighPassLetsTheLowsThroughUnslowed)
{
    // A 60 Hz tone under a 200 Hz high-pass: the slowed loop (at 30 Hz) is cut, the live band keeps 60 Hz.
    ModulationRig rig(44100.0f, 128);
    Conformance::SongPosition::start(rig.info, 120.0);
    HalfSpeed module(nullptr, &rig.info);
    module.setParameter(HalfSpeed::kHPF, HalfSpeed::typeHighPass()->fromPlain(200.0f));
    module.prepare(&rig.info);
    const ModulationSignal out = rig.render(module, rig.sine(60.0, 0.5f, 1.5), 0, true);
    // Leaves out the settling at the start. The remaining 44100 frames cover the 32768 analysed,
    // and the render ends at 1.5 seconds, before the bar line at 2 seconds.
    const std::vector<float> steady(out.left.begin() + static_cast<std::ptrdiff_t>(rig.frames(0.5)), out.left.end());
    EXPECT_NEAR(peakFrequency(steady, rig.rate(), 32768), 60.0, 2.0);
    // Mix 100 %: wet at 0.5, the low band at its full level, the loop's 30 Hz well below.
    EXPECT_NEAR(rmsLinear(steady, 0, steady.size()), 0.5 * 0.5 / std::sqrt(2.0), 0.03);
}

TEST(HalfSpeed, OnSwitchedOffFadesTheDryInOverTheFadeOutTime)
{
    ModulationRig rig(44100.0f, 128);
    Conformance::SongPosition::start(rig.info, 120.0);
    HalfSpeed module(nullptr, &rig.info);
    module.setParameter(HalfSpeed::kFadeOutTime, HalfSpeed::typeFade()->fromStep(6)); // 1 Bar
    module.prepare(&rig.info);
    rig.render(module, rig.noise(0.5f, 0.2), 0, true);
    module.setParameter(HalfSpeed::kOn, 0.0f);
    // Setting the parameter does not move the gate; it falls as frames are rendered.
    EXPECT_FLOAT_EQ(module.getGate(), 1.0f);
    rig.render(module, rig.noise(0.5f, 1.0), 0, true);
    EXPECT_NEAR(module.getGate(), 0.5f, 0.01f); // half of the two-second bar
    // One second of the fade is left, so it ends inside these 1.2 seconds. From 1.1 seconds on the
    // output must equal the input exactly.
    const ModulationSignal input = rig.noise(0.5f, 1.2, 7);
    const ModulationSignal out = rig.render(module, input, 0, true);
    EXPECT_FLOAT_EQ(module.getGate(), 0.0f);
    const std::size_t tail = rig.frames(1.1);
    for (std::size_t i = tail; i < input.size(); ++i)
        ASSERT_EQ(out.left[i], input.left[i]) << i;
}

TEST(HalfSpeed, UnusableTempiKeepTheTimingAndATinyTempoEndsTheDoublingAtItsBound)
{
    ModulationRig rig(44100.0f, 128);
    Conformance::SongPosition::start(rig.info, 100.0);
    HalfSpeed module(nullptr, &rig.info);
    module.prepare(&rig.info);
    module.tempoChanged(TransportChange::kTempo, 0.0);
    const float spb = module.getSamplesPerBeat();
    for (const double bpm : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        // The record refuses these values, and the module keeps its 44100 × 60 / 100 = 26460
        // frames a beat.
        EXPECT_FALSE(rig.info.setTempo(bpm)) << bpm;
        module.tempoChanged(TransportChange::kTempo, 0.0);
        EXPECT_FLOAT_EQ(module.getSamplesPerBeat(), spb) << bpm;
        EXPECT_EQ(module.getTempoMultiplier(), 1) << bpm;
    }
    ASSERT_TRUE(rig.info.setTempo(1e-300));
    // The record accepts 1e-300, which would need about 1002 doublings to reach 50. The calls run
    // on another thread so that the wait for them has a limit.
    auto done = std::async(std::launch::async, [&] {
        module.tempoChanged(TransportChange::kTempo, 0.0);
        rig.render(module, rig.noise(0.5f, 0.1), 0, true);
    });
    ASSERT_EQ(done.wait_for(HangGuard::kLimit), std::future_status::ready);
    // A ready future means the task is done with the module, so this thread can read it without a
    // race.
    EXPECT_FLOAT_EQ(module.getSamplesPerBeat(), spb);
    EXPECT_EQ(module.getTempoMultiplier(), 1);
}

TEST(HalfSpeed, ASecondPrepareAtTheSameRateKeepsTheLineAndAnotherRateResizesIt)
{
    ModulationRig rig(44100.0f, 128);
    HalfSpeed module(nullptr, nullptr);
    module.prepare(&rig.info);
    // This is 14.9 seconds at 44100 Hz; the 715200 below is the same time at 48000 Hz.
    EXPECT_EQ(module.getLineLength(), 657090);
    EXPECT_EQ(module.getTailLength(), module.getLineLength());
    {
        CountingAllocator::Scope scope;
        module.prepare(&rig.info);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    rig.info.setSampleRate(48000.0f);
    module.prepare(&rig.info);
    EXPECT_EQ(module.getLineLength(), 715200);
}

TEST(HalfSpeed, APatchsHalfSpeedRestartsOnTheBarLinesOfItsRecord)
{
    ModulationPatchRig host;
    ASSERT_TRUE(host.insert("HalfSpeed"));
    auto* part = dynamic_cast<HalfSpeed*>(host.patch.getPartModule(0));
    ASSERT_NE(part, nullptr);
    Conformance::SongPosition::start(host.info, 100.0);
    part->prepare(&host.info);
    part->tempoChanged(TransportChange::kTempo, 0.0);
    // This rig only makes the signals. The part follows host.info, which is therefore the record
    // handed to restartTimes.
    ModulationRig rig(44100.0f, HalfSpeedTestHelpers::kSpan);
    const ModulationSignal input = rig.constant(0.0f, 5.0);
    ModulationSignal out = silentLike(input);
    const std::vector<double> restarts = HalfSpeedTestHelpers::restartTimes(*part, *part, host.info, input, &out, [](std::size_t) {});
    // A bar of 4 beats at 100 BPM is 2.4 s.
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_NEAR(restarts[0], 2.4 * 44100.0, 1.0);
    EXPECT_NEAR(restarts[1], 4.8 * 44100.0, 1.0);
}

/*
 * Drives a tempo-synced delay through its parameters, then checks its getters and the audio it
 * renders. Most tests use a rig that holds the module, its stream info and a running frame count,
 * and follow one order: set the mode, render a block so that it becomes active, set the other
 * parameters, switch On, then render and measure. Quantised modes start later than On is set, so
 * their tests render until the module reports on. Signal sources are functions of the rig's
 * running frame, and captured output is appended to the vector passed in. The last tests judge the
 * sound itself by pitch, level and repetition.
 */
#include "dsp/effects/delays/DJDelay.h"

#include "tests/dsp/effects/delays/DJDelayTestKit.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/DspTestModules.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kDJRate = 44100.0f;

// Formats through the descriptor this instance hands out at the moment, so the text follows its
// current mode.
std::string djFormatted(DJDelay& dj, int index)
{
    char text[64] = {};
    const vqParameterInfo* info = dj.getParameterInfo(index);
    info->type->formatValue(text, sizeof text, dj.getParameter(index));
    return text;
}

// A unit impulse at frame `at`.
std::function<float(std::int64_t)> djImpulseAt(std::int64_t at)
{
    // The frame is the rig's running count, not an index into one render, so callers add rig.frame
    // to the offset they want.
    return [at](std::int64_t i) { return i == at ? 1.0f : 0.0f; };
}

// The generator is shared, so copies of the returned function continue one sequence, and values
// follow the order of calls whatever the frame. Calling djNoise again with the same seed starts
// the sequence over.
std::function<float(std::int64_t)> djNoise(unsigned seed, float level = 0.5f)
{
    auto engine = std::make_shared<std::minstd_rand>(seed);
    return [engine, level](std::int64_t) {
        return level * (static_cast<float>((*engine)()) / 2147483647.0f * 2.0f - 1.0f);
    };
}

// The first frame at or after `from` louder than threshold; size when none.
std::size_t djFirstAbove(const std::vector<float>& s, float threshold, std::size_t from)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (std::fabs(s[i]) > threshold)
            return i;
    // Callers turn this index into a time, so a missing echo shows up as a time far too late and
    // fails their tolerance.
    return s.size();
}

// Switches On and renders until the module reports on; answers the song position at which
// it went on (in beats), or −1 when it did not within `maxBeats`.
double djBeatWhenOn(DJDelayKitRig& rig, double maxBeats)
{
    // The answer is the position at the beginning of the block in which the module went on, so it
    // can be early by up to one block. Minus one marks "not yet", which means the song position
    // must not be negative while this waits. The noise is made anew per block, so the same burst
    // is fed each time.
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    double startedAt = -1.0;
    const auto frames = static_cast<std::int64_t>(maxBeats * rig.samplesPerBeat());
    for (std::int64_t done = 0; done < frames && startedAt < 0.0; done += kDJDelayKitBlock) {
        const double before = rig.info.songPosition;
        rig.render(kDJDelayKitBlock, djNoise(7));
        if (rig.dj->isOn())
            startedAt = before;
    }
    return startedAt;
}

} // namespace

// Three instances in different modes live side by side, so a descriptor shared between them would
// show the wrong text or type for at least one.
TEST(DJDelay, DescriptorsFollowEachInstancesOwnMode)
{
    DJDelayKitRig echo;
    DJDelayKitRig fill;
    fill.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kFillOut));
    DJDelayKitRig trigger;
    trigger.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kTrEcho));
    EXPECT_EQ(djFormatted(*echo.dj, DJDelay::kParam1), "Time 3/4");
    EXPECT_EQ(djFormatted(*echo.dj, DJDelay::kParam2), "--");
    EXPECT_EQ(fill.dj->getParameterInfo(DJDelay::kParam1)->type, DJDelay::typeTimeList(DJDelay::kPatterns));
    EXPECT_EQ(fill.dj->getParameterInfo(DJDelay::kParam2)->type, DJDelay::typeSecond(DJDelay::kBars));
    EXPECT_EQ(echo.dj->getParameterInfo(DJDelay::kParam1)->type, DJDelay::typeTimeList(DJDelay::kT12));
    // Trigger modes show "--" for Depth and LP/HP and act at half depth with the fader gain held.
    for (int mode = DJDelay::kTrEcho; mode <= DJDelay::kTrHelix; ++mode) {
        trigger.dj->setParameter(DJDelay::kMode, djModeValue(mode));
        // A mode change takes effect in the next processed block, so one is rendered before the
        // fader is tested.
        trigger.render(kDJDelayKitBlock, {});
        trigger.dj->setParameter(DJDelay::kFader, 0.3f);
        EXPECT_EQ(djFormatted(*trigger.dj, DJDelay::kDepth), "--") << mode;
        EXPECT_EQ(djFormatted(*trigger.dj, DJDelay::kFilter), "--") << mode;
        EXPECT_FLOAT_EQ(trigger.dj->getEffectiveDepth(), 0.5f) << mode;
        EXPECT_FLOAT_EQ(trigger.dj->getFadeTarget(), 1.0f) << mode;
        trigger.dj->setParameter(DJDelay::kFader, 1.0f);
    }
    // Asked again after the other instances have changed mode: the echo instance must still show
    // its own descriptor.
    EXPECT_EQ(echo.dj->getParameterInfo(DJDelay::kDepth)->type, Z5Effect::typePercent());
    EXPECT_TRUE(echo.dj->isParameterInfoDynamic(DJDelay::kParam2));
    EXPECT_FALSE(echo.dj->isParameterInfoDynamic(DJDelay::kFader));
}

TEST(DJDelay, AModeChangeWhileOnSwitchesOffAndTakesEffectFromTheNextBlock)
{
    DJDelayKitRig rig;
    std::vector<DspObserverEvent> events;
    int idleCalls = 0;
    bool destroyed = false;
    rig.dj->setObserver(new RecordingDspObserver(events, idleCalls, destroyed));
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    ASSERT_TRUE(rig.dj->isOn());
    // Drops what switching On reported, so the events examined below come from the mode change
    // alone.
    events.clear();
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kSpiral));
    EXPECT_FALSE(rig.dj->isOn());
    EXPECT_EQ(rig.dj->getParameter(DJDelay::kOn), 0.0f);
    // The parameter reading zero is not enough: an observer must also be told, or a display bound
    // to On would keep showing it lit.
    bool sawOff = false;
    for (const DspObserverEvent& e : events)
        sawOff = sawOff || (e.event == ObserverEvent::kParameterChanged && e.index == DJDelay::kOn && e.value == 0.0f);
    EXPECT_TRUE(sawOff);
    // Until a block is processed the old mode stays active, even though the parameter already
    // holds the new one.
    EXPECT_EQ(rig.dj->getActiveMode(), DJDelay::kEcho);
    rig.render(kDJDelayKitBlock, {});
    EXPECT_EQ(rig.dj->getActiveMode(), DJDelay::kSpiral);
}

// A state sets Mode, then On: restored into a prepared or an unprepared delay, it plays on in
// the restored mode, and On waits for a pending mode change instead of being refused.
TEST(DJDelay, ARestoredModeThatIsOnPlaysOnPreparedOrNot)
{
    for (const bool preparedFirst : { true, false }) {
        // Built without the rig, so that the test decides whether prepare runs before or after the
        // parameters are set.
        Ysk::Z5M::vqStreamInfo info;
        info.setSampleRate(44100.0f);
        info.setTempo(120.0);
        info.blockSize = kDJDelayKitBlock;
        DJDelay dj(nullptr, nullptr);
        if (preparedFirst)
            dj.prepare(&info);
        dj.setParameter(DJDelay::kMode, djModeValue(DJDelay::kSpiral));
        // On arrives while the mode change is still pending. This is the reverse of the order in
        // the test above, where a mode change after On switches it off.
        dj.setParameter(DJDelay::kOn, 1.0f);
        if (!preparedFirst)
            dj.prepare(&info);
        EXPECT_EQ(dj.getParameter(DJDelay::kOn), 1.0f) << preparedFirst;
        float left[kDJDelayKitBlock] = {};
        float right[kDJDelayKitBlock] = {};
        float* channels[2] = { left, right };
        std::uint64_t flags = 0;
        dj.process(channels, channels, kDJDelayKitBlock, &flags, 0);
        EXPECT_EQ(dj.getActiveMode(), DJDelay::kSpiral) << preparedFirst;
        EXPECT_TRUE(dj.isOn()) << preparedFirst;
    }
}

TEST(DJDelay, EchoRepeatsAfterTheSyncedTimeAndLongTimesAreHalvedToFitTheLine)
{
    struct DJEchoTimeCase {
        double bpm;
        int t12Step;
        double expectedSeconds;
    };
    const DJEchoTimeCase cases[] = {
        { 90.0, 5, 1.0 / 3.0 }, // "Time 1/2" at 90 BPM
        { 120.0, 7, 0.5 },      // "Time 1"
        { 50.0, 11, 2.4 },      // "Time 4" is 4.8 s: halved once to fit the 4 s line
    };
    // At 90 BPM a beat lasts 2/3 s, so half of one is 1/3 s. At 50 BPM four beats last 4.8 s,
    // which is over the 4 s line, and one halving gives 2.4 s.
    for (const DJEchoTimeCase& c : cases) {
        DJDelayKitRig rig(c.bpm);
        rig.dj->setParameter(DJDelay::kDepth, 0.5f);
        rig.dj->setParameter(DJDelay::kParam1, djListValue(c.t12Step, 12));
        rig.dj->setParameter(DJDelay::kOn, 1.0f);
        rig.render(4096, {});
        std::vector<float> left;
        const std::int64_t at = 1000;
        // The render runs 0.3 s past the expected delay; the impulse uses up 1000 frames, about 23
        // ms, of that margin.
        rig.render(static_cast<std::int64_t>((c.expectedSeconds + 0.3) * kDJRate), djImpulseAt(rig.frame + at), &left);
        // The search begins 10 frames after the impulse so that the dry signal is not taken for
        // the echo. At 120 BPM the echo is due near index 1000 + 22050 = 23050, and the 2 ms
        // tolerance is about 88 frames.
        const std::size_t echo = djFirstAbove(left, 0.05f, static_cast<std::size_t>(at) + 10);
        EXPECT_NEAR((static_cast<double>(echo) - at) / kDJRate, c.expectedSeconds, 0.002) << c.bpm;
    }
}

TEST(DJDelay, AParam1ChangeInEchoCrossfadesToTheNewTimeWithinTwentyMilliseconds)
{
    DJDelayKitRig rig;
    rig.dj->setParameter(DJDelay::kDepth, 0.5f);
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    rig.render(4096, djNoise(3));
    const std::int32_t before = rig.dj->getCurrentDelay();
    rig.dj->setParameter(DJDelay::kParam1, djListValue(3, 12)); // 1/4 beat
    // The new target is known as soon as the parameter is set, while the delay in use is reached
    // through the cross-fade. 20 ms is about 882 frames here, and one more is rendered so that the
    // fade is over.
    EXPECT_NE(rig.dj->getDelaySamples(), before);
    EXPECT_TRUE(rig.dj->isTimeCrossfading());
    rig.render(static_cast<std::int64_t>(0.02f * kDJRate) + 1, djNoise(4));
    EXPECT_FALSE(rig.dj->isTimeCrossfading());
    EXPECT_EQ(rig.dj->getCurrentDelay(), static_cast<std::int32_t>(0.25 * rig.samplesPerBeat()));
}

TEST(DJDelay, DuckingEchoIsSilentWhileTheFaderIsUpAndRepeatsWhenItIsDown)
{
    DJDelayKitRig rig;
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kDuckingEcho));
    rig.dj->setParameter(DJDelay::kDepth, 0.5f);
    rig.render(kDJDelayKitBlock, {});
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    std::vector<float> up;
    auto noise = djNoise(11);
    std::vector<float> input;
    // The source keeps a copy of what it feeds, because with the fader up the output has to match
    // the input sample by sample.
    rig.render(static_cast<std::int64_t>(kDJRate), [&](std::int64_t i) {
        const float x = noise(i);
        input.push_back(x);
        return x;
    }, &up);
    // The first 4096 frames, about 93 ms, are left out of the comparison.
    double difference = 0.0;
    for (std::size_t i = 4096; i < up.size(); ++i)
        difference = std::max(difference, static_cast<double>(std::fabs(up[i] - input[i])));
    EXPECT_LT(difference, 1e-3);
    rig.dj->setParameter(DJDelay::kFader, 0.0f);
    std::vector<float> down;
    // Nothing is fed from here on, so whatever is heard comes out of the delay line.
    rig.render(static_cast<std::int64_t>(kDJRate), {}, &down);
    float late = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(0.6 * kDJRate); i < down.size(); ++i)
        late = std::max(late, std::fabs(down[i]));
    EXPECT_GT(late, 0.01f); // repeats of repeats, a second after the fader went down
}

TEST(DJDelay, EchoOutAboveHalfDepthLeavesOnlyTheRepeats)
{
    // Two equal rigs, one of which hears an impulse after the start: their difference is what the
    // impulse reached, which with dry and send muted is nothing at all.
    DJDelayKitRig rigs[2] = { DJDelayKitRig(120.0, kDJRate, 0.01), DJDelayKitRig(120.0, kDJRate, 0.01) };
    std::vector<float> outs[2];
    for (int k = 0; k < 2; ++k) {
        DJDelayKitRig& rig = rigs[k];
        rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kEchoOut));
        rig.dj->setParameter(DJDelay::kDepth, 0.8f);
        rig.render(kDJDelayKitBlock, {});
        // Both rigs wait on the same seeded noise, so they enter the mode with equal history and
        // with something in the line to repeat.
        ASSERT_GE(djBeatWhenOn(rig, 3.0), 0.0);
        EXPECT_FLOAT_EQ(rig.dj->getSendTarget(), 0.0f);
        EXPECT_FLOAT_EQ(rig.dj->getDryTarget(), 0.0f);
        rig.render(8192, {});
        const std::int64_t at = rig.frame + 100;
        rig.render(static_cast<std::int64_t>(1.5 * rig.samplesPerBeat()),
                   [at, k](std::int64_t i) { return k == 1 && i == at ? 1.0f : 0.0f; }, &outs[k]);
    }
    float difference = 0.0f;
    for (std::size_t i = 0; i < outs[0].size(); ++i)
        difference = std::max(difference, std::fabs(outs[1][i] - outs[0][i]));
    EXPECT_LT(difference, 1e-3f);
    // Two silent rigs would also show no difference, so the repeats themselves must be audible.
    float repeats = 0.0f;
    for (float v : outs[0])
        repeats = std::max(repeats, std::fabs(v));
    EXPECT_GT(repeats, 0.01f);
}

TEST(DJDelay, SpiralBelowTwoPercentHasNeitherFeedbackNorWetOutput)
{
    DJDelayKitRig rig;
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kSpiral));
    rig.dj->setParameter(DJDelay::kDepth, 0.015f);
    rig.render(kDJDelayKitBlock, {});
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    EXPECT_EQ(rig.dj->getFeedbackTarget(), 0.0f);
    EXPECT_EQ(rig.dj->getWetTarget(), 0.0f);
    std::vector<float> out;
    rig.render(static_cast<std::int64_t>(kDJRate), djImpulseAt(rig.frame + 100), &out);
    // The impulse passes dry at full level at index 100; the scan then starts at 200, clear of it,
    // and the rest of the second must stay below 1e-4, or -80 dB.
    EXPECT_NEAR(out[100], 1.0f, 1e-3f);
    float rest = 0.0f;
    for (std::size_t i = 200; i < out.size(); ++i)
        rest = std::max(rest, std::fabs(out[i]));
    EXPECT_LT(rest, 1e-4f);
}

TEST(DJDelay, QuantisedModesStartAtTheFollowingBoundaryAfterAtLeastOneDivision)
{
    struct DJQuantisedCase {
        int mode;
        double cycle; // beats between boundaries at the default Param1
    };
    const DJQuantisedCase cases[] = {
        { DJDelay::kTimeSweep, 0.75 }, { DJDelay::kEchoOut, 1.0 },   { DJDelay::kFillOut, 0.5 },
        { DJDelay::kDuckDown, 0.5 },   { DJDelay::kScaleDown, 0.5 }, { DJDelay::kScaleRide, 0.5 },
        { DJDelay::kHelixOut, 0.75 },  { DJDelay::kRoll, 0.25 },
    };
    for (const DJQuantisedCase& c : cases) {
        const double armedAt = 0.02; // just after a boundary
        // The song starts one block early: at 120 BPM a beat is 0.5 x 44100 = 22050 frames, so the
        // block that activates the mode ends at beat 0.02, where On is set.
        DJDelayKitRig rig(120.0, kDJRate, armedAt - kDJDelayKitBlock / (0.5 * kDJRate));
        rig.dj->setParameter(DJDelay::kMode, djModeValue(c.mode));
        rig.dj->setParameter(DJDelay::kDepth, 0.6f);
        rig.render(kDJDelayKitBlock, {});
        ASSERT_EQ(rig.dj->getActiveMode(), c.mode);
        const double started = djBeatWhenOn(rig, 4.0);
        const double blockBeats = kDJDelayKitBlock / rig.samplesPerBeat();
        // The reported position is a block's beginning and the boundary lies somewhere in that
        // block, so the position falls between cycle - blockBeats and cycle. The check centres on
        // the middle of that range and allows half a block either way.
        EXPECT_NEAR(started, c.cycle - blockBeats * 0.5, blockBeats * 0.5 + 1e-6) << c.mode;
        // The two 0.02 terms cancel, leaving 0.99 of a cycle as the earliest end of the starting
        // block: beat 0.495 for a cycle of 0.5.
        EXPECT_GE(started + blockBeats, armedAt + 0.99 * c.cycle - 0.02) << c.mode;
    }
}

TEST(DJDelay, TimeSweepClimbsFromTheShortestTimeTowardsTheTargetAtEighthBeats)
{
    DJDelayKitRig rig(120.0, kDJRate, 0.5);
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kTimeSweep));
    rig.dj->setParameter(DJDelay::kParam1, djListValue(6, 11)); // target 1 beat
    rig.dj->setParameter(DJDelay::kParam2, djListValue(0, 9));  // four entries per step
    rig.dj->setParameter(DJDelay::kDepth, 0.6f);
    rig.render(kDJDelayKitBlock, {});
    ASSERT_GE(djBeatWhenOn(rig, 2.0), 0.0);
    EXPECT_NEAR(rig.dj->getDivisionTime(), 1.0 / 256.0, 1e-9);
    // Seeded with the starting time, so a later entry means that the sweep has moved.
    std::vector<double> times { rig.dj->getDivisionTime() };
    int crossfadedSteps = 0;
    rig.render(static_cast<std::int64_t>(6.0 * rig.samplesPerBeat()), djNoise(5), nullptr, nullptr, [&] {
        if (rig.dj->getDivisionTime() != times.back()) {
            times.push_back(rig.dj->getDivisionTime());
            crossfadedSteps += rig.dj->isTimeCrossfading() ? 1 : 0;
        }
    });
    ASSERT_GT(times.size(), 5u);
    // Strictly rising times together with a last value of exactly one beat show that the sweep
    // never went past its target.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]);
    EXPECT_DOUBLE_EQ(times.back(), 1.0);
    EXPECT_GT(crossfadedSteps, 0);
    // Steps come at most once per eighth of a beat: 24 entries after 6 × 8 boundaries at 4 per step.
    EXPECT_LE(times.size(), 6u * 8u + 1u);
}

TEST(DJDelay, ScaleRideOctaveAlternatesHalfAndFullSpeed)
{
    DJDelayKitRig rig(120.0, kDJRate, 0.3);
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kScaleRide));
    rig.dj->setParameter(DJDelay::kParam1, djListValue(0, 8)); // 1/16, one repeat per step
    rig.dj->setParameter(DJDelay::kParam2, djListValue(2, 5)); // "Scl Oct1"
    rig.dj->setParameter(DJDelay::kDepth, 0.6f);
    // One beat of noise goes in before On, so the line has content when the mode starts.
    rig.render(static_cast<std::int64_t>(rig.samplesPerBeat()), djNoise(8));
    ASSERT_GE(djBeatWhenOn(rig, 2.0), 0.0);
    // The rate at the start is the first entry, which makes even entries the half-speed steps and
    // odd ones full speed.
    std::vector<float> rates { rig.dj->getRateA() };
    rig.render(static_cast<std::int64_t>(2.0 * rig.samplesPerBeat()), {}, nullptr, nullptr, [&] {
        // Differences up to 1e-4 count as the same rate, so rounding does not add entries and
        // upset the even and odd order.
        if (std::fabs(rig.dj->getRateA() - rates.back()) > 1e-4f)
            rates.push_back(rig.dj->getRateA());
    });
    ASSERT_GE(rates.size(), 4u);
    for (std::size_t i = 0; i < rates.size(); ++i)
        EXPECT_NEAR(rates[i], i % 2 == 0 ? 0.5f : 1.0f, 1e-4f) << i;
}

TEST(DJDelay, DuckDownAtTimeTwoPlaysEightQuarterBeatRepeatsPerSemitone)
{
    DJDelayKitRig rig(120.0, kDJRate, 0.3);
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kDuckDown));
    rig.dj->setParameter(DJDelay::kParam1, djListValue(7, 8)); // "Time 2"
    rig.dj->setParameter(DJDelay::kParam2, 1.0f);             // repeats fall by 0.975 each
    rig.dj->setParameter(DJDelay::kDepth, 0.6f);
    rig.render(static_cast<std::int64_t>(2.0 * rig.samplesPerBeat()), djNoise(9));
    ASSERT_GE(djBeatWhenOn(rig, 4.0), 0.0);
    std::vector<std::int64_t> stepFrames;
    std::vector<float> rates;
    // Read after the start, so only later changes of step are recorded.
    int lastStep = rig.dj->getPitchStep();
    rig.render(static_cast<std::int64_t>(9.0 * rig.samplesPerBeat()), {}, nullptr, nullptr, [&] {
        if (rig.dj->getPitchStep() != lastStep) {
            lastStep = rig.dj->getPitchStep();
            stepFrames.push_back(rig.frame);
            rates.push_back(rig.dj->getRateA());
        }
    });
    ASSERT_GE(stepFrames.size(), 3u);
    // Measured between two recorded changes rather than from On. Eight repeats of a quarter beat
    // make 2 beats, and each change is seen only to within a block, hence the tolerance of two.
    const double spacingBeats = static_cast<double>(stepFrames[2] - stepFrames[1]) / rig.samplesPerBeat();
    EXPECT_NEAR(spacingBeats, 8 * 0.25, 2.0 * kDJDelayKitBlock / rig.samplesPerBeat());
    // One equal-tempered semitone down is 2^(-1/12), about 0.94387, so consecutive steps must have
    // that rate ratio.
    EXPECT_NEAR(rates[1] / rates[0], 0.9438743f, 1e-4f);
}

TEST(DJDelay, FillOutPassesFallToThirtySixPercentAndStop)
{
    DJDelayKitRig rig(120.0, kDJRate, 0.3);
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kFillOut));
    rig.dj->setParameter(DJDelay::kParam1, djListValue(0, 13)); // "Patt 1"
    rig.dj->setParameter(DJDelay::kParam2, djListValue(0, 3));  // "1 Bar"
    rig.dj->setParameter(DJDelay::kDepth, 0.6f);
    rig.render(static_cast<std::int64_t>(rig.samplesPerBeat()), djNoise(10));
    ASSERT_GE(djBeatWhenOn(rig, 2.0), 0.0);
    std::vector<float> gains { rig.dj->getPassGain() };
    bool stopped = false;
    // Sixty beats at 120 BPM are 30 s, and the flag latches, so stopping at any point within that
    // time is noticed.
    rig.render(static_cast<std::int64_t>(60.0 * rig.samplesPerBeat()), {}, nullptr, nullptr, [&] {
        if (rig.dj->getPassGain() != gains.back())
            gains.push_back(rig.dj->getPassGain());
        stopped = stopped || rig.dj->areTapsStopped();
    });
    ASSERT_GE(gains.size(), 5u);
    EXPECT_FLOAT_EQ(gains[1], 0.6f); // the step marked 1 ends the pass
    // Compares entries two apart from gains[1] on: 0.6, 0.216, 0.078 and so on. Seven such falls
    // take 0.6 to about 0.00047, under the 0.0005 checked at the end.
    for (std::size_t i = 3; i < gains.size(); i += 2)
        EXPECT_NEAR(gains[i] / gains[i - 2], 0.36f, 1e-4f) << i;
    EXPECT_TRUE(stopped);
    EXPECT_LT(gains.back(), 0.0005f);
}

TEST(DJDelay, TriggerModesFireOnlyWhenTheFaderCrossesBelowOnePercentAfterOn)
{
    DJDelayKitRig rig;
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kTrEcho));
    rig.render(kDJDelayKitBlock, {});
    rig.dj->setParameter(DJDelay::kFader, 0.005f); // before On: nothing
    EXPECT_FALSE(rig.dj->isOn());
    // Raised again before On, so that the next move below one percent is a fresh crossing made
    // while armed.
    rig.dj->setParameter(DJDelay::kFader, 1.0f);
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    // On by itself only arms a trigger mode; the effect starts with the fader.
    EXPECT_TRUE(rig.dj->isTriggerArmed());
    EXPECT_FALSE(rig.dj->isOn());
    rig.dj->setParameter(DJDelay::kFader, 0.5f);
    EXPECT_FALSE(rig.dj->isOn());
    rig.dj->setParameter(DJDelay::kFader, 0.005f);
    EXPECT_TRUE(rig.dj->isOn());
    EXPECT_FALSE(rig.dj->isTriggerArmed());
    // Raising the fader stops the effect and arms it again without On being touched, and the fade
    // target stays at 1 although the fader stands at half.
    rig.dj->setParameter(DJDelay::kFader, 0.5f);
    EXPECT_FALSE(rig.dj->isOn());
    EXPECT_TRUE(rig.dj->isTriggerArmed());
    EXPECT_FLOAT_EQ(rig.dj->getFadeTarget(), 1.0f);
}

TEST(DJDelay, HelixStoresAValueInRangeForTimesBeyondItsScale)
{
    DJDelayKitRig rig(50.0);
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kHelix));
    rig.render(kDJDelayKitBlock, {});
    rig.dj->setParameter(DJDelay::kParam1, 1.0f); // "Time 4": 4.8 s at 50 BPM
    // Setting Param1 writes the matching time into Param2. By the mapping helixValue uses further
    // down, 0 is 2 ms and 1 is 4000 ms, so 4800 ms would come to about 1.02 and has to be held at
    // 1.
    EXPECT_GE(rig.dj->getParameter(DJDelay::kParam2), 0.0f);
    EXPECT_LE(rig.dj->getParameter(DJDelay::kParam2), 1.0f);
    EXPECT_FLOAT_EQ(rig.dj->getParameter(DJDelay::kParam2), 1.0f);
    rig.dj->setParameter(DJDelay::kParam1, 0.0f); // "Time 1/32": 37.5 ms
    // A beat at 50 BPM is 1200 ms and a 32nd of it 37.5 ms, which the same mapping places near
    // 0.39, well inside the range.
    const float v = rig.dj->getParameter(DJDelay::kParam2);
    EXPECT_NEAR(rig.dj->getHelixTimeMs(), 37.5f, 0.5f);
    EXPECT_GT(v, 0.0f);
    EXPECT_LT(v, 1.0f);
}

TEST(DJDelay, SpiralAtFullDepthStaysFiniteAndBoundedOverThirtySecondsOfNoise)
{
    DJDelayKitRig rig;
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kSpiral));
    rig.dj->setParameter(DJDelay::kDepth, 1.0f);
    rig.render(kDJDelayKitBlock, {});
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    float peak = 0.0f;
    bool finite = true;
    std::vector<float> out;
    for (int second = 0; second < 30; ++second) {
        // Rendering appends, so the vector is emptied to judge each second by itself and to keep
        // memory to one second of audio.
        out.clear();
        rig.render(static_cast<std::int64_t>(kDJRate), djNoise(static_cast<unsigned>(second) + 1, 1.0f), &out);
        // Checked apart from the peak, because std::max as used below keeps the old peak when the
        // sample is NaN.
        finite = finite && djAllFinite(out);
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
    }
    EXPECT_TRUE(finite);
    EXPECT_LT(peak, 4.0f);
    // The lower limit keeps a module that has gone silent from passing as bounded.
    EXPECT_GT(peak, 0.1f);
}

TEST(DJDelay, ProcessSettersAndAnUnchangedPrepareAllocateNothing)
{
    DJDelayKitRig rig;
    float left[kDJDelayKitBlock] = {};
    float right[kDJDelayKitBlock] = {};
    float* channels[2] = { left, right };
    // Counting begins once the rig and the buffers exist, so the prepare below repeats one with
    // unchanged stream info.
    CountingAllocator::Scope counting;
    rig.dj->prepare(&rig.info);
    for (int mode = 0; mode < DJDelay::kNumModes; ++mode) {
        rig.dj->setParameter(DJDelay::kMode, djModeValue(mode));
        rig.dj->process(channels, channels, kDJDelayKitBlock, nullptr, 0);
        rig.dj->setParameter(DJDelay::kOn, 1.0f);
        // Moving the fader to zero after On fires the trigger modes, so their running state is
        // covered as well.
        rig.dj->setParameter(DJDelay::kFader, 0.0f);
        rig.dj->tempoChanged(TransportChange::kTempo, 0.0);
        for (int b = 0; b < 4; ++b) {
            // Processing is in place, so the left buffer holds output after each call and is
            // filled again before the next.
            std::fill(std::begin(left), std::end(left), 0.2f);
            rig.dj->process(channels, channels, kDJDelayKitBlock, nullptr, 0);
        }
        rig.dj->setParameter(DJDelay::kFader, 1.0f);
        rig.dj->setParameter(DJDelay::kOn, 0.0f);
    }
    EXPECT_EQ(counting.allocations(), 0u);
}

namespace {

std::function<float(std::int64_t)> djSine(double hz, float rate, float level = 0.5f)
{
    // The phase comes from the running frame, so the tone carries on without a jump from one
    // render to the next.
    return [hz, rate, level](std::int64_t i) {
        return level * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    };
}

std::vector<float> djStretch(const std::vector<float>& x, std::size_t from, std::size_t size)
{
    // The whole stretch must lie inside x; the bounds are not checked here.
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from),
                              x.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// The strongest frequency of x[from, from + size) (size a power of two).
double djPitch(const std::vector<float>& x, std::size_t from, std::size_t size, double rate)
{
    return peakFrequency(djStretch(x, from, size), rate, size);
}

// The power of the difference between x[at, at + size) and the stretch `size` before it, in dB
// against `level`.
double djRepeatErrorDb(const std::vector<float>& x, std::size_t at, std::size_t size, double level)
{
    // Needs at >= size, since the stretch before is reached by subtracting from an unsigned index.
    // The 1e-30 keeps the logarithm finite when two stretches are equal, giving -300 dB before the
    // level is taken off.
    double difference = 0.0;
    for (std::size_t i = 0; i < size; ++i)
        difference += std::pow(static_cast<double>(x[at + i]) - x[at + i - size], 2.0);
    return 10.0 * std::log10(difference / static_cast<double>(size) + 1e-30) - level;
}

} // namespace

// Roll freezes the line at its start and loops the division before it: with fresh noise coming
// in and no dry signal, the output repeats one stretch of a division's length, cycle after cycle,
// at an unchanging level. A shorter division then keeps the start of that stretch and loops the
// first part of it.
TEST(DJDelay, RollLoopsTheCapturedDivisionAndAShorterOneKeepsItsStart)
{
    DJDelayKitRig rig(120.0, kDJRate, 0.3);
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kRoll));
    rig.dj->setParameter(DJDelay::kParam1, djListValue(3, 7)); // "Time 1/4"
    rig.dj->setParameter(DJDelay::kDepth, 1.0f);               // repeats only
    // One stream throughout, kept frame by frame: no stretch of it repeats, and what the roll
    // plays can be found in it.
    std::vector<float> fed;
    const auto source = djNoise(21);
    // The recorded input is later indexed by the rig's frame count, so each render in this test
    // has to use this source; a render with another one would shift all the positions after it.
    const auto noise = [&](std::int64_t i) {
        fed.push_back(source(i));
        return fed.back();
    };
    rig.render(static_cast<std::int64_t>(rig.samplesPerBeat()), noise);
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    // Waits in its own loop because djBeatWhenOn would feed its own restarted noise and break the
    // single stream. The limit of 1000 blocks turns a module that never starts into a failure
    // instead of a hang.
    for (int block = 0; !rig.dj->isOn() && block < 1000; ++block)
        rig.render(kDJDelayKitBlock, noise);
    ASSERT_TRUE(rig.dj->isOn());
    // Taken after the block in which the roll began, so it can lie up to a block past the true
    // start; the tolerance on the loop's origin allows for that.
    const auto onFrame = static_cast<std::size_t>(rig.frame);
    std::vector<float> out;
    rig.render(static_cast<std::int64_t>(3.0 * rig.samplesPerBeat()), noise, &out);
    const auto period = static_cast<std::size_t>(0.25 * rig.samplesPerBeat());
    const std::size_t from = static_cast<std::size_t>(rig.samplesPerBeat()); // well into the roll
    const double level = meanPowerDb(out, from, from + period);
    EXPECT_GT(level, -20.0) << "the frozen division is heard";
    // The period is 5512 frames, so the sixth comparison ends near frame 60634 of the 66150
    // rendered.
    for (int cycle = 1; cycle <= 6; ++cycle) {
        const std::size_t at = from + static_cast<std::size_t>(cycle) * period;
        EXPECT_LT(djRepeatErrorDb(out, at, period, level), -40.0) << "cycle " << cycle << " repeats the one before";
        EXPECT_NEAR(meanPowerDb(out, at, at + period), level, 0.5) << "cycle " << cycle;
    }

    rig.dj->setParameter(DJDelay::kParam1, djListValue(2, 7)); // "Time 1/8"
    std::vector<float> shorter;
    rig.render(static_cast<std::int64_t>(2.0 * rig.samplesPerBeat()), noise, &shorter);
    const std::size_t half = static_cast<std::size_t>(0.125 * rig.samplesPerBeat());
    // Four eighth-beat cycles, 11024 frames, are left for the change to the shorter loop before
    // anything is measured.
    const std::size_t settled = 4 * half;
    for (int cycle = 1; cycle <= 4; ++cycle) {
        const std::size_t at = settled + static_cast<std::size_t>(cycle) * half;
        EXPECT_LT(djRepeatErrorDb(shorter, at, half, level), -40.0) << "eighth-beat cycle " << cycle;
    }
    // Where in the input each loop comes from: short windows across one cycle, each looked for
    // among the frames before the start; those clear of the 5 ms cross-fade at the jump are found
    // there. The earliest frame found is the start of the looped stretch (to within a window).
    constexpr std::size_t kWindow = 512, kHop = 256;
    // Returns fed.size() when no window matches, which the assertions below reject. The search
    // goes back two divisions before the start, which the beat of noise rendered before On makes
    // room for.
    const auto earliestSource = [&](const std::vector<float>& played, std::size_t at, std::size_t cycle) {
        std::size_t earliest = fed.size();
        for (std::size_t start = 0; start + kHop <= cycle; start += kHop) {
            for (std::size_t frame = onFrame - 2 * period; frame < onFrame + kHop; ++frame) {
                double difference = 0.0;
                for (std::size_t i = 0; i < kWindow; ++i)
                    difference += std::pow(static_cast<double>(played[at + start + i]) - fed[frame + i], 2.0);
                if (10.0 * std::log10(difference / static_cast<double>(kWindow) + 1e-30) - level < -40.0)
                    earliest = std::min(earliest, frame);
            }
        }
        return earliest;
    };
    const std::size_t longStart = earliestSource(out, from, period);
    const std::size_t shortStart = earliestSource(shorter, settled, half);
    ASSERT_LT(longStart, fed.size()) << "the quarter-beat loop plays the input before the start";
    ASSERT_LT(shortStart, fed.size()) << "so does the eighth-beat loop";
    // The captured stretch ends where the roll starts, so its first frame is expected one period,
    // 5512 frames, before onFrame.
    EXPECT_NEAR(static_cast<double>(longStart), static_cast<double>(onFrame - period), 2.0 * kDJDelayKitBlock)
        << "the captured stretch is the division before the start";
    // Windows are laid from wherever the loop happens to be, so the earliest match may lie a
    // little after the true start; one window of 512 frames covers that.
    EXPECT_NEAR(static_cast<double>(shortStart), static_cast<double>(longStart), static_cast<double>(kWindow))
        << "the shorter division keeps the start";
}

// Helix Out replays the captured division in slices, each from the division's start, faster and
// faster: the playback ratio moves from 1 towards a quarter by the Length's smoothing each slice,
// so a tone rises towards two octaves up; near the end ratio the repeats fall by 20 dB a second
// and stop.
TEST(DJDelay, HelixOutRisesTowardsTwoOctavesAndFadesAtTwentyDecibelsASecond)
{
    constexpr double kTone = 441.0;
    DJDelayKitRig rig(120.0, kDJRate, 0.3);
    rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kHelixOut));
    rig.dj->setParameter(DJDelay::kParam1, djListValue(3, 5)); // "Time 1"
    rig.dj->setParameter(DJDelay::kParam2, djListValue(0, 9)); // "Length 1": smoothing 0.7
    rig.dj->setParameter(DJDelay::kDepth, 0.5f);               // no dry, full wet, end ratio 1/4
    rig.render(static_cast<std::int64_t>(2.0 * rig.samplesPerBeat()), djSine(kTone, kDJRate));
    rig.dj->setParameter(DJDelay::kOn, 1.0f);
    std::vector<float> out;
    std::size_t started = 0;
    // The line has to hold a clean tone for the pitch checks, so this waits with the sine instead
    // of using djBeatWhenOn and its noise.
    for (int block = 0; !rig.dj->isOn() && block < 1000; ++block) {
        rig.render(kDJDelayKitBlock, djSine(kTone, kDJRate), &out);
        started = out.size();
    }
    ASSERT_TRUE(rig.dj->isOn());
    // With silent input from here on, the pitch and level measured below belong to the captured
    // division.
    rig.render(static_cast<std::int64_t>(5.0 * kDJRate), {}, &out);
    // The first slice plays at 1 / (1 + (0.25 - 1) x 0.7) = 2.105 times the speed; it lasts
    // 22050 / 2.105 frames. Five slices on the ratio is within 0.3 % of a quarter.
    const double first = djPitch(out, started + 1024, 8192, kDJRate);
    // The window ends 1024 + 8192 = 9216 frames after the start mark, before the first slice's
    // roughly 10474 frames have run out.
    EXPECT_NEAR(first / kTone, 1.0 / 0.475, 0.02) << "first slice";
    // The first five ratios are 0.475, 0.3175, 0.270, 0.256 and 0.252, so their slices last about
    // 34633 frames or 0.79 s. At 0.9 s the ratio is near 0.2505, almost four times the speed.
    const double late = djPitch(out, started + static_cast<std::size_t>(0.9 * kDJRate), 8192, kDJRate);
    EXPECT_NEAR(late / kTone, 4.0, 0.04) << "towards two octaves up";
    const auto oneSecondAt = started + static_cast<std::size_t>(1.0 * kDJRate);
    const auto twoSecondsAt = started + static_cast<std::size_t>(2.0 * kDJRate);
    // Two windows of equal length placed exactly a second apart, so their difference in level is
    // directly the fall in dB per second.
    const double oneSecond = meanPowerDb(out, oneSecondAt, oneSecondAt + 8192);
    const double twoSeconds = meanPowerDb(out, twoSecondsAt, twoSecondsAt + 8192);
    EXPECT_NEAR(oneSecond - twoSeconds, 20.0, 1.5) << "20 dB a second";
    EXPECT_TRUE(rig.dj->areTapsStopped()) << "stopped below 0.0005, some 66 dB and 3.3 s under the start";
    EXPECT_LT(meanPowerDb(out, out.size() - 8192), -90.0);
}

// Helix bends the repeats when its time changes: the read position glides to the new delay at
// 0.35 samples a sample at 48 kHz, so what was in the line plays at 0.65 of its pitch while the
// delay grows and at 1.35 while it shrinks.
TEST(DJDelay, HelixGlidesToANewTimeBendingThePitchOfTheRepeats)
{
    constexpr float kRate = 48000.0f;
    constexpr double kTone = 500.0;
    // Turns milliseconds into the normalised value on a logarithmic scale: 2 ms gives 0, 4000 ms
    // gives 1, and 500 and 1500 ms give about 0.726 and 0.871.
    const auto helixValue = [](double ms) { return static_cast<float>(std::log(0.5 * ms) / std::log(2000.0)); };
    struct GlideCase {
        double fromMs;
        double toMs;
        double ratio;
    };
    const GlideCase cases[] = { { 500.0, 1500.0, 0.65 }, { 1500.0, 500.0, 1.35 } };
    for (const GlideCase& c : cases) {
        DJDelayKitRig rig(120.0, kRate);
        rig.dj->setParameter(DJDelay::kMode, djModeValue(DJDelay::kHelix));
        rig.dj->setParameter(DJDelay::kDepth, 0.75f);
        rig.render(kDJDelayKitBlock, {});
        rig.dj->setParameter(DJDelay::kParam2, helixValue(c.fromMs));
        rig.dj->setParameter(DJDelay::kOn, 1.0f);
        ASSERT_TRUE(rig.dj->isOn());
        // Three seconds of tone is twice the longest delay tested, so the line holds nothing but
        // tone over the range the glide will read.
        rig.render(static_cast<std::int64_t>(3.0 * kRate), djSine(kTone, kRate));
        EXPECT_NEAR(rig.dj->getHelixTimeMs(), c.fromMs, 1.0);
        std::vector<float> out;
        rig.render(static_cast<std::int64_t>(0.25 * kRate), djSine(kTone, kRate), &out);
        EXPECT_NEAR(djPitch(out, 0, 8192, kRate) / kTone, 1.0, 0.005) << "steady before the change";
        rig.dj->setParameter(DJDelay::kParam2, helixValue(c.toMs));
        out.clear();
        // The input falls silent so that the dry tone cannot hide the bent repeats. A change of 1
        // s is 48000 samples, which at 0.35 a sample takes about 2.9 s, so the whole 0.4 s render
        // lies within the glide.
        rig.render(static_cast<std::int64_t>(0.4 * kRate), {}, &out);
        // The window ends at 1024 + 16384 = 17408 of the 19200 frames rendered. As the delay grows
        // by 0.35 a sample the read point advances by 0.65, which brings 500 Hz down to 325 Hz;
        // the shrinking case gives 675 Hz.
        EXPECT_NEAR(djPitch(out, 1024, 16384, kRate) / kTone, c.ratio, 0.01)
            << c.fromMs << " to " << c.toMs << " ms";
    }
}

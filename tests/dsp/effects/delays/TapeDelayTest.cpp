/*
 * Drives the stereo tape delay through its normalised parameters and compares gains, head
 * distances, echo times and tape contents with values worked out by hand. The cases build a rig at
 * a given sample rate, then either read the targets the module has derived or render audio and
 * measure it. The silence checks call process themselves, since they have to pass a flag word in
 * and read it back. The descriptor case uses bare instances in place of a rig, so that differently
 * constructed ones can be compared side by side.
 */
#include "dsp/effects/delays/TapeDelay.h"

#include "dsp/base/FourCharCode.h"
#include "dsp/effects/delays/Delay.h"
#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/DspTestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using TapeDelayRig = DelayKitRig<TapeDelay>;

namespace TapeDelayTestHelpers {
constexpr float kRate = 48000.0f;

// The first echo of an impulse on both inputs, fully wet, in output frames.
std::size_t firstEcho(TapeDelayRig& rig, std::size_t length)
{
    // Only the left output is searched. The threshold is half its own peak, so the result does not
    // depend on the wet gain, and small ripples ahead of the echo are passed over. The length must
    // reach past the expected echo, or the peak found is not the echo's.
    std::vector<float> left(length, 0.0f), right(length, 0.0f);
    left[0] = right[0] = 1.0f;
    rig.render(left, right);
    return firstAbove(left, 0.5f * peakAbs(left));
}

// The largest jump between neighbouring samples from index `from` on. A click shows up as a step
// well above those of the tone around it. A signal with fewer than two samples after `from` gives
// 0.
float maxStep(const std::vector<float>& signal, std::size_t from)
{
    float step = 0.0f;
    for (std::size_t i = from + 1; i < signal.size(); ++i)
        step = std::max(step, std::fabs(signal[i] - signal[i - 1]));
    return step;
}
} // namespace TapeDelayTestHelpers

// The index is absolute, counted over all parameters of the module; a pattern row starts at the
// first head, so kFirstHead has to be subtracted before indexing into one.
int tapeHead(int head, TapeDelay::HeadField field) { return TapeDelay::headIndex(head, field); }

} // namespace

TEST(TapeDelay, TheTapeRateIsHalvedAboveSixtyFiveKilohertzAndTimesShowInMilliseconds)
{
    struct TapeSize {
        float rate;
        float tapeRate;
        std::int32_t length;
    };
    // In each row the tape holds four seconds at its own rate: 4 × 48000 = 192000 and 4 × 44100 =
    // 176400. At 192 kHz the tape still runs at 48 kHz, so the divisor there is four, not two.
    for (const TapeSize& row : { TapeSize { 96000.0f, 48000.0f, 192000 }, TapeSize { 44100.0f, 44100.0f, 176400 },
                                 TapeSize { 192000.0f, 48000.0f, 192000 }, TapeSize { 48000.0f, 48000.0f, 192000 } }) {
        TapeDelayRig rig(row.rate);
        EXPECT_EQ(rig.module->getTapeRate(), row.tapeRate) << row.rate;
        EXPECT_EQ(rig.module->getTapeLength(), row.length) << row.rate;
    }
    // The time law is quadratic: 3999 × 0.25² + 1 = 250.9 ms, shown rounded as 251. Full scale
    // gives 3999 + 1 = 4000 ms.
    EXPECT_EQ(delayKitText(*TapeDelay::typeTime(), 0.25f), "251");
    EXPECT_EQ(delayKitUnit(*TapeDelay::typeTime(), 0.25f), "ms");
    EXPECT_EQ(delayKitText(*TapeDelay::typeTime(), 1.0f), "4000");
}

TEST(TapeDelay, DefaultsSoundOnlyTheLastHeadAndFeedbacksAreNormalised)
{
    TapeDelayRig rig(TapeDelayTestHelpers::kRate);
    TapeDelay& tape = *rig.module;
    for (int head = 0; head < 3; ++head) {
        EXPECT_EQ(tape.getHeadGainTarget(head), 0.0f) << head;
        EXPECT_EQ(tape.getHeadFeedbackTarget(head), 0.0f) << head;
    }
    EXPECT_NEAR(tape.getHeadGainTarget(3), 0.5f, 1e-4f); // centred, 0 dB, wet 2 o² at Mix 50 %
    EXPECT_NEAR(tape.getHeadFeedbackTarget(3), 0.5f * 0.7f, 1e-6f);
    EXPECT_NEAR(tape.getHeadDistanceTarget(3), tape.getMaxHeadDistance() + 1.0f, 1e-3f);
    // The same quadratic law in seconds: 0.2509375 s × 48000 = 12045 frames, less 3, gives 12042.
    EXPECT_NEAR(tape.getMaxHeadDistance(), (3.999f * 0.0625f + 0.001f) * TapeDelayTestHelpers::kRate - 3.0f, 0.01f);

    // With all four heads turned fully up, their feedbacks must share the total that the last head
    // had alone: 0.35 in sum, however many heads feed back. Without this scaling the loop gain
    // would grow with each added head.
    for (int head = 0; head < TapeDelay::kNumHeads; ++head)
        tape.setParameter(tapeHead(head, TapeDelay::kHeadFeedback), 1.0f);
    float sum = 0.0f;
    for (int head = 0; head < TapeDelay::kNumHeads; ++head)
        sum += std::fabs(tape.getHeadFeedbackTarget(head));
    EXPECT_NEAR(sum, 0.5f * 0.7f, 1e-6f);

    // 'Z5zz' caps the positive ones until a feedback parameter changes; negative ones stay.
    tape.setParameter(TapeDelay::kFeedback, 1.0f);
    // A head's feedback is bipolar: 0.5 is the centre and means none, 0 is fully negative and 1
    // fully positive. Heads 1 and 2 therefore drop out, head 0 feeds back inverted and head 3
    // straight.
    for (int head = 0; head < 3; ++head)
        tape.setParameter(tapeHead(head, TapeDelay::kHeadFeedback), 0.5f);
    tape.setParameter(tapeHead(0, TapeDelay::kHeadFeedback), 0.0f);
    // Full feedback is 0.7 in total. Two heads of magnitude 1 divide it, so each gets 0.7 / 2 =
    // 0.35, and the sign of head 0 does not reduce the sum.
    EXPECT_NEAR(tape.getHeadFeedbackTarget(3), 0.35f, 1e-6f);
    EXPECT_TRUE(tape.setData(fourCharCode("Z5zz"), nullptr, 0));
    EXPECT_FALSE(tape.setData(fourCharCode("PTCC"), nullptr, 0));
    EXPECT_FLOAT_EQ(tape.getHeadFeedbackTarget(3), TapeDelay::kFeedbackCapAfterPanic);
    EXPECT_NEAR(tape.getHeadFeedbackTarget(0), -0.35f, 1e-6f);
    // The value is the one already set, yet setting it again must recompute the targets and so
    // lift the cap.
    tape.setParameter(TapeDelay::kFeedback, 1.0f);
    EXPECT_NEAR(tape.getHeadFeedbackTarget(3), 0.35f, 1e-6f);
}

TEST(TapeDelay, TheOutputAndMixLawJoinsItsHalves)
{
    TapeDelayRig rig(TapeDelayTestHelpers::kRate);
    TapeDelay& tape = *rig.module;
    EXPECT_FLOAT_EQ(tape.getWetGain(), 0.5f); // Output 0 dB, Mix 50 %: 2 o²
    EXPECT_FLOAT_EQ(tape.getDryTarget(), 1.0f);
    // The wet gain follows one formula below half mix and another above it. The two values
    // straddle the join, where a mismatch would be heard as a level jump while the control is
    // turned.
    tape.setParameter(TapeDelay::kMix, 0.499f);
    const float below = tape.getWetGain();
    tape.setParameter(TapeDelay::kMix, 0.501f);
    const float above = tape.getWetGain();
    EXPECT_LT(std::fabs(20.0f * std::log10(above / below)), 0.1f);
    tape.setParameter(TapeDelay::kMix, 1.0f);
    EXPECT_FLOAT_EQ(tape.getDryTarget(), 0.0f);
    tape.setParameter(TapeDelay::kMix, 0.25f);
    // The lower half is 8 o² m². With o² = 0.25 and m = 0.25 this gives 0.125; at m = 0.5 it
    // reaches 0.5, which is the 2 o² expected at the join.
    EXPECT_FLOAT_EQ(tape.getWetGain(), 8.0f * 0.25f * 0.0625f);
}

TEST(TapeDelay, EchoesComeAtTheHeadDistanceOverTheTapeSpeed)
{
    using TapeDelayTestHelpers::firstEcho;
    using TapeDelayTestHelpers::kRate;
    {
        TapeDelayRig rig(kRate);
        rig.setAtOnce({ { TapeDelay::kMix, 1.0f }, { TapeDelay::kFeedback, 0.0f } });
        // Half a second is rendered for an echo due at about frame 12045. Feedback is off, so no
        // repeats compete with it for the peak.
        const std::size_t echo = firstEcho(rig, 24000);
        EXPECT_NEAR(static_cast<double>(echo) / kRate, 0.2509, 0.003);
    }
    {
        // Half speed: twice the time.
        TapeDelayRig rig(kRate);
        rig.setAtOnce({ { TapeDelay::kMix, 1.0f }, { TapeDelay::kFeedback, 0.0f }, { TapeDelay::kSpeed, 0.5f } });
        // The echo is now due at about 0.502 s, so the render grows to 0.75 s. The tolerance is
        // wider than at full speed.
        const std::size_t echo = firstEcho(rig, 36000);
        EXPECT_NEAR(static_cast<double>(echo) / kRate, 2.0 * 0.2509, 0.008);
    }
    {
        // At 96 kHz the tape runs at half the rate and the time is the same.
        TapeDelayRig rig(96000.0f);
        rig.setAtOnce({ { TapeDelay::kMix, 1.0f }, { TapeDelay::kFeedback, 0.0f } });
        const std::size_t echo = firstEcho(rig, 48000);
        EXPECT_NEAR(static_cast<double>(echo) / 96000.0, 0.2509, 0.003);
    }
}

TEST(TapeDelay, SyncedTimesFollowTheTempoAndAreHalvedToFitTheTape)
{
    using TapeDelayTestHelpers::kRate;
    TapeDelayRig rig(kRate, 120.0);
    TapeDelay& tape = *rig.module;
    tape.setParameter(TapeDelay::kSync, 1.0f);
    const float quarter = Delay::typeSyncList()->fromStep(6); // "4": one beat
    tape.setParameter(TapeDelay::kTime, quarter);
    // One beat at 120 BPM lasts 0.5 s, or 24000 frames, and the same 3 frames are taken off as for
    // a free time.
    EXPECT_NEAR(tape.getMaxHeadDistance(), 0.5f * kRate - 3.0f, 1.0f);

    // "8/4" at 40 BPM is 12 s: halved twice, to 3 s.
    rig.info.setTempo(40.0);
    // Eight beats at 40 BPM last 8 × 1.5 = 12 s. The tape holds 4 s, so the time goes to 6 s and
    // then to 3 s. Halving keeps the echo on a division of the beat, which clipping to the tape
    // length would not.
    tape.setParameter(TapeDelay::kTime, 1.0f);
    EXPECT_NEAR(tape.getMaxHeadDistance(), 3.0f * kRate - 3.0f, 1.0f);
    // A tempo change acts only on its own bit.
    rig.info.setTempo(120.0);
    tape.tempoChanged(TransportChange::kStarted, 0.0);
    EXPECT_NEAR(tape.getMaxHeadDistance(), 3.0f * kRate - 3.0f, 1.0f);
    tape.tempoChanged(TransportChange::kTempo, 0.0);
    // At 120 BPM the eight beats last 4 s, exactly the tape length. That does not fit either, so
    // the time is halved once, to 2 s.
    EXPECT_NEAR(tape.getMaxHeadDistance(), 2.0f * kRate - 3.0f, 1.0f);
}

TEST(TapeDelay, AStoppedTapeRecordsNothingAndNeverReportsSilence)
{
    TapeDelayRig rig(TapeDelayTestHelpers::kRate);
    rig.setAtOnce({ { TapeDelay::kSpeed, 0.0f } });
    // Taken before the render, because a tape at speed 0 must leave the write position where it
    // was, even with a loud input.
    const std::int32_t write = rig.module->getTapeWritePosition();
    std::vector<float> left(9600, 0.5f), right(9600, 0.5f);
    rig.render(left, right);
    EXPECT_EQ(rig.module->getTapeWritePosition(), write);
    float recorded = 0.0f;
    // The scan runs two samples past the tape length, so that the entries after its end are
    // checked along with the rest.
    for (std::int32_t i = 0; i < rig.module->getTapeLength() + 2; ++i)
        recorded = std::max(recorded, std::fabs(rig.module->tapeSampleAt(i)));
    EXPECT_EQ(recorded, 0.0f);

    // Ten seconds of silent input, far past the tail: never silent while the tape stands.
    bool reportedSilence = false;
    // process is called directly here: the flag word goes in marked as silent input and comes back
    // carrying the module's verdict on its output. Processing is in place, so each block starts
    // from fresh zeros.
    for (int block = 0; block < 10 * 48000 / kDelayKitBlock; ++block) {
        std::vector<float> l(kDelayKitBlock, 0.0f), r(kDelayKitBlock, 0.0f);
        float* channels[2] = { l.data(), r.data() };
        std::uint64_t flags = ProcessFlags::kInputSilent;
        rig.module->process(channels, channels, kDelayKitBlock, &flags, 0);
        // The reports are accumulated, so that one silent verdict in any block fails the case.
        reportedSilence = reportedSilence || (flags & ProcessFlags::kOutputSilent) != 0;
    }
    EXPECT_FALSE(reportedSilence);
}

TEST(TapeDelay, SilenceRecordsTheConditionedZeroAndTheTapeEmpties)
{
    TapeDelayRig rig(TapeDelayTestHelpers::kRate);
    std::vector<float> left(9600, 0.0f), right(9600, 0.0f);
    // A burst of 2400 frames, 50 ms, gives the tape something to lose; the rest of the buffer
    // stays zero.
    for (std::size_t i = 0; i < 2400; ++i)
        left[i] = right[i] = 0.4f * std::sin(0.05f * static_cast<float>(i));
    rig.render(left, right);
    // Fourteen seconds of silence with the default feedback: the echoes decay and what is recorded
    // is the saturator's cancelled bias, not a standing offset.
    for (int second = 0; second < 14; ++second) {
        std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
        rig.render(l, r);
    }
    float recorded = 0.0f;
    for (std::int32_t i = 0; i < rig.module->getTapeLength() + 2; ++i)
        recorded = std::max(recorded, std::fabs(rig.module->tapeSampleAt(i)));
    EXPECT_LT(recorded, 1e-6f);

    // With silence reported on the input it then falls silent itself.
    bool reportedSilence = false;
    // The loop ends at the first silent report and allows five seconds for it. Together with the
    // stopped-tape case this shows that the verdict depends on the tape moving, not only on the
    // input flag.
    for (int block = 0; block < 5 * 48000 / kDelayKitBlock && !reportedSilence; ++block) {
        std::vector<float> l(kDelayKitBlock, 0.0f), r(kDelayKitBlock, 0.0f);
        float* channels[2] = { l.data(), r.data() };
        std::uint64_t flags = ProcessFlags::kInputSilent;
        rig.module->process(channels, channels, kDelayKitBlock, &flags, 0);
        reportedSilence = (flags & ProcessFlags::kOutputSilent) != 0;
    }
    EXPECT_TRUE(reportedSilence);
}

TEST(TapeDelay, ATimeChangeGlidesWithoutAStep)
{
    using TapeDelayTestHelpers::kRate;
    using TapeDelayTestHelpers::maxStep;
    // A tone on the left input, within the record head's linear range.
    TapeDelayRig rig(kRate);
    rig.setAtOnce({ { TapeDelay::kMix, 1.0f }, { TapeDelay::kFeedback, 0.0f } });
    constexpr std::size_t kTapeGlideAt = 24064;
    std::vector<float> left(72000), right(72000, 0.0f);
    // 0.0576 radians per frame is about 440 Hz at 48 kHz, and the largest step of this tone is
    // about 0.25 × 0.0576 = 0.0144.
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = 0.25f * std::sin(0.0576f * static_cast<float>(i));
    const float inputStep = maxStep(left, 0);
    std::vector<float> first(left.begin(), left.begin() + kTapeGlideAt), firstR(kTapeGlideAt, 0.0f);
    rig.render(first, firstR);
    // Measured over the second half only, from frame 12032. The first echo comes in at about frame
    // 12045, so before that the wet output carries no tone.
    const float steadyStep = maxStep(first, kTapeGlideAt / 2);
    rig.module->setParameter(TapeDelay::kTime, 0.27f); // the heads glide about 10 ms further off
    std::vector<float> rest(left.begin() + kTapeGlideAt, left.end()), restR(rest.size(), 0.0f);
    rig.render(rest, restR);
    // The two renders are joined before measuring, so that a jump exactly at the parameter change,
    // between the last old frame and the first new one, counts as well.
    std::vector<float> joined(first.begin() + kTapeGlideAt / 2, first.end());
    joined.insert(joined.end(), rest.begin(), rest.end());
    // The moving heads bend the pitch a little; a jump of the read position would be a click.
    EXPECT_GT(steadyStep, 0.1f * inputStep);
    EXPECT_LE(maxStep(joined, 0), 1.5f * steadyStep);
    EXPECT_LE(maxStep(joined, 0), inputStep);
}

TEST(TapeDelay, DescriptorsAndHeadPatternsBelongToTheInstance)
{
    // The last constructor argument chooses percent or dB for the head levels. Building further
    // instances with the other choice must not alter the descriptors of the first.
    TapeDelay percentLevels(nullptr, nullptr, false);
    TapeDelay dbLevels(nullptr, nullptr, true);
    TapeDelay later(nullptr, nullptr, true);
    const int mix1 = tapeHead(0, TapeDelay::kHeadMix);
    EXPECT_EQ(percentLevels.getParameterInfo(mix1)->type, Z5Effect::typePercent());
    EXPECT_EQ(dbLevels.getParameterInfo(mix1)->type, Z5Effect::typeLevel());
    EXPECT_EQ(later.getParameterInfo(tapeHead(3, TapeDelay::kHeadMix))->type, Z5Effect::typeLevel());
    EXPECT_EQ(later.getNumParameters(0), TapeDelay::kNumVisible);
    EXPECT_EQ(later.getNumParameters(1), TapeDelay::kNumParameters);

    // The percent law is linear, the dB law squares the level.
    vqStreamInfo info;
    info.setSampleRate(TapeDelayTestHelpers::kRate);
    percentLevels.prepare(&info);
    dbLevels.prepare(&info);
    percentLevels.setParameter(tapeHead(3, TapeDelay::kHeadMix), 0.5f);
    dbLevels.setParameter(tapeHead(3, TapeDelay::kHeadMix), 0.5f);
    // Both heads have the base gain of 0.5 seen in the defaults. The linear law gives 0.5 × 0.5 =
    // 0.25 and the squared one 0.5 × 0.5² = 0.125.
    EXPECT_NEAR(percentLevels.getHeadGainTarget(3), 0.25f, 1e-4f);
    EXPECT_NEAR(dbLevels.getHeadGainTarget(3), 0.125f, 1e-4f);

    // Sync switches this instance's Time type only, and tells its observer.
    std::vector<DspObserverEvent> events;
    int idleCalls = 0;
    bool gone = false;
    later.setObserver(new RecordingDspObserver(events, idleCalls, gone));
    later.setParameter(TapeDelay::kSync, 1.0f);
    EXPECT_TRUE(later.isParameterInfoDynamic(TapeDelay::kTime));
    EXPECT_FALSE(later.isParameterInfoDynamic(TapeDelay::kSync));
    EXPECT_EQ(later.getParameterInfo(TapeDelay::kTime)->type, Delay::typeSyncList());
    EXPECT_EQ(dbLevels.getParameterInfo(TapeDelay::kTime)->type, TapeDelay::typeTime());
    int told = 0;
    // Only descriptor changes for Time are counted. Exactly one is expected, so a repeated
    // notification fails as much as a lacking one.
    for (const DspObserverEvent& e : events)
        told += e.event == ObserverEvent::kDescriptorChanged && e.index == TapeDelay::kTime ? 1 : 0;
    EXPECT_EQ(told, 1);
    // The observer refers to the locals above, which are destroyed before `later` is, so it is
    // detached while they still exist.
    later.setObserver(nullptr);

    // getData 33 answers the 20 values of the selected pattern.
    later.setParameter(TapeDelay::kPreset, 0.25f); // "Swing"
    // Starting from −1 shows that getData really wrote the size.
    std::int64_t size = -1;
    const auto* values = static_cast<const float*>(later.getData(TapeDelay::kPatternDataId, &size));
    ASSERT_NE(values, nullptr);
    // The size is in bytes: 20 floats of 4 bytes.
    EXPECT_EQ(size, 80);
    EXPECT_EQ(std::memcmp(values, TapeDelay::pattern(1), 80), 0);
    EXPECT_FLOAT_EQ(values[tapeHead(1, TapeDelay::kHeadDelay) - TapeDelay::kFirstHead], 0.67f);
    EXPECT_FLOAT_EQ(TapeDelay::pattern(4)[19], 0.5f);
    size = -1;
    // An id the module does not serve gives null and sets the size to 0, rather than leaving it
    // untouched.
    EXPECT_EQ(later.getData(34, &size), nullptr);
    EXPECT_EQ(size, 0);
}

/*
 * Drives the recorder through a test rig with a running song position and checks where recording
 * stops, how long the loop is, and what the export and overview contain. Most expectations follow
 * from bar arithmetic: at 120 BPM a bar lasts two seconds, and mode changes made in mid-bar take
 * effect at the next bar line. Write positions count interleaved stereo samples, while loop and
 * file lengths count frames, hence the factors of two.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/MemoryZ5File.h"
#include "tests/support/SampleFileImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

struct RecorderRig {
    explicit RecorderRig(float rate, double bpm = 120.0) : rig(rate, 480), recorder(nullptr, &rig.info)
    {
        // The tempo and position are set before prepare, so the recorder is prepared with the
        // tempo the test asked for.
        Conformance::SongPosition::start(rig.info, bpm, 0.0, 4.0);
        recorder.prepare(&rig.info);
    }
    void mode(int step) { recorder.setParameter(AudioRecorder::kMode, AudioRecorder::typeMode()->fromStep(step)); }
    // Declared before the recorder, which is constructed with a pointer to this rig's info.
    PartRig rig;
    AudioRecorder recorder;
};

PartSignal recorderRamp(std::size_t frames)
{
    PartSignal s = PartRig::silence(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = 0.25f * std::sin(static_cast<float>(i) * 0.01f);
    return s;
}

bool exportRecording(AudioRecorder& recorder, const std::string& path)
{
    // The size includes the terminating zero, since a path without one is refused.
    return recorder.setData(AudioRecorder::kExportId, path.c_str(), static_cast<std::int64_t>(path.size() + 1));
}

} // namespace

TEST(AudioRecorder, TheRingHoldsSixteenSecondsOfStereo)
{
    RecorderRig r(44100.0f);
    // 16 s × 44100 frames × 2 channels.
    EXPECT_EQ(r.recorder.getRingSize(), 1411200);
}

TEST(AudioRecorder, RecordToPlayInMidBarRecordsToTheBarLineThenLoopsTwoBars)
{
    RecorderRig r(48000.0f);
    r.rig.run(r.recorder, recorderRamp(48000 * 5)); // 2.5 bars
    r.mode(AudioRecorder::kPlay);
    r.rig.run(r.recorder, recorderRamp(48000 * 2)); // the bar ends after 1.5 s
    EXPECT_FALSE(r.recorder.isRecordingLatched());
    // Play was asked for at 240000 frames, and the next multiple of the 96000-frame bar is 288000,
    // so 576000 samples have been written.
    EXPECT_EQ(r.recorder.getWriteIndex(), 2 * 48000 * 6);
    EXPECT_EQ(r.recorder.loopFrames(), 192000);
    std::int64_t size = 0;
    const float progress = *static_cast<const float*>(r.recorder.getData(AudioRecorder::kProgressId, &size));
    EXPECT_GT(progress, 0.0f);
    EXPECT_LT(progress, 1.0f);
}

TEST(AudioRecorder, FourBarsFitAtSixtyBeatsPerMinuteAndDropToTwoAtFifty)
{
    RecorderRig sixty(44100.0f, 60.0);
    sixty.recorder.setParameter(AudioRecorder::kBars, 1.0f);
    sixty.recorder.tempoChanged(TransportChange::kTempo, 0.0);
    // Four bars are 16 beats of one second, 705600 frames, which is exactly the ring's capacity in
    // frames.
    EXPECT_EQ(sixty.recorder.loopFrames(), 705600);
    RecorderRig fifty(44100.0f, 50.0);
    fifty.recorder.setParameter(AudioRecorder::kBars, 1.0f);
    fifty.recorder.tempoChanged(TransportChange::kTempo, 0.0);
    // A bar now lasts 4.8 s or 211680 frames. Four would need 846720 frames, more than the ring
    // holds; three would fit, but the length drops straight to two.
    EXPECT_EQ(fifty.recorder.loopFrames(), 2 * 211680);
}

TEST(AudioRecorder, ProgressIsMinusOneWhenNotPlaying)
{
    RecorderRig r(44100.0f);
    std::int64_t size = 0;
    EXPECT_EQ(*static_cast<const float*>(r.recorder.getData(AudioRecorder::kProgressId, &size)), -1.0f);
    // The size answered is that of one float.
    EXPECT_EQ(size, 4);
}

TEST(AudioRecorder, ExportsTheBarsUpToTheLastBarLineAsTwentyFourBitStereoWithTheTempo)
{
    MemoryZ5Files files;
    RecorderRig r(44100.0f);
    r.recorder.setParameter(AudioRecorder::kBars, 0.0f); // 1 bar
    r.rig.run(r.recorder, recorderRamp(44100 * 3)); // 1.5 bars: the last bar line at 2 s
    ASSERT_TRUE(exportRecording(r.recorder, "take.wav"));
    const auto bytes = files.get("take.wav");
    ASSERT_TRUE(bytes.has_value());
    const SampleLoad load = loadImage(*bytes, 64);
    ASSERT_TRUE(load.result) << load.error;
    EXPECT_EQ(load.sample->numChannels, 2);
    EXPECT_EQ(load.sample->fileBits, 24);
    EXPECT_EQ(load.sample->sampleRate, 44100.0f);
    // 132300 frames were recorded, but the last complete bar ends at 88200, so the half bar after
    // it is left out.
    EXPECT_EQ(load.sample->numFrames, 88200);
    EXPECT_NEAR(load.sample->tempo, 120.0f, 0.01f);

    // Stopped in mid-bar: it records on to the bar line, and the export ends there.
    r.mode(AudioRecorder::kPause);
    // These 44100 frames are just what is missing to the second bar line at 176400, which makes
    // 352800 samples in the ring.
    r.rig.run(r.recorder, recorderRamp(44100));
    const std::int32_t stoppedAt = r.recorder.getWriteIndex();
    EXPECT_EQ(stoppedAt, 2 * 88200 * 2);
    ASSERT_TRUE(exportRecording(r.recorder, "after.wav"));
    // One bar again: the bar setting limits the export although two complete bars are in the ring.
    EXPECT_EQ(loadImage(*files.get("after.wav"), 64).sample->numFrames, 88200);
}

TEST(AudioRecorder, ExportsThatCannotBeWrittenAnswerFalse)
{
    MemoryZ5Files files;
    RecorderRig r(44100.0f);
    r.rig.run(r.recorder, recorderRamp(44100 * 3));
    // Makes the export fail part way through, so a file that was only begun must also answer
    // false.
    files.refuseWritesAfter(100);
    EXPECT_FALSE(exportRecording(r.recorder, "short.wav"));
    // Four characters with no terminating zero within the given size.
    const char unterminated[4] = { 'a', '.', 'w', 'v' };
    EXPECT_FALSE(r.recorder.setData(AudioRecorder::kExportId, unterminated, 4));
    EXPECT_FALSE(r.recorder.setData(AudioRecorder::kExportId, nullptr, 8));
    EXPECT_FALSE(files.contains("a.wv"));
}

TEST(AudioRecorder, PointCountsOutsideOneToThreeHundredTwentyAreRefused)
{
    RecorderRig r(44100.0f);
    for (const std::int32_t n : { 0, 321, -1 })
        EXPECT_FALSE(r.recorder.setData(AudioRecorder::kPointsId, &n, 4)) << n;
    const std::int32_t good = 320;
    // The count is valid here, so only the wrong size can cause the refusal.
    EXPECT_FALSE(r.recorder.setData(AudioRecorder::kPointsId, &good, 8));
    EXPECT_TRUE(r.recorder.setData(AudioRecorder::kPointsId, &good, 4));
    EXPECT_EQ(r.recorder.getPoints(), 320);
    r.rig.run(r.recorder, recorderRamp(44100 * 10));
    std::int64_t size = 0;
    EXPECT_NE(r.recorder.getData(AudioRecorder::kOverviewId, &size), nullptr);
    // An entry is two 16-bit values, minimum and maximum, so 320 points take 1280 bytes.
    EXPECT_EQ(size, 4 * 320);
}

TEST(AudioRecorder, SwitchingToRecordClearsTheRingWithoutAllocating)
{
    RecorderRig r(44100.0f);
    r.rig.run(r.recorder, recorderRamp(44100));
    r.mode(AudioRecorder::kPlay);
    // The ring is at 48510 of the bar's 88200 frames, so the switch back to recording comes while
    // play still waits for the bar line.
    r.rig.run(r.recorder, recorderRamp(4410));
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        r.mode(AudioRecorder::kRecord);
        r.recorder.prepare(&r.rig.info);
        // Read inside the scope, before the assertion macro can allocate anything of its own.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST(AudioRecorder, TheOverviewCompressesEachPointAndCountsItsAdvances)
{
    RecorderRig r(44100.0f);
    r.recorder.setParameter(AudioRecorder::kBars, 0.0f); // 1 bar: the finest view
    std::int64_t size = 0;
    // The counter is copied out, because the difference between two readings is what matters, not
    // its starting value.
    const std::int32_t before = *static_cast<const std::int32_t*>(r.recorder.getData(AudioRecorder::kOverviewCounterId, &size));
    PartSignal half = PartRig::silence(88200);
    std::fill(half.left.begin(), half.left.end(), 0.5f);
    std::fill(half.right.begin(), half.right.end(), 0.5f);
    r.rig.run(r.recorder, half); // one bar at 120 BPM
    const std::int32_t after = *static_cast<const std::int32_t*>(r.recorder.getData(AudioRecorder::kOverviewCounterId, &size));
    // One bar fills the whole view once, so the counter moves by the number of points, give or
    // take one at the edges.
    EXPECT_NEAR(after - before, AudioRecorder::kDefaultPoints, 1);
    const auto* view = static_cast<const AudioRecorder::OverviewEntry*>(r.recorder.getData(AudioRecorder::kOverviewId, &size));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(size, 4 * AudioRecorder::kDefaultPoints);
    // 0.5 → 0.75 → 0.9375 → 0.99609 of full scale; the minimum starts from 0.
    int compressed = 0;
    // Each step of the compression is 1 - (1 - x)², applied three times to 0.5. Scaled to 16 bits
    // and truncated, that gives 32639. Only more than half of the points must match, which leaves
    // room for ones that are not fully covered.
    for (int i = 0; i < AudioRecorder::kDefaultPoints; ++i)
        if (view[i].max == static_cast<std::int16_t>(0.99609375f * 32767.0f) && view[i].min == 0)
            ++compressed;
    EXPECT_GT(compressed, AudioRecorder::kDefaultPoints / 2);
}

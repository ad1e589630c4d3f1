#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "tests/dsp/effects/patch-parts/StepSequencerRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using S = StepSequencerV2;

TEST(StepSequencerV2Sanitized, IndicesOutsideTheTableChangeAndStoreNothing)
{
    LoneSeq s;
    for (int i : { -1, -1000, S::kNumParameters, S::kNumParameters + 1, 100000 }) {
        s.seq.setParameter(i, 0.7f);
        EXPECT_EQ(s.seq.getParameterInfo(i), nullptr);
        EXPECT_EQ(s.seq.getParameter(i), 0.0f);
    }
    EXPECT_EQ(valueOf(s.seq, S::kNumParameters - 1), 1.0f);
    EXPECT_EQ(valueOf(s.seq, 0), 1.0f - 1.0f); // On stays at its default
}

TEST(StepSequencerV2Sanitized, ABrokenBeatLengthKeepsTheLastValidClock)
{
    for (double broken : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        LoneSeq s;
        s.seq.setParameter(S::kOn, 1.0f);
        s.seq.setParameter(S::kPlay, 1.0f);
        s.block();
        s.info.samplesPerBeat = broken;
        s.info.beatsPerSample = broken;
        s.seq.tempoChanged(TransportChange::kTempo, 0.0);
        EXPECT_DOUBLE_EQ(s.seq.getSamplesPerBeat(), 24000.0);
        for (int b = 0; b < 200; ++b)
            s.block(512);
        EXPECT_TRUE(s.seq.isRunning());
        EXPECT_GT(s.seq.getPosition(), 0.0f);
    }
}

// ---- Children ----

TEST(StepSequencerV2Sanitized, APatternFileIsReadInIdleWithItsLinesChecked)
{
    TempDir dir;
    const std::string longLine(10000, '7');
    dir.write("Step Sequencer/A.stsq",
              "Param 1: 0.5\nParam -1: 0.9\nParam 2: -1\nParam 500: 0.5\nParam 178: 0.1\nParam 4: 7\n"
              "Param 5: -0.5\n" + longLine + "\nParam 6: 0.25\r\n");
    FileSeq s(dir.str());
    s.seq.setParameter(S::kPreset, 1.0f / 16.0f);
    EXPECT_EQ(s.seq.getNumSteps(), 16); // nothing before idle
    ScopedZ5LogCapture log(0);
    s.seq.idle();
    // The dropped lines are counted in one line naming the file: index −1, value −1, 500, 178
    // and the over-long line.
    ASSERT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
    EXPECT_EQ(ScopedZ5LogCapture::lines()[0], "StepSequencerV2: pattern file \"" + dir.str() +
                                                  "/Step Sequencer/A.stsq\" has 5 lines that do not read; they are skipped");
    EXPECT_EQ(s.seq.getNumSteps(), 16); // nor before the next block
    s.block();
    EXPECT_EQ(s.seq.getNumSteps(), 9);
    EXPECT_EQ(valueOf(s.seq, 25), 1.0f);           // index 2 with value −1 skipped
    EXPECT_EQ(valueOf(s.seq, 27), 1.0f);           // "Param 4: 7" clamped
    EXPECT_EQ(valueOf(s.seq, 28), 0.0f);           // "Param 5: -0.5" clamped
    EXPECT_EQ(valueOf(s.seq, 29), 0.25f);
    EXPECT_FLOAT_EQ(valueOf(s.seq, S::kPreset), 1.0f / 16.0f); // "Param 178" left the preset alone
    EXPECT_EQ(valueOf(s.seq, 22), 0.0f);
}

// A pattern that is missing or cut short mid-line says so in one visible line naming the file;
// the lines that read still load, and a missing file leaves the pattern as it was.
TEST(StepSequencerV2Sanitized, AMissingOrTruncatedPatternIsNamedInOneLogLine)
{
    struct Case {
        const char* name;
        const char* text; // null: no file
        int steps;        // after the load
        const char* said;
    };
    const Case cases[] = {
        { "missing", nullptr, 16, "\" did not open; the pattern stays as it was" },
        { "truncated", "Param 1: 0.2\nParam 2: 1\nPar", 4, "\" has 1 lines that do not read; they are skipped" },
        // Blank lines are no damage; a word for the index and a missing colon (no value) are.
        { "damaged", "Param 1: 0.2\n\n  \nParam two: 1\nParam 3 0.5\n", 4, "\" has 2 lines that do not read; they are skipped" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.text != nullptr)
            dir.write("Step Sequencer/A.stsq", c.text);
        FileSeq s(dir.str());
        s.seq.setParameter(S::kPreset, 1.0f / 16.0f);
        ScopedZ5LogCapture log(0);
        s.seq.idle();
        s.block();
        EXPECT_EQ(s.seq.getNumSteps(), c.steps);
        ASSERT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
        EXPECT_EQ(ScopedZ5LogCapture::lines()[0], "StepSequencerV2: pattern file \"" + dir.str() + "/Step Sequencer/A.stsq" + c.said);
    }
}

TEST(StepSequencerV2Sanitized, LongBlocksAndAnUnpreparedSequencerAreSafe)
{
    vqStreamInfo info;
    info.setSampleRate(48000.0f);
    S lone(nullptr, &info);
    std::uint64_t flags = 0;
    lone.process(nullptr, nullptr, 8192, &flags, 0);
    EXPECT_TRUE(lone.handleMidi(nullptr));
    SeqHost h({ SeqTestType::kTarget }, 128);
    h.block();
    h.key(60, 100);
    std::vector<float> big(8192 * 8);
    float* channels[8];
    for (int c = 0; c < 8; ++c)
        channels[c] = big.data() + c * 8192;
    h.seq->process(nullptr, channels, 8192, &flags, 0);
    EXPECT_GE(h.child(0)->notes(MidiEventCode::kNoteOn).size(), 1u);
}

TEST(StepSequencerV2Sanitized, RemovingTheTargetAndThenTheSequencerWhileBlocksRun)
{
    SeqHost h({ SeqTestType::kTarget, SeqTestType::kRecorder }, 128);
    h.block();
    h.idle();
    h.block();
    ASSERT_NE(h.seq->getTarget(), nullptr);
    h.key(60, 100);
    h.render(3000);
    ASSERT_TRUE(h.host.patch.removePart(1));
    h.render(3000);
    EXPECT_EQ(h.seq->getTarget(), nullptr);
    h.idle(); // frees the old array and the target with it
    h.render(6000);
    h.idle();
    h.render(6000);
    ASSERT_TRUE(h.host.patch.removePart(0));
    h.render(3000);
    h.idle();
    h.render(3000);
    EXPECT_EQ(h.host.patch.getNumParts(), 1);
}

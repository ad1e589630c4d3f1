/*
 * Pins down how queued MIDI events are merged with rendering inside a block. The synth renders up
 * to the next due event, dispatches it, and goes on until the block is full; the probe writes each
 * step to a trace that the tests compare. Entries keep their order of arrival, so one that is not
 * yet due holds back those behind it, and times left over are shortened by each block's length.
 */
#include "tests/dsp/instruments/base/template/ProbeSynth.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kMergeBlock = 256;

using MergeSynth = ProbeSynth<8, 0>;

// A probe synth driven as its owner would, with the trace started after prepare.
struct MergeUnit {
    MergeUnit() : unit(new MergeSynth())
    {
        synth = static_cast<MergeSynth*>(&unit.module());
        synth->trace.lines.clear();
    }
    // Keeps trace order, so lines of two kinds can be compared as one sequence. Searching
    // backwards from position 0 matches only at the start of a line.
    std::vector<std::string> traceOf(const char* prefixA, const char* prefixB = nullptr) const
    {
        std::vector<std::string> found;
        for (const std::string& l : synth->trace.lines)
            if (l.rfind(prefixA, 0) == 0 || (prefixB != nullptr && l.rfind(prefixB, 0) == 0))
                found.push_back(l);
        return found;
    }
    SynthUnit unit {nullptr, SynthStream::Settings{48000.0f, kMergeBlock}};
    MergeSynth* synth = nullptr;
};

} // namespace

TEST(Z5DaxSynthMerge, RendersUpToEachEventAndDispatchesOnePerPass)
{
    MergeUnit m;
    // The passes add up to the block: 5 + 5 + 246 = 256. The empty pass between the two notes
    // leaves no render line.
    m.unit.send(SynthMidi::controller(1, 5, 5));
    m.unit.send(SynthMidi::noteOn(60, 100, 10));
    m.unit.send(SynthMidi::noteOn(62, 100, 10));
    m.unit.block(kMergeBlock);
    const std::vector<std::string> expected = {"render 5", "cc 1=5 at 5", "render 5", "on 60 at 10", "on 62 at 10",
                                               "render 246"};
    EXPECT_EQ(m.traceOf("render", "cc"), std::vector<std::string>({"render 5", "cc 1=5 at 5", "render 5", "render 246"}));
    std::vector<std::string> merged;
    for (const std::string& l : m.synth->trace.lines)
        if (l.rfind("render", 0) == 0 || l.rfind("cc", 0) == 0 || l.rfind("on", 0) == 0)
            merged.push_back(l);
    EXPECT_EQ(merged, expected) << "the two notes at 10 are a zero-length pass apart";
}

TEST(Z5DaxSynthMerge, LaterEntriesWaitBehindEarlierOnesAndMoveOnByTheBlock)
{
    MergeUnit m;
    m.unit.send(SynthMidi::controller(1, 1, 300));
    // Due at 20 but queued behind the entry for 300. After one block their times are 300 - 256 =
    // 44 and 20 - 256 = -236, so the second is overdue and follows the first at once.
    m.unit.send(SynthMidi::controller(2, 2, 20));
    m.unit.block(kMergeBlock);
    EXPECT_TRUE(m.traceOf("cc").empty()) << "nothing is due in the first block";
    m.unit.block(kMergeBlock);
    EXPECT_EQ(m.traceOf("cc"), std::vector<std::string>({"cc 1=1 at 300", "cc 2=2 at 300"}))
        << "both at sample 44 of the second block";
}

TEST(Z5DaxSynthMerge, TimesBeyondTheHorizonWaitForeverAndPastOnesGoAtOnce)
{
    MergeUnit m;
    // 1 << 24 is 16777216 frames, far past the 768 rendered here.
    m.unit.send(SynthMidi::controller(3, 3, 1 << 24));
    m.unit.send(SynthMidi::pitchBend(0.5f, 2, 2, -40));
    for (int b = 0; b < 3; ++b)
        m.unit.block(kMergeBlock);
    EXPECT_TRUE(m.traceOf("cc").empty());
    EXPECT_EQ(m.traceOf("bend"), std::vector<std::string>({"bend at 0"}));
}

TEST(Z5DaxSynthMerge, RepeatedControllerValuesAreDroppedUntilTheyChange)
{
    MergeUnit m;
    // Leaves the servicing to this test, which needs exactly one call before the first message.
    m.unit.serviceBeforeBlocks = false;
    // Through the first serviceVoices the staging entry is controller 0 value 0.
    m.synth->serviceVoices(kMergeBlock);
    EXPECT_TRUE(m.unit.send(SynthMidi::controller(0, 0)));
    for (const int v : {100, 90, 100, 100})
        EXPECT_TRUE(m.unit.send(SynthMidi::controller(7, v)));
    m.unit.block(kMergeBlock);
    // Sending returns true even for dropped repeats. Controller 0 matches the entry already there,
    // and the last 100 repeats the one before it, so three of five remain.
    EXPECT_EQ(m.traceOf("cc"), std::vector<std::string>({"cc 7=100 at 0", "cc 7=90 at 0", "cc 7=100 at 0"}));
}

TEST(Z5DaxSynthMerge, ANoteAndAPedalAtOneTimeStartTheNoteUnsustainedThenSustainIt)
{
    MergeUnit m;
    // The pedal is sent first, yet the note starts first, without the sustained mark. The rest of
    // the block is 256 - 12 = 244 frames.
    m.unit.send(SynthMidi::controller(64, 127, 12));
    m.unit.send(SynthMidi::noteOn(60, 100, 12));
    m.unit.block(kMergeBlock);
    EXPECT_EQ(m.traceOf("v0"), std::vector<std::string>({"v0 start 60", "v0 sustain 1", "v0 render 244"}));
    EXPECT_TRUE(m.synth->voice(0).sustained);
}

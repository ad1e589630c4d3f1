/*
 * Exercises the slicer by running blocks through it and reading back its slice index, next
 * boundary and history. Tests set parameters first and then call ready, which seeds the random
 * generator and prepares the cutter, so the draws can be repeated. At 120 BPM and 44100 Hz a beat
 * is 22050 frames, and most frame counts here derive from that. The groove comes by another path:
 * idle asks the parent for it, and a block is run before the result is read.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// A parent that answers the groove id with its block.
struct GrooveParent : vqDSP_Parent {
    void* getData(std::uint32_t id, std::int64_t* size) override
    {
        // Counts requests for any id, including those answered with nothing.
        ++asked;
        if (id != BeatCutter::kGrooveId || answer == nullptr) {
            *size = 0;
            return nullptr;
        }
        *size = answerSize;
        return answer;
    }
    // Borrowed from the test, which edits the array between requests to change what the next one
    // sees.
    void* answer = nullptr;
    std::int64_t answerSize = 0;
    int asked = 0;
};

struct CutterRig {
    explicit CutterRig(vqDSP_Parent* parent = nullptr) : cutter(parent, &rig.info) {}
    void ready()
    {
        // Seeded before prepare, so draws made there are covered too.
        Conformance::seedModuleRandom(5);
        cutter.prepare(&rig.info);
    }
    // Must precede the cutter, whose constructor takes the address of this rig's info.
    PartRig rig;
    BeatCutter cutter;
};

} // namespace

TEST(BeatCutter, WithEveryProbabilityZeroItPlaysTheInputThroughTheSixteenHertzHighPass)
{
    CutterRig c;
    c.ready();
    const PartSignal in = c.rig.sine(1000.0, 0.5f, 44100);
    const PartSignal out = c.rig.run(c.cutter, in);
    // After the first crossfade the output follows the input (1 kHz passes the 16 Hz high-pass).
    double worst = 0.0;
    for (std::size_t i = 2000; i < in.left.size(); ++i) {
        // Dropping the half frame lets the index drift by one frame every two slices, about four
        // over this second of audio. The 100-frame margins absorb that as well as the 44-frame
        // crossfades.
        const std::size_t intoSlice = i % 5512; // a 1/16 slice at 120 BPM is 5512.5 frames
        if (intoSlice < 100 || intoSlice > 5412)
            continue; // the 1 ms crossfades at the boundaries
        worst = std::max(worst, static_cast<double>(std::fabs(out.left[i] - in.left[i])));
    }
    EXPECT_LT(worst, 0.02);
    EXPECT_EQ(c.cutter.getLastMode(), BeatCutter::kModeLive);
    EXPECT_EQ(c.cutter.getLastBack(), 0);
}

TEST(BeatCutter, TheRepeatButtonReplaysEveryOddSliceNeverTwiceInARow)
{
    CutterRig c;
    c.cutter.setParameter(BeatCutter::kRepeatNow, 1.0f);
    c.ready();
    const PartSignal in = c.rig.sine(300.0, 0.5f, 256);
    int lastRepeat = -10;
    for (int block = 0; block < 2000; ++block) {
        // Index and boundary are read before the run because a block that crosses a boundary moves
        // them. Blocks of 256 frames are far shorter than a slice, so a block crosses one boundary
        // at most.
        const int slice = c.cutter.getSliceIndex();
        const double boundary = c.cutter.getNextBoundary();
        c.rig.run(c.cutter, in);
        if (c.cutter.getNextBoundary() != boundary && c.cutter.getRepeatCounter() > 0) {
            EXPECT_EQ(slice % 2, 1) << block;
            EXPECT_GT(block - lastRepeat, 1) << block;
            EXPECT_GT(c.cutter.getLastBack(), 0);
            lastRepeat = block;
        }
    }
    // Proves that a repeat happened at all; otherwise the checks inside the loop would pass
    // without being reached.
    EXPECT_GT(lastRepeat, 0);
}

TEST(BeatCutter, AReorderBeyondTheHistoryPlaysTheLiveInput)
{
    CutterRig c;
    c.cutter.setParameter(BeatCutter::kReorderNow, 1.0f);
    c.ready();
    // The first boundary has no history: whatever k it drew, it plays k frames back (live).
    c.rig.run(c.cutter, PartRig::silence(64));
    EXPECT_LE(c.cutter.getLastBack(), 7);
    // The first boundary has added one slice to the history, fewer than the seven a draw may ask
    // for.
    EXPECT_EQ(c.cutter.getHistoryCount(), 1);
}

TEST(BeatCutter, AfterTheTailTheHistoryIsEmptyAndTheSliceFollowsTheSong)
{
    CutterRig c;
    c.ready();
    c.rig.run(c.cutter, c.rig.sine(300.0, 0.5f, 22050));
    EXPECT_GT(c.cutter.getHistoryCount(), 0);
    c.rig.run(c.cutter, PartRig::silence(44100), ProcessFlags::kInputSilent);
    EXPECT_EQ(c.cutter.getHistoryCount(), 0);
    const double bps = c.rig.info.beatsPerSample;
    const double lastBlock = c.rig.info.songPosition - 128.0 * bps;
    // The reference is the start of the four-beat bar, moved 44 frames earlier. For a block
    // starting at beat 2.994 it is about -0.002, so 3.246 / 0.25 + 0.1 is about 13.08 and the
    // expected slice is 13. The added 0.1 counts a position just short of a boundary as already
    // past it.
    const double ref = std::floor(lastBlock / 4.0) * 4.0 - 44.0 * bps;
    const int expected = static_cast<int>(std::floor((lastBlock + 0.25 - ref) / 0.25 + 0.1)) % 16;
    EXPECT_EQ(c.cutter.getSliceIndex(), expected);
}

TEST(BeatCutter, PatternDataTakesExactlySixteenBytes)
{
    CutterRig c;
    c.ready();
    std::uint8_t pattern[16];
    std::memset(pattern, 7, sizeof pattern);
    EXPECT_FALSE(c.cutter.setData(BeatCutter::kPatternId, pattern, 15));
    EXPECT_FALSE(c.cutter.setData(BeatCutter::kPatternId, pattern, 17));
    std::int64_t size = 0;
    // The pointer stays a live view of the pattern: the value 7 shows through it after the
    // accepted write without asking again. Before that, 240 shows that the refused writes changed
    // nothing.
    auto* held = static_cast<const std::uint8_t*>(c.cutter.getData(BeatCutter::kPatternId, &size));
    ASSERT_EQ(size, 16);
    EXPECT_EQ(held[0], 240);
    EXPECT_TRUE(c.cutter.setData(BeatCutter::kPatternId, pattern, 16));
    EXPECT_EQ(held[0], 7);
    c.cutter.getData(BeatCutter::kDisplayedStepId, &size);
    EXPECT_EQ(size, 4);
}

TEST(BeatCutter, SpeedSettingsCutTheBarIntoTheirSlices)
{
    struct Case {
        int step;
        int count;
        double beats;
    };
    // Steps 0 and 2 spread their slices over eight beats, 16 × 0.5 and 12 × 2/3, while steps 1 and
    // 3 span four.
    const Case cases[] = { { 0, 16, 0.5 }, { 1, 16, 0.25 }, { 2, 12, 2.0 / 3.0 }, { 3, 12, 1.0 / 3.0 } };
    for (const Case& s : cases) {
        CutterRig c;
        c.cutter.setParameter(BeatCutter::kSpeed, BeatCutter::typeSpeed()->fromStep(s.step));
        c.ready();
        EXPECT_EQ(c.cutter.getSliceCount(), s.count);
        EXPECT_DOUBLE_EQ(c.cutter.getSliceBeats(), s.beats);
        c.rig.run(c.cutter, PartRig::silence(128));
        const double first = c.cutter.getNextBoundary();
        // One slice plus 128 frames crosses exactly one more boundary. For a quarter beat that is
        // 5512 + 128 = 5640 frames; the extra also covers the truncated fraction.
        c.rig.run(c.cutter, PartRig::silence(static_cast<std::size_t>(s.beats * 22050.0) + 128));
        EXPECT_NEAR(c.cutter.getNextBoundary() - first, s.beats, 1e-6) << s.step;
    }
}

TEST(BeatCutter, TheGrooveIsAskedEveryTenthIdleAndRefusedWhenShortOrNotFinite)
{
    GrooveParent parent;
    CutterRig c(&parent);
    c.ready();
    float offsets[16] = {};
    offsets[1] = 0.05f;
    parent.answer = offsets;
    parent.answerSize = 8; // too short
    c.cutter.idle();
    EXPECT_EQ(parent.asked, 1);
    // The first idle asked at once; these nine must not, and the tenth after it asks again.
    for (int i = 0; i < 9; ++i)
        c.cutter.idle();
    EXPECT_EQ(parent.asked, 1);
    c.rig.run(c.cutter, PartRig::silence(128));
    EXPECT_EQ(c.cutter.getGroove().getOffsetAt(0.25), 0.0);

    // One bad entry discards the whole set: the valid 0.05 at index 1 is not taken over either.
    offsets[3] = std::nanf("");
    parent.answerSize = 64;
    c.cutter.idle();
    EXPECT_EQ(parent.asked, 2);
    c.rig.run(c.cutter, PartRig::silence(128));
    EXPECT_EQ(c.cutter.getGroove().getOffsetAt(0.25), 0.0);

    offsets[3] = 0.0f;
    for (int i = 0; i < 10; ++i)
        c.cutter.idle();
    c.rig.run(c.cutter, PartRig::silence(128));
    // Index 1 belongs to the second sixteenth, at 0.25 beats, so its offset appears there.
    EXPECT_NEAR(c.cutter.getGroove().getOffsetAt(0.25), 0.05, 1e-6);
}

TEST(BeatCutterSanitized, EveryEventKindForcedStaysFiniteOnLongBlocks)
{
    CutterRig c;
    for (const int index : { BeatCutter::kRepeat, BeatCutter::kReorder, BeatCutter::kGate, BeatCutter::kScratch, BeatCutter::kFreeze,
                             BeatCutter::kRandomRate, BeatCutter::kRandomSweep })
        c.cutter.setParameter(index, 1.0f);
    c.cutter.setParameter(BeatCutter::kGateTime, 0.0f);
    c.ready();
    for (int type = 0; type <= BeatCutter::kScratchOctaveDown; ++type) {
        c.cutter.setParameter(BeatCutter::kScratchType, BeatCutter::typeScratchType()->fromStep(type));
        // Blocks of 8192 frames are longer than a 5512.5-frame slice, so every block has to deal
        // with at least one boundary inside it. The cutter itself is kept across the types and
        // carries its state from one to the next.
        PartRig longRig(44100.0f, 8192);
        const PartSignal out = longRig.run(c.cutter, longRig.sine(200.0, 1.0f, 8192 * 8));
        for (std::size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << type << " " << i;
    }
}

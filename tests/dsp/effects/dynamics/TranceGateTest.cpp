/*
 * Checks a TranceGate's step timing, envelope, pattern records, groove and high-pass level limit.
 * Most tests build a TranceHost, which puts the gate into a patch with a running song and feeds it
 * a constant, so that the output shows the gain directly. The groove test instead gives the gate a
 * parent whose offsets and byte count it changes between idle calls. Settings go in before
 * prepare, and the song moves on only after a block is processed, so the gate sees the position at
 * which that block starts.
 */
#include "dsp/effects/dynamics/TranceGate.h"

#include "dsp/base/FourCharCode.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using TG = TranceGate;

constexpr float kTranceRate = 44100.0f;
constexpr double kTranceTempo = 120.0;
constexpr double kTranceSixteenthSamples = 5512.5; // 44100 × 60 / 120 / 4
constexpr float kTranceFilterOff = 0.0f;
constexpr float kTranceMaxSwing = 1.0f;

// Both operands are cast before the division, since an integer division would give 0 for every
// step below the count.
float tranceNormalisedStep(const vqParameterType* type, int step)
{
    return static_cast<float>(step) / static_cast<float>(type->getNumSteps());
}

// A patch at 44.1 kHz and 120 BPM holding one TranceGate made by type name, prepared with
// `settings`; the song starts at `position` beats.
struct TranceHost {
    explicit TranceHost(std::initializer_list<std::pair<int, float>> settings = {}, double position = 0.0)
        : host(kTranceRate, 128)
    {
        Conformance::SongPosition::start(host.info, kTranceTempo, position, 4.0);
        // The cast gives null when the patch returns a part of another type. The fatal gtest
        // assertions cannot be used in a constructor, hence EXPECT_NE followed by an explicit
        // return.
        gate = dynamic_cast<TG*>(host.insert("TranceGate"));
        EXPECT_NE(gate, nullptr);
        if (gate == nullptr)
            return;
        // Part 0 is the gate inserted above. The values are set before prepare so that the gate
        // starts from them.
        for (const auto& [index, value] : settings)
            host.patch.setPartParameter(0, index, value);
        host.patch.prepare(&host.info);
    }

    // `frames` of the constant `value` on both channels in blocks of `block`, the song moving on;
    // calls `each` after every block with the frames done so far.
    template <typename Each>
    PartSignal run(std::size_t frames, float value, std::size_t block, Each&& each)
    {
        PartSignal out = PartRig::silence(frames);
        std::vector<float> l(block), r(block);
        for (std::size_t at = 0; at < frames; at += block) {
            // The last block may be shorter: 16537 frames in blocks of 128 end with one of 25.
            const std::size_t n = std::min(block, frames - at);
            // The gate works in place and overwrites the buffers, so the constant has to be
            // written again for every block.
            std::fill(l.begin(), l.end(), value);
            std::fill(r.begin(), r.end(), value);
            float* io[2] = { l.data(), r.data() };
            std::uint64_t flags = 0;
            gate->process(io, io, static_cast<std::int64_t>(n), &flags, 0);
            std::copy_n(l.begin(), n, out.left.begin() + static_cast<std::ptrdiff_t>(at));
            std::copy_n(r.begin(), n, out.right.begin() + static_cast<std::ptrdiff_t>(at));
            // Advancing by n and not by the block size keeps the song in step with the samples
            // rendered, also after a short last block.
            Conformance::SongPosition::advance(host.info, static_cast<std::int64_t>(n));
            each(at + n);
        }
        return out;
    }
    PartSignal run(std::size_t frames, float value, std::size_t block = 128)
    {
        return run(frames, value, block, [](std::size_t) {});
    }

    PartPatch host;
    TG* gate = nullptr;
};

// A parent answering the groove id with `bytes` of `offsets`.
struct TranceGrooveParent : vqDSP_Parent {
    void* getData(std::uint32_t id, std::int64_t* size) override
    {
        if (id != TG::kGrooveId) {
            *size = 0;
            return nullptr;
        }
        *size = bytes;
        return offsets;
    }
    float offsets[16] = {};
    // Separate from the array so that a test can announce fewer bytes than the 64 that the sixteen
    // floats take.
    std::int64_t bytes = sizeof offsets;
};

// Returns a copy of the counter, so a value taken before a change can be compared with one taken
// after it.
std::uint32_t tranceCounter(TG& gate)
{
    std::int64_t size = 0;
    return *static_cast<const std::uint32_t*>(gate.getData(TG::kChangeCounterId, &size));
}

} // namespace

TEST(TranceGate, SixteenthStepsAt120BpmAndSwingStretchesEvenStepsAndShortensOddOnes)
{
    TranceHost straight;
    straight.run(1, 0.5f);
    // The increment is the fraction of a step covered per sample, here 1 / 5512.5 or about
    // 0.000181.
    EXPECT_NEAR(straight.gate->getPhaseIncrement(), 1.0 / kTranceSixteenthSamples, 1e-9);

    TranceHost swung({ { TG::kSwing, kTranceMaxSwing } });
    swung.run(1, 0.5f);
    EXPECT_NEAR(swung.gate->getPhaseIncrement(), (5.0 / 6.0) / kTranceSixteenthSamples, 1e-9);
    std::size_t secondStepAt = 0;
    float oddIncrement = 0.0f;
    // Blocks of one frame let the callback see the step change to the sample. At 6/5 of 5512.5 the
    // first step lasts 6615 samples, so 8000 frames are enough to reach the second.
    swung.run(8000, 0.5f, 1, [&](std::size_t done) {
        // The test for 0 keeps the first sample of the step; without it later samples of the same
        // step would overwrite the start and its increment.
        if (secondStepAt == 0 && swung.gate->getStepIndex() == 1) {
            secondStepAt = done;
            oddIncrement = swung.gate->getPhaseIncrement();
        }
    });
    // Fatal because the sums below need a real start position; 0 means that step 1 was never seen.
    ASSERT_GT(secondStepAt, 0u);
    // Even steps run at 5/6 of the grid speed: the first lasts 6/5 of a sixteenth.
    EXPECT_NEAR(static_cast<double>(secondStepAt), 1.0 + kTranceSixteenthSamples * 6.0 / 5.0, 2.0);
    // Odd steps at 7/6 of the speed that reaches the next grid point (half a beat) from where they start.
    const double samplesPerBeat = kTranceRate * 60.0 / kTranceTempo;
    // Half a beat is the end of the second sixteenth. With the step starting 6615 samples in, at
    // 0.3 beats, 0.2 beats or 4410 samples remain, and the expected increment is 7/6 / 4410, about
    // 0.000265.
    const double beatsLeft = 0.5 - static_cast<double>(secondStepAt - 1) / samplesPerBeat;
    const double odd = (7.0 / 6.0) / (beatsLeft * samplesPerBeat);
    EXPECT_NEAR(oddIncrement, odd, odd * 1e-3) << "within a sample of where the step started";
}

TEST(TranceGate, StraightRisesToUnityWithinTheAttackAndReleasesFromHalfTheStep)
{
    TranceHost host({ { TG::kFilterMode, kTranceFilterOff } });
    const std::size_t frames = static_cast<std::size_t>(3 * kTranceSixteenthSamples);
    // With an input of 1 and the filter off, each output sample can be read as the gain at that
    // moment.
    const PartSignal out = host.run(frames, 1.0f);
    const auto step = static_cast<std::size_t>(kTranceSixteenthSamples); // the second step starts here
    for (const std::vector<float>* channel : { &out.left, &out.right }) {
        const std::vector<float>& g = *channel;
        EXPECT_NEAR(g[step + 200], 1.0f, 0.01f) << "within the attack";
        EXPECT_NEAR(g[step + step / 4], 1.0f, 0.01f);
        // Multiplying before dividing matters with integers: 5512 * 45 / 100 is 2480, whereas 45 /
        // 100 alone would be 0. This point lies just before the release at half the step, the next
        // one (3307 samples in) just after it.
        EXPECT_NEAR(g[step + step * 45 / 100], 1.0f, 0.01f);
        EXPECT_LT(g[step + step * 6 / 10], 0.9f) << "released from half the step";
        EXPECT_LT(g[step + step * 9 / 10], 0.1f);
    }

    // With Mix at 0 the gate must not show at all, so the constant has to come back unchanged in
    // every sample.
    TranceHost dry({ { TG::kFilterMode, kTranceFilterOff }, { TG::kMix, 0.0f } });
    const PartSignal passed = dry.run(2048, 0.3f);
    for (float s : passed.left)
        ASSERT_FLOAT_EQ(s, 0.3f);
}

TEST(TranceGate, OnlyThePatternsStepsPlayAndNegativePositionsKeepTheStepInRange)
{
    const float llrr = tranceNormalisedStep(TG::typePattern(), 8); // "LL/RR Pan", 4 steps
    TranceHost host({ { TG::kPattern, llrr } });
    char text[64] = {};
    host.gate->getParameterInfo(TG::kPattern)->type->formatValue(text, sizeof text, llrr);
    EXPECT_STREQ(text, "LL/RR Pan");
    std::set<int> seen;
    // Twelve sixteenths take a pattern of four steps round three times. The callback runs every 64
    // samples, far more often than steps change, so a step outside the pattern would turn up in
    // the set.
    host.run(static_cast<std::size_t>(12 * kTranceSixteenthSamples), 0.5f, 64, [&](std::size_t) {
        seen.insert(host.gate->getStepIndex());
    });
    EXPECT_EQ(seen, (std::set<int> { 0, 1, 2, 3 }));

    // -3.3 beats is -13.2 sixteenths. The C++ remainder of a negative number is negative or zero,
    // so a step index taken straight from it could fall below 0. The run covers 5 beats and
    // therefore also crosses position 0.
    TranceHost early({}, -3.3);
    bool inRange = true;
    early.run(static_cast<std::size_t>(20 * kTranceSixteenthSamples), 0.5f, 32, [&](std::size_t) {
        inRange = inRange && early.gate->getStepIndex() >= 0 && early.gate->getStepIndex() < 16;
    });
    EXPECT_TRUE(inRange);
}

TEST(TranceGate, SlotRecordsAreCheckedAndTheBuiltInsComeBack)
{
    TranceHost host;
    TG& gate = *host.gate;
    const std::uint32_t start = tranceCounter(gate);
    std::int64_t size = -1;

    const std::uint8_t one = 7;
    // A single byte is accepted and counted as a change, yet the slot stays empty: it answers null
    // with size 0, while the record id still gives the built-in pattern of 16 steps.
    EXPECT_TRUE(gate.setData(TG::kFirstSlotId, &one, 1));
    EXPECT_EQ(tranceCounter(gate), start + 1);
    EXPECT_EQ(gate.getData(TG::kFirstSlotId, &size), nullptr);
    EXPECT_EQ(size, 0);
    const auto* record = static_cast<const std::uint8_t*>(gate.getData(TG::kFirstRecordId, &size));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(size, TG::kRecordBytes);
    EXPECT_EQ(record[0], 16);
    EXPECT_EQ(record[TG::kRecordBytes - 1], 75);

    // Each of the three records is wrong in one way only. This one has a valid count of 8 but is a
    // byte too long; the other two have the right length but a step count of 0 or 33.
    std::vector<std::uint8_t> big(TG::kRecordBytes + 1, 75);
    big[0] = 8;
    std::vector<std::uint8_t> zero(TG::kRecordBytes, 75);
    zero[0] = 0;
    std::vector<std::uint8_t> over(TG::kRecordBytes, 75);
    over[0] = 33;
    const std::uint8_t badCounts[] = { 0, 33 };
    const std::uint32_t before = tranceCounter(gate);
    EXPECT_FALSE(gate.setData(TG::kFirstSlotId + 2, big.data(), static_cast<std::int64_t>(big.size())));
    EXPECT_FALSE(gate.setData(TG::kFirstSlotId + 2, zero.data(), static_cast<std::int64_t>(zero.size())));
    EXPECT_FALSE(gate.setData(TG::kFirstSlotId + 2, over.data(), static_cast<std::int64_t>(over.size())));
    for (std::uint8_t count : badCounts)
        EXPECT_FALSE(gate.setData(TG::kStepCountId, &count, 1)) << int(count);
    // Refused data must leave no trace: neither the change counter nor the step count of 16 may
    // have moved.
    EXPECT_EQ(tranceCounter(gate), before);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(gate.getData(TG::kStepCountId, &size)), 16u);

    const std::uint8_t four = 4;
    EXPECT_TRUE(gate.setData(TG::kStepCountId, &four, 1));
    EXPECT_EQ(*static_cast<const std::uint32_t*>(gate.getData(TG::kStepCountId, &size)), 4u);
    std::vector<std::uint8_t> edited(TG::kRecordBytes, 150);
    edited[0] = 2;
    EXPECT_TRUE(gate.setData(TG::kFirstSlotId + 5, edited.data(), static_cast<std::int64_t>(edited.size())));
    EXPECT_NE(gate.getData(TG::kFirstSlotId + 5, &size), nullptr);

    // An untouched gate supplies the built-in records to compare with, so the test needs no copy
    // of the tables.
    TG fresh(nullptr, &host.host.info);
    // Read again just before the next call, because the accepted edits above have raised the
    // counter. The call itself brings the built-ins back without raising it.
    const std::uint32_t counted = tranceCounter(gate);
    EXPECT_TRUE(gate.setData(fourCharCode("PTCC"), nullptr, 0));
    EXPECT_EQ(tranceCounter(gate), counted);
    for (std::uint32_t p = 0; p < TG::kNumPatterns; ++p) {
        std::int64_t a = 0, b = 0;
        const void* mine = gate.getData(TG::kFirstRecordId + p, &a);
        const void* theirs = fresh.getData(TG::kFirstRecordId + p, &b);
        ASSERT_EQ(a, b);
        EXPECT_EQ(std::memcmp(mine, theirs, static_cast<std::size_t>(a)), 0) << "pattern " << p + 1;
        // Getting the right record back is not enough: the slot must be empty too, including the
        // one that was filled with a two-step record above.
        EXPECT_EQ(gate.getData(TG::kFirstSlotId + p, &a), nullptr);
    }
    EXPECT_FALSE(gate.setData(fourCharCode("ABCD"), nullptr, 0));
}

TEST(TranceGate, TheGrooveIsTakenFromIdleOnlyWhenWholeAndFinite)
{
    PartRig rig(kTranceRate, 128);
    TranceGrooveParent parent;
    TG gate(&parent, &rig.info);
    gate.prepare(&rig.info);
    const PartSignal in = rig.sine(300.0, 0.5f, 128);

    parent.offsets[1] = 0.05f;
    parent.bytes = 8;
    gate.idle();
    rig.run(gate, in);
    EXPECT_EQ(gate.getGroove().getOffsetAt(0.25), 0.0) << "8 bytes are refused";

    parent.bytes = sizeof parent.offsets;
    // The bad value sits in entry 2 while the check reads position 0.25, which is entry 1. The
    // offset there staying at 0 shows that one bad entry makes the gate refuse the whole groove.
    parent.offsets[2] = std::numeric_limits<float>::quiet_NaN();
    // One idle call need not lead to a request, so the loop makes as many calls as the gate takes
    // between two of them.
    for (int i = 0; i < TG::kIdleCallsPerGroove; ++i)
        gate.idle();
    rig.run(gate, in);
    EXPECT_EQ(gate.getGroove().getOffsetAt(0.25), 0.0) << "a NaN offset is refused";

    parent.offsets[2] = 0.0f;
    for (int i = 0; i < TG::kIdleCallsPerGroove; ++i)
        gate.idle();
    // The offsets fetched in idle reach the groove in use by way of processing, and the test
    // allows two blocks for that.
    rig.run(gate, in);
    rig.run(gate, in);
    EXPECT_NEAR(gate.getGroove().getOffsetAt(0.25), 0.05, 1e-6) << "within two blocks";
}

// The patch host keeps no groove: it answers 'grve' with nothing, so a TranceGate in a real
// patch keeps straight steps however often the patch's idle lets it ask, and plays exactly as
// one that never asked.
TEST(TranceGate, InAPatchTheGrooveStaysStraightForThePatchHasNone)
{
    TranceHost asked;
    TranceHost never;
    // Starts at -1 so that a 0 afterwards proves the patch wrote the size.
    std::int64_t size = -1;
    EXPECT_EQ(asked.host.patch.getData(TG::kGrooveId, &size), nullptr);
    EXPECT_EQ(size, 0);
    for (int i = 0; i < 3 * TG::kIdleCallsPerGroove; ++i)
        asked.host.patch.idle();
    // Both hosts have the same settings, input and start position and differ only in the idle
    // calls, so the samples can be compared for exact equality.
    const PartSignal withIdle = asked.run(static_cast<std::size_t>(8 * kTranceSixteenthSamples), 0.5f);
    const PartSignal without = never.run(static_cast<std::size_t>(8 * kTranceSixteenthSamples), 0.5f);
    for (const double position : { 0.0, 0.25, 0.5, 1.75, 3.5 })
        EXPECT_EQ(asked.gate->getGroove().getOffsetAt(position), 0.0) << position;
    EXPECT_EQ(withIdle.left, without.left);
    EXPECT_EQ(withIdle.right, without.right);
}

TEST(TranceGate, TheBuiltInPatternsHoldTheirStepCountsAndFirstSteps)
{
    TG gate(nullptr, nullptr);
    // Indexed from 0, while the failure message counts patterns from 1: the 4 at index 8 is
    // reported as pattern 9.
    const int counts[TG::kNumPatterns] = { 16, 16, 16, 16, 16, 16, 16, 16, 4,  16, 16, 16, 16, 16, 28, 8,
                                           16, 16, 12, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16 };
    for (int p = 0; p < TG::kNumPatterns; ++p) {
        std::int64_t size = 0;
        const auto* record = static_cast<const std::uint8_t*>(gate.getData(TG::kFirstRecordId + static_cast<std::uint32_t>(p), &size));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record[0], counts[p]) << "pattern " << p + 1;
    }
    std::int64_t size = 0;
    // "Keyed 1", step 1: gate 56, cutoff 56, resonance 150, level 75, pan 40; "Pulse" step 1 level 96.
    const auto* keyed = static_cast<const std::uint8_t*>(gate.getData(TG::kFirstRecordId + 15, &size));
    const std::uint8_t keyedFirst[] = { 56, 56, 150, 75, 40 };
    // Byte 0 of a record is the step count, so the five bytes of step 1 start at byte 1 and its
    // level is byte 4.
    EXPECT_EQ(std::memcmp(keyed + 1, keyedFirst, sizeof keyedFirst), 0);
    EXPECT_EQ(static_cast<const std::uint8_t*>(gate.getData(TG::kFirstRecordId + 1, &size))[4], 96);
}

TEST(TranceGate, AnHpCutoffPastTheStabilityLimitLowersTheLevelAndCapsTheFrequency)
{
    // HP with the cutoff at its top: x far above the stability limit, so the first step's level 2
    // falls by 1 / (1 + o); LP with the same cutoff keeps it.
    TranceHost high({ { TG::kFilterMode, 0.75f }, { TG::kCutoff, 1.0f } });
    TranceHost low({ { TG::kFilterMode, 0.25f }, { TG::kCutoff, 1.0f } });
    // One sample is enough to read the level of the first step. Falling from 2 to below 0.05
    // requires 1 + o to be above 40.
    high.run(1, 0.5f);
    low.run(1, 0.5f);
    EXPECT_FLOAT_EQ(low.gate->getLevel(), 2.0f);
    EXPECT_LT(high.gate->getLevel(), 0.05f);
    // Continues on the same gate, so the finite check covers the filter running on at the capped
    // frequency.
    const PartSignal out = high.run(4096, 0.5f);
    for (float s : out.left)
        ASSERT_TRUE(std::isfinite(s));
}

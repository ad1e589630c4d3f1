/*
 * Checks a delay with five taps and a feedback loop that runs from a chosen tap back to the input
 * or to another tap. Some tests read texts, targets and data blocks straight after setting
 * parameters; others render buffers and look for echoes at positions worked out from the master
 * time. Tap positions are fractions of that time, so a change of sync, tempo or delay moves all
 * the taps together. Changes glide or crossfade while sound is running, which is why rendering
 * tests first play silence until the levels have settled.
 */
#include "dsp/effects/delays/MultiTapDelay.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/DspBlockRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using MultiTapRig = DelayKitRig<MultiTapDelay>;

int multiTap(int tap, MultiTapDelay::TapField field) { return MultiTapDelay::tapIndex(tap, field); }

// The normalised value of a From or To list entry.
float multiTapListValue(int step, int steps) { return static_cast<float>(step) / static_cast<float>(steps); }

// Fully wet, free time `delay`, settled after prepare.
void makeMultiTapPlain(MultiTapRig& rig, float delay, float feedback)
{
    // The free time follows a square law, 4 s times the square of the value: 0.25 gives 250 ms and
    // 1.0 the full 4 s.
    rig.setAtOnce({ { MultiTapDelay::kSync, 0.0f }, { MultiTapDelay::kDelay, delay },
                    { MultiTapDelay::kFeedback, feedback }, { MultiTapDelay::kMix, 1.0f } });
    std::vector<float> left(22050, 0.0f), right(22050, 0.0f);
    rig.render(left, right); // the written signal fades in
}

// The position is truncated to a frame, and the extra 1 takes in the last frame of the window. The
// position must not be smaller than halfWidth, because the unsigned subtraction would wrap.
float multiTapPeakAround(const std::vector<float>& x, double at, std::size_t halfWidth)
{
    const auto centre = static_cast<std::size_t>(at);
    return peakAbs(x, centre - halfWidth, centre + halfWidth + 1);
}

} // namespace

TEST(MultiTapDelay, TimesShowInMillisecondsOrSecondsAndParseMillisecondsAboveTheMaximum)
{
    const MultiTapDelay::vqParameterTypeDelay& free = *MultiTapDelay::typeFreeDelay();
    // A quarter squared is 1/16 of 4 s, hence 250 ms, and a half squared gives 1 s, where the text
    // changes to seconds.
    EXPECT_EQ(delayKitText(free, 0.25f), "250");
    EXPECT_EQ(delayKitUnit(free, 0.25f), " ms");
    EXPECT_EQ(delayKitText(free, 0.5f), "1.00");
    EXPECT_EQ(delayKitUnit(free, 0.5f), " s");
    // 250 is above the maximum of 4 and so cannot mean seconds; sqrt(0.25 / 4) gives the value
    // 0.25. The "1" below is within the range and is read as seconds.
    EXPECT_FLOAT_EQ(free.parseValue("250", 0.0f), 0.25f); // 250 ms of the 4 s maximum
    EXPECT_FLOAT_EQ(free.parseValue("1", 0.0f), 0.5f);    // 1 s
    // A number below the range is clamped to the bottom, while text without a number gives back
    // the fallback passed in.
    EXPECT_FLOAT_EQ(free.parseValue("-3", 0.7f), 0.0f);
    EXPECT_FLOAT_EQ(free.parseValue("x", 0.7f), 0.7f);
    const MultiTapDelay::vqParameterTypeDelay& synced = *MultiTapDelay::typeSyncedDelay();
    EXPECT_EQ(delayKitText(synced, 0.25f), "4.00");
    EXPECT_EQ(delayKitUnit(synced, 0.25f), "/16th");

    // Delay 0 free is still 0.4 ms.
    MultiTapRig rig(48000.0f);
    rig.module->setParameter(MultiTapDelay::kSync, 0.0f);
    rig.module->setParameter(MultiTapDelay::kDelay, 0.0f);
    // 0.4 ms is 19.2 frames at 48 kHz, so the master time keeps its fraction instead of being a
    // whole number of frames.
    EXPECT_NEAR(rig.module->getMasterTime(), 0.0004f * 48000.0f, 1e-3f);
}

TEST(MultiTapDelay, SyncedTimesFollowTheTempoAndAreHalvedToFitTheLine)
{
    MultiTapRig rig(48000.0f, 60.0);
    MultiTapDelay& delay = *rig.module;
    // Starting from -1 shows that getData writes the size in the refused case too, where it has to
    // become 0.
    std::int64_t size = -1;
    delay.setParameter(MultiTapDelay::kDelay, 1.0f); // "8/4": 8 s at 60 BPM
    EXPECT_NEAR(delay.getMasterTime(), 4.0f * 48000.0f, 1.0f);
    // A null result reports that the chosen division had to be halved; once the time fits, the
    // same id returns a block of 8 bytes.
    EXPECT_EQ(delay.getData(MultiTapDelay::kFitsDataId, &size), nullptr);
    EXPECT_EQ(size, 0);
    delay.setParameter(MultiTapDelay::kDelay, 0.5f); // "1/4D": 1.5 s
    EXPECT_NEAR(delay.getMasterTime(), 1.5f * 48000.0f, 1.0f);
    EXPECT_NE(delay.getData(MultiTapDelay::kFitsDataId, &size), nullptr);
    EXPECT_EQ(size, 8);
    rig.info.setTempo(120.0);
    // The tempo in the transport info counts only once the delay is told. The same 1.5 beats then
    // last 0.75 s.
    delay.tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_NEAR(delay.getMasterTime(), 0.75f * 48000.0f, 1.0f);
}

TEST(MultiTapDelay, GainsFeedbackAndTheLoopPoints)
{
    MultiTapRig rig(48000.0f);
    MultiTapDelay& delay = *rig.module;
    delay.setParameter(MultiTapDelay::kMix, 1.0f);
    for (int tap = 0; tap < MultiTapDelay::kNumTaps; ++tap)
        delay.setParameter(multiTap(tap, MultiTapDelay::kTapPan), 0.5f);
    for (int tap = 0; tap < MultiTapDelay::kNumTaps; ++tap) {
        // Centred, each side gets about 0.7071 of the tap level, so the power of the two sides
        // together equals that of one side at full level. The product is about 0.472.
        EXPECT_NEAR(delay.getTapTargetLeft(tap), 0.6675f * 0.7071f, 1e-4f) << tap;
        EXPECT_NEAR(delay.getTapTargetRight(tap), 0.6675f * 0.7071f, 1e-4f) << tap;
    }
    EXPECT_FLOAT_EQ(delay.getDryTarget(), 0.0f);
    delay.setParameter(multiTap(2, MultiTapDelay::kTapOn), 0.0f);
    // The gains are not negative, so a sum of zero means that both sides are off.
    EXPECT_EQ(delay.getTapTargetLeft(2) + delay.getTapTargetRight(2), 0.0f);
    delay.setParameter(MultiTapDelay::kFeedback, 1.0f);
    // Full feedback stops just short of 1, so the loop still loses level on each pass.
    EXPECT_FLOAT_EQ(delay.getFeedbackTarget(), 0.99f);

    std::int64_t size = -1;
    EXPECT_NE(delay.getData(MultiTapDelay::kLoopDataId, &size), nullptr); // Tap 5 to the input
    EXPECT_EQ(size, 8);
    // The two lists count differently. To begins with the input, so Tap n is step n of 5; From has
    // no such entry, so Tap n is step n - 1 of 4.
    delay.setParameter(MultiTapDelay::kFrom, multiTapListValue(0, 4)); // Tap 1
    delay.setParameter(MultiTapDelay::kTo, multiTapListValue(3, 5));   // Tap 3
    // Tap 1 lies at 0.25 of the master time and Tap 3 at 0.625. The loop would start before the
    // point it returns to, so it has no length, and null reports that.
    EXPECT_EQ(delay.getData(MultiTapDelay::kLoopDataId, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(delay.getData(99, &size), nullptr);
}

TEST(MultiTapDelay, ALoopFromTapFiveToTapTwoRepeatsOnlyTheTapsAfterTapTwo)
{
    MultiTapRig rig(48000.0f);
    // Set before the settling render, so the loop point has stopped moving by the time the impulse
    // is played.
    rig.module->setParameter(MultiTapDelay::kTo, multiTapListValue(2, 5));
    makeMultiTapPlain(rig, 0.25f, 0.8f); // 250 ms master time
    const double m = rig.module->getMasterTime();
    std::vector<float> left(48000, 0.0f), right(48000, 0.0f);
    left[0] = right[0] = 0.5f;
    rig.render(left, right);
    const double loop = static_cast<double>(rig.module->getFromTarget() - rig.module->getToTarget());
    // Taps 5 and 2 lie at 1.0 and 0.375 of the master time. With 12000 frames for 250 ms, the loop
    // is 7500 frames plus one.
    EXPECT_NEAR(loop, 0.625 * m + 1.0, 1.0);
    EXPECT_GT(multiTapPeakAround(left, 0.25 * m, 4), 0.1f);            // tap 1, once
    // What is fed back enters the line at Tap 2 and has already passed Tap 1. A repeat of Tap 1
    // would fall at 3000 + 7501 = 10501, where no other tap or repeat sounds, so any level found
    // here would be a wrong one.
    EXPECT_LT(multiTapPeakAround(left, 0.25 * m + loop, 4), 1e-4f);    // not repeated
    // Tap 3 sounds at 7500 and repeats near 15001; Tap 5 sounds at 12000 and repeats near 19501.
    EXPECT_GT(multiTapPeakAround(left, 0.625 * m + loop, 4), 0.05f);   // tap 3 repeated
    EXPECT_GT(multiTapPeakAround(left, 1.0 * m + loop, 4), 0.05f);     // tap 5 repeated
}

TEST(MultiTapDelay, TapPresetsAreTheTableRecords)
{
    // The step counts in sixteenths of the preset parameter. The 20 values are four for each of
    // the five taps, in the order of the parameters from kFirstTap on.
    struct MultiTapPresetRow {
        int step;
        float values[20];
    };
    const MultiTapPresetRow rows[] = {
        { 0, { 1, 0.25f, 1, 0.5f, 1, 0.375f, 1, 0.5f, 1, 0.625f, 1, 0, 1, 0.75f, 1, 1, 1, 1, 1, 0.5f } },
        { 5, { 1, 0.25f, 1, 0.5f, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
        { 10, { 1, 0.125f, 0.7f, 1, 1, 0.25f, 0.7f, 1, 1, 0.375f, 1, 0.5f, 1, 0.75f, 0.7f, 1, 1, 1, 0.7f, 0 } },
        { 12, { 1, 0.438f, 0.7f, 0.5f, 1, 0.6f, 1, 0.7f, 1, 0.775f, 1, 0, 1, 0.888f, 0.7f, 1, 1, 1, 1, 0.2f } },
        { 16, { 1, 0.313f, 1, 1, 1, 0.813f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    };
    MultiTapRig rig;
    for (const MultiTapPresetRow& row : rows) {
        rig.module->setParameter(MultiTapDelay::kPreset, multiTapListValue(row.step, 16));
        std::int64_t size = -1;
        const void* record = rig.module->getData(MultiTapDelay::kPresetDataId, &size);
        ASSERT_NE(record, nullptr) << row.step;
        // The size is in bytes: 20 floats of 4 bytes each.
        EXPECT_EQ(size, 80);
        // Compared byte for byte, so the record must hold exactly these floats in this order, with
        // no tolerance for rounding.
        EXPECT_EQ(std::memcmp(record, row.values, sizeof row.values), 0) << row.step;
    }
    // The defaults are the "Init" record.
    const MultiTapDelay::TapPreset& init = MultiTapDelay::preset(0);
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(rig.module->getParameterInfo(MultiTapDelay::kFirstTap + i)->defaultValue, init.values[i]) << i;
}

TEST(MultiTapDelay, AChangeMadeWhileSilentAppliesWithoutACrossfade)
{
    MultiTapRig rig(48000.0f);
    makeMultiTapPlain(rig, 0.25f, 0.0f);
    // Five seconds of silence outlast the longest possible delay of 4 s, and with the feedback at
    // 0 nothing keeps the tail going.
    std::vector<float> quiet(48000 * 5, 0.0f), quietR(48000 * 5, 0.0f);
    rig.render(quiet, quietR, ProcessFlags::kInputSilent); // past the tail
    ASSERT_TRUE(rig.module->isSettled());
    rig.module->setParameter(MultiTapDelay::kDelay, 0.3f);
    rig.module->setParameter(MultiTapDelay::kTo, multiTapListValue(1, 5));
    // The new targets are pending as soon as they are set, even though no block has run yet.
    EXPECT_FALSE(rig.module->isSettled());
    std::vector<float> one(kDelayKitBlock, 0.0f), oneR(kDelayKitBlock, 0.0f);
    // One silent block is enough to take over both changes at once, since there is no sound in
    // which a jump could be heard.
    rig.render(one, oneR, ProcessFlags::kInputSilent);
    EXPECT_TRUE(rig.module->isSettled());
    std::vector<float> left(kDelayKitBlock, 0.0f), right(kDelayKitBlock, 0.0f);
    left[0] = 0.5f;
    rig.render(left, right);
    EXPECT_FALSE(rig.module->isCrossfading());
    for (int tap = 0; tap < MultiTapDelay::kNumTaps; ++tap)
        EXPECT_FALSE(rig.module->isTapFading(tap)) << tap;

    // Heard, the same change crossfades.
    rig.module->setParameter(MultiTapDelay::kDelay, 0.35f);
    // The buffers still hold the last output, and this render is not flagged as silent, so the
    // change must now be faded.
    rig.render(left, right);
    EXPECT_TRUE(rig.module->isTapFading(0));
}

TEST(MultiTapDelay, BlocksLongerThanPreparedRenderAsTheirPieces)
{
    // The longest tap at 4 s reads as far back as the line allows.
    MultiTapRig pieces(44100.0f), whole(44100.0f);
    // The fixed seed gives both rigs the same noise on each run. Noise also shows up a read that
    // is off by a single frame, which a slow wave might hide.
    std::mt19937 noise(5);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> input(44100 * 5);
    for (float& v : input)
        v = dist(noise);
    std::vector<float> outputs[2];
    for (MultiTapRig* rig : { &pieces, &whole }) {
        makeMultiTapPlain(*rig, 1.0f, 0.5f);
        std::vector<float> left = input, right = input;
        // The second rig gets blocks four times as long as the first. If such a block went into
        // the line whole before the taps were read, it could overwrite the oldest frames, which
        // the 4 s tap still needs.
        const std::size_t block = rig == &pieces ? kDelayKitBlock : 4 * kDelayKitBlock;
        for (std::size_t at = 0; at < left.size(); at += block) {
            const auto n = static_cast<std::int64_t>(std::min(block, left.size() - at));
            float* channels[2] = { left.data() + at, right.data() + at };
            // The flags start from 0 for each block, because process gets a pointer to them and
            // could change them.
            std::uint64_t flags = 0;
            rig->module->process(channels, channels, n, &flags, 0);
        }
        outputs[rig == &pieces ? 0 : 1] = left;
    }
    // Makes sure there is sound beyond the 4 s point, since two silent endings would agree as
    // well.
    ASSERT_GT(peakAbs(outputs[0], 44100 * 4 + 100), 0.05f);
    float worst = 0.0f;
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
        worst = std::max(worst, std::fabs(outputs[0][i] - outputs[1][i]));
    EXPECT_LT(worst, 1e-6f);
}

TEST(MultiTapDelay, TapDelaysShowAsPercentOrInTheMasterTimesUnits)
{
    // The last argument chooses how tap delays are described: as a percentage of the master time,
    // or in the units of the master time itself. Both instances start synced.
    MultiTapDelay percent(nullptr, nullptr, true), own(nullptr, nullptr, false);
    const int tapDelay = multiTap(1, MultiTapDelay::kTapDelay);
    EXPECT_EQ(percent.getParameterInfo(tapDelay)->type, Z5Effect::typePercent());
    EXPECT_EQ(own.getParameterInfo(tapDelay)->type, MultiTapDelay::typeSyncedDelay());
    EXPECT_EQ(own.getParameterInfo(MultiTapDelay::kDelay)->type, MultiTapDelay::typeDivisions());
    own.setParameter(MultiTapDelay::kSync, 0.0f);
    EXPECT_EQ(own.getParameterInfo(tapDelay)->type, MultiTapDelay::typeFreeDelay());
    EXPECT_EQ(own.getParameterInfo(MultiTapDelay::kDelay)->type, MultiTapDelay::typeFreeDelay());
    // Only the other instance was switched to free time, so this one must still show divisions.
    EXPECT_EQ(percent.getParameterInfo(MultiTapDelay::kDelay)->type, MultiTapDelay::typeDivisions());
    for (int index = 0; index < MultiTapDelay::kNumParameters; ++index) {
        // Index 1 is the master delay, and 9 to 25 in steps of four are the tap delays. They count
        // as dynamic in the percent instance too, although their type is a percentage there.
        const bool dynamic = index == 1 || index == 9 || index == 13 || index == 17 || index == 21 || index == 25;
        EXPECT_EQ(percent.isParameterInfoDynamic(index), dynamic) << index;
    }
    EXPECT_EQ(percent.getNumParameters(0), 28);
    EXPECT_EQ(percent.getNumParameters(1), 29);
}

// The glides and crossfades move frame by frame: the taps and the loop render the same in blocks
// of 1, 7 and 512 frames, through the write gain's fade-in after prepare and across a change of a
// tap delay, the loop points, the feedback and the mix.
TEST(MultiTapDelay, RendersTheSameAtAnyBlockSize)
{
    DspBlockRig rig(48000.0f, 512);
    const DspChannels in = decayingChord(rig.rate(), 1.5, 0.3);
    // A new instance is made for each run, so no line content or half-finished glide carries over
    // from one block size to the next.
    const auto make = [] {
        auto m = std::make_unique<MultiTapDelay>(nullptr, nullptr, true);
        m->setParameter(MultiTapDelay::kSync, 0.0f);
        m->setParameter(MultiTapDelay::kDelay, 0.3f);
        m->setParameter(MultiTapDelay::kFeedback, 0.5f);
        m->setParameter(MultiTapDelay::kMix, 0.5f);
        return m;
    };
    const auto change = [](vqDSP& m) {
        m.setParameter(MultiTapDelay::tapIndex(2, MultiTapDelay::kTapDelay), 0.3f);
        // 0.75 is step 3 of 4, Tap 4, and the 0.2 below is step 1 of 5, Tap 1. Tap 4 lies behind
        // Tap 1, so the loop stays valid and its move is heard.
        m.setParameter(MultiTapDelay::kFrom, 0.75f);
        m.setParameter(MultiTapDelay::kTo, 0.2f);
        m.setParameter(MultiTapDelay::kFeedback, 0.7f);
        m.setParameter(MultiTapDelay::kMix, 0.7f);
    };
    // 3584 is 7 times 512 and so a block boundary for sizes 1, 7 and 512 alike. The change can
    // then fall on the same frame in each run, and differences can come only from the rendering.
    for (int block : { 1, 7 })
        EXPECT_LE(rig.largestBlockSizeDifference(make, in, block, 3584, change), 1e-5f) << "blocks of " << block;
}

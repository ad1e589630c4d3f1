/*
 * Drives VintageFilter block by block through DspBlockRig and reads back its internal state
 * between blocks: control period, largest cutoff, current mode, fade position and LFO phase.
 * Parameters set before prepare belong to the starting state, while a mode set afterwards is
 * reached gradually over the following blocks. State is sampled once per block, so the tests that
 * follow a movement use short blocks, and the tempo test moves the song position forward itself
 * after each render.
 */
#include "dsp/effects/filters/VintageFilter.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Ysk::Z5M::VintageFilter;

namespace {

constexpr float kVintageRate = 44100.0f;

float vintageMode(int step)
{
    return VintageFilter::typeModes()->fromStep(step);
}

} // namespace

TEST(VintageFilter, TheControlPeriodIsHalfAMillisecond)
{
    struct PeriodCase {
        float rate;
        int period;
    };
    // Half a millisecond is 22.05 frames at 44.1 kHz, which has to become the whole number 22; the
    // other two rates divide evenly into 24 and 48.
    for (const PeriodCase& c : { PeriodCase { 44100.0f, 22 }, PeriodCase { 48000.0f, 24 }, PeriodCase { 96000.0f, 48 } }) {
        DspBlockRig rig(c.rate);
        VintageFilter filter(nullptr, nullptr);
        filter.prepare(&rig.info);
        EXPECT_EQ(filter.getControlPeriod(), c.period) << c.rate;
    }
}

TEST(VintageFilter, TheCutoffNeverPassesItsCeilingWhateverEnvelopeAndLfoPush)
{
    DspBlockRig rig(kVintageRate);
    VintageFilter filter(nullptr, nullptr);
    // Cutoff, both modulation depths and the LFO rate are at the top of their range, and the
    // attack is at its bottom, so the sum presses against the ceiling as hard as the controls
    // allow.
    filter.setParameter(VintageFilter::kCutoff, 1.0f);
    filter.setParameter(VintageFilter::kEnvDepth, 1.0f);
    filter.setParameter(VintageFilter::kLfoDepth, 1.0f);
    filter.setParameter(VintageFilter::kLfoRate, 1.0f);
    filter.setParameter(VintageFilter::kAttack, 0.0f);
    filter.prepare(&rig.info);
    const std::size_t frames = 44100;
    const DspChannels out = rig.rendered(filter, Drive::stereo(Drive::noise(1.0f, frames, 3), Drive::noise(1.0f, frames, 4)));
    EXPECT_TRUE(Drive::finite(out));
    EXPECT_LE(filter.getLargestCutoffValue(), VintageFilter::kMaxCutoff);
    // Without this lower bound the ceiling check would also pass if the modulation never moved the
    // cutoff.
    EXPECT_GT(filter.getLargestCutoffValue(), 0.45f);
}

TEST(VintageFilter, ALowPassToHighPassChangeWalksThroughEveryResponseAndReversesMidway)
{
    DspBlockRig rig(kVintageRate, 32);
    VintageFilter filter(nullptr, nullptr);
    filter.prepare(&rig.info);
    // Set after prepare, so that the filter starts in mode 0 and has to travel to the high-pass.
    filter.setParameter(VintageFilter::kMode, vintageMode(VintageFilter::kHP));
    const DspChannels block = Drive::stereo(Drive::noise(0.3f, 32, 5), Drive::noise(0.3f, 32, 6));
    std::vector<int> seen;
    // Arrival means the target mode with its fade back at zero. The cap of 2000 blocks, 64000
    // frames, turns a fade that never arrives into a failed comparison instead of an endless loop.
    for (int b = 0; b < 2000 && !(filter.getCurrentMode() == VintageFilter::kHP && filter.getFadePosition() <= 0.0f); ++b) {
        rig.rendered(filter, block);
        // A mode is noted just when it differs from the last one, so the list shows the order of
        // the walk and not its duration. A skipped or revisited mode would change the list.
        if (seen.empty() || seen.back() != filter.getCurrentMode())
            seen.push_back(filter.getCurrentMode());
    }
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 2, 3, 4 }));

    VintageFilter reversing(nullptr, nullptr);
    reversing.prepare(&rig.info);
    reversing.setParameter(VintageFilter::kMode, vintageMode(VintageFilter::kHP));
    // Runs until the walk is at least half-way through the fade of the middle mode, so that the
    // reversal below catches it between two responses.
    while (reversing.getCurrentMode() < VintageFilter::kLP12 || reversing.getFadePosition() < 0.5f)
        rig.rendered(reversing, block);
    reversing.setParameter(VintageFilter::kMode, vintageMode(VintageFilter::kLP24));
    std::vector<int> back { reversing.getCurrentMode() };
    float position = reversing.getFadePosition();
    for (int b = 0; b < 2000 && !(reversing.getCurrentMode() == 0 && reversing.getFadePosition() <= 0.0f); ++b) {
        rig.rendered(reversing, block);
        // While the mode stays the same, the fade may only fall after the reversal; the small
        // margin allows for rounding. On a change of mode the position starts anew, so it is
        // recorded but not compared.
        if (reversing.getCurrentMode() == back.back()) {
            EXPECT_LE(reversing.getFadePosition(), position + 1e-6f) << b;
        } else {
            back.push_back(reversing.getCurrentMode());
        }
        position = reversing.getFadePosition();
    }
    EXPECT_EQ(back, (std::vector<int> { 2, 1, 0 }));
}

TEST(VintageFilter, HighResonanceSelfOscillatesInSilenceWithoutAnOffset)
{
    DspBlockRig rig(kVintageRate);
    VintageFilter filter(nullptr, nullptr);
    filter.setParameter(VintageFilter::kResonance, 1.0f);
    filter.setParameter(VintageFilter::kCutoff, 0.4f);
    filter.prepare(&rig.info);
    const std::size_t frames = 88200;
    // The input is zeros throughout, so whatever sounds in the output comes from the filter's own
    // feedback.
    DspChannels silent = Drive::stereo(std::vector<float>(frames), std::vector<float>(frames));
    DspChannels out = Drive::stereo(std::vector<float>(frames), std::vector<float>(frames));
    rig.render(filter, silent, &out);
    // Marked silent from here on: the ringing output keeps the tail loaded.
    rig.render(filter, silent, &out, Ysk::Z5M::ProcessFlags::kInputSilent);
    // Only the second half is measured, well after the oscillation had the whole first render to
    // build up.
    const double level = rmsLinear(out[0], frames / 2, frames);
    EXPECT_GT(level, 1e-3);
    double mean = 0.0;
    for (std::size_t i = frames / 2; i < frames; ++i)
        mean += out[0][i];
    // An oscillation that swings evenly around zero has a mean near zero; the limit is 2 % of its
    // RMS level.
    mean /= static_cast<double>(frames / 2);
    EXPECT_LT(std::fabs(mean), 0.02 * level);
    // Despite the silent input, the output must not be flagged silent, as the flag would
    // contradict the ringing that was just measured.
    EXPECT_EQ(rig.lastFlags & Ysk::Z5M::ProcessFlags::kOutputSilent, 0u);
}

TEST(VintageFilter, OutputAtItsBottomShowsMinusInfinityAndSilences)
{
    VintageFilter filter(nullptr, nullptr);
    filter.setParameter(VintageFilter::kOutput, 0.0f);
    // The comparison is exact: the bottom of the range must be a true zero and not merely a very
    // small gain.
    EXPECT_EQ(filter.getOutputGainTarget(), 0.0f);
    char text[32];
    filter.getParameterInfo(VintageFilter::kOutput)->type->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "-Inf");
}

TEST(VintageFilter, TheSyncedLfoIsAtPhaseZeroOnEveryBeat)
{
    DspBlockRig rig(48000.0f, 600);
    Conformance::SongPosition::start(rig.info, 120.0, 0.0);
    VintageFilter filter(nullptr, nullptr);
    filter.setParameter(VintageFilter::kLfoSync, 1.0f);
    filter.setParameter(VintageFilter::kLfoRate, VintageFilter::typeDivisions()->fromStep(9)); // "4"
    filter.setParameter(VintageFilter::kLfoDepth, 0.5f);
    filter.prepare(&rig.info);
    const DspChannels block = Drive::stereo(Drive::noise(0.2f, 600, 1), Drive::noise(0.2f, 600, 2));
    // 600 frames is 1/40 beat at 120 BPM and 48 kHz: every 40th block ends on a beat.
    for (int b = 1; b <= 40 * 16; ++b) {
        // The block is rendered before the position moves on, so the filter sees the position of
        // the block's start, and the phase read below belongs to its end.
        rig.rendered(filter, block);
        Conformance::SongPosition::advance(rig.info, 600);
        // The first eight beats are left out, which gives the LFO time to lock to the song.
        if (b > 40 * 8 && b % 40 == 0) {
            const float phase = filter.getLfoPhase();
            // The phase wraps over a span of 2, so the distance to zero is the shorter way round:
            // 0.02 and 1.98 are both 0.02 away and pass.
            EXPECT_LT(std::min(std::fabs(phase), 2.0f - std::fabs(phase)), 0.03f) << "beat " << b / 40;
        }
    }
}

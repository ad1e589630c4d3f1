/*
 * Tests the five-channel reverb, mostly as a patch creates it from its type name and partly as a
 * plain object. SurroundPatchRig builds the patch and hands out the reverb inside it; the tests
 * then set parameters, prepare again where needed and render five channels. They cover the input
 * and output width, the flags process reports, the stop command's effect on the tank, and block
 * splitting. Channel 4 is the centre.
 */
#include "dsp/effects/reverbs/SurroundReverb.h"

#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/support/DspBlockRig.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using Surround = SurroundReverb;

// As the part-creator archive does when the program starts: the shared registry takes its
// built-ins' creators on its first use.
const bool kSurroundReverbBuiltIn = Z5ModuleFactory::setBuiltInCreator("SurroundReverb", &createZ5Module<SurroundReverb>);

// A SurroundReverb created by its type name as part 0 of a patch, prepared at 48 kHz.
struct SurroundPatchRig {
    // Streams are prepared before the part is inserted, and the patch before its module is
    // fetched. The cast gives null if the part is absent or of another type, so tests check reverb
    // before using it. The rig never deletes that pointer.
    SurroundPatchRig() : voices(256, 16), patch(nullptr, &rig.info, nullptr, &voices, &streams)
    {
        streams.prepare(rig.info.blockSize, 2);
        const std::string text = "<Z5Part Type=\"SurroundReverb\"/>";
        created = patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true);
        patch.prepare(&rig.info);
        reverb = dynamic_cast<Surround*>(patch.getPartModule(0));
    }

    // The order of these members matters: patch is given the addresses of rig.info, voices and
    // streams, so it is declared after them. Members are destroyed in reverse, which lets the
    // patch go while the others still exist.
    DspBlockRig rig;
    Z5VoiceManager voices;
    Z5StreamManager streams;
    Z5Patch patch;
    bool created = false;
    Surround* reverb = nullptr;
};

// Only the given channel, 0 to 4, holds the impulse, so sound on another channel must have come
// through the reverb. At least one frame is needed.
DspChannels surroundImpulse(std::size_t frames, int channel)
{
    DspChannels s(5, std::vector<float>(frames, 0.0f));
    s[static_cast<std::size_t>(channel)][0] = 1.0f;
    return s;
}

} // namespace

TEST(SurroundReverb, ThePatchHostCreatesItByItsTypeName)
{
    ASSERT_TRUE(kSurroundReverbBuiltIn);
    SurroundPatchRig p;
    ASSERT_TRUE(p.created);
    ASSERT_NE(p.reverb, nullptr);
    EXPECT_EQ(p.reverb->getNumParameters(0), 8);
    EXPECT_EQ(p.reverb->getNumParameters(1), 17);
    char text[32] = {};
    Surround::typeRoomTypes()->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "Small Church");
}

TEST(SurroundReverb, InputWidthMixesTheRingNeighbours)
{
    SurroundPatchRig p;
    ASSERT_NE(p.reverb, nullptr);
    Surround& reverb = *p.reverb;
    const float in[5] = { 0.1f, -0.3f, 0.7f, 0.2f, -0.9f };
    // The sum is -0.2, so at width 0 each channel must become the mean of all five, 0.2 * -0.2 =
    // -0.04. Width 0.5 leaves the input as it is.
    const float sum = 0.1f - 0.3f + 0.7f + 0.2f - 0.9f;
    float x[5] = {};
    reverb.setParameter(Surround::kInWidth, 0.5f);
    reverb.widenInputs(in, x);
    for (int c = 0; c < 5; ++c)
        EXPECT_FLOAT_EQ(x[c], in[c]) << c;
    reverb.setParameter(Surround::kInWidth, 0.0f);
    reverb.widenInputs(in, x);
    for (int c = 0; c < 5; ++c)
        EXPECT_NEAR(x[c], 0.2f * sum, 1e-6f) << c;
    reverb.setParameter(Surround::kInWidth, 1.0f);
    reverb.widenInputs(in, x);
    // Ring 0-4-1-3-2-0.
    const int neighbours[5][2] = { { 4, 2 }, { 4, 3 }, { 0, 3 }, { 1, 2 }, { 0, 1 } };
    for (int c = 0; c < 5; ++c)
        EXPECT_NEAR(x[c], 0.5f * (in[neighbours[c][0]] + in[neighbours[c][1]]), 1e-6f) << c;
}

TEST(SurroundReverb, OutputWidthAndLevelCompensation)
{
    SurroundPatchRig p;
    ASSERT_NE(p.reverb, nullptr);
    EXPECT_NEAR(p.reverb->getOutputWidth().same, 0.8716f, 1e-4f);
    EXPECT_NEAR(p.reverb->getOutputWidth().cross, 0.0013f, 1e-4f);
    EXPECT_NEAR(p.reverb->getOutputLevel(), 1.0602f, 1e-4f);
    // The centre channel is never widened: the same tank renders the same centre at any width.
    const auto centre = [](float width) {
        SurroundPatchRig q;
        q.reverb->setParameter(Surround::kOutWidth, width);
        q.reverb->setParameter(Surround::kMix, 1.0f);
        // The rig has already prepared the reverb with default values, so it is prepared again
        // once the width and mix are set. Mix 1 leaves wet signal only, and the two centres must
        // then match exactly.
        q.reverb->prepare(&q.rig.info);
        DspChannels s = surroundImpulse(9600, 0);
        q.rig.render(*q.reverb, s);
        return s[4];
    };
    EXPECT_EQ(centre(0.0f), centre(1.0f));
}

TEST(SurroundReverb, AnImpulseOnTheFirstChannelRingsOnAllFive)
{
    SurroundPatchRig p;
    ASSERT_NE(p.reverb, nullptr);
    p.reverb->setParameter(Surround::kERType, Surround::typeRoomTypes()->fromStep(11));
    p.reverb->prepare(&p.rig.info);
    DspChannels s = surroundImpulse(48000, 0);
    p.rig.render(*p.reverb, s);
    EXPECT_NE(p.rig.lastFlags & (ProcessFlags::kLayout4 | ProcessFlags::kLayout5),
              0u);
    // The check above passes with either layout bit; this one demands both together in the flags
    // of the last block.
    EXPECT_EQ(p.rig.lastFlags & (ProcessFlags::kLayout4 | ProcessFlags::kLayout5),
              ProcessFlags::kLayout4 | ProcessFlags::kLayout5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_GT(peakAbs(s[static_cast<std::size_t>(c)], 4800), 1e-4f) << c;
        EXPECT_TRUE(std::all_of(s[static_cast<std::size_t>(c)].begin(), s[static_cast<std::size_t>(c)].end(),
                                [](float v) { return std::isfinite(v); }))
            << c;
    }
}

TEST(SurroundReverb, TheStopCommandCapsTheTankOnly)
{
    SurroundPatchRig p;
    ASSERT_NE(p.reverb, nullptr);
    Surround& reverb = *p.reverb;
    for (const int index : { Surround::kTimeMain, Surround::kTimeLow, Surround::kTimeHigh })
        reverb.setParameter(index, 1.0f);
    reverb.prepare(&p.rig.info);
    const float fullGain = reverb.tank().getMidGain();
    // This reverb knows the stop command but refuses the fully wet one, which StereoReverb
    // accepts.
    EXPECT_TRUE(reverb.setData(fourCharCode("Z5zz"), nullptr, 0));
    EXPECT_FALSE(reverb.setData(fourCharCode("PTCC"), nullptr, 0));
    for (const int index : { Surround::kTimeMain, Surround::kTimeLow, Surround::kTimeHigh })
        EXPECT_FLOAT_EQ(reverb.getParameter(index), 1.0f) << index;
    // The tank now holds what Rev Time 0.7, Low 0.5 and High 0.5 give.
    SurroundPatchRig q;
    // The second reverb is the reference: only its Rev Time is set, and Low and High stay at their
    // defaults.
    q.reverb->setParameter(Surround::kTimeMain, 0.7f);
    q.reverb->prepare(&q.rig.info);
    DspChannels silence(5, std::vector<float>(4800, 0.0f));
    // The tank takes over the capped times while rendering, so silence is run through before its
    // gains are read. The reported parameters stay at 1 all the while.
    p.rig.render(reverb, silence);
    EXPECT_FLOAT_EQ(reverb.tank().getMidGain(), q.reverb->tank().getMidGain());
    EXPECT_FLOAT_EQ(reverb.tank().getLowGain(), q.reverb->tank().getLowGain());
    EXPECT_FLOAT_EQ(reverb.tank().getHighGain(), q.reverb->tank().getHighGain());
    // Without this, the comparisons above would also pass if the cap had changed nothing.
    EXPECT_NE(reverb.tank().getMidGain(), fullGain);
}

TEST(SurroundReverb, ATailOnARearChannelAloneKeepsItWorking)
{
    SurroundPatchRig p;
    ASSERT_NE(p.reverb, nullptr);
    Surround& reverb = *p.reverb;
    reverb.setParameter(Surround::kMix, 0.0f); // dry only: the output is the input
    reverb.prepare(&p.rig.info);
    DspChannels start(5, std::vector<float>(1024, 0.0f));
    p.rig.render(reverb, start);
    const auto frames = static_cast<std::size_t>(2.0f * p.rig.rate());
    DspChannels s(5, std::vector<float>(frames, 0.0f));
    for (std::size_t i = 0; i < frames; ++i)
        s[3][i] = 0.25f; // input marked silent that still sounds on channel 3
    // The flag claims silence for two seconds while channel 3 carries 0.25. The reverb has to
    // judge by the samples of all five channels: looking only at the front pair would report
    // silent output and drop the signal.
    p.rig.render(reverb, s, nullptr, ProcessFlags::kInputSilent);
    EXPECT_EQ(p.rig.lastFlags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_FLOAT_EQ(s[3][frames - 1], 0.25f);
}

TEST(SurroundReverb, ABlockLongerThanPreparedRendersAsItsPieces)
{
    DspBlockRig rig(48000.0f, 128);
    // No patch is needed here, so both reverbs are built directly on a rig prepared for 128
    // frames.
    Surround whole(nullptr, &rig.info), pieces(nullptr, &rig.info);
    for (Surround* r : { &whole, &pieces }) {
        r->setParameter(Surround::kERType, 0.6f);
        r->prepare(&rig.info);
    }
    std::mt19937 random(17);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    DspChannels in(5, std::vector<float>(2048));
    for (auto& c : in)
        for (float& v : c)
            v = sample(random);
    DspChannels a = in, b = in;
    // Each block of 512 must be split inside process into four pieces of 128 and match the run
    // that was given those pieces, sample for sample on all five channels.
    rig.render(whole, a, nullptr, 0, 512);
    rig.render(pieces, b, nullptr, 0, 128);
    EXPECT_EQ(a, b);
}

/*
 * Checks the five-channel equaliser mainly against the stereo one, which takes the same
 * parameters. Identical set-up and input must give identical samples on each channel, glides
 * included. The other tests cover where the two differ: which ids are answered, whether
 * descriptors are reported as dynamic, and which flags process leaves behind.
 */
#include "dsp/effects/eq/SurroundParametricEQ.h"

#include "dsp/effects/eq/ParametricEQ.h"
#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Felu::Test::Eq;
using Ysk::Z5M::ParametricEQ;
using Ysk::Z5M::SurroundParametricEQ;
namespace ProcessFlags = Ysk::Z5M::ProcessFlags;
using P = Ysk::Z5M::ParametricSections;

TEST(SurroundParametricEQ, FiltersAllFiveChannelsLikeTheStereoEqualiser)
{
    DspBlockRig rig;
    // Takes the common base class, so both equalisers go through the same calls in the same order.
    // The last change comes after prepare on purpose: it leaves a glide running, which the
    // comparison then covers too.
    const auto setUp = [&rig](Ysk::Z5M::vqDSP& eq) {
        eq.setParameter(P::kLowCutIn, 1.0f);
        eq.setParameter(P::kHighMidGain, 0.8f);
        eq.setParameter(P::kHighType, 1.0f);
        eq.setParameter(P::kHighGain, 0.2f);
        eq.setParameter(P::kGain, 0.6f);
        eq.prepare(&rig.info);
        eq.setParameter(P::kLowMidGain, 0.1f); // glides
    };
    SurroundParametricEQ five(nullptr, &rig.info);
    setUp(five);
    auto in = noiseChannels(5, 4096);
    std::vector<std::vector<float>> out(5, std::vector<float>(4096, 0.0f));
    // The separate output leaves the noise unfiltered in its own buffers, which the stereo runs
    // below read again.
    rig.render(five, in, &out);
    // Each channel against a stereo equaliser of its own set up alike: pairs 0/1 and 2/3, and
    // channel 4 on both sides of the last.
    const int firstOfPair[] = {0, 0, 2, 2, 4};
    const int secondOfPair[] = {1, 1, 3, 3, 4};
    for (int c = 0; c < SurroundParametricEQ::kChannels; ++c) {
        // A fresh equaliser for each channel, so that filter memory and the glide start from the
        // same point as in the five-channel run.
        ParametricEQ stereo(nullptr, &rig.info);
        setUp(stereo);
        std::vector<std::vector<float>> pair = {in[static_cast<std::size_t>(firstOfPair[c])],
                                                in[static_cast<std::size_t>(secondOfPair[c])]};
        rig.render(stereo, pair);
        // Picks the side of the pair that carries channel c: channel 3 is the second of pair 2/3
        // and gives 1, while channel 4 sits on both sides and gives 0.
        const std::size_t side = c == firstOfPair[c] ? 0 : 1;
        // Compared without a tolerance, so both classes must do the same arithmetic, not just come
        // close.
        EXPECT_EQ(out[static_cast<std::size_t>(c)], pair[side]) << "channel " << c;
    }
}

TEST(SurroundParametricEQ, DescriptorsFollowTheShapeButAreNotReportedDynamic)
{
    DspBlockRig rig;
    SurroundParametricEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    EXPECT_FLOAT_EQ(eq.getParameterInfo(P::kLowGain)->type->toPlain(1.0f), 12.0f);
    eq.setParameter(P::kLowType, 1.0f);
    EXPECT_FLOAT_EQ(eq.getParameterInfo(P::kLowGain)->type->toPlain(1.0f), 18.0f);
    EXPECT_FLOAT_EQ(eq.getParameterInfo(P::kLowQ)->type->toPlain(1.0f), 10.0f);
    // ParametricEQ answers true for this parameter; here the range changes just the same, but a
    // host asking this question is told that it does not.
    EXPECT_FALSE(eq.isParameterInfoDynamic(P::kLowGain));
    char text[32] = {};
    eq.getParameterInfo(P::kLowCutIn)->type->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "Out");
    eq.getParameterInfo(P::kLowIn)->type->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "In");
    for (int i = 0; i < P::kNumParameters; ++i)
        EXPECT_EQ(eq.getParameterInfo(i)->flags, 0u) << i;
}

TEST(SurroundParametricEQ, AnswersOnlyTheCurveIds)
{
    DspBlockRig rig;
    SurroundParametricEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    EXPECT_FALSE(eq.setData(ParametricEQ::kThreeBandModeId, nullptr, 0));
    std::int64_t size = 0;
    EXPECT_NE(eq.getData(SurroundParametricEQ::kCurveId, &size), nullptr);
    // ParametricEQ answers the meter and display curve ids, but this class gives a null pointer
    // for both.
    EXPECT_EQ(eq.getData(ParametricEQ::kMeterLeftId, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(eq.getData(ParametricEQ::kDisplayCurveId, &size), nullptr);
}

TEST(SurroundParametricEQ, SilentInputWithAPendingChangeIsProcessedAsFiveChannels)
{
    DspBlockRig rig;
    SurroundParametricEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    std::vector<std::vector<float>> buffers(5, std::vector<float>(kBlock, 0.0f));
    std::vector<std::vector<float>> out(5, std::vector<float>(kBlock, 5.0f));
    // No sounding block has run since prepare, so there is no tail to play out and the markers of
    // 5.0 stay in the outputs.
    rig.render(eq, buffers, &out, ProcessFlags::kInputSilent);
    std::uint64_t flags = ProcessFlags::kInputSilent;
    std::vector<float*> ins, outs;
    for (int c = 0; c < 5; ++c) {
        ins.push_back(buffers[static_cast<std::size_t>(c)].data());
        outs.push_back(out[static_cast<std::size_t>(c)].data());
    }
    eq.process(ins.data(), outs.data(), kBlock, &flags, 0);
    EXPECT_EQ(flags, ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent) << "tail spent: untouched";
    EXPECT_EQ(out[2][0], 5.0f);
    eq.setParameter(P::kGain, 0.8f);
    // The output flag is set beforehand, to show that a processed block clears it rather than
    // leaving a stale answer.
    flags = ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent;
    eq.process(ins.data(), outs.data(), kBlock, &flags, 0);
    EXPECT_EQ(flags, ProcessFlags::kInputSilent | ProcessFlags::kLayout4 | ProcessFlags::kLayout5);
    // The third channel is written as well, so the pending change is processed beyond the first
    // stereo pair.
    EXPECT_EQ(out[2][0], 0.0f);
    flags = 0;
    eq.process(ins.data(), outs.data(), kBlock, &flags, 0);
    EXPECT_EQ(flags, 0u) << "the width bits are set only for a silent input";
}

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

TEST(SurroundParametricEQ, DefaultsGiveFiveExactCopies)
{
    Stream stream;
    SurroundParametricEQ eq(nullptr, &stream.info);
    eq.prepare(&stream.info);
    auto in = noiseChannels(5, 2048);
    std::vector<std::vector<float>> out(5, std::vector<float>(2048, 3.0f));
    render(eq, in, &out);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(out[static_cast<std::size_t>(c)], in[static_cast<std::size_t>(c)]) << c;
}

TEST(SurroundParametricEQ, FiltersAllFiveChannelsLikeTheStereoEqualiser)
{
    Stream stream;
    SurroundParametricEQ five(nullptr, &stream.info);
    ParametricEQ stereo(nullptr, &stream.info);
    for (Ysk::Z5M::vqDSP* eq : {static_cast<Ysk::Z5M::vqDSP*>(&five), static_cast<Ysk::Z5M::vqDSP*>(&stereo)}) {
        eq->setParameter(P::kLowCutIn, 1.0f);
        eq->setParameter(P::kHighMidGain, 0.8f);
        eq->setParameter(P::kHighType, 1.0f);
        eq->setParameter(P::kHighGain, 0.2f);
        eq->setParameter(P::kGain, 0.6f);
        eq->prepare(&stream.info);
        eq->setParameter(P::kLowMidGain, 0.1f); // glides
    }
    auto in = noiseChannels(5, 4096);
    std::vector<std::vector<float>> out(5, std::vector<float>(4096, 0.0f));
    render(five, in, &out);
    std::vector<std::vector<float>> pair = {in[3], in[4]};
    render(stereo, pair, nullptr);
    EXPECT_EQ(out[3], pair[0]);
    EXPECT_EQ(out[4], pair[1]);
}

TEST(SurroundParametricEQ, DescriptorsFollowTheShapeButAreNotReportedDynamic)
{
    Stream stream;
    SurroundParametricEQ eq(nullptr, &stream.info);
    eq.prepare(&stream.info);
    EXPECT_FLOAT_EQ(eq.getParameterInfo(P::kLowGain)->type->toPlain(1.0f), 12.0f);
    eq.setParameter(P::kLowType, 1.0f);
    EXPECT_FLOAT_EQ(eq.getParameterInfo(P::kLowGain)->type->toPlain(1.0f), 18.0f);
    EXPECT_FLOAT_EQ(eq.getParameterInfo(P::kLowQ)->type->toPlain(1.0f), 10.0f);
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
    Stream stream;
    SurroundParametricEQ eq(nullptr, &stream.info);
    eq.prepare(&stream.info);
    EXPECT_FALSE(eq.setData(ParametricEQ::kThreeBandModeId, nullptr, 0));
    const std::int32_t bad = 513, good = 100;
    EXPECT_FALSE(eq.setData(SurroundParametricEQ::kCurvePointsId, &bad, 4));
    EXPECT_TRUE(eq.setData(SurroundParametricEQ::kCurvePointsId, &good, 4));
    std::int64_t size = 0;
    EXPECT_NE(eq.getData(SurroundParametricEQ::kCurveId, &size), nullptr);
    EXPECT_EQ(size, 396);
    EXPECT_EQ(eq.getData(ParametricEQ::kMeterLeftId, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(eq.getData(ParametricEQ::kDisplayCurveId, &size), nullptr);
}

TEST(SurroundParametricEQ, SilentInputWithAPendingChangeIsProcessedAsFiveChannels)
{
    Stream stream;
    SurroundParametricEQ eq(nullptr, &stream.info);
    eq.prepare(&stream.info);
    std::vector<std::vector<float>> buffers(5, std::vector<float>(kBlock, 0.0f));
    std::vector<std::vector<float>> out(5, std::vector<float>(kBlock, 5.0f));
    render(eq, buffers, &out, kBlock, ProcessFlags::kInputSilent);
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
    flags = ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent;
    eq.process(ins.data(), outs.data(), kBlock, &flags, 0);
    EXPECT_EQ(flags, ProcessFlags::kInputSilent | ProcessFlags::kLayout4 | ProcessFlags::kLayout5);
    EXPECT_EQ(out[2][0], 0.0f);
    flags = 0;
    eq.process(ins.data(), outs.data(), kBlock, &flags, 0);
    EXPECT_EQ(flags, 0u) << "the width bits are set only for a silent input";
}

#include "dsp/effects/patch-parts/SynthMulti.h"
#include "tests/dsp/effects/patch-parts/SynthMultiRig.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using SM = SynthMulti;

namespace {

// Indices below 0 and at or past the total change and store nothing.
template <class Chain>
void expectOutsideIndicesChangeNothing()
{
    ChainRig<Chain> r;
    r.prepare();
    const int total = static_cast<int>(r.fx.getNumParameters(1));
    std::vector<float> before(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i)
        before[static_cast<std::size_t>(i)] = r.fx.getParameter(i);
    const SM::Taps taps = r.fx.getTaps();
    for (const int index : { -1, -100, total, total + 1, 1000, INT_MIN, INT_MAX }) {
        for (const float value : { 0.0f, 0.5f, 1.0f }) {
            r.fx.setParameter(index, value);
            EXPECT_EQ(r.fx.getParameterInfo(index), nullptr) << index;
            EXPECT_EQ(r.fx.getParameter(index), 0.0f) << index;
            EXPECT_FALSE(r.fx.isParameterInfoDynamic(index)) << index;
        }
    }
    r.run(r.rig.sine(220.0, 0.3f, 1024));
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(r.fx.getParameter(i), before[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(r.fx.getTaps().feedback, taps.feedback);
}

} // namespace

TEST(SynthMultiSanitized, IndicesOutsideTheTableChangeNothing)
{
    expectOutsideIndicesChangeNothing<SynthMulti>();
    expectOutsideIndicesChangeNothing<SynthMultiV2>();
}

// Every parameter given hostile values through the patch's parameter entry (held to 0..1, a NaN
// ignored there): blocks stay finite.
TEST(SynthMultiSanitized, HostileValuesThroughThePatchGiveFiniteOutput)
{
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1e30f, -0.0f, 1.0f, 0.0f };
    for (const char* name : { "SynthMulti", "SynthMultiV2" }) {
        PartPatch host(48000.0f, 128);
        ASSERT_NE(host.insert(name), nullptr);
        auto* fx = dynamic_cast<SynthMulti*>(host.patch.getPartModule(0));
        ASSERT_NE(fx, nullptr);
        host.patch.prepare(&host.info);
        PartRig rig(48000.0f, 128);
        const PartSignal tone = rig.sine(110.0, 0.9f, 2048);
        const int total = static_cast<int>(fx->getNumParameters(1));
        for (const float value : hostile) {
            for (int i = 0; i < total; ++i)
                host.patch.setPartParameter(0, i, value);
            const PartSignal out = rig.run(*fx, tone);
            EXPECT_TRUE(smFinite(out)) << name << " " << value;
            for (int i = 0; i < total; ++i) {
                const float v = fx->getParameter(i);
                EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << name << " " << i << " " << v;
            }
        }
    }
}

// A block longer than the prepared one runs in pieces of the prepared size: the same samples as
// the short blocks give. Before the first prepare the input passes.
TEST(SynthMultiSanitized, LongBlocksRunInPreparedPiecesAndUnpreparedPassesThrough)
{
    SynthMultiRig longBlocks(48000.0f, 128), shortBlocks(48000.0f, 128);
    longBlocks.prepare();
    shortBlocks.prepare();
    PartSignal in = longBlocks.rig.sine(220.0, 0.5f, 8192);
    in.left[100] = 1.0f;
    PartSignal a = PartRig::silence(8192), b = PartRig::silence(8192);
    for (int round = 0; round < 3; ++round) {
        float* ins[2] = { in.left.data(), in.right.data() };
        float* outs[2] = { a.left.data(), a.right.data() };
        std::uint64_t flags = 0;
        longBlocks.fx.process(ins, outs, 8192, &flags, 0);
        for (int at = 0; at < 8192; at += 128) {
            float* bo[2] = { b.left.data(), b.right.data() };
            std::uint64_t f = 0;
            shortBlocks.fx.process(ins, bo, 128, &f, at);
        }
        EXPECT_TRUE(smFinite(a));
        EXPECT_EQ(a.left, b.left) << round;
        EXPECT_EQ(a.right, b.right) << round;
    }

    PartRig rig;
    SynthMulti unprepared(nullptr, &rig.info);
    const PartSignal tone = rig.sine(330.0, 0.4f, 8192);
    const PartSignal out = rig.run(unprepared, tone);
    EXPECT_EQ(out.left, tone.left);
    EXPECT_EQ(out.right, tone.right);
    // prepare(null) before any prepare sizes for the default block and clears.
    SynthMulti nulled(nullptr, nullptr);
    EXPECT_TRUE(nulled.prepare(nullptr));
    EXPECT_TRUE(smFinite(rig.run(nulled, tone)));
}

// Synced taps with samples per beat written directly into the record: values that give no time
// keep the previous taps; at most 64 halvings.
TEST(SynthMultiSanitized, BrokenSamplesPerBeatKeepTheSyncedTaps)
{
    for (const int mode : { 0, 1, 2 }) {
        SynthMultiRig r(44100.0f);
        Conformance::SongPosition::start(r.rig.info, 120.0);
        r.set({ { SM::kTapMode, 0.5f * static_cast<float>(mode) }, { SM::kSync, 1.0f }, { SM::kDelTime, 1.0f },
                { SM::kDelTime2, 0.5f } });
        r.prepare();
        const SM::Taps before = r.fx.getTaps();
        EXPECT_GT(before.feedback, 0);
        for (const double spb : { 0.0, 1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  -22050.0, 1e30 }) {
            r.rig.info.samplesPerBeat = spb;
            r.fx.tempoChanged(TransportChange::kTempo, 0.0);
            const PartSignal out = r.run(r.rig.sine(220.0, 0.5f, 512), 0);
            EXPECT_TRUE(smFinite(out)) << spb;
            const SM::Taps after = r.fx.getTaps();
            EXPECT_EQ(after.feedback, before.feedback) << mode << " " << spb;
            EXPECT_EQ(after.a, before.a) << mode << " " << spb;
            EXPECT_EQ(after.b, before.b) << mode << " " << spb;
        }
        // A time that fits after many halvings still lands inside the line.
        r.rig.info.samplesPerBeat = 1e15;
        r.fx.tempoChanged(TransportChange::kTempo, 0.0);
        r.run(PartRig::silence(128));
        EXPECT_LE(r.fx.getTaps().feedback, static_cast<int>(SM::kDelayLineSeconds * 44100.0f) + 1);
        EXPECT_GT(r.fx.getTaps().feedback, 0);
    }
}

// MIDI the chain does not use, and short or odd messages, change nothing.
TEST(SynthMultiSanitized, OtherMessagesAreIgnored)
{
    SynthMultiRig r;
    r.prepare();
    r.run(PartRig::silence(128)); // serves the clear the prepare's Tap Mode asked for
    const std::uint8_t messages[][3] = { { 0x90, 60, 100 }, { 0xB0, 121, 0 }, { 0xB1, 120, 0 }, { 0xFF, 0xFF, 0xFF } };
    for (const auto& m : messages) {
        EXPECT_TRUE(r.fx.handleMidi(m));
        EXPECT_FALSE(r.fx.clearRequested());
    }
    EXPECT_FALSE(r.fx.handleMidi(nullptr));
    std::int64_t size = 7;
    EXPECT_EQ(r.fx.getData(0, &size), nullptr);
    EXPECT_EQ(size, 0);
}

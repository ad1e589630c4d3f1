#include "dsp/effects/delays/MultiTapSurround.h"

#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/DspBlockRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace MultiTapSurroundTestHelpers {
// As the part-creator archive does when the program starts.
const bool kBuiltIn =
    Z5ModuleFactory::setBuiltInCreator("MultiTapSurround", &createZ5Module<MultiTapSurround>);
} // namespace MultiTapSurroundTestHelpers

constexpr int kSurroundTapChannels = 5;

// A MultiTapSurround created by its type name as part 0 of a patch, prepared at 48 kHz for
// `channels` channels.
struct SurroundTapPatch {
    explicit SurroundTapPatch(int channels = kSurroundTapChannels)
        : voices(256, 16), patch(nullptr, &rig.info, nullptr, &voices, &streams)
    {
        rig.info.numInputs = rig.info.numOutputs = channels;
        rig.info.setTempo(120.0);
        streams.prepare(rig.info.blockSize, 2);
        const std::string text = "<Z5Part Type=\"MultiTapSurround\"/>";
        created = patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true);
        patch.prepare(&rig.info);
        delay = dynamic_cast<MultiTapSurround*>(patch.getPartModule(0));
    }

    // Sets values through the patch's parameter entry, then prepares again so they hold at once.
    void setAtOnce(std::initializer_list<std::pair<int, float>> values)
    {
        for (const auto& v : values)
            patch.setPartParameter(0, v.first, v.second);
        delay->prepare(&rig.info);
    }

    // Renders `frames` of five channels in blocks of the rig's size with `flags` on entry;
    // answers the flags the last block left.
    std::uint64_t render(std::vector<std::vector<float>>& channels, std::uint64_t flags)
    {
        std::uint64_t left = flags;
        const std::size_t frames = channels[0].size();
        const auto block = static_cast<std::size_t>(rig.info.blockSize);
        for (std::size_t at = 0; at < frames; at += block) {
            float* pointers[kSurroundTapChannels] = {};
            for (std::size_t c = 0; c < channels.size(); ++c)
                pointers[c] = channels[c].data() + at;
            left = flags;
            delay->process(pointers, pointers, static_cast<std::int64_t>(std::min(block, frames - at)), &left, 0);
        }
        return left;
    }

    DspBlockRig rig;
    Z5VoiceManager voices;
    Z5StreamManager streams;
    Z5Patch patch;
    bool created = false;
    MultiTapSurround* delay = nullptr;
};

std::vector<std::vector<float>> surroundTapSilence(std::size_t frames, int channels = kSurroundTapChannels)
{
    return std::vector<std::vector<float>>(static_cast<std::size_t>(channels), std::vector<float>(frames, 0.0f));
}

int surroundTap(int tap, MultiTapSurround::TapField field) { return MultiTapSurround::tapIndex(tap, field); }

} // namespace

TEST(MultiTapSurround, ThePatchHostCreatesItAndSyncedTimesAreSixteenths)
{
    ASSERT_TRUE(MultiTapSurroundTestHelpers::kBuiltIn);
    SurroundTapPatch p;
    ASSERT_TRUE(p.created);
    ASSERT_NE(p.delay, nullptr);
    EXPECT_EQ(p.delay->getNumParameters(0), 34);
    EXPECT_EQ(p.delay->getNumParameters(1), 35);
    EXPECT_EQ(delayKitText(*MultiTapSurround::typeSyncedDelay(), 0.25f), "4.00");
    EXPECT_EQ(delayKitUnit(*MultiTapSurround::typeSyncedDelay(), 0.25f), "/16th");
    EXPECT_EQ(delayKitUnit(*MultiTapSurround::typeFreeDelay(), 0.25f), "ms");
    p.delay->setParameter(MultiTapSurround::kDelay, 0.25f);
    EXPECT_NEAR(p.delay->getMasterTime(), 0.5f * p.rig.info.sampleRate, 1.0f); // one beat at 120 BPM
    // Each tap shows its own time: the last tap at 100 % is the master's four sixteenths.
    const vqParameterInfo* tapDelay = p.delay->getParameterInfo(surroundTap(4, MultiTapSurround::kTapDelay));
    EXPECT_EQ(delayKitText(*tapDelay->type, 1.0f), "4.00");
    EXPECT_EQ(delayKitText(*tapDelay->type, 0.5f), "2.00");
    p.delay->setParameter(MultiTapSurround::kSync, 0.0f);
    EXPECT_EQ(p.delay->getParameterInfo(MultiTapSurround::kDelay)->type, MultiTapSurround::typeFreeDelay());
    EXPECT_EQ(delayKitText(*tapDelay->type, 1.0f), "250"); // 4 × 0.25² s
    EXPECT_EQ(delayKitUnit(*tapDelay->type, 1.0f), "ms");
    // Delay 1 synced is four beats, halved while longer than 4 s.
    SurroundTapPatch slow;
    slow.rig.info.setTempo(30.0);
    slow.delay->setParameter(MultiTapSurround::kDelay, 1.0f);
    EXPECT_NEAR(slow.delay->getMasterTime(), 4.0f * slow.rig.info.sampleRate, 1.0f);
    std::int64_t size = -1;
    EXPECT_EQ(slow.delay->getData(MultiTapSurround::kFitsDataId, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(MultiTapSurround, RearMovesATapFromTheFrontPairToTheRearPair)
{
    struct RearCase {
        float rear;
        float front, back;
    };
    const RearCase cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 0.0f, 1.0f } };
    for (const RearCase& c : cases) {
        SurroundTapPatch p;
        for (int tap = 1; tap < MultiTapSurround::kNumTaps; ++tap)
            p.patch.setPartParameter(0, surroundTap(tap, MultiTapSurround::kTapOn), 0.0f);
        p.patch.setPartParameter(0, surroundTap(0, MultiTapSurround::kTapRear), c.rear);
        p.setAtOnce({ { MultiTapSurround::kMix, 1.0f }, { MultiTapSurround::kFeedback, 0.0f } });
        const float centred = 0.6675f * 0.7071f;
        EXPECT_NEAR(p.delay->getTapTarget(0, MultiTapSurround::kFrontLeft), c.front * centred, 1e-4f) << c.rear;
        EXPECT_NEAR(p.delay->getTapTarget(0, MultiTapSurround::kRearRight), c.back * centred, 1e-4f) << c.rear;
        EXPECT_EQ(p.delay->getTapTarget(0, MultiTapSurround::kCentre), 0.0f);

        // Heard: an impulse on the front left comes back on the pairs as the amount says.
        std::vector<std::vector<float>> warm = surroundTapSilence(24000);
        p.render(warm, ProcessFlags::kLayout4 | ProcessFlags::kLayout5); // the write fades in
        std::vector<std::vector<float>> s = surroundTapSilence(24000);
        s[0][0] = 0.5f;
        p.render(s, ProcessFlags::kLayout4 | ProcessFlags::kLayout5);
        EXPECT_NEAR(peakAbs(s[0], 1), c.front * centred * 0.5f, 0.02f) << c.rear;
        EXPECT_NEAR(peakAbs(s[2], 0), c.back * centred * 0.5f, 0.02f) << c.rear;
        EXPECT_EQ(peakAbs(s[4], 0), 0.0f) << "the centre carries only its dry signal";
    }
}

TEST(MultiTapSurround, ASteadyStereoBlockLeavesTheOtherOutputsToTheHostAndSetsTheLayoutBits)
{
    SurroundTapPatch p;
    std::vector<std::vector<float>> warm = surroundTapSilence(24000);
    p.render(warm, ProcessFlags::kLayout4 | ProcessFlags::kLayout5);
    // Separate outputs holding a marker: without the layout bits the dry path writes outputs 0
    // and 1 only, and the silent taps add nothing to the others.
    std::vector<std::vector<float>> in = surroundTapSilence(256);
    for (auto& c : in)
        std::fill(c.begin(), c.end(), 0.0f);
    std::vector<std::vector<float>> out = surroundTapSilence(256);
    for (auto& c : out)
        std::fill(c.begin(), c.end(), 3.0f);
    float* inPointers[kSurroundTapChannels] = {};
    float* outPointers[kSurroundTapChannels] = {};
    for (int c = 0; c < kSurroundTapChannels; ++c) {
        inPointers[c] = in[static_cast<std::size_t>(c)].data();
        outPointers[c] = out[static_cast<std::size_t>(c)].data();
    }
    std::uint64_t flags = 0;
    p.delay->process(inPointers, outPointers, 256, &flags, 0);
    const std::uint64_t layout = ProcessFlags::kLayout4 | ProcessFlags::kLayout5;
    EXPECT_EQ(flags & layout, layout);
    EXPECT_LT(peakAbs(out[0]), 1e-9f);
    EXPECT_LT(peakAbs(out[1]), 1e-9f);
    for (int c = 2; c < kSurroundTapChannels; ++c)
        EXPECT_EQ(peakAbs(out[static_cast<std::size_t>(c)]), 3.0f) << c;
    // With the bits the five-channel dry path writes them all.
    flags = ProcessFlags::kLayout4 | ProcessFlags::kLayout5;
    p.delay->process(inPointers, outPointers, 256, &flags, 0);
    for (int c = 0; c < kSurroundTapChannels; ++c)
        EXPECT_LT(peakAbs(out[static_cast<std::size_t>(c)]), 1e-9f) << c;
}

TEST(MultiTapSurround, PresetsAreDataAndFourTapsKeepsItsLeftGainPositiveThroughThePatch)
{
    SurroundTapPatch p;
    p.patch.setPartParameter(0, MultiTapSurround::kPreset, 1.0f); // "Four Taps"
    std::int64_t size = -1;
    const auto* record = static_cast<const float*>(p.delay->getData(MultiTapSurround::kPresetDataId, &size));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(size, 100);
    EXPECT_FLOAT_EQ(record[surroundTap(1, MultiTapSurround::kTapPan) - MultiTapSurround::kFirstTap], 1.1f);
    EXPECT_EQ(std::memcmp(record, MultiTapSurround::preset(5).values, 100), 0);
    // The preset changed nothing but its own value.
    EXPECT_FLOAT_EQ(p.delay->getParameter(surroundTap(1, MultiTapSurround::kTapPan)), 0.5f);
    // Applied through the patch's parameter entry, the 1.1 is held to 1.
    p.patch.setPartParameter(0, MultiTapSurround::kMix, 1.0f);
    for (int i = 0; i < MultiTapSurround::kNumTaps * MultiTapSurround::kTapFields; ++i)
        p.patch.setPartParameter(0, MultiTapSurround::kFirstTap + i, record[i]);
    for (int tap = 0; tap < MultiTapSurround::kNumTaps; ++tap)
        for (int output = 0; output < 4; ++output)
            EXPECT_GE(p.delay->getTapTarget(tap, output), 0.0f) << tap << ' ' << output;
    EXPECT_NEAR(p.delay->getTapTarget(1, MultiTapSurround::kFrontRight), 0.6675f, 1e-4f);

    EXPECT_NE(p.delay->getData(MultiTapSurround::kLoopDataId, &size), nullptr);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(p.delay->getData(28, &size), nullptr);
}

TEST(MultiTapSurroundSanitized, ATwoChannelRecordWritesOnlyItsTwoOutputs)
{
    // Exactly two buffers: under AddressSanitizer any access to a third is reported.
    SurroundTapPatch p(2);
    ASSERT_NE(p.delay, nullptr);
    std::vector<std::vector<float>> s = surroundTapSilence(4096, 2);
    s[0][0] = s[1][0] = 0.5f;
    for (int round = 0; round < 4; ++round) {
        const std::uint64_t flags = p.render(s, ProcessFlags::kLayout4 | ProcessFlags::kLayout5);
        EXPECT_NE(flags & ProcessFlags::kLayout5, 0u);
    }
    EXPECT_TRUE(allFiniteSamples(s[0]) && allFiniteSamples(s[1]));
}

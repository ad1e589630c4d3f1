/*
 * Checks how the stream manager maps fixed surround slots onto the channels a host passes. A
 * writer asks for an output and gets a set of slot pointers: several slots may share one host
 * buffer, while a centre or LFE without a host channel goes to scratch. A block therefore runs
 * beginBlock, then the writers, then foldOutputs, which mixes the scratch into left and right and
 * clears it. Other tests cover input views, extra pairs, the aux output, index limits and heap
 * use.
 */
#include "dsp/host/Z5StreamManager.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Ysk::Z5M::Z5ChannelSet;
using Ysk::Z5M::Z5StreamManager;
namespace Slot = Ysk::Z5M::SurroundSlot;

namespace {
namespace Z5StreamManagerTestHelpers {
constexpr int kFrames = 16;
} // namespace Z5StreamManagerTestHelpers

// Host channel buffers and the pointer array a host passes.
struct HostChannels {
    // The pointers are taken from the finished vectors and stay valid as long as those are not
    // resized.
    explicit HostChannels(int count, float fill = 0.0f)
        : data(static_cast<std::size_t>(count), std::vector<float>(Z5StreamManagerTestHelpers::kFrames, fill))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float** get() { return pointers.data(); }
    float at(int channel, int frame) const { return data[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)]; }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Adds value × (slot + 1) to every slot the set has, as a writer of `channels` channels does.
void writeSlots(Z5ChannelSet* set, int channels)
{
    // Adding instead of assigning matters because slots can share a buffer: on a stereo host slots
    // 0 and 2 both lead to the left channel, which ends at 1 + 3 = 4. Distinct values show which
    // slot reached which channel.
    for (int slot = 0; slot < channels; ++slot)
        for (int i = 0; i < Z5StreamManagerTestHelpers::kFrames; ++i)
            set->channel[slot][i] += static_cast<float>(slot + 1);
}

bool allZero(const float* buffer)
{
    for (int i = 0; i < Z5StreamManagerTestHelpers::kFrames; ++i)
        if (buffer[i] != 0.0f)
            return false;
    return true;
}

} // namespace

TEST(Z5StreamManager, AStereoHostFoldsCentreAndLfeOfASixChannelWriter)
{
    Z5StreamManager streams;
    streams.prepare(Z5StreamManagerTestHelpers::kFrames, 2);
    HostChannels outputs(2, 9.0f);
    streams.beginBlock(nullptr, outputs.get(), Z5StreamManagerTestHelpers::kFrames, 0);
    EXPECT_EQ(outputs.at(0, 3), 0.0f); // cleared by beginBlock
    writeSlots(streams.getOutput(0, 6), 6);
    streams.foldOutputs(Z5StreamManagerTestHelpers::kFrames, 0);
    // L holds 1 + 3 (Ls), R 2 + 4 (Rs), each + 0.7071068 × 5 (C) + 0.1 × 6 (LFE).
    const float folded = Z5StreamManager::kCentreFoldGain * 5.0f + Z5StreamManager::kLfeFoldGain * 6.0f;
    // The folded share is 3.5355 + 0.6 = 4.1355, so left is 8.1355 and right 10.1355. The fold
    // also empties both scratch buffers, leaving nothing to be added twice.
    EXPECT_FLOAT_EQ(outputs.at(0, 5), 4.0f + folded);
    EXPECT_FLOAT_EQ(outputs.at(1, 5), 6.0f + folded);
    EXPECT_TRUE(allZero(streams.getOutputCentreScratch(0)));
    EXPECT_TRUE(allZero(streams.getOutputLfeScratch(0)));
}

TEST(Z5StreamManager, SurroundHostsFoldWhatTheirLayoutLacks)
{
    struct Case {
        int channels;
        int lfeChannel;      // host channel that keeps the LFE, −1 when folded
        bool centreFolded;
    };
    const Case cases[] = { { 3, -1, false }, { 4, -1, true }, { 5, -1, false },
                           { 6, 5, false },  { 7, -1, false }, { 8, 7, false } };
    for (const auto& c : cases) {
        Z5StreamManager streams;
        streams.prepare(Z5StreamManagerTestHelpers::kFrames, c.channels);
        HostChannels outputs(c.channels);
        streams.beginBlock(nullptr, outputs.get(), Z5StreamManagerTestHelpers::kFrames, 0);
        Z5ChannelSet* main = streams.getOutput(0, 8);
        for (int i = 0; i < Z5StreamManagerTestHelpers::kFrames; ++i) {
            main->channel[Slot::kCentre][i] += 1.0f;
            main->channel[Slot::kLfe][i] += 2.0f;
        }
        streams.foldOutputs(Z5StreamManagerTestHelpers::kFrames, 0);
        const auto& layout = *Z5StreamManager::hostLayout(c.channels);
        // Only centre (1.0) and LFE (2.0) are written, so left and right hold nothing but folded
        // shares: 0.2 on a three-channel host, 0.2 + 0.7071 = 0.9071 on a four-channel one, 0 on
        // six or eight.
        float expectedLeft = 0.0f;
        if (c.lfeChannel < 0)
            expectedLeft += Z5StreamManager::kLfeFoldGain * 2.0f;
        else
            EXPECT_FLOAT_EQ(outputs.at(c.lfeChannel, 2), 2.0f) << c.channels;
        if (c.centreFolded)
            expectedLeft += Z5StreamManager::kCentreFoldGain;
        else
            EXPECT_FLOAT_EQ(outputs.at(layout[Slot::kCentre], 2), 1.0f) << c.channels;
        EXPECT_FLOAT_EQ(outputs.at(layout[Slot::kLeft], 2), expectedLeft) << c.channels;
        EXPECT_FLOAT_EQ(outputs.at(layout[Slot::kRight], 2), expectedLeft) << c.channels;
        EXPECT_TRUE(allZero(streams.getOutputLfeScratch(0))) << c.channels;
        EXPECT_TRUE(allZero(streams.getOutputCentreScratch(0))) << c.channels;
    }
}

TEST(Z5StreamManager, HostLayoutsAndInputViewsFollowTheTables)
{
    // A row gives the host channel of each slot, for three to eight channels; −1 marks a slot that
    // goes to scratch and is folded. Repeated numbers are shared channels: with three channels,
    // slots 0, 2 and 6 land on channel 0.
    const int hostRows[][Slot::kCount] = {
        { 0, 2, 0, 2, 1, -1, 0, 2 }, { 0, 1, 2, 3, -1, -1, 0, 1 }, { 0, 2, 3, 4, 1, -1, 0, 2 },
        { 0, 2, 3, 4, 1, 5, 0, 2 },  { 0, 4, 5, 6, 2, -1, 1, 3 },  { 0, 4, 5, 6, 2, 7, 1, 3 },
    };
    for (int channels = 3; channels <= 8; ++channels)
        for (int slot = 0; slot < Slot::kCount; ++slot)
            EXPECT_EQ((*Z5StreamManager::hostLayout(channels))[slot], hostRows[channels - 3][slot]) << channels;
    // Counts above eight reuse the eight-channel layout. A stereo host has no table, so a caller
    // must check for null before dereferencing.
    EXPECT_EQ(Z5StreamManager::hostLayout(12), Z5StreamManager::hostLayout(8));
    EXPECT_EQ(Z5StreamManager::hostLayout(2), nullptr);

    constexpr int S = -2; // the silence buffer
    constexpr int N = -1; // no channel
    struct Case { int channels; int count; int slots[Slot::kCount]; };
    // The count reaches to the last slot in use, so gaps below it need a readable buffer: seven
    // channels give eight slots, with silence at slot 5 for the LFE. Slots past the count are
    // null.
    const Case cases[] = {
        { 1, 1, { 0, N, N, N, N, N, N, N } },  { 2, 2, { 0, 1, N, N, N, N, N, N } },
        { 3, 5, { 0, 2, S, S, 1, N, N, N } },  { 4, 4, { 0, 1, 2, 3, N, N, N, N } },
        { 5, 5, { 0, 2, 3, 4, 1, N, N, N } },  { 6, 6, { 0, 2, 3, 4, 1, 5, N, N } },
        { 7, 8, { 0, 4, 5, 6, 2, S, 1, 3 } },  { 8, 8, { 0, 4, 5, 6, 2, 7, 1, 3 } },
        { 10, 8, { 0, 4, 5, 6, 2, 7, 1, 3 } },
    };
    for (const auto& c : cases) {
        Z5StreamManager streams;
        streams.prepare(Z5StreamManagerTestHelpers::kFrames, c.channels);
        HostChannels inputs(c.channels, 1.0f);
        HostChannels outputs(std::max(c.channels, 2)); // a host always passes the main pair
        streams.beginBlock(inputs.get(), outputs.get(), Z5StreamManagerTestHelpers::kFrames, 0);
        int count = -1;
        Z5ChannelSet* view = streams.getInputs(&count);
        ASSERT_NE(view, nullptr) << c.channels;
        EXPECT_EQ(count, c.count) << c.channels;
        for (int slot = 0; slot < Slot::kCount; ++slot) {
            const int expected = c.slots[slot];
            if (expected >= 0) {
                // Comparing pointers shows that the view leads straight to the host's buffers,
                // without a copy.
                EXPECT_EQ(view->channel[slot], inputs.pointers[static_cast<std::size_t>(expected)]) << c.channels;
            } else if (expected == S) {
                ASSERT_NE(view->channel[slot], nullptr) << c.channels;
                EXPECT_TRUE(allZero(view->channel[slot])) << c.channels;
            } else {
                EXPECT_EQ(view->channel[slot], nullptr) << c.channels << " slot " << slot;
            }
        }
    }
    Z5StreamManager none;
    // With no host channels there is no input view, and the count is still written, as 0.
    none.prepare(Z5StreamManagerTestHelpers::kFrames, 0);
    int count = -1;
    EXPECT_EQ(none.getInputs(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(Z5StreamManager, ExtraOutputsWriteTheirHostPairsOrTheMainOutput)
{
    constexpr int kHostChannels = 2 + 2 * 3; // main plus three extra pairs
    Z5StreamManager streams;
    streams.prepare(Z5StreamManagerTestHelpers::kFrames, 2);
    // Port p owns host channels 2p and 2p + 1, so channel 4 belongs to port 2. One active channel
    // is enough to enable the whole pair.
    streams.setHostChannelActive(2 + 2 * 1, true); // port 2: host channels 4 and 5
    streams.setHostChannelActive(1, true);         // a main channel: ignored
    EXPECT_TRUE(streams.isPortEnabled(2));
    EXPECT_FALSE(streams.isPortEnabled(1));
    HostChannels outputs(kHostChannels);
    streams.beginBlock(nullptr, outputs.get(), Z5StreamManagerTestHelpers::kFrames, 0);

    // An extra output is a stereo pair, so surround and inner slots share its two channels. An
    // output that is not enabled gets the main pair's pointers instead, and its signal is still
    // heard.
    Z5ChannelSet* enabled = streams.getOutput(2, 2);
    EXPECT_EQ(enabled->channel[Slot::kLeft], outputs.pointers[4]);
    EXPECT_EQ(enabled->channel[Slot::kRight], outputs.pointers[5]);
    EXPECT_EQ(enabled->channel[Slot::kLeftSurround], outputs.pointers[4]);
    EXPECT_EQ(enabled->channel[Slot::kRightCentre], outputs.pointers[5]);
    Z5ChannelSet* disabled = streams.getOutput(1, 2);
    EXPECT_EQ(disabled->channel[Slot::kLeft], outputs.pointers[0]);
    EXPECT_EQ(disabled->channel[Slot::kRight], outputs.pointers[1]);

    // A six-channel writer on a disabled output lands its centre in the main fold.
    writeSlots(streams.getOutput(3, 6), 6);
    streams.foldOutputs(Z5StreamManagerTestHelpers::kFrames, 0);
    const float folded = Z5StreamManager::kCentreFoldGain * 5.0f + Z5StreamManager::kLfeFoldGain * 6.0f;
    EXPECT_FLOAT_EQ(outputs.at(0, 0), 4.0f + folded);
    EXPECT_TRUE(allZero(streams.getOutputCentreScratch(0)));

    // This setting overrides enabled ports too: port 2, which owned channels 4 and 5 above, now
    // leads to the main pair.
    streams.setOutputsToMain(true);
    streams.beginBlock(nullptr, outputs.get(), Z5StreamManagerTestHelpers::kFrames, 0);
    EXPECT_EQ(streams.getOutput(2, 2)->channel[Slot::kLeft], outputs.pointers[0]);
}

TEST(Z5StreamManager, TheAuxOutputReplacesOutputZeroOnly)
{
    Z5StreamManager streams;
    streams.prepare(Z5StreamManagerTestHelpers::kFrames, 2);
    streams.setAuxOutput(true);
    HostChannels outputs(2);
    streams.beginBlock(nullptr, outputs.get(), Z5StreamManagerTestHelpers::kFrames, 0);
    // Output 0 is now aux bus 2 itself, and the four channels asked for are counted there. The
    // out-of-range indices below bypass this replacement and reach the host's own pair.
    EXPECT_EQ(streams.getOutput(0, 4), streams.getAux(2));
    EXPECT_EQ(streams.getAuxChannels(), 4);
    EXPECT_EQ(streams.getOutputChannels(0), 2);
    // Negative and too large indices count as the main port itself.
    for (int index : { -2, 32, 1000 })
        EXPECT_EQ(streams.getOutput(index, 2)->channel[Slot::kLeft], outputs.pointers[0]) << index;
}

TEST(Z5StreamManagerSanitized, OutOfRangePortsSendsAndBusesAreRefused)
{
    Z5StreamManager streams;
    streams.prepare(Z5StreamManagerTestHelpers::kFrames, 2);
    // Channel 64 works out as (64 − 2) / 2 + 1 = 32, one past the last port. Such channels are
    // ignored, as negative ones are, and enable no port.
    streams.setHostChannelActive(2 + 2 * 31, true); // would be port 32
    streams.setHostChannelActive(2 + 2 * 1000, true);
    streams.setHostChannelActive(-5, true);
    for (int port = 1; port < Z5StreamManager::kOutputs; ++port)
        EXPECT_FALSE(streams.isPortEnabled(port)) << port;
    // Channel 63 is the second of its pair; (63 − 2) / 2 + 1 in whole numbers is 31, so either
    // channel of a pair enables its port.
    streams.setHostChannelActive(2 + 2 * 30 + 1, true); // port 31, the last one
    EXPECT_TRUE(streams.isPortEnabled(31));
    // Sends run from 0 to 3 and aux buses from 0 to 2. Other indices give null, unlike outputs,
    // which fall back to the main port, so callers need a check.
    for (int send : { -1, 4, 100 })
        EXPECT_EQ(streams.getSend(send, 2), nullptr) << send;
    for (int bus : { -1, 3 })
        EXPECT_EQ(streams.getAux(bus), nullptr) << bus;
    EXPECT_NE(streams.getSend(3, 2), nullptr);
    EXPECT_EQ(streams.getSendChannels(3), 2);

    // More than eight host channels use the eight-channel layout.
    Z5StreamManager wide;
    wide.prepare(Z5StreamManagerTestHelpers::kFrames, 12);
    HostChannels outputs(12);
    wide.beginBlock(nullptr, outputs.get(), Z5StreamManagerTestHelpers::kFrames, 0);
    writeSlots(wide.getOutput(0, 8), 8);
    wide.foldOutputs(Z5StreamManagerTestHelpers::kFrames, 0);
    // Slot 5, the LFE, carries 6.0 and lands on channel 7, its place in the eight-channel layout.
    EXPECT_FLOAT_EQ(outputs.at(7, 0), 6.0f);
}

TEST(Z5StreamManager, ASecondPrepareAtTheSameSizeOnlyClears)
{
    Z5StreamManager streams;
    streams.prepare(Z5StreamManagerTestHelpers::kFrames, 2);
    Z5ChannelSet* send = streams.getSend(0, 2);
    float* before = send->channel[0];
    before[3] = 1.0f;
    {
        Felu::Test::CountingAllocator::Scope scope;
        // The frame count is unchanged, so going from 2 to 6 channels allocates nothing and the
        // send keeps its address, while the sample written above is wiped.
        streams.prepare(Z5StreamManagerTestHelpers::kFrames, 6);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_EQ(streams.getSend(0, 2)->channel[0], before);
    EXPECT_EQ(before[3], 0.0f);
}

TEST(Z5StreamManager, PerBlockCallsAllocateNothing)
{
    constexpr int kHostChannels = 2 + 2 * 31;
    Z5StreamManager streams;
    streams.prepare(Z5StreamManagerTestHelpers::kFrames, 2);
    for (int channel = 2; channel < kHostChannels; ++channel)
        streams.setHostChannelActive(channel, true);
    HostChannels inputs(2);
    HostChannels outputs(kHostChannels);
    // Counting starts once the buffers exist and the 31 extra ports are on. Asking for eight
    // channels on each port makes the loop cover the extra pairs, the scratch buffers and the
    // fold.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < 4; ++block) {
        streams.beginBlock(inputs.get(), outputs.get(), Z5StreamManagerTestHelpers::kFrames, 0);
        for (int port = 0; port < Z5StreamManager::kOutputs; ++port)
            writeSlots(streams.getOutput(port, 8), 8);
        int count = 0;
        streams.getInputs(&count);
        streams.getSend(1, 2);
        streams.foldOutputs(Z5StreamManagerTestHelpers::kFrames, 0);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

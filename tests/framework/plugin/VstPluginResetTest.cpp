// A host's reset as the plug-in object takes it: the request only marks it, on any thread; the
// next block the instrument admits carries it out before its first event, as a suspend and a
// resume would, with the random streams and the transport started again; a prepare takes it over.

#include "framework/plugin/VstPlugin.h"
#include "framework/voices/SharedRandom.h"
#include "tests/support/HangGuard.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::RecordingInstrument;
using Felu::Test::TestVstPlugin;
using Felu::Test::VstPluginRig;

namespace {

constexpr VstInt32 kResetBlock = 64;

// An instrument whose blocks can be refused a reset, as a rebuild that suspends processing
// refuses one; it records each reset it is asked for and the thread that asked.
class AdmittingInstrument : public RecordingInstrument {
public:
    using RecordingInstrument::RecordingInstrument;

    bool resetInBlock(ResetStep between, void* context) override
    {
        ++resetsAsked;
        resetThread = std::this_thread::get_id();
        if (!admits.load())
            return false;
        return RecordingInstrument::resetInBlock(between, context);
    }

    std::atomic<bool> admits { true };
    std::atomic<int> resetsAsked { 0 };
    std::thread::id resetThread;
};

class VstPluginReset : public Felu::Test::SingletonFixture {
protected:
    VstPluginReset()
    {
        rig.withInstrument = false;
        rig.create();
        instrument = std::make_unique<AdmittingInstrument>(rig.events, &rig.uidRegistry, "instrument");
        rig.plugin()->attachInstrument(instrument.get());
        rig.dispatch(effSetBlockSize, 0, kResetBlock);
        rig.dispatch(effMainsChanged, 0, 1);
        instrument->calls.clear();
    }
    ~VstPluginReset() override { rig.destroyPlugin(); }

    VstIntPtr requestReset(VstIntPtr value = kVstResetVendorValue)
    {
        return rig.dispatch(effVendorSpecific, kVstResetVendorIndex, value);
    }
    // One block; answers the first frame of its left channel.
    float block()
    {
        std::array<std::vector<float>, 2> channels;
        for (auto& channel : channels)
            channel.assign(static_cast<std::size_t>(kResetBlock), 0.0f);
        std::array<float*, 2> outputs { channels[0].data(), channels[1].data() };
        rig.plugin()->processReplacing(nullptr, outputs.data(), kResetBlock);
        return channels[0][0];
    }

    VstPluginRig rig;
    std::unique_ptr<AdmittingInstrument> instrument;
};

} // namespace

TEST_F(VstPluginReset, ARequestOnlyMarksItAndTheNextBlockCarriesItOutBeforeItRenders)
{
    EXPECT_EQ(rig.dispatch(effCanDo, 0, 0, const_cast<char*>(kVstCanDoResetAtNextBlock)), 1);
    EXPECT_EQ(requestReset(), kVstResetAnswer);
    EXPECT_TRUE(rig.plugin()->isResetPending());
    EXPECT_TRUE(instrument->calls.empty()) << "the request itself reaches no module";
    EXPECT_EQ(instrument->resetsAsked.load(), 0);

    block();
    EXPECT_FALSE(rig.plugin()->isResetPending());
    EXPECT_EQ(rig.plugin()->getBlockResetCount(), 1u);
    EXPECT_EQ(instrument->calls, (std::vector<std::string> { "suspend", "resume" }));
    EXPECT_EQ(instrument->resetThread, std::this_thread::get_id()) << "the block's own thread";
    EXPECT_EQ(instrument->blocks.size(), 1u) << "the block rendered after the reset";

    // Carried out once: the next block only renders.
    block();
    EXPECT_EQ(rig.plugin()->getBlockResetCount(), 1u);
    EXPECT_EQ(instrument->calls.size(), 2u);

    // Another vendor message of the same index is not a reset.
    EXPECT_EQ(requestReset(kVstResetVendorValue + 1), 0);
    EXPECT_FALSE(rig.plugin()->isResetPending());
}

TEST_F(VstPluginReset, ARequestWaitsForABlockTheInstrumentAdmits)
{
    requestReset();
    instrument->admits = false;
    block();
    block();
    EXPECT_TRUE(rig.plugin()->isResetPending());
    EXPECT_EQ(rig.plugin()->getBlockResetCount(), 0u);
    EXPECT_EQ(instrument->resetsAsked.load(), 2);
    EXPECT_EQ(instrument->blocks.size(), 2u) << "refused blocks still render";

    instrument->admits = true;
    block();
    EXPECT_FALSE(rig.plugin()->isResetPending());
    EXPECT_EQ(rig.plugin()->getBlockResetCount(), 1u);
    EXPECT_EQ(instrument->calls, (std::vector<std::string> { "suspend", "resume" }));
}

TEST_F(VstPluginReset, APrepareTakesAPendingRequestOver)
{
    requestReset();
    rig.dispatch(effMainsChanged, 0, 0);
    rig.dispatch(effMainsChanged, 0, 1);
    EXPECT_FALSE(rig.plugin()->isResetPending());
    block();
    EXPECT_EQ(rig.plugin()->getBlockResetCount(), 0u);
    EXPECT_EQ(instrument->resetsAsked.load(), 0);
    EXPECT_EQ(instrument->calls, (std::vector<std::string> { "suspend", "resume" })) << "the prepare's own";
}

// What the blocks draw and where the transport stands, block after block: after a reset the
// blocks give what they gave after the prepare that started the instance.
TEST_F(VstPluginReset, TheRandomStreamsAndTheTransportStartAgainAsAfterAPrepare)
{
    constexpr int kBlocks = 4;
    struct Look {
        float draw;
        double beat;
        bool operator==(const Look& other) const { return draw == other.draw && beat == other.beat; }
    };
    std::vector<Look> looks;
    looks.reserve(4 * kBlocks);
    TestVstPlugin* plugin = rig.plugin();
    instrument->renderer = [&looks, plugin](float**, float**, int start, int) {
        if (start == 0)
            looks.push_back(Look { sharedRandomState.next(), plugin->getTransport().getBlockStart() });
    };
    const auto play = [&] {
        looks.clear();
        for (int i = 0; i < kBlocks; ++i)
            block();
        return looks;
    };

    const std::vector<Look> afterPrepare = play();
    ASSERT_EQ(afterPrepare.size(), static_cast<std::size_t>(kBlocks));
    EXPECT_NE(afterPrepare[0].draw, afterPrepare[1].draw);
    EXPECT_LT(afterPrepare[0].beat, afterPrepare[1].beat);
    const std::vector<Look> playedOn = play();
    EXPECT_NE(playedOn[0].draw, afterPrepare[0].draw);
    EXPECT_GT(playedOn[0].beat, afterPrepare[0].beat);

    requestReset();
    EXPECT_TRUE(play() == afterPrepare);
}

// The host sends its requests from a thread of its own, each once a block has rendered after
// the last one was carried out, while the audio thread renders: every request is carried out by
// a block, none is lost and none is carried out twice.
TEST(VstPluginResetConcurrency, RequestsFromAnotherThreadAreEachCarriedOutByOneLaterBlock)
{
    constexpr int kRequests = 200;
    VstPluginRig rig;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, kResetBlock);
    rig.dispatch(effMainsChanged, 0, 1);
    rig.instrument->calls.clear();
    TestVstPlugin* plugin = rig.plugin();
    std::atomic<int> blocks { 0 };
    std::atomic<bool> done { false };
    std::thread host([&] {
        for (int request = 0; request < kRequests; ++request) {
            const int seen = blocks.load();
            Felu::Test::waitUntil([&] { return blocks.load() > seen; }, "a block after the last request");
            AEffect* effect = rig.effect();
            EXPECT_EQ(effect->dispatcher(effect, effVendorSpecific, kVstResetVendorIndex, kVstResetVendorValue, nullptr,
                                         0.0f),
                      kVstResetAnswer);
            Felu::Test::waitUntil(
                [&] { return plugin->getBlockResetCount() == static_cast<std::uint64_t>(request + 1); },
                "the block that carries the request out");
        }
        done = true;
    });
    std::array<std::vector<float>, 2> channels;
    for (auto& channel : channels)
        channel.assign(static_cast<std::size_t>(kResetBlock), 0.0f);
    std::array<float*, 2> outputs { channels[0].data(), channels[1].data() };
    while (!done) {
        plugin->processReplacing(nullptr, outputs.data(), kResetBlock);
        blocks.fetch_add(1);
    }
    host.join();
    EXPECT_EQ(plugin->getBlockResetCount(), static_cast<std::uint64_t>(kRequests));
    EXPECT_FALSE(plugin->isResetPending());
    EXPECT_EQ(rig.instrument->countCalls("suspend"), kRequests);
    EXPECT_EQ(rig.instrument->countCalls("resume"), kRequests);
    EXPECT_EQ(plugin->getFailedBlockCount(), 0u);
}

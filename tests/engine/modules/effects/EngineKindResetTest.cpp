// A host's reset carried out by a block (the instrument's resetInBlock), for every module kind the
// product registers, at its defaults and moved, in the states and with the phrase of
// EngineKindStates.h: part of the phrase plays, the reset runs with the generators put back to
// their seeds between its suspend and its resume, then the phrase plays again from its start.
// The reset and the blocks after it touch the heap neither to allocate nor to free, and they sound
// as the same reset made between blocks on the UI thread (suspend, reseed, resume, as a host's
// prepare did), sample for sample.
//
// Every block runs on a thread of its own, never the UI thread, as the host's audio thread does;
// the library's generator goes with the instrument from thread to thread, as an engine
// instance's own random would. What plays after the reset is also held against the kind's stored
// render (a fresh instrument playing the phrase): the kinds that keep something a prepare does
// not put back (where the control-rate grid or a free-running modulator stands) sound other than
// it; they are recorded in the test's "soundsOtherThanFresh" property, not failed.

#include "dsp/base/math/RandomGenerators.h"
#include "engine/host/BackgroundProcessor.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPlugin.h"
#include "engine/modules/effects/convolver/ConvolverEffect.h"
#include "framework/threading/Executionner.h"
#include "framework/voices/SharedRandom.h"
#include "framework/voices/VoiceManager.h"
#include "tests/engine/modules/effects/EngineKindStates.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HangGuard.h"
#include "tests/support/HeldWorkerGate.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/StoredRenders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Felu::Test;
using namespace Felu::Test::EngineKinds;

namespace {
namespace EngineKindResetTestHelpers {

const std::filesystem::path kStoredRenders =
    std::filesystem::path(FELU_TESTS_SOURCE_DIR) / "engine" / "modules" / "effects" / "EngineStoredRenders.txt";

// The phrase plays this far before the reset: two notes held, the wheel and a key's pressure
// moved. With the phrase after it, no block meets a convolver's tail job still running (its long
// partition is 8192 frames), whose lateness a real-time block would play.
constexpr std::size_t kBlocksBeforeReset = 15;

enum class ResetWay {
    InBlock, // the instrument's resetInBlock, on the audio thread before a block
    BetweenBlocks, // the instrument's suspend, the reseed and its resume on the UI thread
};

// What plays after the reset, and what the audio thread did to the heap from the reset on.
struct KindRun {
    std::vector<float> left, right;
    bool taken = false;
    std::size_t resetAllocations = 0, resetFrees = 0;
    std::size_t blockAllocations = 0, blockFrees = 0;
    int moduleParameters = 0;
};

// Runs `work` on a thread of its own, handing this thread's library generator to it and back.
template <typename Work>
void onAudioThread(Work&& work)
{
    std::uint32_t state = Ysk::Z5M::RandomTesting::thisThreadState();
    std::thread audio([&] {
        Ysk::Z5M::RandomTesting::setThisThreadState(state);
        work();
        state = Ysk::Z5M::RandomTesting::thisThreadState();
    });
    audio.join();
    Ysk::Z5M::RandomTesting::setThisThreadState(state);
}

void reseedBetween(void*) { reseedGenerators(); }

// The kind at its defaults (parameters 0) or moved: part of the phrase, the reset `way`, then the
// whole phrase again.
KindRun runReset(const std::string& tag, EnginePath path, int parameters, ResetWay way)
{
    reseedGenerators();
    EngineKindInstrument kind(tag, path, parameters);
    EXPECT_TRUE(kind.contentAdded) << tag << ": the factory content";
    EXPECT_TRUE(kind.loaded) << kind.state;
    EXPECT_NE(kind.module, nullptr) << tag;
    InstrumentRig& rig = kind.layered.rig;
    EnginePhrase phrase;
    StereoBlock block(StoredRenders::kBlock);
    KindRun run;
    run.moduleParameters = kind.moduleParameters;
    // Whole blocks, so that the audio thread only copies into them.
    const std::size_t blocks = (StoredRenders::kFrames + StoredRenders::kBlock - 1) / StoredRenders::kBlock;
    run.left.assign(blocks * StoredRenders::kBlock, 0.0f);
    run.right.assign(blocks * StoredRenders::kBlock, 0.0f);
    onAudioThread([&] {
        for (std::size_t b = 0; b < kBlocksBeforeReset; ++b)
            phrase.play(rig, b * StoredRenders::kBlock, block);
    });
    phrase.rewind();
    if (way == ResetWay::BetweenBlocks) {
        rig.instrument->suspend();
        reseedGenerators();
        rig.instrument->resume();
        run.taken = true;
    }
    onAudioThread([&] {
        CountingAllocator::Scope heap;
        if (way == ResetWay::InBlock)
            run.taken = rig.instrument->resetInBlock(&reseedBetween, nullptr);
        run.resetAllocations = heap.allocations();
        run.resetFrees = heap.deallocations();
        for (std::size_t b = 0; b < blocks; ++b) {
            phrase.play(rig, b * StoredRenders::kBlock, block);
            const auto at = static_cast<std::ptrdiff_t>(b * StoredRenders::kBlock);
            std::copy(block.outL.begin(), block.outL.end(), run.left.begin() + at);
            std::copy(block.outR.begin(), block.outR.end(), run.right.begin() + at);
        }
        run.blockAllocations = heap.allocations() - run.resetAllocations;
        run.blockFrees = heap.deallocations() - run.resetFrees;
    });
    run.left.resize(StoredRenders::kFrames);
    run.right.resize(StoredRenders::kFrames);
    return run;
}

// Empty when both runs played the same samples (bit for bit), else where and by how much they part.
std::string partingOf(const KindRun& run, const KindRun& twin)
{
    std::size_t first = run.left.size();
    double peak = 0.0;
    const std::pair<const std::vector<float>*, const std::vector<float>*> channels[] = {
        { &run.left, &twin.left },
        { &run.right, &twin.right },
    };
    for (const auto& [mine, theirs] : channels)
        for (std::size_t i = 0; i < mine->size(); ++i) {
            const float a = (*mine)[i];
            const float b = (*theirs)[i];
            if (std::memcmp(&a, &b, sizeof a) == 0)
                continue;
            first = std::min(first, i);
            const double gap = std::fabs(static_cast<double>(a) - static_cast<double>(b));
            peak = std::isfinite(gap) ? std::max(peak, gap) : HUGE_VAL;
        }
    if (first == run.left.size())
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "from frame %zu, by up to %.1f dBFS", first, 20.0 * std::log10(peak));
    return text;
}

// The engine the convolver's voice runs while it holds the factory impulse at the global level:
// its far tail on a worker of each engine.
constexpr const char* kThreadedConvolverEngine = "MultiThreadedTwoStageConvolver<FFTConvolver>";

// Every worker built without options of its own while the scope lives (those of the engines a
// module builds for itself among them) holds each job it is handed, in flight, until the gate
// opens; a worker given no job is never held. Held jobs must be let go, through the gate, before
// their workers' owners are destroyed.
class ScopedWorkerHold {
public:
    explicit ScopedWorkerHold(std::shared_ptr<Felu::Test::HeldWorkerGate> gate)
    {
        BackgroundProcessor::installDefaultJobHold([gate] { gate->wait(); });
    }
    ~ScopedWorkerHold() { BackgroundProcessor::installDefaultJobHold(nullptr); }
    ScopedWorkerHold(const ScopedWorkerHold&) = delete;
    ScopedWorkerHold& operator=(const ScopedWorkerHold&) = delete;
};

} // namespace EngineKindResetTestHelpers

class EngineKindReset : public SingletonFixture {
protected:
    EngineKindReset() { Vudarar::Executionner<Vor::PluginFactory>::getInstance(); }
    ~EngineKindReset() override { Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed); }
};

} // namespace

TEST_F(EngineKindReset, EveryRegisteredKindResetsInABlockWithoutTheHeapAndSoundsAsAPrepareBetweenBlocks)
{
    namespace Helpers = EngineKindResetTestHelpers;
    // The product's kinds and their families, read before a rig registers its test kinds.
    const std::vector<std::string> tags = Vor::PluginFactory::getRegisteredTags();
    const std::map<std::string, const EngineFamily*> families = registeredKindFamilies(tags);
    std::string storedError;
    const std::map<std::string, StoredRenders::Summary> stored = StoredRenders::readFile(Helpers::kStoredRenders, storedError);
    ASSERT_TRUE(storedError.empty()) << storedError;
    std::string otherThanFresh;
    for (const auto& [tag, family] : families) {
        if (kEngineKindsNotRendered.count(tag) != 0)
            continue;
        if (family == nullptr) {
            ADD_FAILURE() << tag << " is of no family this test plays: play it or list it with its reason";
            continue;
        }
        int parameters = 0;
        for (const bool moved : { false, true }) {
            if (moved && parameters <= VorPlugin::kNumBaseParameters)
                break;
            const std::string name = tag + (moved ? StoredRenders::kMovedSuffix : "");
            const int given = moved ? parameters : 0;
            const Helpers::KindRun run = Helpers::runReset(tag, family->path, given, Helpers::ResetWay::InBlock);
            const Helpers::KindRun twin = Helpers::runReset(tag, family->path, given, Helpers::ResetWay::BetweenBlocks);
            parameters = run.moduleParameters;
            EXPECT_TRUE(run.taken) << name << ": the block did not take the reset";
            EXPECT_EQ(run.resetAllocations, 0u) << name << ": allocations by the reset";
            EXPECT_EQ(run.resetFrees, 0u) << name << ": frees by the reset";
            EXPECT_EQ(run.blockAllocations, 0u) << name << ": allocations by the blocks after the reset";
            EXPECT_EQ(run.blockFrees, 0u) << name << ": frees by the blocks after the reset";
            const std::string parting = Helpers::partingOf(run, twin);
            EXPECT_TRUE(parting.empty()) << name << " sounds other after a reset in a block than after one between blocks, "
                                         << parting;
            const auto fresh = stored.find(name);
            ASSERT_NE(fresh, stored.end()) << name << " has no stored render";
            const std::string fromFresh = StoredRenders::difference(fresh->second, StoredRenders::summarise(run.left, run.right));
            if (!fromFresh.empty())
                otherThanFresh += (otherThanFresh.empty() ? "" : "; ") + name + ": " + fromFresh;
        }
    }
    RecordProperty("soundsOtherThanFresh", otherThanFresh);
}

// The convolver in an instrument, on its threaded engines (the far tail on a worker of each),
// whose workers hold every job they are handed: the first far-tail period handed over stays in
// flight. A host's reset carried out by a block then clears the voice beside that job,
// leaving the far tail to it: the reset returns without waiting for the job, and neither it nor
// the whole phrase played again after it touches the heap to allocate or to free; every block
// stays finite. Everything the instrument plays runs on a thread of its own; should the reset wait
// for the held job after all, the hang guard lets the workers go and the test fails.
TEST_F(EngineKindReset, TheThreadedConvolverResetsInABlockBesideAFarTailJobInFlightWithoutTheHeap)
{
    namespace Helpers = EngineKindResetTestHelpers;
    auto gate = std::make_shared<HeldWorkerGate>();
    const Helpers::ScopedWorkerHold hold(gate);
    reseedGenerators();
    EngineKindInstrument kind(Vor::ConvolverEffect::kTag, EnginePath::Effect, 0);
    // Let go before the instrument is destroyed, on every way out.
    const HeldWorkerGateOpener opener { gate };
    ASSERT_TRUE(kind.contentAdded) << "the factory content";
    ASSERT_TRUE(kind.loaded) << kind.state;
    ASSERT_NE(kind.module, nullptr);
    InstrumentRig& rig = kind.layered.rig;
    Vor::ConvolverEffect::VoiceWithChangeableImpulse* voice = nullptr;
    {
        Vudarar::VoiceManagerLease lease(kind.module);
        ASSERT_TRUE(lease);
        voice = dynamic_cast<Vor::ConvolverEffect::VoiceWithChangeableImpulse*>(lease->getPooledVoice(0));
    }
    ASSERT_NE(voice, nullptr);
    ASSERT_STREQ(voice->getEngineName(), Helpers::kThreadedConvolverEngine);

    const std::size_t phraseBlocks = (StoredRenders::kFrames + StoredRenders::kBlock - 1) / StoredRenders::kBlock;
    EnginePhrase phrase;
    StereoBlock block(StoredRenders::kBlock);
    bool inFlight = false;
    bool taken = false;
    bool stillInFlight = false;
    bool finite = true;
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::atomic<bool> played { false };
    std::thread audio([&] {
        for (std::size_t b = 0; b < phraseBlocks && !inFlight; ++b) {
            phrase.play(rig, b * StoredRenders::kBlock, block);
            inFlight = voice->isTailJobInFlight(0);
        }
        if (inFlight) {
            phrase.rewind();
            CountingAllocator::Scope heap;
            taken = rig.instrument->resetInBlock(&Helpers::reseedBetween, nullptr);
            stillInFlight = voice->isTailJobInFlight(0);
            for (std::size_t b = 0; b < phraseBlocks; ++b) {
                phrase.play(rig, b * StoredRenders::kBlock, block);
                for (const std::vector<float>* channel : { &block.outL, &block.outR })
                    for (const float sample : *channel)
                        finite = finite && std::isfinite(sample);
            }
            allocations = heap.allocations();
            frees = heap.deallocations();
        }
        played.store(true);
    });
    if (!waitUntil([&played] { return played.load(); }, "the reset and the phrase after it"))
        gate->open();
    audio.join();

    ASSERT_TRUE(inFlight) << "no far-tail job was handed over within the phrase";
    EXPECT_TRUE(taken) << "the block did not take the reset";
    EXPECT_TRUE(stillInFlight) << "the reset waited for the far-tail job";
    EXPECT_EQ(allocations, 0u) << "allocations by the reset and the blocks after it";
    EXPECT_EQ(frees, 0u) << "frees by the reset and the blocks after it";
    EXPECT_TRUE(finite);
}

/*
 * Stress test that switches a sampler between streaming and in-memory playback while notes sound.
 * An audio thread renders blocks under the instrument's processing mutex, and the test thread
 * applies program states that differ in the streaming setting. Two counters pace them: the test
 * thread waits for enough rendered blocks before each flip, and the audio thread keeps rendering
 * until the last flip is counted. What goes wrong is gathered in atomics and asserted after the
 * threads have joined.
 */
#include "engine/modules/sampler/SamplerEngine.h"

#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "engine/modules/sampler/voice/SamplerEngineVoice.h"
#include "engine/modules/sampler/voice/SamplerVoiceMemoryMode.h"
#include "engine/modules/sampler/voice/SamplerVoiceStreamingMode.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/engine/modules/sampler/ToneSampleFiles.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Sampler::Engine;

namespace {
namespace SamplerStreamingFlipTestHelpers {
constexpr int kFrames = 24000; // 0.5 s: streamed voices read past their heads
// A fixed seed repeats the sequence of keys and velocities, though not the interleaving of the
// threads.
constexpr unsigned kSeed = 4646;
} // namespace SamplerStreamingFlipTestHelpers
constexpr int kBlock = 256;
// An even number, so the last flip selects in-memory mode, as the final isPoolStreaming() check
// expects.
constexpr int kFlips = 12;
// Long enough that every stretch between flips holds several note-offs (each 5th block) and two
// fade-outs (each 11th block).
constexpr int kBlocksPerFlip = 24;
constexpr int kNotesSounding = 3;

// A sampler with two regions of a tone whose program state the UI thread applies with
// "streaming" flipped, while an "audio" thread starts, renders, releases and stops notes
// under the instrument's processing mutex.
class StreamingFlip : public SingletonFixture {
protected:
    void SetUp() override
    {
        writeFolderTree(dir / "content", toneSampleFiles(SamplerStreamingFlipTestHelpers::kFrames));
        rig.getProject()->addExpansion((dir / "content").string(), std::string());
        ASSERT_GT(rig.getProject()->getNumExpansions(), 0);
        VorExpansion* expansion = rig.getProject()->getExpansion(0);
        auto multi = std::make_unique<Vor::MultiSample>(rig.getProject());
        for (int layer = 0; layer < 2; ++layer) {
            Vor::Region region(expansion);
            region.setSamplePath("Tone.mvcs", rig.getProject());
            // The regions cover velocities 0–80 and 60–127. In the shared part, 70 for example,
            // both match, so one note can hold two sampler voices that must come from the same
            // pool.
            region.setLowVelocity(layer == 0 ? 0 : 60);
            region.setHighVelocity(layer == 0 ? 80 : 127);
            multi->addRegion(region, sampler->getLoaderOwner(), true);
        }
        multi->crossfadeVelocities = true;
        sampler->installMultisample(std::move(multi));
    }
    void TearDown() override
    {
        // Voices are stopped before their engine is destroyed, and the engine goes before the
        // singletons.
        sampler->stopAllVoices(true);
        sampler.reset();
        SingletonFixture::TearDown();
    }

    // A program state of the current multisample with "streaming" as given.
    picojson::value stateWithStreaming(bool streaming)
    {
        picojson::value state;
        sampler->getProgramState(state, true);
        picojson::object& members = state.get<picojson::object>();
        // operator[] inserts a null value if the key is missing, so the check below turns anything
        // that is not an object into an empty one before "streaming" is written.
        picojson::value& settings = members["pluginSettings"];
        if (!settings.is<picojson::object>())
            settings = picojson::value(picojson::object());
        settings.get<picojson::object>()["streaming"] = picojson::value(streaming);
        return state;
    }

    // Body shared by both suites. It prepares the two states, starts the audio thread, flips the
    // mode kFlips times, joins, and then checks that no voice came from the wrong pool and that
    // the pool is full again.
    void flipWhileNotesSound()
    {
        std::printf("seed %u\n", SamplerStreamingFlipTestHelpers::kSeed);
        // Both states are built before the audio thread starts, so reading the sampler's state
        // does not run beside rendering.
        const picojson::value streamed = stateWithStreaming(true);
        const picojson::value inMemory = stateWithStreaming(false);
        std::atomic<int> flipsDone { 0 };
        std::atomic<int> mixedPools { 0 };
        std::atomic<bool> finite { true };
        std::atomic<int> blocks { 0 };

        std::thread audio([&] {
            std::mt19937 random(SamplerStreamingFlipTestHelpers::kSeed);
            std::uniform_int_distribution<int> note(48, 72);
            std::uniform_int_distribution<int> velocity(40, 127);
            std::vector<float> left(kBlock);
            std::vector<float> right(kBlock);
            float* outputs[2] = { left.data(), right.data() };
            // Runs until all flips are counted, so the test thread's wait for more blocks is
            // always met; the second condition sets a minimum of kBlocksPerFlip blocks.
            for (int block = 0; flipsDone.load() < kFlips || block < kBlocksPerFlip; ++block) {
                // The UI thread's suspension gets its turn between blocks.
                std::this_thread::yield();
                std::lock_guard<std::mutex> lock(rig.processingMutex);
                // Every sampler voice of a note comes from the pool in the module's mode now.
                const bool streaming = sampler->isPoolStreaming();
                int active = 0;
                sampler->forEachActiveVoice([&](VorPlugin::VorVoice* voice) {
                    ++active;
                    for (Vor::SamplerVoice* part : static_cast<Sampler::Voice*>(voice)->getSamplerVoices()) {
                        // The dynamic type of the voice tells which pool it came from. A mismatch
                        // is counted rather than asserted, and checked after the join.
                        const bool streamedPart = dynamic_cast<Vor::SamplerVoiceStreamingMode*>(part) != nullptr;
                        if (streamedPart != streaming)
                            mixedPools.fetch_add(1);
                    }
                });
                // Adds at most one note per block, so after a fade-out the sounding notes build up
                // again over several blocks.
                if (active < kNotesSounding) {
                    const auto key = static_cast<std::uint8_t>(note(random));
                    auto* voice = static_cast<Sampler::Voice*>(
                        sampler->startVoice(key, static_cast<std::uint8_t>(velocity(random)), 0, nullptr));
                    if (voice != nullptr) {
                        // Modulation and pitch are set under the same lock as the start, so the
                        // first block rendered for this voice already has them.
                        voice->applyGlobalModulations();
                        voice->setPitch(key, voice->getKeytrackValue(key));
                    }
                }
                sampler->renderVoices(nullptr, outputs, 0, kBlock, true);
                for (int i = 0; i < kBlock; ++i)
                    if (!std::isfinite(left[static_cast<std::size_t>(i)]))
                        finite.store(false);
                // Releases all notes in blocks 4, 9, 14 and so on; the fade-out below comes in
                // blocks 10, 21, 32, so the two ways of ending a note mix with the flips.
                if (block % 5 == 4)
                    sampler->forEachActiveVoice([](VorPlugin::VorVoice* voice) { voice->noteOff(0, voice->getNote(), 0); });
                if (block % 11 == 10)
                    sampler->fadeOutAllVoices(0);
                sampler->processControlRate();
                Vor::SampleStreamerThread::wakeLiveIfPending(); // as the instrument does after each block
                // Counted at the end of the block, so the test thread waits for finished blocks,
                // not started ones.
                blocks.fetch_add(1);
            }
        });

        for (int flip = 0; flip < kFlips; ++flip) {
            // The first flip waits for 24 blocks and the last for 12 * 24 = 288, so a mode is
            // heard before the next change.
            const int target = (flip + 1) * kBlocksPerFlip;
            while (blocks.load() < target)
                std::this_thread::yield();
            {
                // As the instrument applies a program state: with processing suspended.
                ScopedProcessingSuspension suspension(&rig);
                // Even flips select streaming and odd ones in-memory, so each of the 12 flips is a
                // real change of mode once the first has been applied.
                sampler->setProgramStateFromJson(flip % 2 == 0 ? streamed : inMemory, true);
            }
            // Called after the suspension's scope has closed, so it can overlap with rendering.
            sampler->onHostEvent();
            flipsDone.fetch_add(1);
        }
        audio.join();
        // Notes may still sound after the join. They are stopped and the host event is run before
        // the free voices are counted, otherwise the pool would look short.
        sampler->stopAllVoices(true);
        sampler->onHostEvent();
        EXPECT_EQ(mixedPools.load(), 0) << "a sampler voice of the other mode sounded";
        EXPECT_TRUE(finite.load());
        EXPECT_EQ(sampler->isPoolStreaming(), kFlips % 2 == 1);
        EXPECT_EQ(sampler->getVoicePool().getNumFree(), sampler->getPoolCapacity()) << "every sampler voice came back";
    }

    TempDir dir;
    RatedInstrument rig;
    ModuleHandle<Engine> sampler = makeOscillator<Engine>(rig, "sampler");
};

// This suite and the next add nothing to the fixture; their names let the same body be selected
// separately by a test filter.
class StreamingFlipConcurrency : public StreamingFlip {};
class StreamingFlipSanitized : public StreamingFlip {};

} // namespace

TEST_F(StreamingFlipConcurrency, FlippingStreamingWhileNotesSoundKeepsEachVoiceInItsPool) { flipWhileNotesSound(); }

TEST_F(StreamingFlipSanitized, FlippingStreamingWhileNotesSoundFreesNothingInUse) { flipWhileNotesSound(); }

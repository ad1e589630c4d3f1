/*
 * Drives streaming voices from one thread while a shared worker thread handles their queued reads,
 * hunting for races rather than wrong sound. For each instance the calling thread builds host and
 * voices, a second thread starts, renders, stops and collects them at random, and the calling
 * thread then settles and destroys what is left. A voice is started again only once it is off the
 * retiring list and not busy. No expectation is written here, so a failure shows as a crash, a
 * hang or a report from a checking tool.
 */
#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "engine/modules/sampler/voice/SamplerVoiceStreamingMode.h"
#include "tests/engine/modules/sampler/voice/SamplerVoiceTestSupport.h"
#include "tests/engine/modules/sampler/streaming/StreamingTestSupport.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using Felu::Test::FakeSamplerHost;
using Felu::Test::FakeSamplerOwner;
using Felu::Test::RampDataSource;
using Vor::SamplerVoiceStreamingMode;
using Vor::SampleStreamerThread;

namespace {

constexpr int kVoices = 6;
namespace SamplerStreamingStressTestHelpers {
constexpr int kRounds = 400;
constexpr int kBlock = 64;
// The seed fixes the four audio seeds, but not the whole run: a start draws three extra numbers
// and depends on isBusy(), so worker timing can change the sequence.
constexpr unsigned kSeed = 4517;
} // namespace SamplerStreamingStressTestHelpers

// A source whose reads take a little while, so entries stay queued across blocks.
class SlowRampSource : public RampDataSource {
public:
    using RampDataSource::RampDataSource;
    std::uint64_t readFrames(float* buffer, std::uint32_t frames) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return RampDataSource::readFrames(buffer, frames);
    }
};

// Module instances come and go: each builds voices, plays notes on an audio-role
// thread with forced stops and retiring, then is destroyed with entries pending.
void runStress()
{
    std::printf("seed %u\n", SamplerStreamingStressTestHelpers::kSeed);
    std::mt19937 random(SamplerStreamingStressTestHelpers::kSeed);
    // Declared outside the loop because voices keep a pointer to it; one worker serves all four
    // instances and outlives their voices.
    SampleStreamerThread worker;
    for (int instance = 0; instance < 4; ++instance) {
        FakeSamplerHost host(44100.0);
        host.bufferBits = 15;
        // Room for every voice to be retiring at once, made before the audio thread begins.
        host.retiring.reserve(kVoices);
        FakeSamplerOwner owner;
        std::vector<std::unique_ptr<SamplerVoiceStreamingMode>> voices;
        // Channel counts alternate between 1 and 2, and lengths run from 20000 to 24985 frames, so
        // the endFrame of 20000 set below fits each source.
        for (int v = 0; v < kVoices; ++v)
            voices.push_back(std::make_unique<SamplerVoiceStreamingMode>(
                &host, std::make_unique<SlowRampSource>(1 + v % 2, 20000 + 997 * v), &worker));
        const unsigned audioSeed = random();
        std::thread audio([&] {
            std::mt19937 r(audioSeed);
            std::vector<bool> playing(kVoices, false);
            std::vector<float> left(SamplerStreamingStressTestHelpers::kBlock);
            std::vector<float> right(SamplerStreamingStressTestHelpers::kBlock);
            float* outputs[2] = { left.data(), right.data() };
            for (int round = 0; round < SamplerStreamingStressTestHelpers::kRounds; ++round) {
                // Collecting first lets a voice retired in an earlier round be picked again in
                // this one.
                host.retiring.collectRetired(host.pool);
                const auto v = static_cast<std::size_t>(r() % kVoices);
                auto& voice = *voices[v];
                const unsigned action = r() % 4;
                if (!playing[v] && !host.retiring.contains(&voice) && !voice.isBusy()) {
                    voice.getDataSource()->reverse = (r() % 3) == 0;
                    voice.getDataSource()->startFrame = r() % 100;
                    voice.getDataSource()->endFrame = 20000;
                    voice.setRootNote(69.0f);
                    voice.start(&owner, 69.0f);
                    voice.updatePitch(69.0f + static_cast<float>(r() % 12));
                    playing[v] = true;
                } else if (playing[v] && action == 0) {
                    // A stop that returns false leaves the voice marked as playing, so later
                    // rounds go on rendering it and may stop it again.
                    playing[v] = !voice.stop(true);
                } else if (playing[v] && action == 1) {
                    playing[v] = !voice.stop(false);
                }
                for (std::size_t i = 0; i < voices.size(); ++i)
                    if (playing[i] && !voices[i]->render(outputs, 0, SamplerStreamingStressTestHelpers::kBlock))
                        playing[i] = !voices[i]->stop(false);
                worker.wakeIfPending();
            }
            for (std::size_t i = 0; i < voices.size(); ++i)
                if (playing[i])
                    voices[i]->stop(true);
        });
        // After the join only this thread and the worker can touch the voices.
        audio.join();
        // Destroying the module: the voices wait for their entries.
        host.retiring.settle(host.pool);
        // Must follow settle(), since the retiring list refers to these voices.
        voices.clear();
    }
}

} // namespace

TEST(SamplerStreamingConcurrency, VoicesAreNeverReusedOrFreedWhileTheWorkerHoldsTheirEntries)
{
    runStress();
}

// The same run under a second suite name, so a test filter can select either one alone.
TEST(SamplerStreamingSanitized, VoicesAreNeverReusedOrFreedWhileTheWorkerHoldsTheirEntries)
{
    runStress();
}

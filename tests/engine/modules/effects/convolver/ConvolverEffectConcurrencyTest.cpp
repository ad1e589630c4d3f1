// The convolver's hand-overs between a render thread and the threads that replace impulses,
// and the audio paths that must not allocate. Bounded by rounds; run under TSan and ASan.

#include "engine/modules/effects/convolver/ConvolverEffect.h"

#include "tests/engine/modules/effects/convolver/ConvolverRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::ConvolverEffect;

namespace {

constexpr int kSwapRounds = 40;
constexpr int kConvolverEffectFrames = 512;
constexpr int kClearRounds = 8;
// Head and tail blocks of the clear rounds: the far tail starts 512 samples into the impulse.
constexpr int kShortBlock = 32;
constexpr int kLongBlock = 256;
// Long enough to hear the far tail, which starts two tail blocks into the impulse.
constexpr int kFramesAfterAClear = 2048;
// Each round runs this much longer than the one before, so that the clears meet the periods at
// different points.
constexpr int kRoundGrowth = 37;

// Reads of the task list over which the lowest count is taken: the kernel wakes the joiner of
// a thread slightly before it removes the exiting task from the list.
constexpr int kTaskListReads = 1000;

std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The thread count once joined threads have left the task list. The kernel takes a joined
// thread off when it gets to it, which on a loaded machine can take a while: the list is read
// again until it shows no more than `expected`, behind the hang guard.
std::size_t settledThreadCount(std::size_t expected)
{
    std::size_t count = threadCount();
    Felu::Test::waitUntil(
        [&] {
            count = threadCount();
            return count <= expected;
        },
        "joined threads to leave the task list");
    return count;
}

// The lowest thread count over kTaskListReads reads: a thread that an earlier test joined
// can stay listed for a moment, and must not count as one of this test's own.
std::size_t steadyThreadCount()
{
    std::size_t lowest = threadCount();
    for (int read = 1; read < kTaskListReads; ++read) {
        std::this_thread::yield();
        lowest = std::min(lowest, threadCount());
    }
    return lowest;
}

long residentKilobytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof(line), status) != nullptr)
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

class ConvolverEffectConcurrency : public ConvolverRig {
protected:
    // A far tail of many tail blocks at kShortBlock/kLongBlock, so that each job takes the worker a
    // while; a fixed pattern, no randomness.
    void addLongImpulse(const char* path)
    {
        constexpr int kLength = 1 << 17;
        constexpr float kDecayPerSample = 2e-5f;
        MemoryImpulse impulse;
        for (int i = 0; i < kLength; ++i)
            impulse.left.push_back(std::cos(0.37f * static_cast<float>(i))
                                   * std::exp(-kDecayPerSample * static_cast<float>(i)));
        source->add(path, impulse);
    }

    void addUnitImpulses()
    {
        // Two impulses of the same peak and first tap: a fresh engine answers a constant input at
        // once, so the wet signal never stops.
        MemoryImpulse a;
        a.left = { 1.0f, 0.5f, 0.0f };
        MemoryImpulse b;
        b.left = { 1.0f, 0.0f, 0.5f };
        source->add("impulses/A.mvcs", a);
        source->add("impulses/B.mvcs", b);
    }
};

} // namespace

// A render thread runs steady blocks with "Gain" automation while the test thread replaces the
// impulse again and again: every output sample after the latency stays sounding, and the old
// engines' worker threads are gone whenever a replacement returns.
TEST_F(ConvolverEffectConcurrency, ImpulseSwapsDuringGainAutomationLeaveNoGapSanitized)
{
    makeModule();
    addUnitImpulses();
    startWith("{\"rmsNormalization\":false}");
    conv().setImpulsePath(0, "impulses/A.mvcs");
    const std::size_t threadsWithOnePair = steadyThreadCount();

    std::atomic<bool> running { true };
    std::atomic<bool> gap { false };
    std::atomic<std::size_t> renderAllocations { 0 };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        std::vector<float> left(kConvolverEffectFrames), right(kConvolverEffectFrames);
        float* channels[2] = { left.data(), right.data() };
        int round = 0;
        while (running.load()) {
            std::fill(left.begin(), left.end(), 1.0f);
            std::fill(right.begin(), right.end(), 1.0f);
            {
                std::lock_guard<std::mutex> lock(rig.instrument.processingMutex);
                CountingAllocator::Scope scope;
                rig.effect->setParameter(ConvolverEffect::kGain, (round % 5) * 0.25f);
                rig.effect->processControlRate();
                rig.render(channels, kConvolverEffectFrames);
                renderAllocations += scope.allocations();
            }
            if (round > 1)
                for (float sample : left)
                    if (!(std::fabs(sample) > 0.1f))
                        gap = true;
            ++round;
            blocks = round;
        }
    });
    // The render thread is running (and counted) before the first swap.
    while (blocks.load() < 1)
        std::this_thread::yield();
    for (int round = 0; round < kSwapRounds; ++round) {
        conv().setImpulsePath(0, round % 2 == 0 ? "impulses/B.mvcs" : "impulses/A.mvcs");
        // No more threads than one pair and the render thread: the replaced engines' workers
        // are gone. (Fewer is no fault: a thread an earlier test joined may have stayed listed
        // through the first count and left since.)
        EXPECT_LE(settledThreadCount(threadsWithOnePair + 1), threadsWithOnePair + 1) << "round " << round;
    }
    const int blocksAfterSwaps = blocks.load();
    while (blocks.load() < blocksAfterSwaps + 4)
        std::this_thread::yield();
    running = false;
    audio.join();
    EXPECT_FALSE(gap.load());
    EXPECT_EQ(renderAllocations.load(), 0u);
}

// Displays and restores on the test thread, "Reload Impulse" from the render thread: the reaction
// waits for the UI tick and nothing frees an impulse that a reader still holds.
TEST_F(ConvolverEffectConcurrency, ReloadsFromTheRenderThreadRunOnTheUiTickSanitized)
{
    makeModule();
    addUnitImpulses();
    startWith("{\"rmsNormalization\":false,\"useBackgroundThread\":false}");
    conv().setImpulsePath(0, "impulses/A.mvcs");
    conv().setImpulsePath(1, "impulses/B.mvcs");
    std::atomic<bool> running { true };
    std::thread audio([&] {
        std::vector<float> left(kConvolverEffectFrames, 0.5f), right(kConvolverEffectFrames, 0.5f);
        float* channels[2] = { left.data(), right.data() };
        while (running.load()) {
            std::lock_guard<std::mutex> lock(rig.instrument.processingMutex);
            rig.effect->setParameter(ConvolverEffect::kReloadImpulse, 1.0f);
            rig.effect->setParameter(ConvolverEffect::kReloadImpulse, 0.0f);
            rig.render(channels, kConvolverEffectFrames);
        }
    });
    for (int round = 0; round < kSwapRounds; ++round) {
        const auto curve = conv().getWaveformProvider(3, 64, 1.0f);
        tick(1);
        EXPECT_LE(curve->getNumSamples(), 3u);
        curve->refresh();
        EXPECT_EQ(curve->getNumSamples(), 3u);
    }
    running = false;
    audio.join();
}

TEST_F(ConvolverEffectConcurrency, ProcessingLevelsBoundTheWorkerThreads)
{
    makeModule();
    addUnitImpulses();
    conv().setImpulsePath(0, "impulses/A.mvcs");
    conv().setImpulsePath(1, "impulses/B.mvcs");
    // Threads that an earlier start joined can stay listed for a moment: count them out.
    const std::size_t before = steadyThreadCount();
    const long rssBefore = residentKilobytes();
    startWith("{\"rmsNormalization\":false}", VorPlugin::kPerVoiceLevel);
    EXPECT_LE(settledThreadCount(before), before); // level 0 starts no worker
    const long rssLevel0 = residentKilobytes();
    startWith("{\"rmsNormalization\":false}", VorPlugin::kGlobalLevel);
    EXPECT_LE(settledThreadCount(before + 4), before + 4);
    EXPECT_GT(threadCount(), before);
    std::printf("threads: level 0 +0, level 1 +%zu; RSS: level 0 %+ld kB, level 1 %+ld kB\n", threadCount() - before,
                rssLevel0 - rssBefore, residentKilobytes() - rssBefore);
}

TEST_F(ConvolverEffectConcurrency, AudioPathsDoNotAllocate)
{
    makeModule();
    addUnitImpulses();
    conv().setImpulsePath(0, "impulses/A.mvcs");
    std::vector<float> left(kConvolverEffectFrames, 0.25f), right(kConvolverEffectFrames, -0.25f);
    float* channels[2] = { left.data(), right.data() };

    for (const int level : { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel }) {
        startWith("{\"rmsNormalization\":false}", level);
        rig.render(channels, kConvolverEffectFrames);
        CountingAllocator::Scope scope;
        if (level == VorPlugin::kPerVoiceLevel) {
            // A note-on of the per-voice level on an already built voice.
            rig.effect->stopAllVoices(true);
            auto* voice = rig.effect->startVoice(TimedEffectRig::kNote, TimedEffectRig::kVelocity, 0, nullptr);
            ASSERT_NE(voice, nullptr);
            rig.noteVoice = static_cast<VorPlugin::VorVoice*>(voice);
            rig.noteVoice->trigger();
        }
        rig.render(channels, kConvolverEffectFrames);
        rig.set(ConvolverEffect::kGain, 0.8f);
        rig.render(channels, kConvolverEffectFrames);
        // A transport clear.
        if (rig.noteVoice != nullptr)
            rig.noteVoice->clear();
        else
            rig.effect->forEachVoice([](VorPlugin::VorVoice* voice) { voice->clear(); });
        rig.render(channels, kConvolverEffectFrames);
        EXPECT_EQ(scope.allocations(), 0u) << "level " << level;
    }
}

// The threaded engines' voices cleared between blocks (as a transport clear does, on the thread
// that renders) right beside the far-tail job the last block handed to the worker: the clear never
// races the job, and each round after a clear plays, sample for sample, as the first one did.
TEST_F(ConvolverEffectConcurrency, VoiceClearsBesideTheTailJobPlayAsTheFirstRoundAfterAClear)
{
    struct Case {
        const char* extraSettings;
        const char* engine;
    };
    const Case cases[] = {
        { "", "MultiThreadedTwoStageConvolver<FFTConvolver>" },
        { ",\"useDirectConvolver\":true", "MultiThreadedTwoStageConvolver<DirectConvolver>" },
    };
    const std::string blocks = "{\"rmsNormalization\":false,\"shortFFtSize\":" + std::to_string(kShortBlock)
                               + ",\"longFFtSize\":" + std::to_string(kLongBlock);
    makeModule();
    addLongImpulse("impulses/Long.mvcs");
    conv().setImpulsePath(0, "impulses/Long.mvcs");
    // Offline renders wait for a late tail, so the rounds do not depend on the machine's speed.
    rig.instrument.renderingOffline = true;
    for (const Case& c : cases) {
        startWith(blocks + c.extraSettings + "}");
        ASSERT_EQ(engineName(), c.engine);
        std::vector<float> first;
        for (int round = 0; round < kClearRounds; ++round) {
            rig.effect->forEachVoice([](VorPlugin::VorVoice* voice) { voice->clear(); });
            const std::size_t frames = static_cast<std::size_t>(kFramesAfterAClear + round * kRoundGrowth);
            std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
            left[0] = 1.0f;
            right[0] = 1.0f;
            float* channels[2] = { left.data(), right.data() };
            rig.render(channels, static_cast<int>(frames));
            left.resize(kFramesAfterAClear);
            if (round == 0) {
                first = left;
                continue;
            }
            EXPECT_EQ(left, first) << c.engine << " round " << round;
        }
        // The far tail sounds: the response reaches past two tail blocks after the latency.
        float farEnergy = 0.0f;
        for (std::size_t i = 2 * kLongBlock + kShortBlock; i < first.size(); ++i)
            farEnergy += first[i] * first[i];
        EXPECT_GT(farEnergy, 0.0f) << c.engine;
    }
}

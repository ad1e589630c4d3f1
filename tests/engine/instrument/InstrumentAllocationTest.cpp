/*
 * Checks that steady block processing neither allocates nor takes a mutex on the audio thread. A
 * replacement pthread_mutex_lock counts into a thread-local, and a counting allocator scope covers
 * the same 200 rounds. A worker thread plays the audio thread: it renders one warm-up block, then
 * measures, and its totals are read after the join. The solo changes it makes are queued, so the
 * test thread drains the UI queue before checking them.
 */
#include "engine/instrument/VorInstrument.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <thread>

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// Sanitizer runtimes intercept pthread_mutex_lock themselves, so those builds leave the counter
// out; locksOnThisThread then returns 0 and only the allocation half measures anything.
#define FELU_COUNT_LOCKS 1
#include <dlfcn.h>
#include <pthread.h>

// Counts the mutex locks taken by the current thread (the executable's definition is the
// one every caller reaches; the C library's runs underneath).
namespace {
using LockFunction = int (*)(pthread_mutex_t*);
thread_local std::size_t locksTaken = 0;
LockFunction realLock()
{
    // RTLD_NEXT looks past this executable's own definition; finding the replacement below instead
    // would make it call itself without end.
    static const auto function = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return function;
}
// Forces the lookup during static initialisation, ahead of the measured rounds.
const bool lockCounterReady = realLock() != nullptr;
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    ++locksTaken;
    return realLock()(mutex);
}
#endif

namespace {

using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestLayer;
using Felu::Test::StereoBlock;

std::size_t locksOnThisThread()
{
#ifdef FELU_COUNT_LOCKS
    return locksTaken;
#else
    return 0;
#endif
}

TEST(InstrumentAllocation, BlocksWithMidiParameterSoloAndPresetChangesNeitherAllocateNorLock)
{
    InstrumentRig rig(R"({"isSynth":false,"exclusiveLayerSolo":false,"savePresetsAsParameters":true,)"
                      R"("silentDelayMsAfterPresetChanges":5})");
    rig.instrument->addEffect("@ITestMidiFx", "fx");
    rig.instrument->addEffect("@ITestBus", "bus");
    rig.instrument->addModulator("@ITestMod", "mod");
    rig.instrument->addUtility("@ITestUtil", "util");
    auto* player = static_cast<Felu::Test::InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "player"));
    InstrumentTestLayer* layers[4];
    for (int i = 0; i < 4; ++i) {
        layers[i] = rig.addLayer("layer" + std::to_string(i));
        layers[i]->active = true;
        layers[i]->activeAfterRender = true;
        // All four share a zone, so stopOtherLayersOfZone(layers[0]) has three other layers to
        // consider.
        layers[i]->zone = 1;
        layers[i]->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
        layers[i]->restartVoices(false, false);
        layers[i]->startVoice(60, 100, 0, nullptr);
    }
    StereoBlock block(512);
    block.fillInputs(0.5f, 0.5f);
    Felu::Test::BlockMidi midi;

    std::size_t allocations = 0;
    std::size_t locks = 0;
    std::thread audio([&] {
        // Warm-up: first-use statics of the audio path.
        rig.instrument->process(midi.events(), block.inputs(), block.outputs(), block.frames);
        Felu::Test::CountingAllocator::Scope scope;
        const std::size_t locksBefore = locksOnThisThread();
        for (int round = 0; round < 200; ++round) {
            midi.clear();
            midi.add(0, 0x90, static_cast<unsigned char>(48 + round % 24), 100);
            midi.add(200, 0xB0, 1, static_cast<unsigned char>(round % 128));
            // Releases the note this round started: round 30 plays and ends 48 + 30 % 24 = 54.
            midi.add(400, 0x80, static_cast<unsigned char>(48 + round % 24), 0);
            rig.instrument->setParameter(VorInstrument::kLevelParameter, static_cast<float>(round % 10) / 10.0f);
            rig.instrument->setParameter(VorInstrument::kPanParameter, static_cast<float>(round % 7) / 7.0f);
            rig.instrument->setParameter(VorInstrument::kTransposeParameter, static_cast<float>(round % 5) / 5.0f);
            rig.instrument->setParameter(VorInstrument::kWetParameter, static_cast<float>(round % 3) / 3.0f);
            // Automation of a layer's Solo reaches the instrument on this thread.
            layers[round % 4]->setParameter(VorLayerBase::kSoloParameter, round % 2 == 0 ? 1.0f : 0.0f);
            if (round % 50 == 0)
                rig.instrument->notePresetChange();
            if (round % 3 == 0)
                player->addEvent(0x90, 70, 90, 0, 300);
            rig.instrument->stopOtherLayersOfZone(layers[0]);
            std::fill(block.outL.begin(), block.outL.end(), 0.0f);
            std::fill(block.outR.begin(), block.outR.end(), 0.0f);
            rig.instrument->process(midi.events(), block.inputs(), block.outputs(), block.frames);
            rig.instrument->playbackStarted();
        }
        // Both totals are taken inside the worker, because the lock count belongs to this thread
        // and the scope ends with the lambda.
        allocations = scope.allocations();
        locks = locksOnThisThread() - locksBefore;
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
#ifdef FELU_COUNT_LOCKS
    ASSERT_TRUE(lockCounterReady);
    // The counter itself works: a mutex taken here is seen.
    const std::size_t before = locksOnThisThread();
    // The test thread has its own count, untouched by the worker; only lock() is counted, so the
    // pair adds 1.
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    EXPECT_EQ(locksOnThisThread(), before + 1);
#endif
    rig.runUiQueue();
    // Even rounds switch solo on and reach layers 0 and 2; odd rounds switch it off on layers 1
    // and 3. Exclusive solo is off in the configuration, so both stay soloed.
    EXPECT_EQ(rig.instrument->getSoloCount(), 2u) << "the queued solo changes ran on the UI thread";
}

} // namespace

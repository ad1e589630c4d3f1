// A host's reset through the shell over the real product engine, as a VST3 host makes it: JUCE's
// VST3 client turns setProcessing(false) into the processor's reset() and setProcessing(true)
// into nothing, and a host may make that call on its audio thread. The reset waits for nothing
// another thread holds (the instance's lock, the engine's state mutex, the instrument's
// structure, a suspension), and the next note plays the samples a fresh instance plays.

#include "tests/shell/entry/ProductInstanceFixture.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HangGuard.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {

// The host the reset was measured with: 512-sample blocks at 48 kHz.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kNote = 60;
constexpr juce::uint8 kVelocity = 100;
// A note held this many blocks, then its release rendered as many again.
constexpr int kNoteBlocks = 8;
constexpr int kReleaseBlocks = 8;
// A note that sounds: its peak lies above this.
constexpr float kSoundingPeak = 1.0e-3f;
// Room for a block's events, made before a block is measured.
constexpr std::size_t kMidiReserve = 256;

using Samples = std::vector<float>;

class HostReset : public ProductInstanceFixture {
protected:
    // An instance as the product's factory makes it, at the measured host's settings.
    static std::unique_ptr<juce::MVCVSTPluginInstance> createInstance() { return createProductInstance(kBlock, kRate); }
    // The host's way: the state a host saved of an instance holding `preset`.
    juce::MemoryBlock hostStateOf(const std::string& preset)
    {
        auto source = createInstance();
        loadFactoryPreset(*source, preset);
        juce::MemoryBlock state;
        source->getStateInformation(state);
        return state;
    }

    // One note on the audio thread's instance: held, then released; the left channel. The
    // allocations of its first block (the one that carries out a pending reset) go to
    // `firstBlockAllocations` when given.
    static Samples playNote(juce::MVCVSTPluginInstance& instance, std::size_t* firstBlockAllocations = nullptr)
    {
        Samples left;
        left.reserve(static_cast<std::size_t>((kNoteBlocks + kReleaseBlocks) * kBlock));
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        midi.ensureSize(kMidiReserve);
        for (int block = 0; block < kNoteBlocks + kReleaseBlocks; ++block) {
            midi.clear();
            if (block == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, kNote, kVelocity), 0);
            if (block == kNoteBlocks)
                midi.addEvent(juce::MidiMessage::noteOff(1, kNote), 0);
            buffer.clear();
            if (block == 0 && firstBlockAllocations != nullptr) {
                CountingAllocator::Scope scope;
                instance.processBlock(buffer, midi);
                *firstBlockAllocations = scope.allocations();
            } else {
                instance.processBlock(buffer, midi);
            }
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
        }
        return left;
    }
    // What a fresh instance plays first, holding the host's `state`.
    Samples freshNote(const juce::MemoryBlock& state)
    {
        auto fresh = createInstance();
        fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        fresh->prepareToPlay(kRate, kBlock);
        return playNote(*fresh);
    }
};

class HostResetConcurrency : public HostReset {};

} // namespace

// A note played, then the host's reset, then the same note: it plays the samples a fresh
// instance holding the same state plays first, whatever the first note left ringing. Neither the
// reset call nor the block that carries it out allocates.
TEST_F(HostReset, TheNoteAfterAResetPlaysAsAfterAFreshStart)
{
    const char* const presets[] = { "Init", "Wavetable", "Convolver Hall", "Echo Space" };
    for (const char* preset : presets) {
        const juce::MemoryBlock state = hostStateOf(preset);
        const Samples fresh = freshNote(state);
        EXPECT_GT(peakAbs(fresh), kSoundingPeak) << preset;

        auto instance = createInstance();
        instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        instance->prepareToPlay(kRate, kBlock);
        playNote(*instance);
        {
            CountingAllocator::Scope scope;
            instance->reset();
            EXPECT_EQ(scope.allocations(), 0u) << preset << ": the request itself";
        }
        EXPECT_TRUE(engineOf(*instance).isResetPending()) << preset;
        std::size_t allocations = 0;
        EXPECT_EQ(largestDifference(playNote(*instance, &allocations), fresh), 0.0f) << preset;
        EXPECT_EQ(engineOf(*instance).getBlockResetCount(), 1u) << preset;
        EXPECT_EQ(allocations, 0u) << preset;
    }
    for (const auto& request : alerts->requests())
        ADD_FAILURE() << request.title << ": " << request.message;
}

// The audio thread renders notes and resets the instance between its blocks, as a host calling
// setProcessing(false) and (true) there does, while the message thread loads states the host's
// way and presets the editor's way and a host thread prepares at changing rates. Two of the loads
// stop at a boundary the engine fires inside every state load: one the host's way, holding the
// instance's lock, the engine's state mutex and the instrument's structure; one the editor's way,
// inside the suspension of processing. Each stays there until the audio thread has reset and
// rendered kParkedRounds times more: had a reset waited for any of those, the audio thread would
// wait for the load that waits for it, and only the hang guard would end that, failing the test.
// At the end, after the audio thread's last reset, a note plays what a fresh instance plays.
TEST_F(HostResetConcurrency, ResetsOnTheAudioThreadWaitForNoLoadNorPrepareAndTheNextNotePlaysAsAfterAFreshStart)
{
    constexpr int kLoads = 8;
    constexpr int kPairEvery = 3;
    constexpr int kParkedRounds = 6;
    constexpr int kRoundsPerNote = 8;
    constexpr double kPrepareRates[] = { 96000.0, kRate }; // the host's thread ends each sweep at kRate
    const char* const presets[] = { "Echo Space", "Worn Tape" };
    // The editor's way into the suspension: a preset saved as parameters keeps the modules and
    // applies its values with processing suspended.
    data.write("presets/As Parameters.mvcp", R"({"path":"@VorInstrument","uid":"@VorInstrument","params":[]})");

    const juce::MemoryBlock states[] = { hostStateOf(presets[0]), hostStateOf(presets[1]) };
    auto instance = createInstance();
    EngineVst& engine = engineOf(*instance);
    instance->setStateInformation(states[0].getData(), static_cast<int>(states[0].getSize()));
    instance->prepareToPlay(kRate, kBlock);

    std::atomic<int> rounds { 0 };
    std::atomic<int> pairs { 0 };
    std::atomic<bool> resetEveryRound { false };
    std::atomic<bool> audioDone { false };
    std::atomic<bool> loadsDone { false };
    std::atomic<int> prepares { 0 };

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (int round = 0; !audioDone.load(); ++round) {
            midi.clear();
            if (round % kRoundsPerNote == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, kNote, kVelocity), 0);
            if (round % kRoundsPerNote == kRoundsPerNote / 2)
                midi.addEvent(juce::MidiMessage::noteOff(1, kNote), 0);
            instance->processBlock(buffer, midi);
            if (resetEveryRound.load() || round % kPairEvery == 0) {
                instance->reset();
                pairs.fetch_add(1);
            }
            rounds.fetch_add(1);
        }
    });
    std::thread hostThread([&] {
        while (!loadsDone.load()) {
            for (const double rate : kPrepareRates) {
                instance->dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
                instance->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
                instance->dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
            }
            prepares.fetch_add(1);
        }
    });

    // A load that parks keeps the message thread at its first boundary until the audio thread
    // has reset and rendered kParkedRounds more times.
    std::atomic<bool> parkNextLoad { false };
    int parks = 0;
    auto parking = engine.getPluginEvents()->stateApplyBoundary.addCallback([&] {
        if (!parkNextLoad.exchange(false))
            return;
        ++parks;
        resetEveryRound = true;
        const int roundsAtPark = rounds.load();
        const int pairsAtPark = pairs.load();
        waitUntil([&] { return rounds.load() >= roundsAtPark + kParkedRounds && pairs.load() >= pairsAtPark + kParkedRounds; },
                  "the audio thread's resets and blocks while a load holds the instance");
        resetEveryRound = false;
    });

    for (int load = 0; load < kLoads + 2; ++load) {
        // Each load once the audio thread has reset and the host prepared since the last one.
        const int pairsSeen = pairs.load();
        const int preparesSeen = prepares.load();
        waitUntil([&] { return pairs.load() > pairsSeen && prepares.load() > preparesSeen; },
                  "a reset and a prepare since the last load");
        const bool parked = load >= kLoads;
        parkNextLoad = parked;
        const juce::MemoryBlock& state = states[load % 2];
        if (load == kLoads || (!parked && load % 2 == 0))
            instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        else if (load == kLoads + 1)
            engine.getPluginEvents()->loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(),
                                                                   "As Parameters.mvcp");
        else
            loadFactoryPreset(*instance, presets[load % 2]);
        EXPECT_FALSE(parkNextLoad.load()) << "load " << load << " passed no boundary";
        EXPECT_NE(engine.findPluginByUid("osc1"), nullptr) << "load " << load;
    }
    loadsDone = true;
    hostThread.join();
    // A request made while the last load held the instance is carried out by a later block.
    const int roundsAfterLoads = rounds.load();
    waitUntil([&] { return rounds.load() > roundsAfterLoads + 1; }, "blocks after the loads");
    audioDone = true;
    audio.join();
    EXPECT_EQ(parks, 2);
    EXPECT_GE(engine.getBlockResetCount(), static_cast<std::uint64_t>(kLoads));
    EXPECT_EQ(engine.getFailedBlockCount(), 0u);

    // The instance holds the first preset again; on an audio thread of its own, a note rings,
    // the host resets, and the same note plays as a fresh instance's first.
    instance->setStateInformation(states[0].getData(), static_cast<int>(states[0].getSize()));
    Samples afterReset;
    std::thread lastAudio([&] {
        playNote(*instance);
        instance->reset();
        afterReset = playNote(*instance);
    });
    lastAudio.join();
    const Samples fresh = freshNote(states[0]);
    EXPECT_GT(peakAbs(fresh), kSoundingPeak);
    EXPECT_EQ(largestDifference(afterReset, fresh), 0.0f);
    EXPECT_FALSE(engine.isResetPending());
    for (const auto& request : alerts->requests())
        ADD_FAILURE() << request.title << ": " << request.message;
}

} // namespace Felu::Test

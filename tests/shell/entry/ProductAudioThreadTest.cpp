// The product engine through the shell, as a host plays it, watched on its audio thread.
// Every factory preset: the instance prepared, its first block taking a chord's note-ons, the
// chord held and released, the host's reset (setProcessing(false) through JUCE's client, made on
// the audio thread) and the block that carries it out, then the chord again. From the first block
// on, the audio thread touches the heap neither to allocate nor to free, through any allocator of
// any library, and registers no static's destructor, at 48 kHz in 512-sample blocks and at 96 kHz
// in 64. And the blocks that apply the engine parameters never ask which thread they run on:
// the UI-thread test's predicate (in the product, JUCE's message manager) hears no question from
// the audio thread.

#include "engine/instrument/VorLayer.h"
#include "framework/platform/PlatformUtilities.h"
#include "tests/shell/entry/ProductInstanceFixture.h"
#include "tests/support/CountingAllocator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {
namespace ProductAudioThreadTestHelpers {

// The host settings every preset plays at: the usual one, and a fast rate in small blocks.
struct HostSetting {
    double rate;
    int block;
};
constexpr HostSetting kHostSettings[] = { { 48000.0, 512 }, { 96000.0, 64 } };
// The phrase, in seconds: a chord from the first block, released, the host's reset, the chord again.
constexpr double kChordSeconds = 0.25;
constexpr double kReleaseSeconds = 0.25;
constexpr int kChord[] = { 48, 60, 64, 67 };
constexpr juce::uint8 kVelocity = 100;
// Room for a block's events, made before the blocks.
constexpr std::size_t kMidiReserve = 256;

// What the audio thread did in one phrase.
struct PhraseRun {
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::uint64_t resetsCarriedOut = 0;
    std::uint64_t failedBlocks = 0;
    float peak = 0.0f;
};

// The UI-thread test's predicate while a test watches it: the test's own thread is the UI thread,
// and every question the audio thread asks is counted.
std::atomic<std::thread::id> watchedUiThread {};
std::atomic<std::thread::id> watchedAudioThread {};
std::atomic<int> questionsFromTheAudioThread { 0 };

bool watchingUiThreadPredicate()
{
    const std::thread::id self = std::this_thread::get_id();
    if (self == watchedAudioThread.load())
        questionsFromTheAudioThread.fetch_add(1);
    return self == watchedUiThread.load();
}

} // namespace ProductAudioThreadTestHelpers

using ProductAudioThreadTestHelpers::HostSetting;
using ProductAudioThreadTestHelpers::PhraseRun;

class ProductAudioThread : public ProductInstanceFixture {
protected:
    // An instance as the product's factory makes it, holding `preset` loaded the editor's way.
    static std::unique_ptr<juce::MVCVSTPluginInstance> createInstance(const std::string& preset,
                                                                      const HostSetting& setting)
    {
        auto instance = createProductInstance(setting.block, setting.rate);
        if (instance == nullptr)
            return nullptr;
        loadFactoryPreset(*instance, preset);
        instance->prepareToPlay(setting.rate, setting.block);
        return instance;
    }

    // The phrase's events block by block, made on this thread so that the audio thread only reads them.
    static std::vector<juce::MidiBuffer> phraseEvents(const HostSetting& setting, int& resetBlock)
    {
        using ProductAudioThreadTestHelpers::kChord;
        using ProductAudioThreadTestHelpers::kChordSeconds;
        using ProductAudioThreadTestHelpers::kMidiReserve;
        using ProductAudioThreadTestHelpers::kReleaseSeconds;
        using ProductAudioThreadTestHelpers::kVelocity;
        const int chordBlocks = std::max(1, static_cast<int>(kChordSeconds * setting.rate) / setting.block);
        const int releaseBlocks = std::max(1, static_cast<int>(kReleaseSeconds * setting.rate) / setting.block);
        const int half = chordBlocks + releaseBlocks;
        std::vector<juce::MidiBuffer> blocks(static_cast<std::size_t>(2 * half));
        for (auto& block : blocks)
            block.ensureSize(kMidiReserve);
        for (const int start : { 0, half })
            for (const int key : kChord) {
                blocks[static_cast<std::size_t>(start)].addEvent(juce::MidiMessage::noteOn(1, key, kVelocity), 0);
                blocks[static_cast<std::size_t>(start + chordBlocks)].addEvent(juce::MidiMessage::noteOff(1, key), 0);
            }
        resetBlock = half;
        return blocks;
    }

    // The phrase on an audio thread of its own, every block and the reset inside the counting scope.
    static PhraseRun playPhrase(juce::MVCVSTPluginInstance& instance, const HostSetting& setting)
    {
        int resetBlock = 0;
        std::vector<juce::MidiBuffer> events = phraseEvents(setting, resetBlock);
        juce::AudioBuffer<float> buffer(2, setting.block);
        EngineVst& engine = engineOf(instance);
        const std::uint64_t resetsBefore = engine.getBlockResetCount();
        PhraseRun run;
        std::thread audio([&] {
            CountingAllocator::Scope heap;
            for (std::size_t b = 0; b < events.size(); ++b) {
                if (static_cast<int>(b) == resetBlock)
                    instance.reset();
                buffer.clear();
                instance.processBlock(buffer, events[b]);
                run.peak = std::max(run.peak, buffer.getMagnitude(0, setting.block));
            }
            run.allocations = heap.allocations();
            run.frees = heap.deallocations();
        });
        audio.join();
        run.resetsCarriedOut = engine.getBlockResetCount() - resetsBefore;
        run.failedBlocks = engine.getFailedBlockCount();
        return run;
    }

};

} // namespace

TEST_F(ProductAudioThread, EveryFactoryPresetPlaysItsFirstBlocksAndAHostsResetWithoutTheHeap)
{
    using ProductAudioThreadTestHelpers::kHostSettings;
    constexpr float kSoundingPeak = 1.0e-3f;
    const std::vector<std::string> presets = factoryPresetNames();
    ASSERT_GT(presets.size(), 100u) << "the factory presets";
    for (const std::string& preset : presets) {
        for (const HostSetting& setting : kHostSettings) {
            const std::string name = preset + " at " + std::to_string(static_cast<int>(setting.rate)) + " Hz / "
                                     + std::to_string(setting.block);
            auto instance = createInstance(preset, setting);
            ASSERT_NE(instance, nullptr) << name;
            const PhraseRun run = playPhrase(*instance, setting);
            EXPECT_EQ(run.allocations, 0u) << name << ": allocations on the audio thread";
            EXPECT_EQ(run.frees, 0u) << name << ": frees on the audio thread";
            EXPECT_EQ(run.resetsCarriedOut, 1u) << name << ": the block after the host's reset carries it out";
            EXPECT_EQ(run.failedBlocks, 0u) << name;
            EXPECT_GT(run.peak, kSoundingPeak) << name << " plays";
        }
    }
    for (const auto& request : alerts->requests())
        ADD_FAILURE() << request.title << ": " << request.message;
}

// Between blocks the UI thread moves every engine parameter the host's way, and the layer's
// voices as a state load or a script does, whose change the block that applies it announces to
// the UI thread; the blocks apply them all and play a note. The predicate hears no question from
// the audio thread.
TEST_F(ProductAudioThread, TheBlocksThatApplyTheEngineParametersNeverAskWhichThreadTheyRunOn)
{
    using ProductAudioThreadTestHelpers::kHostSettings;
    using ProductAudioThreadTestHelpers::questionsFromTheAudioThread;
    using ProductAudioThreadTestHelpers::watchedAudioThread;
    using ProductAudioThreadTestHelpers::watchedUiThread;
    constexpr int kRounds = 6;
    constexpr int kBlocksPerRound = 4;
    const HostSetting& setting = kHostSettings[0];
    auto instance = createInstance("Init", setting);
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_GT(parameters.size(), 4) << "the engine parameters";
    Vudarar::InternalPlugin* layer = engineOf(*instance).findPluginByUid("layer1");
    ASSERT_NE(layer, nullptr);

    juce::AudioBuffer<float> buffer(2, setting.block);
    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8 { 100 }), 0);
    juce::MidiBuffer none;
    watchedUiThread = std::this_thread::get_id();
    questionsFromTheAudioThread = 0;
    Vudarar::setUiThreadPredicate(&ProductAudioThreadTestHelpers::watchingUiThreadPredicate);
    float peak = 0.0f;
    for (int round = 0; round < kRounds; ++round) {
        const float value = round % 2 == 0 ? 0.75f : 0.25f;
        for (int p = 0; p < parameters.size(); ++p)
            parameters[p]->setValue(value);
        layer->setParameter(VorLayer::kPolyphonyParameter, value);
        std::thread audio([&] {
            watchedAudioThread = std::this_thread::get_id();
            for (int b = 0; b < kBlocksPerRound; ++b) {
                buffer.clear();
                instance->processBlock(buffer, b == 0 ? note : none);
                peak = std::max(peak, buffer.getMagnitude(0, setting.block));
            }
            watchedAudioThread = std::thread::id();
        });
        audio.join();
    }
    Vudarar::setUiThreadPredicate(nullptr);
    EXPECT_EQ(questionsFromTheAudioThread.load(), 0) << "questions the blocks asked of the UI-thread test";
    EXPECT_GT(peak, 1.0e-3f) << "the blocks played";
    EXPECT_EQ(engineOf(*instance).getFailedBlockCount(), 0u);
}

} // namespace Felu::Test

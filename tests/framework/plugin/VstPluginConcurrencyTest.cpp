#include "framework/events/HostQueues.h"
#include "framework/plugin/VstPlugin.h"
#include "tests/support/HostEventList.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <string>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::HostEventList;
using Felu::Test::VstPluginRig;
using std::chrono::milliseconds;

namespace {

class VstPluginConcurrency : public Felu::Test::SingletonFixture {
};

std::string stateNumbered(int n) { return R"({"uid":"instrument","payload":")" + std::to_string(n) + "\"}"; }

std::atomic<int> audioCallbacks { 0 };

void countAudioCallback(void*, void*) { audioCallbacks.fetch_add(1); }

} // namespace

// A host thread parks states while another saves and the UI thread applies them.
TEST_F(VstPluginConcurrency, ParkedStatesCrossToTheUiThreadWhileTheHostSaves)
{
    constexpr int kStates = 300;
    VstPluginRig rig;
    rig.create();
    rig.instrument->stateText = stateNumbered(-1);
    AEffect* effect = rig.effect();
    std::atomic<bool> parking { true };

    std::thread host([&] {
        for (int n = 0; n < kStates; ++n) {
            const std::string text = stateNumbered(n);
            EXPECT_EQ(effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(text.size()),
                                         const_cast<char*>(text.data()), 0.0f),
                      1);
        }
        parking = false;
    });
    std::thread saver([&] {
        while (parking) {
            void* data = nullptr;
            const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
            const std::string chunk(static_cast<const char*>(data), static_cast<std::size_t>(size));
            EXPECT_EQ(chunk.compare(0, 7, "{\"uid\":"), 0) << chunk;
        }
    });
    while (parking)
        rig.time.advanceAndTick(milliseconds(100));
    host.join();
    saver.join();
    rig.time.advanceAndTick(milliseconds(100));

    EXPECT_FALSE(rig.plugin()->hasPendingState());
    EXPECT_EQ(rig.instrument->payload, std::to_string(kStates - 1));
    EXPECT_GE(rig.instrument->setStateCalls, 1);
    EXPECT_LE(rig.instrument->setStateCalls, kStates);
}

// The audio thread processes while the UI thread changes rate, block size,
// oversampling and tempo, and queues MIDI and audio-thread calls. Each block is whole at
// one setting: its spans cover the frames of its own oversampling, the host's note lands
// at its frame scaled by that factor, and the input comes through as it went in. Once the
// threads are done the instrument and the plug-in hold what the last change set, and every
// MIDI event the queues accepted arrived once.
TEST_F(VstPluginConcurrency, SettingsChangeOnlyBetweenBlocks)
{
    constexpr int kBlocks = 2000;
    constexpr int kFrames = 64;
    constexpr int kPrepareBlockSize = 128;
    constexpr float kInputLevel = 0.5f;
    constexpr int kNotePeriod = 64; // the host's note moves through the block's frames
    constexpr std::uint8_t kNoteOn = 0x90;
    constexpr std::uint8_t kControlChange = 0xB0;
    constexpr std::uint8_t kModWheel = 1;
    constexpr int kDecimatorSettings = 3; // the UI thread's changes cycle through 0, 1 and 2
    constexpr int kTempoSteps = 50;
    constexpr int kParameterSteps = 100;
    constexpr int kDrivenParameter = 1;
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"hasMidiOut":true,"numInputs":2})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, kPrepareBlockSize);
    rig.dispatch(effMainsChanged, 0, 1);
    rig.instrument->renderer = [](float** inputs, float** outputs, int start, int length) {
        for (int i = start; i < start + length; ++i) {
            outputs[0][i] = inputs[0][i];
            outputs[1][i] = inputs[1][i];
        }
    };
    audioCallbacks = 0;
    std::atomic<bool> running { true };
    // Per block, written by the audio thread only and read after it has ended.
    std::vector<std::size_t> stepsAfter(kBlocks, 0);
    std::vector<float> lowest(kBlocks, 0.0f), highest(kBlocks, 0.0f);

    std::thread audio([&] {
        std::vector<float> in0(kPrepareBlockSize, kInputLevel), in1(kPrepareBlockSize, kInputLevel);
        std::vector<float> out0(kPrepareBlockSize), out1(kPrepareBlockSize);
        float* inputs[] = { in0.data(), in1.data() };
        float* outputs[] = { out0.data(), out1.data() };
        HostEventList<2> list;
        for (int block = 0; block < kBlocks; ++block) {
            list.clear();
            list.add(block % kNotePeriod, kNoteOn, 60, 90);
            rig.plugin()->processEvents(list.get());
            rig.plugin()->processReplacing(inputs, outputs, kFrames);
            rig.instrument->flushDirtyParameters();
            const auto [low0, high0] = std::minmax_element(out0.begin(), out0.begin() + kFrames);
            const auto [low1, high1] = std::minmax_element(out1.begin(), out1.begin() + kFrames);
            lowest[static_cast<std::size_t>(block)] = std::min(*low0, *low1);
            highest[static_cast<std::size_t>(block)] = std::max(*high0, *high1);
            stepsAfter[static_cast<std::size_t>(block)] = rig.instrument->steps.size();
        }
        running = false;
    });

    int change = 0;
    int accepted = 0; // a full ring refuses a call when the audio thread falls behind
    while (running) {
        rig.plugin()->setSampleRate(change % 2 == 0 ? 48000.0f : 44100.0f);
        rig.plugin()->setBlockSize(change % 3 == 0 ? 64 : 128);
        rig.plugin()->setNumDecimators(change % kDecimatorSettings);
        rig.plugin()->setTempo(100.0f + static_cast<float>(change % kTempoSteps));
        rig.plugin()->sendMidiEvent(kControlChange, kModWheel, static_cast<std::uint8_t>(change % 128), 0,
                                    change % 2 == 0);
        rig.plugin()->setParameter(kDrivenParameter, static_cast<float>(change % kParameterSteps) / 100.0f);
        if (runOnAudioThread(rig.plugin(), countAudioCallback, nullptr, nullptr))
            ++accepted;
        rig.time.advanceAndTick(milliseconds(100));
        ++change;
    }
    audio.join();

    EXPECT_EQ(rig.plugin()->getFailedBlockCount(), 0u);
    EXPECT_EQ(rig.plugin()->getOversizeBlockCount(), 0u);
    EXPECT_EQ(rig.instrument->blocks.size(), static_cast<std::size_t>(kBlocks));
    const int recorded = std::min(static_cast<int>(rig.instrument->blocks.size()), kBlocks);

    // Each block at one oversampling factor from its first frame to its last.
    int torn = 0;
    int firstTorn = -1;
    std::size_t from = 0;
    for (int block = 0; block < recorded; ++block) {
        const int rendered = rig.instrument->blocks[static_cast<std::size_t>(block)].numSamples;
        const int factor = rendered / kFrames;
        bool whole = rendered % kFrames == 0 && (factor == 1 || factor == 2 || factor == 4);
        int covered = 0;
        int notes = 0;
        const std::size_t to = stepsAfter[static_cast<std::size_t>(block)];
        for (std::size_t s = from; s < to; ++s) {
            const auto& step = rig.instrument->steps[s];
            if (step.kind == Felu::Test::RecordingInstrument::Step::Span) {
                whole = whole && step.start == covered;
                covered += step.length;
            } else if (step.kind == Felu::Test::RecordingInstrument::Step::Midi && step.bytes[0] == kNoteOn) {
                whole = whole && step.start == (block % kNotePeriod) * factor;
                ++notes;
            }
        }
        from = to;
        whole = whole && covered == rendered && notes == 1;
        // Without oversampling the input comes through untouched; with it, through the
        // filters, which never make it louder.
        const float low = lowest[static_cast<std::size_t>(block)];
        const float high = highest[static_cast<std::size_t>(block)];
        if (factor == 1)
            whole = whole && low == kInputLevel && high == kInputLevel;
        else
            whole = whole && std::isfinite(low) && std::isfinite(high) && low >= -kInputLevel && high <= kInputLevel;
        if (!whole && torn++ == 0)
            firstTorn = block;
    }
    EXPECT_EQ(torn, 0) << "blocks not whole at one setting, the first " << firstTorn << " ("
                       << rig.instrument->blocks[static_cast<std::size_t>(std::max(firstTorn, 0))].numSamples
                       << " frames, output " << lowest[static_cast<std::size_t>(std::max(firstTorn, 0))] << " .. "
                       << highest[static_cast<std::size_t>(std::max(firstTorn, 0))] << ")";

    // Calls posted after the audio thread's last block wait for the next one:
    // one more block runs every call that was accepted, exactly once.
    std::vector<float> in0(kFrames, 0.0f), in1(kFrames, 0.0f), out0(kFrames), out1(kFrames);
    float* inputs[] = { in0.data(), in1.data() };
    float* outputs[] = { out0.data(), out1.data() };
    rig.plugin()->processReplacing(inputs, outputs, kFrames);
    rig.instrument->flushDirtyParameters();
    EXPECT_EQ(audioCallbacks.load(), accepted);

    // What the last change set is what the plug-in and the instrument hold.
    const int last = change - 1;
    const int lastDecimators = last % kDecimatorSettings;
    const int lastFactor = 1 << lastDecimators;
    const float lastRate = last % 2 == 0 ? 48000.0f : 44100.0f;
    const int lastBlockSize = last % 3 == 0 ? 64 : 128;
    EXPECT_EQ(rig.plugin()->getNumDecimators(), lastDecimators);
    EXPECT_EQ(rig.plugin()->getOversamplingFactor(), lastFactor);
    EXPECT_FLOAT_EQ(rig.plugin()->getSamplePeriod(), 1.0f / lastRate);
    EXPECT_FLOAT_EQ(rig.plugin()->getTempo(), 100.0f + static_cast<float>(last % kTempoSteps));
    EXPECT_EQ(rig.instrument->blocks.back().numSamples, kFrames * lastFactor);
    const auto lastCall = [&](const std::string& prefix) {
        const auto& calls = rig.instrument->calls;
        const auto found = std::find_if(calls.rbegin(), calls.rend(), [&](const std::string& call) {
            return call.compare(0, prefix.size(), prefix) == 0;
        });
        return found != calls.rend() ? *found : std::string();
    };
    EXPECT_EQ(lastCall("setSampleRate "), fmt::format("setSampleRate {}", lastRate * static_cast<float>(lastFactor)));
    EXPECT_EQ(lastCall("setBlockSize "), fmt::format("setBlockSize {}", lastBlockSize * lastFactor));
    float driven = -1.0f;
    for (const auto& [index, value] : rig.instrument->applied)
        if (index == kDrivenParameter)
            driven = value;
    EXPECT_FLOAT_EQ(driven, static_cast<float>(last % kParameterSteps) / 100.0f);

    // Every control change a queue took arrived once, whole.
    int changes = 0;
    int garbled = 0;
    for (const auto& step : rig.instrument->midiSteps()) {
        if (step.bytes[0] != kControlChange)
            continue;
        ++changes;
        if (step.bytes[1] != kModWheel || step.bytes[2] >= 128)
            ++garbled;
    }
    const auto refused = rig.plugin()->getHostMidiOut()->getRefusedCount()
        + rig.plugin()->getInternalMidiOut()->getRefusedCount();
    EXPECT_EQ(static_cast<std::uint64_t>(changes) + refused, static_cast<std::uint64_t>(change));
    EXPECT_EQ(garbled, 0);
}

// Parameters set from the UI thread are applied on the audio thread with their latest value.
TEST_F(VstPluginConcurrency, ParameterChangesReachTheAudioThreadWhole)
{
    VstPluginRig rig;
    rig.create();
    std::atomic<bool> setting { true };
    std::thread audio([&] {
        while (setting)
            rig.instrument->flushDirtyParameters();
    });
    for (int n = 0; n <= 20000; ++n)
        rig.plugin()->setParameter(n % 2 == 0 ? 0 : 3, static_cast<float>(n));
    setting = false;
    audio.join();
    rig.instrument->flushDirtyParameters();
    float last0 = -1.0f, last3 = -1.0f;
    for (const auto& [index, value] : rig.instrument->applied)
        (index == 0 ? last0 : last3) = value;
    EXPECT_FLOAT_EQ(last0, 20000.0f);
    EXPECT_FLOAT_EQ(last3, 19999.0f);
}

#include "framework/events/HostQueues.h"
#include "framework/plugin/VstPlugin.h"
#include "tests/support/HostEventList.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
// oversampling and tempo, and queues MIDI and audio-thread calls.
TEST_F(VstPluginConcurrency, SettingsChangeOnlyBetweenBlocks)
{
    constexpr int kBlocks = 2000;
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"hasMidiOut":true,"numInputs":2})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 128);
    rig.dispatch(effMainsChanged, 0, 1);
    rig.instrument->renderer = [](float** inputs, float** outputs, int start, int length) {
        for (int i = start; i < start + length; ++i) {
            outputs[0][i] = inputs[0][i];
            outputs[1][i] = inputs[1][i];
        }
    };
    audioCallbacks = 0;
    std::atomic<bool> running { true };

    std::thread audio([&] {
        std::vector<float> in0(128, 0.5f), in1(128, 0.5f), out0(128), out1(128);
        float* inputs[] = { in0.data(), in1.data() };
        float* outputs[] = { out0.data(), out1.data() };
        HostEventList<2> list;
        for (int block = 0; block < kBlocks; ++block) {
            list.clear();
            list.add(block % 64, 0x90, 60, 90);
            rig.plugin()->processEvents(list.get());
            rig.plugin()->processReplacing(inputs, outputs, 64);
            rig.instrument->flushDirtyParameters();
        }
        running = false;
    });

    int change = 0;
    int accepted = 0; // a full ring refuses a call when the audio thread falls behind
    while (running) {
        rig.plugin()->setSampleRate(change % 2 == 0 ? 48000.0f : 44100.0f);
        rig.plugin()->setBlockSize(change % 3 == 0 ? 64 : 128);
        rig.plugin()->setNumDecimators(change % 3);
        rig.plugin()->setTempo(100.0f + static_cast<float>(change % 50));
        rig.plugin()->sendMidiEvent(0xB0, 1, static_cast<std::uint8_t>(change % 128), 0, change % 2 == 0);
        rig.plugin()->setParameter(1, static_cast<float>(change % 100) / 100.0f);
        if (runOnAudioThread(rig.plugin(), countAudioCallback, nullptr, nullptr))
            ++accepted;
        rig.time.advanceAndTick(milliseconds(100));
        ++change;
    }
    audio.join();

    EXPECT_EQ(rig.plugin()->getFailedBlockCount(), 0u);
    EXPECT_EQ(rig.plugin()->getOversizeBlockCount(), 0u);
    EXPECT_EQ(rig.instrument->blocks.size(), static_cast<std::size_t>(kBlocks));

    // Calls posted after the audio thread's last block wait for the next one:
    // one more block runs every call that was accepted, exactly once.
    std::vector<float> in0(64, 0.0f), in1(64, 0.0f), out0(64), out1(64);
    float* inputs[] = { in0.data(), in1.data() };
    float* outputs[] = { out0.data(), out1.data() };
    rig.plugin()->processReplacing(inputs, outputs, 64);
    EXPECT_EQ(audioCallbacks.load(), accepted);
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

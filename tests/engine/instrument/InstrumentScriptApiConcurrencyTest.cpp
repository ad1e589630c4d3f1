#include "tests/support/ScriptedInstrumentRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace Felu::Test;

namespace {

constexpr int kLinkRounds = 40;
constexpr int kBlockFrames = 128;

// Scripts wire and unwire links and remove an oscillator, a voice effect and the main envelope
// through the engine's events while another thread renders notes.
void rewireWhilePlaying()
{
    ScriptedInstrumentRig s;
    s.eval("instrument.addLayer('', 'L');"
           "instrument.addOscillator('@LVOsc', 'osc', 'L'); instrument.addOscillator('@LVOsc', 'osc2', 'L');"
           "instrument.addEffect('@LVDeafFx', 'vfx', 'L');"
           "var env = instrument.addModulator('@LVEnv', 'env', 'L');"
           "var lfo = instrument.addModulator('@ITestMod', 'lfo', 'L');");
    ASSERT_NE(s.find("env"), nullptr);
    ASSERT_EQ(s.layer("L")->getMainEnvelope(), s.find("env"));

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        StereoBlock block(kBlockFrames);
        BlockMidi midi;
        int note = 0;
        while (!done.load(std::memory_order_acquire)) {
            midi.clear();
            midi.add(0, 0x90, static_cast<unsigned char>(48 + note % 24), 100);
            midi.add(kBlockFrames / 2, 0x80, static_cast<unsigned char>(48 + (note + 23) % 24), 0);
            ++note;
            block.clearOutputs();
            s.rig.instrument->process(midi.events(), block.inputs(), block.outputs(), block.frames);
            blocks.fetch_add(1, std::memory_order_release);
        }
    });
    const auto waitForBlocks = [&](int count) {
        const int target = blocks.load(std::memory_order_acquire) + count;
        while (blocks.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    };

    waitForBlocks(4);
    for (int round = 0; round < kLinkRounds; ++round) {
        s.eval("lfo.createLink(0, 'osc', 3); lfo.createLink(0, 'vfx', 3); env.createLink(0, 'osc2', 3);"
               "lfo.setLinkRange(0, 0.2, 0.8); lfo.removeLink(lfo.numLinks - 1);");
        if (round == 0) {
            EXPECT_EQ(s.eval("lfo.numLinks + env.numLinks"), "2");
        }
        if (round % 8 == 0)
            waitForBlocks(1);
    }
    waitForBlocks(2);
    s.eval("instrument.removeModule('osc')");
    waitForBlocks(2);
    s.eval("instrument.removeModule('vfx')");
    waitForBlocks(2);
    s.eval("instrument.removeModule('env')");
    waitForBlocks(2);
    for (int round = 0; round < kLinkRounds; ++round)
        s.eval("lfo.createLink(0, 'osc2', 3); lfo.removeLink(0);");
    waitForBlocks(4);
    done.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(s.find("osc"), nullptr);
    EXPECT_EQ(s.find("vfx"), nullptr);
    EXPECT_EQ(s.find("env"), nullptr);
    EXPECT_EQ(s.layer("L")->getMainEnvelope(), nullptr);
    EXPECT_EQ(s.eval("lfo.getLinkTarget(0) === '' || lfo.getLinkTarget(0) === 'osc2'"), "true");
    EXPECT_EQ(s.errorOf("env.getParameter(0)"), "Invalid native object for 'this'");
}

} // namespace

TEST(InstrumentScriptApiConcurrency, ScriptsRewireAndRemoveModulesWhileARenderThreadPlays) { rewireWhilePlaying(); }

TEST(InstrumentScriptApiSanitized, ScriptsRewireAndRemoveModulesWhileARenderThreadPlays) { rewireWhilePlaying(); }

// A host's reset (what a VST3 host's setProcessing(false) becomes) and the bypass the block sends,
// as the instance hands them to its effect: an effect that takes a reset at its next block is only
// asked for one, and neither call waits for a dispatcher call that holds the instance's lock (a
// state load, a prepare).

#include "tests/shell/ShellFixture.h"
#include "tests/support/HangGuard.h"

#include <atomic>
#include <thread>

namespace Felu::Test {
namespace {

constexpr int kResetBlock = 64;

class HostedReset : public ShellTest {
protected:
    std::unique_ptr<juce::MVCVSTPluginInstance> createResettable()
    {
        fake.setCanDo(kVstCanDoResetAtNextBlock, 1);
        return create(fake);
    }
};

class HostedResetConcurrency : public HostedReset {};

} // namespace

TEST_F(HostedReset, AnEffectThatTakesAResetAtItsNextBlockIsOnlyAskedForOne)
{
    auto instance = createResettable();
    instance->prepareToPlay(48000.0, kResetBlock);
    fake.clearCalls();

    instance->reset();
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, effVendorSpecific);
    EXPECT_EQ(calls[0].index, kVstResetVendorIndex);
    EXPECT_EQ(calls[0].value, kVstResetVendorValue);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());

    // A released instance has nothing to reset, as before.
    instance->releaseResources();
    fake.clearCalls();
    instance->reset();
    EXPECT_TRUE(fake.calls().empty());
}

// A dispatcher call parks inside the effect on a host thread, holding the instance's lock as a
// state load or a prepare does, until the audio thread has reset the instance and sent the bypass
// on and off with its blocks. Had either taken the lock, the audio thread would wait for the
// parked call, which waits for it: only the hang guard would end that, failing the test.
TEST_F(HostedResetConcurrency, TheResetAndTheBypassReachTheEffectWhileAnotherCallHoldsTheLock)
{
    fake.setCanDo("bypass", 1);
    auto instance = createResettable();
    instance->prepareToPlay(48000.0, kResetBlock);
    fake.clearCalls();

    std::atomic<bool> parked { false };
    std::atomic<bool> audioDone { false };
    std::atomic<bool> sawAudioCallsWhileParked { false };
    fake.handle(effGetVendorVersion, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        parked = true;
        waitUntil([&] { return audioDone.load(); }, "the audio thread's reset and bypass while a call holds the lock");
        sawAudioCallsWhileParked = fake.count(effVendorSpecific) == 1 && fake.count(effSetBypass) == 2;
        return 1;
    });
    std::thread hostThread([&] { instance->dispatch(effGetVendorVersion, 0, 0, nullptr, 0.0f); });
    std::thread audio([&] {
        waitUntil([&] { return parked.load(); }, "the parked call");
        juce::AudioBuffer<float> buffer(2, kResetBlock);
        juce::MidiBuffer midi;
        instance->reset();
        instance->processBlockBypassed(buffer, midi);
        instance->processBlock(buffer, midi);
        audioDone = true;
    });
    audio.join();
    hostThread.join();

    EXPECT_TRUE(sawAudioCallsWhileParked.load());
    const auto bypass = fake.callsOf(effSetBypass);
    ASSERT_EQ(bypass.size(), 2u);
    EXPECT_EQ(bypass[0].value, 1);
    EXPECT_EQ(bypass[1].value, 0);
    EXPECT_EQ(fake.count(effMainsChanged), 0u);
    EXPECT_EQ(fake.processCalls().size(), 2u);
}

} // namespace Felu::Test

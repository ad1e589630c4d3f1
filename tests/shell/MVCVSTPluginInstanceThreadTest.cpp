// Which thread the hosted instance's calls reach the effect on: state and program
// names on the message thread (handed over and waited for), parameters and the
// rest where they are made.

#include "tests/shell/ShellFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace Felu::Test {
namespace {

constexpr auto kSafetyDeadline = std::chrono::seconds(30);

class MVCVSTThreadRuleConcurrency : public ShellTest {
protected:
    void SetUp() override
    {
        fake.setFlags(effFlagsCanReplacing | effFlagsProgramChunks);
        fake.setNumPrograms(2);
        fake.setNumParams(2);
        fake.setChunk({'{', '}'});
        instance = create(fake);
        ASSERT_NE(instance, nullptr);
        fake.clearCalls();
    }

    // Runs `work` on a worker while the test thread serves the message loop.
    void onWorkerServingTheLoop(const std::function<void()>& work)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + kSafetyDeadline;
        while (! done && std::chrono::steady_clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        worker.join();
        ASSERT_TRUE(done);
    }

    std::unique_ptr<juce::MVCVSTPluginInstance> instance;
};

TEST_F(MVCVSTThreadRuleConcurrency, StateAndProgramNameCallsFromAWorkerRunOnTheMessageThread)
{
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    fake.clearCalls();

    struct Case {
        const char* name;
        VstInt32 opcode;
        std::function<void(juce::MVCVSTPluginInstance&)> call;
    };
    const Case cases[] = {
        {"get state", effGetChunk, [](auto& i) { juce::MemoryBlock b; i.getStateInformation(b); }},
        {"set state", effSetChunk, [&](auto& i) { i.setStateInformation(state.getData(), (int) state.getSize()); }},
        {"get program state", effGetChunk, [](auto& i) { juce::MemoryBlock b; i.getCurrentProgramStateInformation(b); }},
        {"program name", effGetProgramName, [](auto& i) { i.getProgramName(0); }},
        {"rename program", effSetProgramName, [](auto& i) { i.changeProgramName(0, "Renamed"); }},
    };
    const auto messageThread = std::this_thread::get_id();
    for (const auto& c : cases) {
        fake.clearCalls();
        onWorkerServingTheLoop([&] { c.call(*instance); });
        const auto calls = fake.callsOf(c.opcode);
        ASSERT_FALSE(calls.empty()) << c.name;
        for (const auto& call : calls)
            EXPECT_EQ(call.thread, messageThread) << c.name;
    }
}

TEST_F(MVCVSTThreadRuleConcurrency, AThreadHoldingTheMessageManagerLockSavesStateInPlace)
{
    std::thread::id saver;
    onWorkerServingTheLoop([&] {
        const juce::MessageManagerLock lock;
        juce::MemoryBlock state;
        instance->getStateInformation(state);
        saver = std::this_thread::get_id();
    });
    const auto calls = fake.callsOf(effGetChunk);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().thread, saver);
}

TEST_F(MVCVSTThreadRuleConcurrency, ParameterWritesAndProgramChangesStayOnTheCallingThread)
{
    // Nobody serves the message loop here: a hand-over would never return.
    std::thread::id caller;
    std::thread worker([&] {
        caller = std::this_thread::get_id();
        instance->getParameters()[0]->setValue(0.5f);
        instance->setCurrentProgram(1);
    });
    worker.join();

    const auto sets = fake.parameterSets();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back().thread, caller);
    const auto programs = fake.callsOf(effSetProgram);
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs.back().thread, caller);
}

} // namespace
} // namespace Felu::Test

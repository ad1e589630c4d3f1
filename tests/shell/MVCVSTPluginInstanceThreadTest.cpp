// Which thread the hosted instance's calls reach the effect on: state and program
// names on the message thread (handed over and waited for), parameters and the
// rest where they are made.

#include "tests/shell/ShellFixture.h"
#include "tests/support/MessageLoopWorker.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace Felu::Test {
namespace {

class MVCVSTThreadRuleConcurrency : public ShellTest {
protected:
    void SetUp() override
    {
        // The chunk flag is set before `create` so that state travels as effGetChunk and
        // effSetChunk, the opcodes the table below looks for. Two programs make index 1 a valid
        // target for the program change.
        fake.setFlags(effFlagsCanReplacing | effFlagsProgramChunks);
        fake.setNumPrograms(2);
        fake.setNumParams(2);
        fake.setChunk({'{', '}'});
        instance = create(fake);
        ASSERT_NE(instance, nullptr);
        // Drops the calls made while the instance was created, so a test sees just what it causes
        // itself.
        fake.clearCalls();
    }

    std::unique_ptr<juce::MVCVSTPluginInstance> instance;
    juce::MemoryBlock savedState;
};

// The calls that belong on the message thread, and the opcode each one sends.
struct MessageThreadCall {
    const char* name;
    VstInt32 opcode;
    std::function<void(juce::MVCVSTPluginInstance&, const juce::MemoryBlock& state)> call;
};

const MessageThreadCall kMessageThreadCalls[] = {
    {"get state", effGetChunk, [](auto& i, auto&) { juce::MemoryBlock b; i.getStateInformation(b); }},
    {"set state", effSetChunk, [](auto& i, auto& s) { i.setStateInformation(s.getData(), (int) s.getSize()); }},
    {"get program state", effGetChunk, [](auto& i, auto&) { juce::MemoryBlock b; i.getCurrentProgramStateInformation(b); }},
    {"program name", effGetProgramName, [](auto& i, auto&) { i.getProgramName(0); }},
    {"rename program", effSetProgramName, [](auto& i, auto&) { i.changeProgramName(0, "Renamed"); }},
};

TEST_F(MVCVSTThreadRuleConcurrency, StateAndProgramNameCallsFromAWorkerRunOnTheMessageThread)
{
    // The "set state" row needs data the instance wrote itself, so it is fetched here, on the test
    // thread, before a worker starts.
    instance->getStateInformation(savedState);
    const auto messageThread = std::this_thread::get_id();
    for (const auto& c : kMessageThreadCalls) {
        // Two rows share effGetChunk; without this, "get program state" could pass on calls left
        // over from "get state".
        fake.clearCalls();
        ASSERT_TRUE(runOnWorkerServingTheLoop([&] { c.call(*instance, savedState); })) << c.name;
        const auto calls = fake.callsOf(c.opcode);
        // An empty list would let the loop below succeed without comparing a single thread.
        ASSERT_FALSE(calls.empty()) << c.name;
        for (const auto& call : calls)
            EXPECT_EQ(call.thread, messageThread) << c.name;
    }
}

TEST_F(MVCVSTThreadRuleConcurrency, AThreadHoldingTheMessageManagerLockMakesThoseCallsInPlace)
{
    instance->getStateInformation(savedState);
    for (const auto& c : kMessageThreadCalls) {
        fake.clearCalls();
        std::thread::id caller;
        ASSERT_TRUE(runOnWorkerServingTheLoop([&] {
            // Taking the lock from a worker needs the message thread to respond, so the loop must
            // be served here too. It stays held across the call, which is what lets the call run
            // in place instead of being handed over.
            const juce::MessageManagerLock lock;
            c.call(*instance, savedState);
            caller = std::this_thread::get_id();
        })) << c.name;
        const auto calls = fake.callsOf(c.opcode);
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.back().thread, caller) << c.name;
    }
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
    // Returning from the join is part of the check, since a handed-over call would block here. It
    // also makes `caller` ready to read.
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

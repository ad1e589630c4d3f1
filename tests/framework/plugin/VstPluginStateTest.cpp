/*
 * Covers how an instrument's state travels between host and plug-in, as chunks through effGetChunk
 * and effSetChunk and as files. A chunk given on the test's own thread, which acts as the UI
 * thread, is applied at once and answered with 0; one from another thread is parked, answered with
 * 1 and applied at the next tick. The rig's clock moves only when a test advances it, so the time
 * limits can be checked to the millisecond. Since a refusal also answers 0, the tests read the
 * instrument's call counters to tell the cases apart.
 */
#include "framework/plugin/VstPlugin.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace Vudarar;
using Felu::Test::VstPluginRig;
using std::chrono::milliseconds;

namespace {

class VstPluginState : public Felu::Test::SingletonFixture {
};

// The plug-in sets the pointer to its own bytes; copying them into a string keeps the result
// comparable after later requests. A size of zero or less gives an empty string.
std::string chunkOf(VstPluginRig& rig)
{
    void* data = nullptr;
    const VstIntPtr size = rig.dispatch(effGetChunk, 0, 0, &data);
    return size > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

VstIntPtr giveChunk(VstPluginRig& rig, const std::string& bytes)
{
    return rig.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), const_cast<char*>(bytes.data()));
}

// Gives the chunk from a thread that is not the UI thread and answers the result.
VstIntPtr giveChunkFromHostThread(VstPluginRig& rig, const std::string& bytes)
{
    // Starts at a value that is neither of the expected answers, 0 and 1. Joining before the
    // return makes the answer readable here and keeps the bytes alive while the thread uses them.
    VstIntPtr answer = -1;
    std::thread([&] { answer = giveChunk(rig, bytes); }).join();
    return answer;
}

// The payload is pasted in without escaping, so it must not contain quotes or backslashes.
std::string stateWithPayload(const std::string& payload)
{
    return R"({"uid":"instrument","programName":"P","payload":")" + payload + "\"}";
}

} // namespace

TEST_F(VstPluginState, TheDummyStateIsSixtyNineBytes)
{
    EXPECT_EQ(std::strlen(VstPlugin::kDummyState), 69u);
    picojson::value parsed;
    // picojson::parse returns its error text, so an empty string means success.
    ASSERT_TRUE(picojson::parse(parsed, VstPlugin::kDummyState).empty());
    EXPECT_TRUE(parsed.get("isDummy").get<bool>());
    EXPECT_EQ(parsed.get("unused").get<std::string>(), std::string(40, '-'));
}

TEST_F(VstPluginState, AnEmptyStateOrNoInstrumentAnswersTheDummyState)
{
    // An empty object, no text at all and a text that is not JSON: each must be replaced, so that
    // the host still receives a chunk with content.
    for (const char* text : { "{}", "", "x" }) {
        VstPluginRig rig;
        rig.create();
        rig.instrument->stateText = std::string(text);
        EXPECT_EQ(chunkOf(rig), VstPlugin::kDummyState) << text;
    }
    VstPluginRig rig;
    rig.withInstrument = false;
    rig.create();
    EXPECT_EQ(chunkOf(rig), VstPlugin::kDummyState);
}

TEST_F(VstPluginState, AnswersTheInstrumentStateCompressedWhenTheDescriptionSaysSo)
{
    for (bool compressed : { false, true }) {
        VstPluginRig rig;
        rig.descriptionOverrides = std::string(R"({"useCompression":)") + (compressed ? "true" : "false") + "}";
        rig.create();
        rig.instrument->payload = "abc";
        const std::string chunk = chunkOf(rig);
        // Plain state text begins with a brace, while a zlib stream with the usual window size
        // begins with 0x78, the letter x.
        EXPECT_EQ(chunk[0] == 'x', compressed);
        ASSERT_EQ(giveChunk(rig, chunk), 0);
        EXPECT_EQ(rig.instrument->setStateCalls, 1);
    }
}

TEST_F(VstPluginState, StatesWithoutContentLoadTheInitialState)
{
    VstPluginRig rig;
    rig.create();
    const std::string dummy = VstPlugin::kDummyState;
    giveChunk(rig, dummy);
    giveChunk(rig, "{}");
    // Either half being empty is enough: here the size is 0 with a valid pointer, next the pointer
    // is null with a size of 12. With the two texts above that makes four loads.
    rig.dispatch(effSetChunk, 0, 0, const_cast<char*>("abc"));
    rig.dispatch(effSetChunk, 0, 12, nullptr);
    EXPECT_EQ(rig.plugin()->initialStateLoads, 4);
    EXPECT_EQ(rig.instrument->setStateCalls, 0);
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, -5, const_cast<char*>("abc")), 0);
    EXPECT_EQ(rig.plugin()->initialStateLoads, 4) << "a negative size is refused";
}

TEST_F(VstPluginState, AWrapperHostGetsTheSameBytesWithinTenMilliseconds)
{
    struct Case {
        const char* vendor;
        int gapMs;
        bool reused;
    };
    // The limit is exclusive, so 9 ms reuses the bytes and 10 ms does not. The vendor must match
    // exactly, as the trailing space shows, and a gap of 0 does not help another host.
    const Case cases[] = { { "VST2AAX", 5, true }, { "VST2AAX", 9, true }, { "VST2AAX", 10, false },
                           { "VST2AAX ", 5, false }, { "Other", 0, false } };
    for (const auto& c : cases) {
        VstPluginRig rig;
        rig.host.vendor = c.vendor;
        rig.create();
        EXPECT_EQ(rig.plugin()->isHostAaxWrapper(), std::string(c.vendor) == "VST2AAX");
        rig.instrument->payload = "first";
        const std::string first = chunkOf(rig);
        // Changing the payload between the requests makes reuse visible: a reused chunk still says
        // "first".
        rig.instrument->payload = "second";
        rig.time.clock().advance(milliseconds(c.gapMs));
        const std::string second = chunkOf(rig);
        EXPECT_EQ(second == first, c.reused) << c.vendor << " " << c.gapMs;
        EXPECT_NE(second.find(c.reused ? "first" : "second"), std::string::npos);
    }
}

TEST_F(VstPluginState, AWrapperHostsFirstRequestIsNeverAnEmptyReuse)
{
    VstPluginRig rig;
    rig.host.vendor = "VST2AAX";
    rig.create();
    rig.instrument->payload = "fresh";
    // No chunk has been kept yet, so a check of the elapsed time alone could hand out an empty
    // one.
    EXPECT_NE(chunkOf(rig).find("fresh"), std::string::npos);
}

TEST_F(VstPluginState, AStateFromAnotherThreadIsParkedAndTheLatestAppliedAtTheNextTick)
{
    VstPluginRig rig;
    rig.create();
    EXPECT_EQ(giveChunkFromHostThread(rig, stateWithPayload("one")), 1);
    // There is one slot, and the second state replaces the first; "one" does not reach the
    // instrument.
    EXPECT_EQ(giveChunkFromHostThread(rig, stateWithPayload("two")), 1);
    EXPECT_EQ(rig.instrument->setStateCalls, 0);
    EXPECT_TRUE(rig.plugin()->hasPendingState());
    EXPECT_EQ(chunkOf(rig), stateWithPayload("two")) << "a host saving meanwhile gets the parked state";

    // Processing has not been switched on, so the tick must apply the state to a suspended plug-in
    // as well.
    ASSERT_TRUE(rig.plugin()->isSuspended());
    rig.time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(rig.instrument->setStateCalls, 1);
    EXPECT_EQ(rig.instrument->lastSetStateText, stateWithPayload("two"));
    EXPECT_EQ(rig.instrument->payload, "two");
    EXPECT_EQ(rig.host.count(audioMasterUpdateDisplay), 1);
    EXPECT_FALSE(rig.plugin()->hasPendingState());

    // The slot is empty now, so a further tick must not tell the host to refresh again.
    rig.time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(rig.host.count(audioMasterUpdateDisplay), 1);
}

TEST_F(VstPluginState, AStateOnTheUiThreadAppliesAParkedOneFirst)
{
    VstPluginRig rig;
    rig.create();
    giveChunkFromHostThread(rig, stateWithPayload("parked"));
    EXPECT_EQ(giveChunk(rig, stateWithPayload("direct")), 0);
    // The parked state goes in before the direct one. Were it left for the tick, the older state
    // would overwrite the newer.
    EXPECT_EQ(rig.instrument->setStateCalls, 2);
    EXPECT_EQ(rig.instrument->lastSetStateText, stateWithPayload("direct"));
    rig.time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(rig.host.count(audioMasterUpdateDisplay), 1);
}

TEST_F(VstPluginState, AfterCloseChunksAreRefusedAndTheSlotKept)
{
    VstPluginRig rig;
    rig.create();
    giveChunkFromHostThread(rig, stateWithPayload("parked"));
    // Sent to the plug-in object directly, which stays alive for the calls below.
    rig.plugin()->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(giveChunk(rig, stateWithPayload("late")), 0);
    EXPECT_EQ(giveChunkFromHostThread(rig, stateWithPayload("later")), 0);
    EXPECT_TRUE(rig.plugin()->hasPendingState());
    EXPECT_EQ(chunkOf(rig), stateWithPayload("parked")) << "getChunk still answers";
}

TEST_F(VstPluginState, DestructionDropsAParkedStateUnapplied)
{
    VstPluginRig rig;
    rig.create();
    giveChunkFromHostThread(rig, stateWithPayload("parked"));
    rig.closeThroughEffect();
    // The instrument outlives the plug-in in this rig, so its counter can still be read.
    EXPECT_EQ(rig.instrument->setStateCalls, 0);
}

TEST_F(VstPluginState, LoadsAndSavesStateFiles)
{
    VstPluginRig rig;
    rig.create();
    rig.instrument->payload = "on disk";
    const std::string path = (rig.dataFolder / "saved.json").string();
    EXPECT_TRUE(rig.plugin()->saveStateToFile(path));
    picojson::value saved;
    ASSERT_TRUE(picojson::parse(saved, rig.dataFolder.read("saved.json")).empty());
    EXPECT_EQ(saved.get("payload").get<std::string>(), "on disk");

    rig.instrument->payload.clear();
    EXPECT_EQ(rig.plugin()->loadStateFromFile(path), 1);
    EXPECT_EQ(rig.instrument->payload, "on disk");
    EXPECT_EQ(rig.instrument->setStateCalls, 1);

    // A missing file also answers 1; the initial state's load counter tells it from a file that
    // was read.
    EXPECT_EQ(rig.plugin()->loadStateFromFile((rig.dataFolder / "missing.json").string()), 1);
    EXPECT_EQ(rig.plugin()->initialStateLoads, 1);

    // A regular file stands where the path needs a folder, so the save cannot succeed and must
    // answer false.
    rig.dataFolder.write("blocker", "x");
    EXPECT_FALSE(rig.plugin()->saveStateToFile((rig.dataFolder / "blocker" / "state.json").string()));
}

TEST_F(VstPluginState, SavingWithoutAnInstrumentFails)
{
    VstPluginRig rig;
    rig.withInstrument = false;
    rig.create();
    EXPECT_FALSE(rig.plugin()->saveStateToFile((rig.dataFolder / "none.json").string()));
    EXPECT_EQ(rig.plugin()->applyState(stateWithPayload("x")), 0);
}

/*
 * Calls the plug-in as a host would, but with texts, sizes, pointers, block lengths and event
 * counts beyond what it can use, and with an instrument that throws while rendering. Each test
 * builds fresh rigs: description overrides go in before create(), while the instrument is adjusted
 * after it. Besides the checked answers and counters, buffers are allocated at their exact length,
 * so a run under a memory sanitizer also reports a single element written too far.
 */
#include "framework/plugin/VstPlugin.h"
#include "tests/support/HostEventList.h"
#include "tests/support/RecordingEditor.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::HostEventList;
using Felu::Test::VstPluginRig;

namespace {

class VstPluginSanitized : public Felu::Test::SingletonFixture {
};

} // namespace

// Every host text query writes within the buffer size the interface promises.
TEST_F(VstPluginSanitized, TextQueriesStayInsideExactlySizedBuffers)
{
    VstPluginRig rig;
    const std::string huge(5000, 'z');
    rig.descriptionOverrides = R"({"name":")" + huge + R"(","vendorName":")" + huge + R"(","productName":")" + huge + "\"}";
    rig.parameters.entries[0].name = huge;
    rig.create();
    rig.instrument->setProgramName(huge);
    // Written out in full, 1e30 has 31 digits, so the display query below gets a value whose text
    // may need cutting.
    rig.instrument->setParameter(0, 1e30f);

    struct Query {
        VstInt32 opcode;
        std::size_t capacity;
    };
    // Each capacity is the whole buffer with its terminating zero, so the longest text that passes
    // is one character shorter.
    const Query queries[] = { { effGetEffectName, kVstNameTextCapacity },
                              { effGetVendorString, kVstNameTextCapacity },
                              { effGetProductString, kVstNameTextCapacity },
                              { effGetParamName, kVstParameterTextCapacity },
                              { effGetParamLabel, kVstParameterTextCapacity },
                              { effGetParamDisplay, kVstShortParameterTextLength },
                              { effGetProgramName, kVstProgramNameLength },
                              { effGetProgramNameIndexed, kVstProgramNameLength } };
    for (const auto& query : queries) {
        auto buffer = std::make_unique<char[]>(query.capacity); // heap: overruns are caught
        rig.dispatch(query.opcode, 0, 0, buffer.get());
        // make_unique zeroes the buffer, so a query that writes nothing reads as an empty text and
        // passes too; only length is checked here, not content.
        EXPECT_LT(std::string(buffer.get()).size(), query.capacity) << query.opcode;
    }
    auto pin = std::make_unique<VstPinProperties>();
    EXPECT_EQ(rig.dispatch(effGetOutputProperties, 1, 0, pin.get()), 1);
}

TEST_F(VstPluginSanitized, RefusesBadChunksAndNullPointers)
{
    VstPluginRig rig;
    rig.create();
    char byte = '{';
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, -1, &byte), 0);
    // The lowest 32-bit value, written as a subtraction because 2147483648 alone does not fit an
    // int.
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, -2147483647 - 1, &byte), 0);
    EXPECT_EQ(rig.dispatch(effGetChunk, 0, 0, nullptr), 0);
    // Off the UI thread a usable chunk is parked and answered with 1; a negative size must give 0
    // and leave nothing parked.
    std::thread([&] { EXPECT_EQ(rig.dispatch(effSetChunk, 0, -7, &byte), 0); }).join();
    EXPECT_FALSE(rig.plugin()->hasPendingState());

    const std::string garbage(3000, '\xff');
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(garbage.size()), const_cast<char*>(garbage.data())),
              0);
    const std::string truncated = "x\x9c\x01\x02";
    rig.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(truncated.size()), const_cast<char*>(truncated.data()));
    // Both the 0xff bytes and the cut-off zlib stream reach the instrument, which makes two calls;
    // the three negative sizes above add none.
    EXPECT_EQ(rig.instrument->setStateCalls, 2);
    for (VstInt32 opcode : { effGetInputProperties, effGetOutputProperties, effGetEffectName, effCanDo,
                             effEditGetRect, effProcessEvents, effGetParamName })
        rig.dispatch(opcode, 0, 0, nullptr);
}

TEST_F(VstPluginSanitized, OversizedBlocksNeverWritePastABuffer)
{
    for (int decimators : { 0, 1, 4 }) {
        VstPluginRig rig;
        rig.descriptionOverrides = R"({"numInputs":2,"numDecimators":)" + std::to_string(decimators) + "}";
        rig.create();
        rig.dispatch(effSetBlockSize, 0, 16);
        rig.plugin()->setInputGain(0.5f);
        for (int frames : { 15, 16, 17, 1000 }) {
            auto in0 = std::make_unique<float[]>(static_cast<std::size_t>(frames));
            auto in1 = std::make_unique<float[]>(static_cast<std::size_t>(frames));
            auto out0 = std::make_unique<float[]>(static_cast<std::size_t>(frames));
            auto out1 = std::make_unique<float[]>(static_cast<std::size_t>(frames));
            float* inputs[] = { in0.get(), in1.get() };
            float* outputs[] = { out0.get(), out1.get() };
            rig.plugin()->processReplacing(inputs, outputs, frames);
            // The same arrays serve as input and output, as when a host processes in place.
            rig.plugin()->processReplacing(outputs, outputs, frames);
        }
        // With a block size of 16, frames of 15 and 16 fit while 17 and 1000 do not; each length
        // runs twice, so 2 x 2 = 4 blocks count as oversized.
        EXPECT_EQ(rig.plugin()->getOversizeBlockCount(), 4u) << decimators;
        rig.plugin()->processReplacing(nullptr, nullptr, 8);
        rig.plugin()->processReplacing(nullptr, nullptr, -3);
    }
}

TEST_F(VstPluginSanitized, TooManyEventsInAnOversampledBlockAreDroppedAndCounted)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"numDecimators":1,"hasMidiOut":true})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 64);
    auto list = std::make_unique<HostEventList<1500>>();
    for (int i = 0; i < 1500; ++i)
        list->add(i % 64, 0x90, static_cast<unsigned char>(i % 128), 1);
    // This event must not be counted as dropped either, which is the 1 subtracted in the last
    // check.
    list->records[7].type = kVstSysExType; // skipped, not copied
    for (int i = 0; i < 100; ++i)
        rig.plugin()->sendMidiEvent(0xB0, 1, 2, 0, false);
    rig.plugin()->processEvents(list->get());
    std::vector<float> left(64), right(64);
    float* outputs[] = { left.data(), right.data() };
    rig.plugin()->processReplacing(nullptr, outputs, 64);
    EXPECT_EQ(rig.instrument->midiSteps().size(), static_cast<std::size_t>(VstPlugin::kMaxOversampledEvents));
    // The limit covers both sources together: 1500 host events and 100 sent ones, less the SysEx
    // record, make 1599, and whatever the instrument did not receive must appear in this count.
    EXPECT_EQ(rig.plugin()->getDroppedMidiEventCount(), 1500u + 100u - 1u - VstPlugin::kMaxOversampledEvents);
}

TEST_F(VstPluginSanitized, ClosingWithAnOpenEditorAndAParkedStateFreesEverything)
{
    VstPluginRig rig;
    rig.create();
    rig.plugin()->editorTimerWanted = true;
    // The editor is handed over as a raw pointer and not deleted here, so closing has to free it
    // or a leak checker reports it.
    rig.plugin()->setEditor(new Felu::Test::RecordingEditor(rig.plugin()));
    rig.dispatch(effEditOpen, 0, 0, &rig);
    rig.dispatch(effMainsChanged, 0, 1);
    const std::string state = R"({"uid":"instrument"})";
    // Coming from another thread, the state is parked, and no tick follows to apply it before the
    // close.
    std::thread([&] {
        rig.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(state.size()), const_cast<char*>(state.data()));
    }).join();
    rig.plugin()->getRunnableQueue().post(nullptr);
    rig.plugin()->setTempo(90.0f);
    EXPECT_EQ(rig.closeThroughEffect(), 1);
}

TEST_F(VstPluginSanitized, AThrowingInstrumentLeavesNothingHeld)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"numDecimators":2})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 32);
    rig.instrument->throwOnRender = true;
    std::vector<float> left(32, 1.0f), right(32, 1.0f);
    float* outputs[] = { left.data(), right.data() };
    for (int i = 0; i < 3; ++i)
        rig.plugin()->processReplacing(nullptr, outputs, 32);
    // A count of three shows that the exception stays inside each call and that a failed block
    // does not keep the next from being tried.
    EXPECT_EQ(rig.plugin()->getFailedBlockCount(), 3u);
    EXPECT_TRUE(rig.plugin()->getProcessingMutex().try_lock());
    rig.plugin()->getProcessingMutex().unlock();
    rig.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
}

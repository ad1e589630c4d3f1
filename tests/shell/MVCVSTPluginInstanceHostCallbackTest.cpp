/*
 * Drives the host callback from the effect's side and checks the answers and side effects. Calls
 * come in by two routes: callStatic passes the effect itself, possibly null, and shows the general
 * answers; fake.callHost speaks for an effect that create has tied to an instance, so the
 * instance's state shapes the answer. One capability table serves both routes, which must agree on
 * it. Results are read from the return value, the instance, the calls recorded by the fake, or a
 * recording listener. Display updates take two steps: the callback only marks them, and a later
 * flush or idle call delivers them to listeners while the processor is prepared.
 */
#include "tests/shell/ShellFixture.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace Felu::Test;
using juce::MVCVSTPluginFormat;
using juce::MVCVSTPluginInstance;

namespace {

using MVCVSTHostCallback = ShellTest;

struct CapabilityCase {
    const char* question;
    VstIntPtr expected;
};

// The match is on the exact text: "sizeWindow" gets 1 while "SizeWindow" gets 0, and the trailing
// space in "supplyIdle " is enough to turn 1 into 0. Unlisted and empty questions get 0.
const CapabilityCase kCapabilities[] = {
    {"supplyIdle", 1},       {"sendVstEvents", 1}, {"sendVstMidiEvent", 1}, {"sendVstTimeInfo", 1},
    {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"supportShell", 1}, {"sizeWindow", 1},
    {"shellCategory", 1},    {"isVorHost", 0},     {"SizeWindow", 0},        {"", 0},
    {"supplyIdle ", 0},      {"bypass", 0},
};

// Takes the effect as an argument so that a test can also pass null, which fake.callHost has no
// place for. The float argument of the callback is fixed at 0.
VstIntPtr callStatic(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr)
{
    return MVCVSTPluginInstance::hostCallback(effect, opcode, index, value, ptr, 0.0f);
}

TEST_F(MVCVSTHostCallback, GivesGeneralAnswersWhileTheEffectHasNoInstance)
{
    // Precondition of the whole test: with a value in this field the callback could find an
    // instance, and the answers below would no longer be the general ones.
    ASSERT_EQ(fake.effect()->resvd2, 0);

    struct Case {
        VstInt32 opcode;
        VstIntPtr expected;
    };
    // Two answers change once an instance exists: the automation state is 1 here but 0 from an
    // instance without extra functions, and a window resize is 0 here but 1 from an instance.
    // Opcode 99 stands for the unknown ones, which get 0.
    const Case cases[] = {
        {audioMasterVersion, 2400},         {audioMasterCurrentId, 0},        {audioMasterGetSampleRate, 44100},
        {audioMasterGetBlockSize, 512},     {audioMasterGetAutomationState, 1}, {audioMasterGetVendorVersion, 257},
        {audioMasterIdle, 0},               {audioMasterWantMidi, 0},          {audioMasterGetTime, 0},
        {audioMasterUpdateDisplay, 0},      {audioMasterGetDirectory, 0},      {audioMasterNeedIdle, 0},
        {audioMasterSizeWindow, 0},         {99, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callStatic(fake.effect(), c.opcode), c.expected) << c.opcode;
        // A null effect must give the same answer as an effect without an instance, so the
        // callback may not read the effect before checking it.
        EXPECT_EQ(callStatic(nullptr, c.opcode), c.expected) << c.opcode;
    }

    for (const auto opcode : {audioMasterGetVendorString, audioMasterGetProductString}) {
        char name[64];
        // The filler makes a missing terminator visible: in a zeroed buffer the comparison would
        // succeed even if the callback copied the letters without their closing zero.
        std::memset(name, 'x', sizeof(name));
        EXPECT_EQ(callStatic(fake.effect(), opcode, 0, 0, name), 1);
        EXPECT_STREQ(name, "Juce VST Host");
    }

    for (const auto& c : kCapabilities)
        EXPECT_EQ(callStatic(fake.effect(), audioMasterCanDo, 0, 0, const_cast<char*>(c.question)), c.expected)
            << "\"" << c.question << "\"";
    // Asking without any text is answered with 0, so the null pointer must be caught before the
    // text is compared.
    EXPECT_EQ(callStatic(fake.effect(), audioMasterCanDo), 0);
}

TEST_F(MVCVSTHostCallback, TheCurrentIdIsTheShellSubPlugInBeingCreated)
{
    // The id is static state, set before the instance exists, because an effect may ask for it
    // while it is still being created.
    MVCVSTPluginFormat::shellUIDToCreate = 1234;
    EXPECT_EQ(callStatic(fake.effect(), audioMasterCurrentId), 1234);

    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    // The instance route reads the same static id, so the answer does not change after creation.
    EXPECT_EQ(fake.callHost(audioMasterCurrentId), 1234);
    // The static value outlives this test. Left at 1234 it would break the test above, which
    // expects 0 as the current id.
    MVCVSTPluginFormat::shellUIDToCreate = 0;
}

TEST_F(MVCVSTHostCallback, AnInstanceAnswersTheSameCapabilitiesAndHostTexts)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    // Same table as for the static route, so a capability added to only one of the two routes
    // fails here or there.
    for (const auto& c : kCapabilities)
        EXPECT_EQ(fake.callHost(audioMasterCanDo, 0, 0, const_cast<char*>(c.question)), c.expected)
            << "\"" << c.question << "\"";

    char name[64] = {};
    EXPECT_EQ(fake.callHost(audioMasterGetProductString, 0, 0, name), 1);
    EXPECT_STREQ(name, "Juce VST Host");
    EXPECT_EQ(fake.callHost(audioMasterVersion), 2400);
    EXPECT_EQ(fake.callHost(audioMasterGetVendorVersion), 257);
}

TEST_F(MVCVSTHostCallback, AnswersFromTheInstanceState)
{
    fake.setChannels(2, 2);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    // A rate and block size of zero mean that nothing is set yet. The instance then falls back to
    // 44100 and 512, the same numbers the callback gives without an instance, so the effect is not
    // told zero.
    instance->setRateAndBufferSizeDetails(0.0, 0);
    EXPECT_EQ(fake.callHost(audioMasterGetSampleRate), 44100);
    EXPECT_EQ(fake.callHost(audioMasterGetBlockSize), 512);
    // Once real values are set they replace the fallback: 48000 and 256 come back as they are.
    instance->setRateAndBufferSizeDetails(48000.0, 256);
    EXPECT_EQ(fake.callHost(audioMasterGetSampleRate), 48000);
    EXPECT_EQ(fake.callHost(audioMasterGetBlockSize), 256);

    struct PinCase {
        VstInt32 pin;
        VstIntPtr output;
        VstIntPtr expected;
    };
    // The value argument picks the side, 0 for inputs and 1 for outputs, and the answer is
    // inverted: 0 means connected. With two channels each way, pins 0 and 1 give 0 and pin 2, the
    // first one past the end, gives 1.
    const PinCase pins[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {1, 1, 0}, {2, 1, 1}};
    for (const auto& c : pins)
        EXPECT_EQ(fake.callHost(audioMasterPinConnected, c.pin, c.output), c.expected) << c.pin << "/" << c.output;

    // No extra functions are installed here, so automation state and tempo are both 0. The last
    // test of this group installs some and gets other answers.
    EXPECT_EQ(fake.callHost(audioMasterGetAutomationState), 0);
    EXPECT_EQ(fake.callHost(audioMasterTempoAt, 0, 1000), 0);

    // The process level follows the non-realtime flag at the time of the call: 4 while it is set,
    // 0 again as soon as it is cleared.
    instance->setNonRealtime(true);
    EXPECT_EQ(fake.callHost(audioMasterGetCurrentProcessLevel), 4);
    instance->setNonRealtime(false);
    EXPECT_EQ(fake.callHost(audioMasterGetCurrentProcessLevel), 0);

    // The new delay is only stored in the effect's record here. The instance picks it up when the
    // effect reports the change, which is why the latency is checked after the callback and not
    // before.
    fake.setInitialDelay(321);
    EXPECT_EQ(fake.callHost(audioMasterIOChanged), 0);
    EXPECT_EQ(instance->getLatencySamples(), 321);

    // The answer is an address passed as an integer. Two equal, non-zero answers show that the
    // instance keeps one time record and hands out the same one, not a new one per call.
    EXPECT_EQ(fake.callHost(audioMasterGetTime), fake.callHost(audioMasterGetTime));
    EXPECT_NE(fake.callHost(audioMasterGetTime), 0);

    EXPECT_EQ(fake.callHost(audioMasterGetDirectory), 0); // an in-process entry has no folder record

    // Opcodes the instance has no answer for give 0, including a negative one and one far beyond
    // the known range.
    for (const auto opcode : {45, 46, 1000, -1})
        EXPECT_EQ(fake.callHost(opcode), 0) << opcode;
}

TEST_F(MVCVSTHostCallback, SizeWindowWithoutEditorAnswersOneAndChangesNothing)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    // Drops whatever creation sent to the effect, so that the empty call list below speaks for the
    // resize alone.
    fake.clearCalls();

    // The request is acknowledged with 1, yet no editor is opened for it and the effect receives
    // no call in return.
    EXPECT_EQ(fake.callHost(audioMasterSizeWindow, 300, 200), 1);
    EXPECT_EQ(instance->getActiveEditor(), nullptr);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(MVCVSTHostCallback, WantMidiTurnsMidiInputOn)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    // Needed for the test to mean anything: MIDI input must be off first, so that the callback is
    // what turns it on.
    ASSERT_FALSE(instance->acceptsMidi());

    fake.callHost(audioMasterWantMidi);

    EXPECT_TRUE(instance->acceptsMidi());
}

TEST_F(MVCVSTHostCallback, NeedIdleRunsTheIdleTimerUntilTheEffectAnswersZero)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    ASSERT_FALSE(instance->isTimerRunning());

    fake.callHost(audioMasterNeedIdle);
    ASSERT_TRUE(instance->isTimerRunning());
    // The interval is in milliseconds.
    EXPECT_EQ(instance->getTimerInterval(), 50);

    fake.answer(effIdle, 1);
    // The timer callback is called by hand, so the test neither waits for real time nor needs a
    // running message loop. An answer of 1 asks for more idle calls, and the timer stays on
    // through both.
    instance->timerCallback();
    instance->timerCallback();
    EXPECT_EQ(fake.count(effIdle), 2u);
    EXPECT_TRUE(instance->isTimerRunning());

    fake.answer(effIdle, 0);
    instance->timerCallback();
    // The call that is answered with 0 still counts, hence 3. Only after that answer does the
    // timer stop.
    EXPECT_EQ(fake.count(effIdle), 3u);
    EXPECT_FALSE(instance->isTimerRunning());
}

// An event list with room for four entries, laid out as VstEvents.
struct FourEvents {
    // The order and types of these fields matter, because the list is passed as an untyped pointer
    // and read back through the VstEvents layout.
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[4];
};

TEST_F(MVCVSTHostCallback, KeepsTheMidiAndSysexTheEffectSendsAndSkipsTheRest)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.deltaFrames = 10;
    // The cast is needed because midiData holds char, which may be signed, and 0x90 does not fit a
    // signed char. The three bytes are a note-on for key 60 with velocity 100.
    note.midiData[0] = (char) 0x90;
    note.midiData[1] = 60;
    note.midiData[2] = 100;

    char dump[] = {(char) 0xF0, 1, 2, 3, 4, (char) 0xF7};
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(VstMidiSysexEvent);
    sysex.deltaFrames = 20;
    // The size covers the whole message with its opening 0xF0 and closing 0xF7, six bytes here.
    // The event only points at the bytes, so dump has to live until the callback has returned.
    sysex.dumpBytes = sizeof(dump);
    sysex.sysexDump = dump;

    VstEvent unknown{};
    unknown.type = 5;
    unknown.deltaFrames = 30;

    // The count of 4 includes the null slot, so the reader must test each pointer before looking
    // at its type. The unknown type comes after the null, which shows that neither one ends the
    // walk.
    FourEvents list{4, 0, {reinterpret_cast<VstEvent*>(&note), reinterpret_cast<VstEvent*>(&sysex), nullptr, &unknown}};
    EXPECT_EQ(fake.callHost(audioMasterProcessEvents, 0, 0, &list), 0);
    // A missing list is tolerated as well and adds no events.
    EXPECT_EQ(fake.callHost(audioMasterProcessEvents, 0, 0, nullptr), 0);

    juce::MidiBuffer received;
    instance->swapMidiFromEngine(received);

    // The bytes are copied out, since the iterator's metadata only points into the buffer.
    std::vector<std::pair<int, std::vector<juce::uint8>>> events;
    for (const auto metadata : received)
        events.emplace_back(metadata.samplePosition,
                            std::vector<juce::uint8>(metadata.data, metadata.data + metadata.numBytes));

    ASSERT_EQ(events.size(), 2u);
    // The frame offset of each event becomes its sample position. The note arrives as three bytes,
    // although its midiData field is larger.
    EXPECT_EQ(events[0].first, 10);
    EXPECT_EQ(events[0].second, (std::vector<juce::uint8>{0x90, 60, 100}));
    EXPECT_EQ(events[1].first, 20);
    EXPECT_EQ(events[1].second, (std::vector<juce::uint8>{0xF0, 1, 2, 3, 4, 0xF7}));

    // Events are handed over once: a second swap with nothing sent in between comes back empty, so
    // no note can be played twice.
    juce::MidiBuffer again;
    instance->swapMidiFromEngine(again);
    EXPECT_TRUE(again.isEmpty());
}

// Keeps values and gestures in order of arrival, in two separate lists, so a test can check the
// order within each kind but not between them.
struct RecordingParameterListener : public juce::AudioProcessorParameter::Listener {
    void parameterValueChanged(int index, float value) override { values.emplace_back(index, value); }
    void parameterGestureChanged(int index, bool starting) override { gestures.emplace_back(index, starting); }

    std::vector<std::pair<int, float>> values;
    std::vector<std::pair<int, bool>> gestures;
};

TEST_F(MVCVSTHostCallback, AutomationAndEditGesturesReachTheParameterListeners)
{
    fake.setNumParams(3);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->getParameters().size(), 3);

    RecordingParameterListener listener;
    // Only parameter 1 is watched, so a callback that went to another parameter would leave the
    // lists short.
    instance->getParameters()[1]->addListener(&listener);

    fake.callHost(audioMasterBeginEdit, 1);
    fake.callHost(audioMasterAutomate, 1, 0, nullptr, 0.75f);
    fake.callHost(audioMasterEndEdit, 1);
    // With three parameters the valid indices are 0 to 2. Index 3 is the first one past the end,
    // and -1 catches a check that tests only the upper bound.
    for (const auto index : {3, -1, 1000}) {
        fake.callHost(audioMasterAutomate, index, 0, nullptr, 0.5f);
        fake.callHost(audioMasterBeginEdit, index);
        fake.callHost(audioMasterEndEdit, index);
    }

    // An exact comparison works because 0.75 has an exact float form. The single entry also shows
    // that the out-of-range calls added nothing.
    EXPECT_EQ(listener.values, (std::vector<std::pair<int, float>>{{1, 0.75f}}));
    EXPECT_EQ(listener.gestures, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
    EXPECT_TRUE(fake.parameterSets().empty()); // the effect already holds the value

    // The listener is declared after the instance and is destroyed first, so it has to be taken
    // off before the scope ends.
    instance->getParameters()[1]->removeListener(&listener);
}

struct RecordingProcessorListener : public juce::AudioProcessorListener {
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The details arrive by reference, so a copy is kept for the checks that follow the call.
        changes.push_back(details);
    }

    std::vector<ChangeDetails> changes;
};

TEST_F(MVCVSTHostCallback, UpdateDisplayTellsTheListenersLaterThatProgramAndParameterInfoChanged)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    // Listeners hear of display updates only while the processor is prepared. Without this call
    // the flush below would deliver nothing.
    instance->prepareToPlay(44100.0, 512);
    RecordingProcessorListener listener;
    instance->addListener(&listener);

    EXPECT_EQ(fake.callHost(audioMasterUpdateDisplay), 0);
    // The callback only leaves a pending mark. Telling the listeners at once would run host code
    // inside the effect's own call.
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_TRUE(instance->isUpdatePending());

    // Runs the pending update right here, in place of a message loop.
    instance->handleUpdateNowIfNeeded();

    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_TRUE(listener.changes[0].programChanged);
    EXPECT_TRUE(listener.changes[0].parameterInfoChanged);
    instance->removeListener(&listener);
}

TEST_F(MVCVSTHostCallback, IdleDeliversPendingUpdatesOnlyOutsideCallsAndOnTheMessageThread)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(44100.0, 512);
    RecordingProcessorListener listener;
    instance->addListener(&listener);
    // Leaves one update pending. The three idle calls below compete to deliver it, and only the
    // last may succeed.
    fake.callHost(audioMasterUpdateDisplay);

    // From inside a dispatcher call on the message thread: nothing.
    fake.handle(effGetProgram, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        // The count is 1 while the dispatcher call is running, which is how an idle request can
        // tell that it comes from inside a call.
        EXPECT_EQ(MVCVSTPluginInstance::insideVSTCallback, 1);
        fake.callHost(audioMasterIdle);
        return 0;
    });
    instance->dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(listener.changes.empty());

    // From another thread: nothing.
    std::thread worker([&] { fake.callHost(audioMasterIdle); });
    worker.join();
    EXPECT_TRUE(listener.changes.empty());

    // On the message thread, outside any call: delivered at once.
    EXPECT_EQ(fake.callHost(audioMasterIdle), 0);
    // Exactly one change arrives: the two refused idle calls neither delivered the update nor lost
    // it.
    EXPECT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(MVCVSTPluginInstance::insideVSTCallback, 0);
    instance->removeListener(&listener);
}

// A host tears its controller down after it released the processor, possibly on its own
// thread: from then on no display update may reach it; one held back arrives once the
// processor is prepared again.
TEST_F(MVCVSTHostCallback, DisplayUpdatesReachTheHostOnlyWhileTheProcessorIsPrepared)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    RecordingProcessorListener listener;
    instance->addListener(&listener);

    fake.callHost(audioMasterUpdateDisplay);
    // Flushing without having been prepared must hold the update back, not drop it, as the next
    // step relies on getting it.
    instance->handleUpdateNowIfNeeded();
    EXPECT_TRUE(listener.changes.empty()) << "never prepared";

    instance->prepareToPlay(44100.0, 512);
    instance->handleUpdateNowIfNeeded();
    EXPECT_EQ(listener.changes.size(), 1u) << "the held update, once prepared";

    instance->releaseResources();
    // This update is requested after the release, so the flush leaves the count at 1 and the
    // change waits for the next prepare.
    fake.callHost(audioMasterUpdateDisplay);
    instance->handleUpdateNowIfNeeded();
    EXPECT_EQ(listener.changes.size(), 1u) << "released";

    instance->prepareToPlay(44100.0, 512);
    instance->handleUpdateNowIfNeeded();
    // The second change is the one held since the release. One request gives one delivery, so the
    // total is 2.
    EXPECT_EQ(listener.changes.size(), 2u);
    instance->removeListener(&listener);
}

struct FixedExtraFunctions : public juce::MVCVSTExtraFunctions {
    explicit FixedExtraFunctions(bool* deletedFlag = nullptr) : deleted(deletedFlag) {}
    ~FixedExtraFunctions() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    // Answers with half the position, so 1000 must come back as 500. That proves the position
    // reaches this method and its result reaches the effect.
    juce::int64 getTempoAt(juce::int64 samplePos) override { return samplePos / 2; }
    int getAutomationState() override { return 3; }
    // Not owned and may be null. When set, the flag it points to must outlive this object, whose
    // destructor writes to it.
    bool* deleted;
};

TEST_F(MVCVSTHostCallback, ExtraFunctionsAnswerTempoAndAutomationState)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    bool firstDeleted = false;
    // The instance takes over the raw pointer, so the test must not delete it.
    MVCVSTPluginFormat::setExtraFunctions(instance.get(), new FixedExtraFunctions(&firstDeleted));
    EXPECT_EQ(fake.callHost(audioMasterTempoAt, 0, 1000), 500);
    EXPECT_EQ(fake.callHost(audioMasterGetAutomationState), 3);

    // Installing a second object deletes the first, which sets the flag. The second gets no flag,
    // so its own end writes to no local variable of this test.
    MVCVSTPluginFormat::setExtraFunctions(instance.get(), new FixedExtraFunctions());
    EXPECT_TRUE(firstDeleted);
}

} // namespace

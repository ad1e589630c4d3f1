/*
 * Builds hosted instances from a fake effect that records the calls it receives, then checks which
 * opcodes were sent, in what order, and what was logged. An instance comes to life in two stages,
 * creation and then initialising, and each stage identifies, configures and opens the effect, so
 * several counts below are 2. The effect's resvd2 field links it back to its instance and has to
 * be filled between the stages. The second half checks how channel counts, pin properties and
 * speaker arrangements become named buses, partly through instances and partly by querying a bare
 * effect.
 */
#include "tests/shell/ShellFixture.h"

#include <algorithm>
#include <stdexcept>

using namespace Felu::Test;
using juce::MVCVSTPluginFormat;
using juce::MVCVSTPluginInstance;

namespace {

using MVCVSTPluginCreation = ShellTest;

TEST_F(MVCVSTPluginCreation, OpensTheEffectQueriesItsBusesAndStoresTheInstanceBeforeInitialising)
{
    fake.setChannels(2, 2);
    fake.setVendorVersion(1105);
    fake.setEffectName("Fake Synth");

    // Holds the opcodes received up to the first vendor version query that finds resvd2 filled.
    // That query belongs to initialising, so the snapshot shows what creation alone had sent.
    std::vector<VstInt32> opcodesAtInitialise;
    fake.handle(effGetVendorVersion, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        // A query made while resvd2 is still 0 is ignored, and the empty check keeps a later query
        // from overwriting the first snapshot.
        if (fake.effect()->resvd2 != 0 && opcodesAtInitialise.empty())
            opcodesAtInitialise = fake.opcodes();
        return 1105;
    });

    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(fake.effect()->resvd2, reinterpret_cast<VstIntPtr>(instance.get()));
    EXPECT_EQ(MVCVSTPluginFormat::getInstanceFromEffect(fake.effect()), instance.get());

    // The entry point's effect is asked its name first, then opened.
    const auto calls = fake.calls();
    // Indices 0 to 5 are read below, so a shorter record has to stop the test before it reads past
    // the end.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0].opcode, effGetEffectName);
    EXPECT_EQ(calls[1].opcode, effIdentify);
    EXPECT_EQ(calls[2].opcode, effSetSampleRate);
    EXPECT_FLOAT_EQ(calls[2].opt, 44100.0f);
    EXPECT_EQ(calls[3].opcode, effSetBlockSize);
    EXPECT_EQ(calls[3].value, 512);
    EXPECT_EQ(calls[4].opcode, effOpen);
    EXPECT_EQ(calls[5].opcode, effGetSpeakerArrangement); // the bus-layout queries follow

    // Initialisation starts only once the instance is reachable through resvd2,
    // after the whole creation sequence: one effOpen so far.
    ASSERT_FALSE(opcodesAtInitialise.empty());
    // Initialising sends an effOpen of its own, but at the time of the snapshot it has not done so
    // yet.
    EXPECT_EQ(std::count(opcodesAtInitialise.begin(), opcodesAtInitialise.end(), effOpen), 1);

    const auto opcodes = fake.opcodes();
    // The first run of these four opcodes occupies indices 1 to 4 and the bus query index 5. A
    // result above 5 is therefore a second run, sent by initialising. Its sample rate sits one
    // place after its start and its block size two places after.
    const auto second = findRun(opcodes, {effIdentify, effSetSampleRate, effSetBlockSize, effOpen}, 2);
    ASSERT_GT(second, 5);
    const auto secondRate = fake.calls()[(std::size_t) second + 1];
    const auto secondBlock = fake.calls()[(std::size_t) second + 2];
    EXPECT_FLOAT_EQ(secondRate.opt, 44100.0f);
    EXPECT_EQ(secondBlock.value, 512);

    EXPECT_NE(logger.indexOf("Creating VST instance: Fake Synth"), -1);
    // The vendor version 1105 is logged digit by digit as 1.1.0.5.
    EXPECT_NE(logger.indexOf("Initialising VST: Fake Synth (1.1.0.5)"), -1);
    // A missing line has index -1, which would pass as earlier than any line found. The two checks
    // above rule that out, so this one really compares positions.
    EXPECT_LT(logger.indexOf("Creating VST instance: Fake Synth"), logger.indexOf("Initialising VST: Fake Synth (1.1.0.5)"));
}

// The name in the log shows which source won: the effect's name comes before its product string,
// and a name already set on the module comes before both.
TEST_F(MVCVSTPluginCreation, AnEntryPointIsNamedByItsEffectAndABundleByItsFile)
{
    struct Case {
        const char* effectName;
        const char* productString;
        const char* logged;
    };
    const Case cases[] = {
        {"Fake Synth", "Fake Product", "Creating VST instance: Fake Synth"},
        {"", "Fake Product", "Creating VST instance: Fake Product"},
        {"  ", "", "Creating VST instance: "},
    };
    for (const auto& c : cases) {
        // Each row gets its own effect, so no names or recorded calls carry over. The logger is
        // shared by the rows and has to be cleared by hand.
        FakeVstEffect effect;
        effect.setEffectName(c.effectName);
        effect.setProductString(c.productString);
        logger.clear();
        const auto instance = create(effect);
        ASSERT_NE(instance, nullptr) << c.logged;
        // An empty log is compared as an empty string, which matches none of the expected lines,
        // so a missing line fails the row.
        EXPECT_EQ(logger.lines().size() > 0 ? logger.lines()[0] : juce::String(), c.logged);
    }

    // A module that has a name already keeps it and asks nothing before opening.
    fake.setEffectName("Fake Synth");
    // Locals are destroyed in reverse order, so this entry point stays in place until the instance
    // and the module declared after it are gone.
    const FakeVstEffect::ScopedEntryPoint entry(fake);
    juce::ModuleHandle::Ptr module = new juce::ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);
    // The name has to be set before createInstance runs, because creation logs it.
    module->pluginName = "Bundle Name";
    logger.clear();
    const std::unique_ptr<MVCVSTPluginInstance> instance(MVCVSTPluginFormat::createInstance(module, 512, {}, "RUVO1", 44100.0));
    ASSERT_NE(instance, nullptr);
    // The loop above used effects of its own, so this record starts with the present creation. Its
    // first call is effIdentify, where the first test saw effGetEffectName.
    EXPECT_EQ(fake.calls()[0].opcode, effIdentify);
    EXPECT_NE(logger.indexOf("Creating VST instance: Bundle Name"), -1);
}

// Three inputs and two outputs give the order input 2, 1, 0 and then output 1, 0. The different
// counts would reveal inputs and outputs being swapped.
TEST_F(MVCVSTPluginCreation, ConnectsEveryPinFromTheLastDownToZeroAfterSelectingTheProgram)
{
    fake.setChannels(3, 2);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    std::vector<std::pair<VstInt32, VstInt32>> connections;
    // Both start at -1 for "not seen". If nothing were connected, firstConnection would stay at -1
    // and the comparison with the expected list would fail.
    int lastProgramCall = -1, firstConnection = -1;
    const auto calls = fake.calls();
    for (int i = 0; i < (int) calls.size(); ++i) {
        const auto& call = calls[(std::size_t) i];
        // Reading the program counts as well as setting it, because the set is left out when
        // program 0 is already current.
        if (call.opcode == effSetProgram || call.opcode == effGetProgram)
            lastProgramCall = i;
        if (call.opcode == effConnectInput || call.opcode == effConnectOutput) {
            EXPECT_EQ(call.value, 1);
            connections.emplace_back(call.opcode, call.index);
            if (firstConnection < 0)
                firstConnection = i;
        }
    }

    const std::vector<std::pair<VstInt32, VstInt32>> expected = {
        {effConnectInput, 2}, {effConnectInput, 1}, {effConnectInput, 0}, {effConnectOutput, 1}, {effConnectOutput, 0},
    };
    EXPECT_EQ(connections, expected);
    EXPECT_LT(lastProgramCall, firstConnection);
}

TEST_F(MVCVSTPluginCreation, SelectsProgramZeroOnlyWhenNeeded)
{
    struct Case {
        VstInt32 programs;
        VstInt32 current;
        std::size_t expectedSetPrograms;
    };
    // With two or more programs, program 0 is set only if another one is current: 4 programs at 3
    // give one call, 4 at 0 give none. With one program or none the call is made although the
    // current program already reads 0.
    const Case cases[] = {{2, 0, 0}, {4, 0, 0}, {4, 3, 1}, {1, 0, 1}, {0, 0, 1}};

    for (const auto& c : cases) {
        FakeVstEffect effect;
        effect.setNumPrograms(c.programs);
        effect.setCurrentProgram(c.current);

        auto instance = create(effect);
        ASSERT_NE(instance, nullptr);
        const auto setPrograms = effect.callsOf(effSetProgram);
        ASSERT_EQ(setPrograms.size(), c.expectedSetPrograms) << c.programs << " programs, current " << c.current;
        for (const auto& call : setPrograms)
            EXPECT_EQ(call.value, 0);
    }
}

// A request for 16 samples reaches the effect as 32, while the instance goes on reporting 16. Code
// that needs the host's block size must not take it from what the effect was told.
TEST_F(MVCVSTPluginCreation, RaisesTheBlockSizeSentToTheEffectButInitialisesWithTheRequestedOne)
{
    auto instance = create(fake, 16);
    ASSERT_NE(instance, nullptr);

    const auto blockSizes = fake.callsOf(effSetBlockSize);
    // One message comes from creation and one from initialising, and both carry the raised size.
    ASSERT_EQ(blockSizes.size(), 2u);
    for (const auto& call : blockSizes)
        EXPECT_EQ(call.value, 32);

    EXPECT_EQ(instance->getBlockSize(), 16);
}

TEST_F(MVCVSTPluginCreation, ASecondInitialiseSendsNothing)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    fake.clearCalls();
    const auto lines = logger.lines().size();

    // Creation has already initialised the instance with 44100 and 512. Different values are
    // passed so that the silence cannot be explained by nothing having changed.
    instance->initialise(48000.0, 256);

    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(logger.lines().size(), lines);
}

TEST_F(MVCVSTPluginCreation, WantsMidiFromTheReceiveCapabilityOrTheSynthFlag)
{
    struct Case {
        VstIntPtr receivesMidi;
        VstInt32 flags;
        bool expected;
    };
    // Either source is enough: a capability answer of 1, or the synth flag with an answer of 0.
    // The last row guards against treating every non-zero answer as yes, since -1 must count as
    // no.
    const Case cases[] = {
        {1, effFlagsCanReplacing, true}, {0, effFlagsCanReplacing | effFlagsIsSynth, true},
        {0, effFlagsCanReplacing, false}, {-1, effFlagsCanReplacing, false},
    };

    for (const auto& c : cases) {
        FakeVstEffect effect;
        effect.setCanDo("receiveVstMidiEvent", c.receivesMidi);
        effect.setFlags(c.flags);

        auto instance = create(effect);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->acceptsMidi(), c.expected) << c.receivesMidi << " / " << c.flags;
    }
}

TEST_F(MVCVSTPluginCreation, TakesTheLatencyFromTheInitialDelay)
{
    // The delay is set before creation, as the instance has to know its latency without a call to
    // prepareToPlay.
    fake.setInitialDelay(123);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getLatencySamples(), 123);
}

// An entry point that can be called but hands back no effect.
AEffect* nullEntry(audioMasterCallback)
{
    return nullptr;
}

// An entry point that fails by throwing, which must not get through to the caller of the format.
AEffect* throwingEntry(audioMasterCallback)
{
    throw std::runtime_error("plug-in failure");
}

TEST_F(MVCVSTPluginCreation, FailingEntryPointsGiveNoInstanceAndNoException)
{
    struct Case {
        const char* what;
        juce::ModuleHandle::MainCall entry;
    };
    // The last row has no function to call at all, so it has to be turned down before any call is
    // attempted.
    const Case cases[] = {{"null effect", &nullEntry}, {"throwing entry", &throwingEntry}, {"no entry", nullptr}};

    for (const auto& c : cases) {
        MVCVSTPluginInstance* instance = nullptr;
        // The result is assigned inside the macro to a variable declared outside it, so it can
        // still be checked afterwards.
        EXPECT_NO_THROW(instance = MVCVSTPluginFormat::createInstanceFromEntryPoint(c.entry, 512, {}, "RUVO1", 44100.0))
            << c.what;
        EXPECT_EQ(instance, nullptr) << c.what;
        // The failed attempt must not leave its module behind in the list of active modules.
        EXPECT_TRUE(juce::ModuleHandle::getActiveModules().isEmpty()) << c.what;
    }
}

TEST_F(MVCVSTPluginCreation, AnEffectWithoutTheMagicGivesNoInstance)
{
    fake.effect()->magic = 0;

    const auto instance = create(fake);

    EXPECT_EQ(instance, nullptr);
    // The magic is checked before anything is dispatched, so the effect is not even asked for its
    // name, although the creation line is still logged.
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_NE(logger.indexOf("Creating VST instance: "), -1);
}

TEST_F(MVCVSTPluginCreation, PlugInCodeThrowingDuringCreationGivesNoException)
{
    // Throws on each effOpen, so both creation and initialising meet the failure.
    fake.handle(effOpen, [](const FakeVstEffect::Call&) -> VstIntPtr { throw std::runtime_error("open failed"); });

    std::unique_ptr<MVCVSTPluginInstance> instance;
    EXPECT_NO_THROW(instance = create(fake));
    ASSERT_NE(instance, nullptr); // the dispatcher's exceptions read as 0 answers
    // Two attempts show that the exception from the first open did not keep initialising from
    // going ahead.
    EXPECT_EQ(fake.count(effOpen), 2u);
}

// ---------------------------------------------------------------------------
// Bus layouts

struct BusSummary {
    juce::String name;
    int channels;
};

// Copies the name and channel count of each bus in index order, so that tests can compare plain
// values and need not hold on to bus pointers owned by the processor.
std::vector<BusSummary> busesOf(const juce::AudioProcessor& processor, bool isInput)
{
    std::vector<BusSummary> buses;
    for (int i = 0; i < processor.getBusCount(isInput); ++i) {
        const auto* bus = processor.getBus(isInput, i);
        buses.push_back({bus->getName(), bus->getNumberOfChannels()});
    }
    return buses;
}

TEST_F(MVCVSTPluginCreation, AStereoOutputPinGivesOneOutputBusNamedByItsLabel)
{
    fake.setChannels(0, 2);
    // One pin marked stereo stands for two channels, so pin 0 alone accounts for both outputs and
    // gives a single bus.
    fake.setPin(false, 0, kVstPinIsActive | kVstPinIsStereo, "Out1");

    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    EXPECT_TRUE(busesOf(*instance, true).empty());
    const auto outputs = busesOf(*instance, false);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].name, "Out1");
    EXPECT_EQ(instance->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    const auto arrangements = fake.callsOf(effSetSpeakerArrangement);
    ASSERT_EQ(arrangements.size(), 1u);
    // Both arrangements must be present before they are dereferenced below. The input side is sent
    // even though the effect has no inputs, as an empty arrangement with 0 channels.
    ASSERT_TRUE(arrangements[0].inputArrangement.has_value());
    ASSERT_TRUE(arrangements[0].outputArrangement.has_value());
    EXPECT_EQ(arrangements[0].inputArrangement->type, kSpeakerArrEmpty);
    EXPECT_EQ(arrangements[0].inputArrangement->numChannels, 0);
    EXPECT_EQ(arrangements[0].outputArrangement->type, kSpeakerArrStereo);
    EXPECT_EQ(arrangements[0].outputArrangement->numChannels, 2);
    EXPECT_EQ(arrangements[0].outputArrangement->speakerTypes, (std::vector<VstInt32>{1, 2}));
}

TEST_F(MVCVSTPluginCreation, BusLayoutsFollowWhatTheEffectReports)
{
    struct Case {
        const char* what;
        VstInt32 inputs, outputs;
        bool speakerPins;
        std::vector<BusSummary> expectedInputs, expectedOutputs;
        std::size_t expectedArrangementMessages;
    };
    // The message count tells the rows apart. Pins that state their speaker arrangement need no
    // message, and neither does an effect without channels. The other two rows send one message
    // and get the default names Input and Output.
    const Case cases[] = {
        {"0/2 without pin answers", 0, 2, false, {}, {{"Output", 2}}, 1},
        {"0/0", 0, 0, false, {}, {}, 0},
        {"2/2 with speaker pins", 2, 2, true, {{"In", 2}}, {{"Out", 2}}, 0},
        {"1/1 without pin answers", 1, 1, false, {{"Input", 1}}, {{"Output", 1}}, 1},
    };

    for (const auto& c : cases) {
        FakeVstEffect effect;
        effect.setChannels(c.inputs, c.outputs);
        if (c.speakerPins) {
            // Pin 0 carries a stereo arrangement, so one answer describes both channels of the 2/2
            // effect.
            effect.setPin(true, 0, kVstPinIsActive | kVstPinUseSpeaker, "In", kSpeakerArrStereo);
            effect.setPin(false, 0, kVstPinIsActive | kVstPinUseSpeaker, "Out", kSpeakerArrStereo);
        }

        auto instance = create(effect);
        ASSERT_NE(instance, nullptr) << c.what;

        for (const bool isInput : {true, false}) {
            const auto buses = busesOf(*instance, isInput);
            const auto& expected = isInput ? c.expectedInputs : c.expectedOutputs;
            ASSERT_EQ(buses.size(), expected.size()) << c.what;
            for (std::size_t i = 0; i < buses.size(); ++i) {
                EXPECT_EQ(buses[i].name, expected[i].name) << c.what;
                EXPECT_EQ(buses[i].channels, expected[i].channels) << c.what;
            }
        }
        EXPECT_EQ(effect.count(effSetSpeakerArrangement), c.expectedArrangementMessages) << c.what;
        // Only the row with speaker pins counts as having default layouts. The effect without
        // channels does not, even though it is sent no arrangement either.
        EXPECT_EQ(MVCVSTPluginFormat::hasDefaultChannelLayouts(effect.effect()), c.speakerPins) << c.what;
    }
}

TEST_F(MVCVSTPluginCreation, TheEffectsOwnArrangementsGiveTheDefaultBuses)
{
    fake.setChannels(2, 6);
    fake.setSpeakerArrangements(kSpeakerArrStereo, 2, kSpeakerArr51, 6);

    // The query takes the bare effect, so the bus layout can be worked out without an instance.
    const auto buses = MVCVSTPluginFormat::queryBusLayout(fake.effect());

    // The effect has stated its own arrangements, stereo in and 5.1 out, and they are taken over
    // without sending any back.
    EXPECT_EQ(fake.count(effSetSpeakerArrangement), 0u);
    ASSERT_EQ(buses.inputLayouts.size(), 1);
    ASSERT_EQ(buses.outputLayouts.size(), 1);
    EXPECT_EQ(buses.inputLayouts[0].busName, "Input");
    EXPECT_EQ(buses.inputLayouts[0].defaultLayout, juce::AudioChannelSet::stereo());
    EXPECT_EQ(buses.outputLayouts[0].defaultLayout, juce::AudioChannelSet::create5point1());
}

TEST_F(MVCVSTPluginCreation, MonoAndStereoPinsMakeOneBusEach)
{
    // The stereo pin 0 uses up channels 0 and 1, so the next pin to ask for is 2. Three channels
    // thus give two buses, Main and Aux.
    fake.setChannels(0, 3);
    fake.setPin(false, 0, kVstPinIsActive | kVstPinIsStereo, "Main");
    fake.setPin(false, 2, kVstPinIsActive, "Aux");

    const auto buses = MVCVSTPluginFormat::queryBusLayout(fake.effect());

    ASSERT_EQ(buses.outputLayouts.size(), 2);
    EXPECT_EQ(buses.outputLayouts[0].busName, "Main");
    EXPECT_EQ(buses.outputLayouts[0].defaultLayout, juce::AudioChannelSet::stereo());
    EXPECT_EQ(buses.outputLayouts[1].busName, "Aux");
    EXPECT_EQ(buses.outputLayouts[1].defaultLayout, juce::AudioChannelSet::mono());
    // Pin 1, inside the stereo pair, is never asked for.
    for (const auto& call : fake.callsOf(effGetOutputProperties))
        EXPECT_NE(call.index, 1);
}

// Run under AddressSanitizer as well: the effect reads back every speaker of
// the arrangements it is sent.
TEST(MVCVSTBusLayoutSanitized, ArrangementsForManyChannelsHoldEverySpeaker)
{
    // VstSpeakerArrangement declares room for eight speakers, so every pair has a side that
    // exceeds it: 12 and 16, 9, and 24. Such a side needs memory sized by its channel count. The 1
    // and the 0 cover the small end in the same message.
    const std::pair<VstInt32, VstInt32> channelCounts[] = {{12, 16}, {9, 1}, {0, 24}};
    for (const auto& [inputs, outputs] : channelCounts) {
        FakeVstEffect effect;
        effect.setChannels(inputs, outputs);

        const auto buses = MVCVSTPluginFormat::queryBusLayout(effect.effect());

        const auto sent = effect.callsOf(effSetSpeakerArrangement);
        ASSERT_EQ(sent.size(), 1u);
        // Stops before the dereferences below if either arrangement did not arrive.
        ASSERT_TRUE(sent[0].inputArrangement && sent[0].outputArrangement);
        EXPECT_EQ(sent[0].inputArrangement->numChannels, inputs);
        EXPECT_EQ(sent[0].inputArrangement->speakerTypes.size(), (std::size_t) inputs);
        EXPECT_EQ(sent[0].outputArrangement->numChannels, outputs);
        EXPECT_EQ(sent[0].outputArrangement->speakerTypes.size(), (std::size_t) outputs);
        EXPECT_EQ(buses.outputLayouts[0].defaultLayout.size(), outputs);
    }
}

} // namespace

/*
 * Checks what a hosted VST instance reports about itself and how its calls reach the effect, using
 * a fake effect in place of a real plug-in. Tests configure a fake, build an instance around it,
 * then compare the instance's answers with expected values or inspect the calls the fake recorded.
 * Several tests change the fake after the instance exists, which shows that those answers are read
 * anew rather than kept from creation. The dispatcher tests install handlers for single opcodes
 * that throw, dispatch again or watch other threads, and they read the shared counter
 * insideVSTCallback. The last tests cover the parameters and the bypass control.
 */
#include "tests/shell/ShellFixture.h"

#include <cmath>
#include <cstring>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace Felu::Test;
using juce::MVCVSTPluginFormat;
using juce::MVCVSTPluginInstance;

namespace {

using MVCVSTInstanceDescription = ShellTest;

// The vendor version wins when it is neither 0 nor -1, as {42, 12345} shows; otherwise the
// effect's version field is used, and 0 there gives an empty text.
TEST_F(MVCVSTInstanceDescription, VersionTextFollowsTheRangeOfTheVendorVersion)
{
    struct Case {
        VstIntPtr vendorVersion;
        VstInt32 versionField;
        const char* expected;
    };
    const Case cases[] = {
        {1105, 0, "1.1.0.5"},       {12345, 0, "1.2.3.4"},         {0x010105, 0, "1.1.5.0"},
        {7, 0, "7.0.0.0"},          {6619136, 0, "0.66.19.136"},   {0, 0, ""},
        {0, 1105, "1.1.0.5"},       {-1, 7, "7.0.0.0"},            {-1, 0, ""},
        {10, 0, "0.0.1.0"},         {9999, 0, "9.9.9.9"},          {65535, 0, "6.5.5.3"},
        {6619135, 0, "100.255.255.0"}, {42, 12345, "0.0.4.2"},
    };

    for (const auto& c : cases) {
        FakeVstEffect effect;
        effect.setVendorVersion(c.vendorVersion);
        effect.setVersion(c.versionField);
        auto instance = create(effect);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->getVersion(), c.expected) << c.vendorVersion << " / " << c.versionField;
    }
}

TEST_F(MVCVSTInstanceDescription, CategoryNamesFollowThePlugInCategory)
{
    // The position in this array is the category number, so the order matters. The empty text at
    // index 12 stands for the first number past the named categories.
    const char* const expected[] = {"Unknown",  "Effect",      "Synth",           "Analysis", "Mastering",
                                    "Spacial",  "Reverb",      "Surround",        "Restoration",
                                    "Offline Process", "Shell", "Tone generation", ""};

    // One instance serves all the categories, so a name remembered from an earlier pass would fail
    // the next one.
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    for (int category = 0; category < (int) std::size(expected); ++category) {
        fake.setCategory(category);
        EXPECT_EQ(instance->getCategoryName(), expected[category]) << category;
    }
    // A negative category must not be used as an index into the names; it gives an empty text,
    // like a number that is too large.
    fake.setCategory(-1);
    EXPECT_EQ(instance->getCategoryName(), "");
}

TEST_F(MVCVSTInstanceDescription, TailLengthComesFromTheTailSizeAtTheCurrentRate)
{
    struct Case {
        VstInt32 flags;
        VstIntPtr tail;
        double rate;
        double expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // The tail in samples is divided by the rate: 24000 at 48000 gives 0.5 seconds.
    // effFlagsNoSoundInStop overrides the tail, so the first case gives 0 instead of 1. From
    // 0x7FFFFFFF upwards the tail counts as endless, a negative tail as none, and a rate of 0
    // gives 0 instead of a division by zero. The cast precedes the + 5 because that sum would
    // overflow a 32-bit int.
    const Case cases[] = {
        {effFlagsCanReplacing | effFlagsNoSoundInStop, 44100, 44100.0, 0.0},
        {effFlagsCanReplacing, 0x7FFFFFFF, 44100.0, infinity},
        {effFlagsCanReplacing, VstIntPtr(0x7FFFFFFF) + 5, 44100.0, infinity},
        {effFlagsCanReplacing, -1, 44100.0, 0.0},
        {effFlagsCanReplacing, 44100, 44100.0, 1.0},
        {effFlagsCanReplacing, 24000, 48000.0, 0.5},
        {effFlagsCanReplacing, 44100, 0.0, 0.0},
    };

    for (const auto& c : cases) {
        FakeVstEffect effect;
        effect.setFlags(c.flags);
        effect.setTailSize(c.tail);
        auto instance = create(effect, 512, c.rate);
        ASSERT_NE(instance, nullptr);
        // Exact comparison works here because 0.5 and 1.0 have exact binary forms, and because two
        // infinities compare equal while their difference is not a number.
        EXPECT_EQ(instance->getTailLengthSeconds(), c.expected) << c.tail << " at " << c.rate;
    }
}

TEST_F(MVCVSTInstanceDescription, NameIsTheProductStringOrElseTheModuleName)
{
    // The module is built by hand so that its pluginName, the fallback being tested, is a known
    // text.
    juce::ModuleHandle::Ptr module = new juce::ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);
    module->pluginName = "Module Name";
    // The entry point is a plain function pointer with no object bound to it, so this scope ties
    // it to fake. It has to exist before createInstance runs, and being declared before the
    // instance it is also destroyed after it.
    const FakeVstEffect::ScopedEntryPoint entry(fake);
    std::unique_ptr<MVCVSTPluginInstance> instance(
        MVCVSTPluginFormat::createInstance(module, 512, {}, "RUVO1", 44100.0));
    ASSERT_NE(instance, nullptr);

    // No product string has been set yet, so the module's name is used.
    EXPECT_EQ(instance->getName(), "Module Name");
    fake.setProductString("FELU Viruz");
    EXPECT_EQ(instance->getName(), "FELU Viruz");
    fake.answer(effGetProductString, 0); // an answer of 0 counts as no product string
    EXPECT_EQ(instance->getName(), "Module Name");
}

TEST_F(MVCVSTInstanceDescription, FillsInTheDescriptionFromTheEffect)
{
    fake.setFlags(effFlagsCanReplacing | effFlagsIsSynth);
    // The surrounding spaces and the tab must be gone from the description, as must those around
    // the vendor string below.
    fake.setEffectName("  Viruz Engine \t");
    fake.setVendorString(" kelvarnaudio  ");
    fake.setVendorVersion(1105);
    fake.setCategory(kPlugCategSynth);
    fake.setUniqueId(0x46454C55);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    juce::PluginDescription description;
    instance->fillInPluginDescription(description);

    EXPECT_EQ(description.pluginFormatName, "VST");
    EXPECT_TRUE(description.isInstrument);
    EXPECT_EQ(description.descriptiveName, "Viruz Engine");
    EXPECT_EQ(description.manufacturerName, "kelvarnaudio");
    EXPECT_EQ(description.version, "1.1.0.5");
    EXPECT_EQ(description.category, "Synth");
    EXPECT_EQ(description.uniqueId, 0x46454C55);
    // The same identifier goes into both fields.
    EXPECT_EQ(description.deprecatedUid, 0x46454C55);
    EXPECT_EQ(description.numInputChannels, 0);
    EXPECT_EQ(description.numOutputChannels, 2);

    // The description object is reused on purpose: isInstrument was true, so the second fill has
    // to write false over it, not merely set it for synths.
    fake.setFlags(effFlagsCanReplacing);
    fake.setEffectName("");
    instance->fillInPluginDescription(description);
    EXPECT_FALSE(description.isInstrument);
    // An empty effect name makes the descriptive name fall back to the plug-in's name.
    EXPECT_EQ(description.descriptiveName, description.name);
}

TEST_F(MVCVSTInstanceDescription, CapabilitiesFollowTheFlagsAndTheEffectsAnswers)
{
    struct FlagCase {
        VstInt32 flags;
        bool doublePrecision;
    };
    // Double precision needs both flags; effFlagsCanDoubleReplacing on its own is not enough.
    const FlagCase flagCases[] = {
        {effFlagsCanReplacing, false},
        {effFlagsCanDoubleReplacing, false},
        {effFlagsCanReplacing | effFlagsCanDoubleReplacing, true},
    };
    for (const auto& c : flagCases) {
        FakeVstEffect effect;
        effect.setFlags(c.flags);
        auto instance = create(effect);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->supportsDoublePrecisionProcessing(), c.doublePrecision) << c.flags;
    }

    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->producesMidi());
    EXPECT_FALSE(instance->supportsMPE());
    fake.setCanDo("sendVstMidiEvent", 1);
    fake.setCanDo("MPE", 1);
    EXPECT_TRUE(instance->producesMidi());
    EXPECT_TRUE(instance->supportsMPE());
    // An answer of -1 is not zero but means no, so the instance cannot treat every nonzero answer
    // as a yes.
    fake.setCanDo("sendVstMidiEvent", -1);
    EXPECT_FALSE(instance->producesMidi());
}

TEST_F(MVCVSTInstanceDescription, SupportsLayoutsWithinTheEffectsChannelCounts)
{
    fake.setChannels(0, 2);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    using Set = juce::AudioChannelSet;
    struct Case {
        std::vector<Set> inputs, outputs;
        bool expected;
    };
    // With 0 inputs and 2 outputs a layout may use fewer channels but not more: mono output fits,
    // while 5.1 needs six. One mono input already exceeds 0, whereas a disabled input bus has no
    // channels and is accepted.
    const Case cases[] = {
        {{}, {Set::stereo()}, true},
        {{}, {Set::mono()}, true},
        {{}, {}, true},
        {{}, {Set::create5point1()}, false},
        {{Set::mono()}, {Set::stereo()}, false},
        {{Set::disabled()}, {Set::stereo()}, true},
    };

    for (const auto& c : cases) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray(c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray(c.outputs.data(), (int) c.outputs.size());
        EXPECT_EQ(instance->isBusesLayoutSupported(layout), c.expected)
            << c.inputs.size() << " inputs, " << c.outputs.size() << " outputs";
    }
}

TEST_F(MVCVSTInstanceDescription, WithSeveralBusesOnlyTheCurrentLayoutIsSupported)
{
    fake.setChannels(0, 3);
    // The stereo pin at 0 covers channels 0 and 1, so the next bus starts at pin 2. Three channels
    // thus form two buses, which the count below confirms.
    fake.setPin(false, 0, kVstPinIsActive | kVstPinIsStereo, "Main");
    fake.setPin(false, 2, kVstPinIsActive, "Aux");
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->getBusCount(false), 2);

    const auto current = instance->getBusesLayout();
    EXPECT_TRUE(instance->isBusesLayoutSupported(current));

    // Only the second bus differs from the current layout, and that is enough for a refusal.
    auto other = current;
    other.outputBuses.set(1, juce::AudioChannelSet::stereo());
    EXPECT_FALSE(instance->isBusesLayoutSupported(other));
}

TEST_F(MVCVSTInstanceDescription, ChannelNamesAndStereoPairsComeFromThePins)
{
    fake.setChannels(0, 4);
    fake.setPin(false, 0, kVstPinIsActive | kVstPinIsStereo, "Out L");
    fake.setPin(false, 1, kVstPinIsActive, "Out R");
    // Pin 3 is left without properties to test the fallback for a channel that exists but is not
    // described.
    fake.setPin(false, 2, kVstPinIsActive | kVstPinIsStereo, "Aux");
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->getTotalNumOutputChannels(), 4);

    struct Case {
        int channel;
        const char* name;
        bool stereoPair;
    };
    // Channel 3 lies in range without a described pin, so its name is empty but it still counts as
    // a stereo pair. Channels 4 and -1 are just outside the four outputs and give an empty name
    // and false.
    const Case cases[] = {
        {0, "Out L", true}, {1, "Out R", false}, {2, "Aux", true}, {3, "", true}, {4, "", false}, {-1, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(instance->getOutputChannelName(c.channel), c.name) << c.channel;
        EXPECT_EQ(instance->isOutputChannelStereoPair(c.channel), c.stereoPair) << c.channel;
    }

    // The effect has no inputs, so even channel 0 is out of range here.
    EXPECT_EQ(instance->getInputChannelName(0), "");
    EXPECT_FALSE(instance->isInputChannelStereoPair(0));
}

TEST_F(MVCVSTInstanceDescription, PinLabelsAreReadToAtMostSixtyFourCharacters)
{
    fake.setChannels(0, 2);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    // A label filling its whole field, without a terminator.
    fake.handle(effGetOutputProperties, [](const FakeVstEffect::Call& call) -> VstIntPtr {
        auto* pin = static_cast<VstPinProperties*>(call.ptr);
        std::memset(pin->label, 'L', sizeof(pin->label));
        // The flags directly follow the label in the record. With all bits set they hold no zero
        // byte, so a read that ran past the label would pick up extra characters.
        pin->flags = -1;
        return 1;
    });

    EXPECT_EQ(instance->getOutputChannelName(0), juce::String::repeatedString("L", 64));
}

TEST_F(MVCVSTInstanceDescription, HandsItsEffectRecordToExtensionVisitors)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    // The pointer stays null unless the instance calls visitVSTClient, so a missing visit fails
    // the comparison below.
    struct Visitor : public juce::ExtensionsVisitor {
        void visitVSTClient(const VSTClient& client) override { effect = client.getAEffectPtr(); }
        AEffect* effect = nullptr;
    } visitor;
    instance->getExtensions(visitor);

    EXPECT_EQ(visitor.effect, fake.effect());
}

// ---------------------------------------------------------------------------
// The locked dispatcher

TEST_F(MVCVSTInstanceDescription, DispatchAnswersZeroWhenTheEffectThrows)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    // One handler throws a standard exception and the other a plain int, so catching only
    // std::exception would not be enough.
    fake.handle(effGetProgram, [](const FakeVstEffect::Call&) -> VstIntPtr { throw std::runtime_error("broken"); });
    fake.handle(effGetTailSize, [](const FakeVstEffect::Call&) -> VstIntPtr { throw 42; });

    EXPECT_EQ(instance->dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 0);
    // The tail query goes through the dispatcher too, and its 0 for a failed call turns into a
    // tail of 0 seconds.
    EXPECT_EQ(instance->getTailLengthSeconds(), 0.0);
    // The counter must come back down even when the effect throws, or later code would believe a
    // callback was still running.
    EXPECT_EQ(MVCVSTPluginInstance::insideVSTCallback, 0);
}

TEST_F(MVCVSTInstanceDescription, AnInstanceWithoutEffectGivesEmptyAnswers)
{
    juce::ModuleHandle::Ptr module = new juce::ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);
    module->pluginName = "Plain";
    // The constructor is called directly with a null pointer, which leaves the instance with no
    // effect to ask.
    MVCVSTPluginInstance instance(module, {}, nullptr, 512, {}, 44100.0, "RUVO1");

    EXPECT_EQ(instance.dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(instance.getName(), "Plain");
    EXPECT_EQ(instance.getVersion(), "");
    // A dispatch without an effect answers 0, and 0 is the category number of "Unknown"; the empty
    // version follows from zeros in the same way.
    EXPECT_EQ(instance.getCategoryName(), "Unknown");
    EXPECT_EQ(instance.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(instance.supportsDoublePrecisionProcessing());
    EXPECT_TRUE(instance.getParameters().isEmpty());
    EXPECT_EQ(instance.getNumPrograms(), 0);
    EXPECT_EQ(MVCVSTPluginFormat::dispatchToInstance(&instance, effGetProgram, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(MVCVSTInstanceDescription, ACallbackHandlerMayDispatchAgainOnTheSameThread)
{
    fake.setVendorVersion(77);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    int nestedDepth = -1;
    // The outer handler runs while the dispatcher is locked and dispatches again on the same
    // thread. With a lock that the same thread cannot take twice, the test would hang here.
    fake.handle(effGetProgram, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        fake.handle(effGetVendorVersion, [&](const FakeVstEffect::Call&) -> VstIntPtr {
            nestedDepth = MVCVSTPluginInstance::insideVSTCallback;
            return 77;
        });
        return MVCVSTPluginFormat::dispatchToInstance(instance.get(), effGetVendorVersion, 0, 0, nullptr, 0.0f) + 1;
    });

    // The inner call answers 77 and the outer handler adds 1, giving 78. The counter is 1 in the
    // outer call and 2 in the inner one, and returns to 0 once both have ended.
    EXPECT_EQ(instance->dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 78);
    EXPECT_EQ(nestedDepth, 2);
    EXPECT_EQ(MVCVSTPluginInstance::insideVSTCallback, 0);
}

// Run under ThreadSanitizer as well.
using MVCVSTDispatchConcurrency = ShellTest;

TEST_F(MVCVSTDispatchConcurrency, CallsOffTheMessageThreadDoNotCountAsInsideACallback)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    // The value is written on the worker and read here, hence the atomic. The start value of -1
    // tells a handler that never ran from one that saw a depth of 0.
    std::atomic<int> depthSeen{-1};
    fake.handle(effGetProgram, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        depthSeen = MVCVSTPluginInstance::insideVSTCallback.load();
        return 0;
    });

    std::thread worker([&] { instance->dispatch(effGetProgram, 0, 0, nullptr, 0.0f); });
    worker.join();

    EXPECT_EQ(depthSeen, 0);
    // Confirms that the handler really ran on the worker, without which a depth of 0 would prove
    // little.
    EXPECT_NE(fake.callsOf(effGetProgram).back().thread, std::this_thread::get_id());
}

TEST_F(MVCVSTDispatchConcurrency, DispatcherCallsFromSeveralThreadsNeverOverlap)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    // Drops the calls recorded while the instance was created, so the exact count at the end
    // covers this test's calls only.
    fake.clearCalls();

    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    fake.handle(effGetProgram, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        // fetch_add returns the previous value, so anything but 0 means another thread is already
        // in the handler.
        if (inside.fetch_add(1) != 0)
            ++overlaps;
        // Giving up the time slice while inside makes an overlap far more likely to show if the
        // lock fails.
        std::this_thread::yield();
        inside.fetch_sub(1);
        return 0;
    });

    constexpr int kCallsPerThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < kCallsPerThread; ++i)
                instance->dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
        });
    // The test's own thread joins the three workers, because calls from here must be held apart
    // from theirs too. Four threads with 500 calls each make the 2000 expected below.
    for (int i = 0; i < kCallsPerThread; ++i)
        instance->dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(fake.count(effGetProgram), (std::size_t) (4 * kCallsPerThread));
}

TEST_F(MVCVSTInstanceDescription, ThePlainParameterTreeReadsAndWritesTheEffect)
{
    fake.setNumParams(3);
    fake.setParameterName(0, "  Cutoff ");
    fake.setParameterAutomatable(2, false);
    fake.setParameterValue(1, 0.25f);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 3);
    EXPECT_EQ(parameters[0]->getName(100), "Cutoff");
    EXPECT_FLOAT_EQ(parameters[1]->getValue(), 0.25f);
    EXPECT_TRUE(parameters[1]->isAutomatable());
    EXPECT_FALSE(parameters[2]->isAutomatable());
    // The parameter's ID is its index written as text.
    EXPECT_EQ(instance->getHostedParameter(2)->getParameterID(), "2");

    parameters[1]->setValue(0.5f);
    EXPECT_FLOAT_EQ(fake.parameterValue(1), 0.5f);
    // Exactly one recorded write shows that creating the instance and reading its parameters sent
    // no values to the effect.
    ASSERT_EQ(fake.parameterSets().size(), 1u);
    EXPECT_EQ(fake.parameterSets()[0].index, 1);

    fake.setParameterName(0, "Resonance");
    EXPECT_EQ(parameters[0]->getName(100), "Resonance");
}

TEST_F(MVCVSTInstanceDescription, WithoutLayoutTheDefaultIsTheEffectsAnswerOrZero)
{
    fake.setNumParams(2);
    // Only parameter 1 gets a default: call.value carries the parameter's index, and the value is
    // written through call.ptr. Parameter 0 is answered with 0 and so ends up with a default of 0.
    // The handler is set before creation, so it is in place whenever the default is asked for.
    fake.handle(effVendorSpecific, [](const FakeVstEffect::Call& call) -> VstIntPtr {
        if (call.index != kVstParameterDefaultVendorIndex || call.value != 1)
            return 0;
        *static_cast<float*>(call.ptr) = 0.6f;
        return kVstParameterDefaultAnswer;
    });
    const auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->getParameters()[0]->getDefaultValue(), 0.0f);
    EXPECT_FLOAT_EQ(instance->getParameters()[1]->getDefaultValue(), 0.6f);
}

TEST_F(MVCVSTInstanceDescription, BypassIsOfferedOnlyWhenTheEffectCanBypass)
{
    auto plain = create(fake);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getBypassParameter(), nullptr);

    // A second effect is used so that its "bypass" answer is in place before its instance is
    // created.
    FakeVstEffect bypassing;
    bypassing.setCanDo("bypass", 1);
    auto instance = create(bypassing);
    ASSERT_NE(instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // The bypass control is kept out of the ordinary list, so it does not shift the indices of the
    // effect's own parameters.
    EXPECT_FALSE(instance->getParameters().contains(bypass));

    bypass->setValue(1.0f);
    bypass->setValue(0.0f);
    // Each setValue must arrive as its own effSetBypass call, in order, with 1 for bypassed and 0
    // for active.
    const auto calls = bypassing.callsOf(effSetBypass);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].value, 1);
    EXPECT_EQ(calls[1].value, 0);
}

} // namespace

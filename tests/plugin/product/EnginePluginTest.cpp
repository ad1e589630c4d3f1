#include "plugin/product/EnginePlugin.h"
#include "plugin/product/JuceServices.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <filesystem>

namespace Felu::Test {
namespace {

class CapturingLogger : public juce::Logger {
public:
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

// Member order matters here: JUCE is started first and shut down last, and the data directory must
// exist before its path goes into the environment. The constructor body runs after all of them.
class EnginePluginTest : public ::testing::Test {
protected:
    EnginePluginTest()
    {
        std::filesystem::copy(FELU_FACTORY_CONTENT_DIR, data.path(), std::filesystem::copy_options::recursive);
        juce::Logger::setCurrentLogger(&logger);
        Plugin::installJuceServices(); // before the sink, which the factory must not replace
    }
    // JUCE keeps only a raw pointer to the logger. This body runs before the members are
    // destroyed, so the pointer is cleared while the logger still exists.
    ~EnginePluginTest() override { juce::Logger::setCurrentLogger(nullptr); }

    juce::ScopedJuceInitialiser_GUI gui;
    TempDir data;
    ScopedEnv dataDir{"FELU_VIRUZ_DATA_DIR", data.str()};
    ScopedEnv failEntry{Plugin::kFailEntryVariable, std::nullopt};
    CapturingLogger logger;
    ScopedAlertSink alerts;
};

TEST_F(EnginePluginTest, CreatesTheEngineWithTheFactoryParameters)
{
    auto engine = Plugin::createEnginePlugin(Plugin::kInitialBlockSize, Plugin::kInitialSampleRate);
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(dynamic_cast<juce::MVCVSTPluginInstance*>(engine.get()), nullptr);
    EXPECT_EQ(engine->getName(), "FELU Viruz");
    picojson::value factory;
    ASSERT_TRUE(picojson::parse(factory, readFileBytes(data / "data.mvcz/parameters.json")).empty());
    ASSERT_TRUE(factory.is<picojson::array>());
    // The expected count comes from the copied JSON, so the factory parameters can change without
    // an edit here. The bypass is not in this list and does not count.
    ASSERT_EQ(static_cast<std::size_t>(engine->getParameters().size()), factory.get<picojson::array>().size());
    EXPECT_EQ(engine->getParameters()[0]->getName(64), "Level");
    EXPECT_TRUE(engine->hasEditor());
}

TEST_F(EnginePluginTest, AFailingEntryPointGivesNoEngineButTheProductGetsAnInertProcessor)
{
    const ScopedEnv fail(Plugin::kFailEntryVariable, std::string("1"));
    EXPECT_EQ(Plugin::createEnginePlugin(Plugin::kInitialBlockSize, Plugin::kInitialSampleRate), nullptr);

    std::unique_ptr<juce::AudioProcessor> processor(Plugin::createProductProcessor());
    ASSERT_NE(processor, nullptr);
    EXPECT_NE(dynamic_cast<Plugin::InertProcessor*>(processor.get()), nullptr);
    // The count covers both failed creations above: the direct call returns null, and the two
    // together may raise just one alert. It is an ASSERT because the next line indexes the first
    // request.
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].message, Plugin::kCreationFailedMessage);
    EXPECT_TRUE(logger.lines.joinIntoString("\n").contains(Plugin::kCreationFailedMessage));
}

TEST_F(EnginePluginTest, TheProductProcessorIsTheEngineWhenCreationWorks)
{
    std::unique_ptr<juce::AudioProcessor> processor(Plugin::createProductProcessor());
    EXPECT_NE(dynamic_cast<juce::MVCVSTPluginInstance*>(processor.get()), nullptr);
    EXPECT_EQ(alerts->count(), 0u);
}

// Both processors the product may give the wrapper own their bypass, so the wrapper keeps none
// (and parses no bypass state of its own); JUCE presents it under the hash of its ID string,
// which is the ID the wrapper gave its own bypass ('byps').
TEST_F(EnginePluginTest, EveryProductProcessorOwnsABypassTheWrapperPresentsUnderItsOwnBypassID)
{
    EXPECT_EQ((std::uint32_t) juce::String(Plugin::kBypassParameterID).hashCode(), Plugin::kBypassVst3ParameterID);
    std::unique_ptr<juce::AudioProcessor> engine(Plugin::createProductProcessor());
    std::unique_ptr<juce::AudioProcessor> inert;
    {
        // The failure switch lasts for this block only. The engine above was created before it, so
        // the loop sees one processor of each kind.
        const ScopedEnv fail(Plugin::kFailEntryVariable, std::string("1"));
        inert.reset(Plugin::createProductProcessor());
    }
    for (auto* processor : {engine.get(), inert.get()}) {
        ASSERT_NE(processor, nullptr);
        auto* bypass = dynamic_cast<juce::AudioParameterBool*>(processor->getBypassParameter());
        ASSERT_NE(bypass, nullptr) << processor->getName();
        EXPECT_EQ(bypass->getParameterID(), Plugin::kBypassParameterID);
        EXPECT_EQ(bypass->getName(64), "Bypass");
        EXPECT_FALSE(bypass->get());
        EXPECT_FALSE(processor->getParameters().contains(bypass)) << "the wrapper adds it after the others";
    }
}

TEST(InertProcessor, IsASilentStereoInstrumentWithoutParametersEditorOrState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Plugin::InertProcessor inert;
    EXPECT_EQ(inert.getName(), "FELU Viruz");
    EXPECT_EQ(inert.getTotalNumInputChannels(), 0);
    EXPECT_EQ(inert.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE(inert.getParameters().isEmpty());
    EXPECT_FALSE(inert.hasEditor());
    EXPECT_EQ(inert.createEditor(), nullptr);

    juce::AudioBuffer<float> buffer(2, 64);
    // Starting from 0.5 rather than zero proves that processBlock itself clears the samples; a
    // buffer that was silent already would pass even if it did nothing.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    inert.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
    EXPECT_TRUE(midi.isEmpty());

    // The block starts with one byte, so the size has to drop from 1 to 0. A getStateInformation
    // that left its argument alone would fail.
    juce::MemoryBlock state("x", 1);
    inert.getStateInformation(state);
    EXPECT_EQ(state.getSize(), 0u);

    // Both layouts have one output bus and no input, so the channel set alone decides which is
    // accepted.
    juce::AudioProcessor::BusesLayout stereo, mono;
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    EXPECT_TRUE(inert.checkBusesLayoutSupported(stereo));
    EXPECT_FALSE(inert.checkBusesLayoutSupported(mono));
}

} // namespace
} // namespace Felu::Test

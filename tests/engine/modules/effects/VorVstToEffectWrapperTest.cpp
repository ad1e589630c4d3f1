#include "engine/modules/effects/VorVstToEffectWrapper.h"

#include "tests/engine/modules/effects/ChainRig.h"
#include "tests/support/JsonText.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestWrappedPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Felu::Test;

namespace {

// Chained settings with one key.
class ChainedSettings : public VorPlugin::Settings {
public:
    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override
    {
        picojson::object members;
        members["extra"] = picojson::value(extra);
        value = picojson::value(members);
    }
    bool setState(const picojson::value& value) override
    {
        extra = value.contains("extra") && value.get("extra").is<bool>() && value.get("extra").get<bool>();
        return true;
    }
    void resetToDefaults() override { extra = false; }
    bool extra = false;
};

class VorVstToEffectWrapperTest : public SingletonFixture {
protected:
    void SetUp() override { wrapper = makeRunningModule<TestWrapper>(VorPlugin::kGlobalLevel, &instrument, "wrap"); }

    TestWrappedPlugin* host(float gain, int parameters)
    {
        wrapper->setWrappedPlugin(std::make_unique<TestWrappedPlugin>(gain, parameters), true);
        return wrapper->hosted();
    }

    void render(StereoBuffer& buffer, int start, int length)
    {
        float** io = buffer.channels();
        wrapper->renderSubBlock(io, io, start, length);
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
    ModuleHandle<TestWrapper> wrapper;
};

} // namespace

TEST_F(VorVstToEffectWrapperTest, WithoutAHostedPluginItIsAPlainEffectThatLeavesTheSignal)
{
    EXPECT_EQ(wrapper->getNumParameters(), 5);
    EXPECT_EQ(wrapper->getParameterName(3), "Dry/Wet");
    EXPECT_EQ(wrapper->getParameterName(5), "?");
    EXPECT_EQ(wrapper->getParameterDefault(5), 0.0f);
    picojson::value state;
    wrapper->getProgramState(state, false);
    EXPECT_FALSE(state.contains("chunk"));
    EXPECT_FALSE(state.contains("wrappedPlugin"));

    StereoBuffer input(16, 0.5f, -0.5f);
    StereoBuffer output(16, 7.0f, 7.0f);
    wrapper->renderSubBlock(input.channels(), output.channels(), 0, 16);
    EXPECT_EQ(output.at(0, 3), 7.0f);
    EXPECT_EQ(output.at(1, 15), 7.0f);
}

TEST_F(VorVstToEffectWrapperTest, TheHostedPluginsParametersFollowTheFiveEffectParameters)
{
    TestWrappedPlugin* plugin = host(1.0f, 3);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->starts, 1) << "started with the running module";
    EXPECT_EQ(wrapper->getNumParameters(), 8);
    EXPECT_EQ(wrapper->getParameterCount(), 8u);
    struct Case {
        int index;
        const char* name;
        float value;
        float defaultValue;
    };
    const Case cases[] = { { 5, "W0", 0.1f, 0.05f }, { 6, "W1", 0.2f, 0.1f }, { 7, "W2", 0.3f, 0.15f } };
    for (const auto& c : cases) {
        EXPECT_EQ(wrapper->getParameterName(c.index), c.name);
        EXPECT_FLOAT_EQ(wrapper->getParameter(c.index), c.value) << "synced from the plug-in";
        EXPECT_FLOAT_EQ(wrapper->getParameterDefault(c.index), c.defaultValue);
    }
    EXPECT_EQ(wrapper->getParameterDisplay(6, 0.0f), "w1");
    EXPECT_EQ(wrapper->getParameterDisplay(3, 0.5f), "50 %");

    wrapper->setParameter(6, 0.9f);
    wrapper->processControlRate();
    EXPECT_FLOAT_EQ(plugin->values[1], 0.9f);
    const int calls = plugin->parameterCalls;
    wrapper->setParameter(3, 0.4f);
    wrapper->processControlRate();
    EXPECT_EQ(plugin->parameterCalls, calls) << "the effect's own parameters stay with the module";
}

TEST_F(VorVstToEffectWrapperTest, StartFillsTheValuesOfAPluginInstalledWithoutSync)
{
    wrapper->stop();
    wrapper->setWrappedPlugin(std::make_unique<TestWrappedPlugin>(1.0f, 2), false);
    EXPECT_EQ(wrapper->getParameterCount(), 5u);
    wrapper->start();
    EXPECT_EQ(wrapper->getParameterCount(), 7u);
    EXPECT_FLOAT_EQ(wrapper->getParameter(6), 0.2f);
}

TEST_F(VorVstToEffectWrapperTest, DryWetModesMixThePluginWithTheInput)
{
    host(3.0f, 0);
    wrapper->setParameter(VorEffect::kDryWetParameter, 0.5f);
    wrapper->processControlRate();
    struct Case {
        std::int64_t mode;
        float factor;
    };
    const Case cases[] = { { 0, 3.0f }, { 1, 2.5f }, { 2, 2.0f }, { 7, 2.0f } };
    for (const auto& c : cases) {
        picojson::object settings;
        settings["dryWetMode"] = picojson::value(c.mode);
        ASSERT_TRUE(wrapper->getWrapperSettings().setState(picojson::value(settings)));
        StereoBuffer buffer(600, 0.2f, -0.4f);
        render(buffer, 0, 600);
        for (const int i : { 0, 299, 599 }) {
            EXPECT_FLOAT_EQ(buffer.at(0, i), 0.2f * c.factor) << "mode " << c.mode << " sample " << i;
            EXPECT_FLOAT_EQ(buffer.at(1, i), -0.4f * c.factor) << "mode " << c.mode << " sample " << i;
        }
    }
}

TEST_F(VorVstToEffectWrapperTest, MidiBetweenTwoRendersReachesThePluginAtFrameZeroInOrder)
{
    TestWrappedPlugin* plugin = host(1.0f, 0);
    for (int i = 0; i < 257; ++i) {
        const unsigned char bytes[3] = { 0x90, static_cast<unsigned char>(i % 128), 100 };
        wrapper->processMidiEvent(bytes);
    }
    EXPECT_EQ(plugin->recorded, 0u) << "delivered with the next render";
    StereoBuffer buffer(32, 0.0f, 0.0f);
    render(buffer, 0, 32);
    ASSERT_EQ(plugin->recorded, 256u) << "the 257th event is dropped";
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(plugin->statuses[i], 0x90);
        EXPECT_EQ(plugin->notes[i], i % 128) << i;
        EXPECT_EQ(plugin->frames[i], 0);
    }
    render(buffer, 0, 32);
    EXPECT_EQ(plugin->recorded, 256u) << "nothing is delivered twice";
    EXPECT_EQ(wrapper->getMidiEvents().getRefusedCount(), 1u);
}

TEST_F(VorVstToEffectWrapperTest, ProgramStateCarriesTheDescriptionAndTheChunk)
{
    TestWrappedPlugin* plugin = host(2.0f, 1);
    plugin->chunk = parseJson(R"({"preset": [1, 2, 3]})");
    picojson::value state;
    wrapper->getProgramState(state, false);
    ASSERT_TRUE(state.contains("wrappedPlugin"));
    EXPECT_EQ(state.get("wrappedPlugin").serialize(), plugin->getDescription().serialize());
    EXPECT_EQ(state.get("chunk").serialize(), R"({"preset":[1,2,3]})");
}

TEST_F(VorVstToEffectWrapperTest, RestoringTheSameDescriptionKeepsThePluginAndAppliesTheChunk)
{
    TestWrappedPlugin* plugin = host(2.0f, 1);
    picojson::value state;
    wrapper->getProgramState(state, false);
    state.get<picojson::object>()["chunk"] = parseJson(R"({"preset": "B"})");
    state.get<picojson::object>()["wrappedPlugin"] = parseJson(R"({"parameters": 1, "gain": 2.0})");
    const int creations = wrapper->creations;
    ASSERT_TRUE(wrapper->setProgramStateFromJson(state, false));
    EXPECT_EQ(wrapper->hosted(), plugin) << "an equal description keeps the object";
    EXPECT_EQ(wrapper->creations, creations);
    EXPECT_EQ(plugin->chunksSet, 1);
    EXPECT_EQ(plugin->chunk.serialize(), R"({"preset":"B"})");
    EXPECT_FALSE(wrapper->isLoadingState()) << "the loading flag is put back";
}

TEST_F(VorVstToEffectWrapperTest, AnotherDescriptionBuildsANewPluginAndARunningModuleRestarts)
{
    host(2.0f, 1);
    picojson::value state;
    wrapper->getProgramState(state, false);
    state.get<picojson::object>()["wrappedPlugin"] = parseJson(R"({"parameters": 2, "gain": 0.5})");
    ASSERT_TRUE(wrapper->setProgramStateFromJson(state, false));
    ASSERT_NE(wrapper->hosted(), nullptr);
    EXPECT_FLOAT_EQ(wrapper->hosted()->gain, 0.5f);
    EXPECT_EQ(wrapper->hosted()->starts, 1);
    EXPECT_EQ(wrapper->getNumParameters(), 7);
    EXPECT_TRUE(wrapper->isStarted());
    StereoBuffer buffer(8, 1.0f, 1.0f);
    render(buffer, 0, 8);
    EXPECT_FLOAT_EQ(buffer.at(0, 0), 0.5f) << "the new plug-in renders";

    state.get<picojson::object>()["wrappedPlugin"] = parseJson(R"({"kind": "unknown"})");
    ASSERT_TRUE(wrapper->setProgramStateFromJson(state, false));
    EXPECT_EQ(wrapper->hosted(), nullptr) << "a description that builds nothing leaves none";
    EXPECT_EQ(wrapper->getNumParameters(), 5);
}

TEST_F(VorVstToEffectWrapperTest, DescriptionsCompareByStructure)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        { "1", "1.0", true },
        { R"({"a": [1, "x", true], "b": null})", R"({"b": null, "a": [1, "x", true]})", true },
        { R"({"a": 1})", R"({"a": 1, "b": 2})", false },
        { R"([1, 2])", R"([2, 1])", false },
        { R"("1")", "1", false },
        { "true", "1", false },
        { "null", "false", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VorVstToEffectWrapper::jsonEquals(parseJson(c.a), parseJson(c.b)), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(VorVstToEffectWrapper::jsonEquals(parseJson(c.b), parseJson(c.a)), c.equal) << c.b << " / " << c.a;
    }
}

TEST_F(VorVstToEffectWrapperTest, SettingsReadAndWriteTheModeAndForwardToTheChainedSettings)
{
    auto& settings = wrapper->getWrapperSettings();
    ChainedSettings chained;
    settings.chained = &chained;
    ASSERT_TRUE(settings.setState(parseJson(R"({"dryWetMode": 2, "extra": true})")));
    EXPECT_EQ(wrapper->getDryWetMode(), 2);
    EXPECT_TRUE(chained.extra);
    picojson::value state;
    settings.getState(state);
    EXPECT_EQ(state.get("dryWetMode").get<std::int64_t>(), 2);
    EXPECT_TRUE(state.get("extra").get<bool>());
    ASSERT_TRUE(settings.setState(parseJson("{}")));
    EXPECT_EQ(wrapper->getDryWetMode(), 0) << "a missing mode reads as 0";
    settings.setState(parseJson(R"({"dryWetMode": 1})"));
    settings.resetToDefaults();
    EXPECT_EQ(wrapper->getDryWetMode(), 0);
    EXPECT_FALSE(settings.setState(parseJson("[]")));
    settings.chained = nullptr;
}

/*
 * Drives the product's entry point as a host does: it creates engines, sends them opcodes and
 * closes them, while watching process-wide counts of engines and GUI guards and JUCE's message
 * manager. Engines made through the entry point share one guard, which goes with the last of them;
 * an engine from the creation hook has none. The recorded stages show the order in which closing
 * takes an engine apart.
 */
#include "shell/entry/EngineEntryPoint.h"
#include "shell/entry/GuiGuard.h"
#include "tests/shell/product/ProductFixture.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Felu::Test::ProductFixture;

class EngineEntryPoint : public ProductFixture {
protected:
    // The guard count and the message manager are shared by the whole process, so a leftover from
    // an earlier test would falsify the checks. A failed assertion here skips the test body.
    void SetUp() override
    {
        ASSERT_EQ(Vor::GuiGuard::liveGuards(), 0);
        ASSERT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    }
};

TEST_F(EngineEntryPoint, ReturnsTheRecordOfAnEngineWithItsEditor)
{
    // Written before the engine is created, so that the editor's size of 720 by 405 can come from
    // it.
    writeContent("pluginDescription.json.mac", R"({"editorWidth":720,"editorHeight":405})");
    AEffect* effect = Vor::entryPoint_detailsFromJsonFiles(host.callback());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, 0x56737450);
    auto* audioEffect = static_cast<AudioEffect*>(effect->object);
    EXPECT_EQ(audioEffect->getAeffect(), effect);
    EXPECT_NE(productOf(effect), nullptr);
    EXPECT_NE(effect->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(effect->numParams, kNumParameters);
    EXPECT_EQ(Vor::GuiGuard::liveGuards(), 1);

    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 720);
    EXPECT_EQ(rect->bottom - rect->top, 405);

    openAsTheShellDoes(effect);
    // Drops what was recorded so far, leaving just the stages of closing to compare.
    stages.clear();
    // Closing destroys the engine, so the effect pointer must not be used afterwards.
    EXPECT_EQ(dispatch(effect, effClose), 1);
    EXPECT_EQ(Vor::ProductLifecycle::liveEngines(), 0);
    EXPECT_EQ(stages, std::vector<std::string>({ Vor::ProductLifecycle::kGuiGuard, Vor::ProductLifecycle::kEditor,
                                                 Vor::ProductLifecycle::kParametersHolder,
                                                 Vor::ProductLifecycle::kDescriptionHolder }));
}

TEST_F(EngineEntryPoint, KeepsJuceGuiSupportUntilTheLastEngineGoes)
{
    AEffect* first = Vor::entryPoint_detailsFromJsonFiles(host.callback());
    AEffect* second = Vor::entryPoint_detailsFromJsonFiles(host.callback());
    ASSERT_NE(first, second);
    EXPECT_EQ(Vor::ProductLifecycle::liveEngines(), 2);
    openAsTheShellDoes(first);
    openAsTheShellDoes(second);

    EXPECT_EQ(dispatch(first, effClose), 1);
    EXPECT_NE(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    // The count was 1 for a single engine as well: it counts the shared guard, not the engines.
    EXPECT_EQ(Vor::GuiGuard::liveGuards(), 1);
    char name[kVstNameTextCapacity] = {};
    // The second engine must still answer after the first has been closed.
    EXPECT_EQ(dispatch(second, effGetEffectName, 0, 0, name), 1);
    EXPECT_STREQ(name, "FELU Viruz");
    EXPECT_EQ(dispatch(second, effGetVendorVersion), 1207);

    EXPECT_EQ(dispatch(second, effClose), 1);
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ(Vor::GuiGuard::liveGuards(), 0);
    EXPECT_EQ(Vor::ProductLifecycle::liveEngines(), 0);
}

TEST_F(EngineEntryPoint, CreationHookBuildsAnEngineWithoutAGuiGuard)
{
    AudioEffect* created = createEffectInstance(host.callback());
    EXPECT_EQ(Vor::GuiGuard::liveGuards(), 0);
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    stages.clear();
    EXPECT_EQ(dispatch(created->getAeffect(), effClose), 1);
    EXPECT_EQ(Vor::GuiGuard::liveGuards(), 0);
    // With no guard to release, closing begins at the editor.
    EXPECT_EQ(stages.front(), Vor::ProductLifecycle::kEditor);
}

} // namespace

#include "shell/entry/GuiGuard.h"

#include "framework/platform/Vst2Interface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

// The engine's VST 2 header and JUCE's headers live side by side in the shell's
// sources: the interface records stay at global scope, and the shell's JUCE
// settings keep JUCE's own VST hosting, web browser, splash and usage code out.
// URL streams run on libcurl, which the opt-in usage analytics post through.
static_assert(std::is_class_v<::AEffect>, "AEffect at global scope");
static_assert(std::is_same_v<decltype(::AEffect::magic), VstInt32>, "AEffect is the engine's record");
static_assert(JUCE_PLUGINHOST_VST == 0, "JUCE_PLUGINHOST_VST");
static_assert(JUCE_VST3_CAN_REPLACE_VST2 == 0, "JUCE_VST3_CAN_REPLACE_VST2");
static_assert(JUCE_WEB_BROWSER == 0, "JUCE_WEB_BROWSER");
static_assert(JUCE_USE_CURL == 1, "JUCE_USE_CURL");
static_assert(JUCE_DISPLAY_SPLASH_SCREEN == 0, "JUCE_DISPLAY_SPLASH_SCREEN");
static_assert(JUCE_REPORT_APP_USAGE == 0, "JUCE_REPORT_APP_USAGE");

namespace {

TEST(GuiGuard, KeepsJuceGuiSupportUntilTheLastGuardGoes)
{
    ASSERT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    ASSERT_EQ(Vor::GuiGuard::liveGuards(), 0);

    auto first = std::make_unique<Vor::GuiGuard>();
    auto second = std::make_unique<Vor::GuiGuard>();
    EXPECT_EQ(Vor::GuiGuard::liveGuards(), 2);
    EXPECT_NE(juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    first.reset();
    EXPECT_EQ(Vor::GuiGuard::liveGuards(), 1);
    EXPECT_NE(juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    second.reset();
    EXPECT_EQ(Vor::GuiGuard::liveGuards(), 0);
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

} // namespace

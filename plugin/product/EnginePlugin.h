#pragma once
// The product's engine factory and what the VST3 client gets from it: the hosted
// engine, or an inert stand-in when the engine cannot be created. Called on the
// host's thread that asks for a processor; the engine itself is built on JUCE's
// message thread.

#include "shell/MVCVSTPluginFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace Felu::Plugin {

constexpr int kInitialBlockSize = 512;
constexpr float kInitialSampleRate = 44100.0f;
constexpr const char* kProductIdentifier = "RUVO1";
constexpr const char* kProductName = "FELU Viruz";
// Set to "1" in the environment, the factory behaves as if the engine's entry point
// failed (end-to-end tests of the failure path).
constexpr const char* kFailEntryVariable = "FELU_VIRUZ_TEST_FAIL_ENTRY";
constexpr const char* kCreationFailedTitle = "FELU Viruz";
constexpr const char* kCreationFailedMessage =
    "The FELU Viruz engine could not be created. The plug-in stays silent until it is loaded again.";

// The ID string of the product's bypass. JUCE's VST3 wrapper presents a processor's own
// bypass under the hash of this string, and gives a bypass of its own the ID 'byps':
// this string hashes to exactly that value, so host sessions keep finding the bypass
// now that the processors own it (the wrapper then keeps no private state to parse).
constexpr const char* kBypassParameterID = "bypass:xjdrvhw";
constexpr std::uint32_t kBypassVst3ParameterID = 0x62797073; // 'byps'
constexpr const char* kBypassParameterName = "Bypass";

// JUCE's string hash (31 · h + character) of an ASCII text.
constexpr std::uint32_t juceStringHash(const char* text, std::uint32_t hash = 0)
{
    return *text == 0 ? hash : juceStringHash(text + 1, 31u * hash + (std::uint32_t) (unsigned char) *text);
}
static_assert(juceStringHash(kBypassParameterID) == kBypassVst3ParameterID);

// The bypass every processor of the product presents to the host: off by default.
std::unique_ptr<juce::AudioParameterBool> createBypassParameter();

// The hosted engine, created through the product's entry point; null when that fails.
std::unique_ptr<juce::AudioPluginInstance> createEnginePlugin(int blockSize, float sampleRate);

// Never null: the engine, or an inert processor after the failure was logged and alerted.
juce::AudioProcessor* createProductProcessor();

// A processor with a stereo output, no parameters but the bypass, no editor and no
// state, that renders silence; stands in for an engine that could not be created.
class InertProcessor final : public juce::AudioProcessor {
public:
    InertProcessor();

    const juce::String getName() const override { return kProductName; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override { destData.reset(); }
    void setStateInformation(const void*, int) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass.get(); }

private:
    std::unique_ptr<juce::AudioParameterBool> bypass = createBypassParameter();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InertProcessor)
};

} // namespace Felu::Plugin

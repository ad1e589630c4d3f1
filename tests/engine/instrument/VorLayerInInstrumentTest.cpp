/*
 * Plays real layers inside a real instrument, where the instrument's own state loading, ticking,
 * soloing and mixing act on them. The fixture registers the test plugins and installs the layer
 * creator before a test adds a layer. Notes go either to a layer directly or as MIDI through the
 * rig, which then renders blocks whose left output is compared. The last test loads programs on
 * one thread while another renders.
 */
#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/LayerVoiceTestKinds.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr int kBlock = 64;
constexpr double kRigRate = 44100.0;
// About 0.74 s at 44.1 kHz, which puts the spectrum's bins 1.35 Hz apart.
constexpr std::size_t kPitchWindow = 32768;

// The engine's instrument at 44.1 kHz building real layers, each with the constant test oscillator.
class RealLayersInInstrument : public ::testing::Test {
protected:
    RealLayersInInstrument() : rig("{}", static_cast<float>(kRigRate))
    {
        registerLayerVoiceTestKinds();
        // Must come before the first addLayer(), whose result is cast to VorLayer.
        VorInstrument::installLayerCreator(&VorLayer::create);
        // A state on record, so the instrument writes its own.
        EXPECT_TRUE(rig.instrument->setState(picojson::value(picojson::object {
            { "path", picojson::value("@VorInstrument") }, { "uid", picojson::value("instrument") } })));
        rig.settleGains();
    }

    // Adds a layer whose oscillator puts out the constant oscValue, so layers can be told apart by
    // their share of the mix. Answers null if the instrument did not build a VorLayer.
    VorLayer* addLayer(float oscValue = 1.0f)
    {
        auto* layer = dynamic_cast<VorLayer*>(rig.instrument->addLayer());
        if (layer == nullptr)
            return nullptr;
        auto* osc = static_cast<LvOsc*>(layer->addOscillator(kLvOscInfo.key, std::string()));
        osc->value = oscValue;
        // Voices are restarted after the oscillator is added, so that the next note plays it.
        layer->restartVoices(false, false);
        return layer;
    }
    static LayerVoiceManager& managerOf(VorLayer& layer)
    {
        return *static_cast<LayerVoiceManager*>(layer.peekVoiceManager());
    }
    static LvOscVoice* oscChild(LayerVoice& voice)
    {
        return static_cast<LvOscVoice*>(voice.getChildren(MacroVoiceBase::kOscillatorList).at(0));
    }
    // Finds a voice by its MIDI channel, which is enough as long as a test holds one note per
    // channel; with more it answers the first. Null if the channel has none.
    static LayerVoice* voiceOn(VorLayer& layer, int channel)
    {
        LayerVoiceManager& manager = managerOf(layer);
        for (std::uint32_t i = 0; i < manager.getNumActiveVoices(); ++i) {
            auto* voice = static_cast<LayerVoice*>(manager.getActiveVoice(i));
            if (voice->getChannel() == channel)
                return voice;
        }
        return nullptr;
    }
    // The left output's last sample after `blocks` blocks.
    float steadyLeft(int blocks = 8)
    {
        StereoBlock block(kBlock);
        for (int i = 0; i < blocks; ++i)
            rig.process(block, false);
        // Only the last of, by default, 512 samples counts, so gain ramps have time to settle.
        return block.outL.back();
    }

    InstrumentRig rig;
};

// Run under ThreadSanitizer and AddressSanitizer: a render thread plays notes while the UI
// thread loads programs with fresh uids into the layer.
class VorLayerProgramLoadSanitizedConcurrency : public RealLayersInInstrument {};

} // namespace

TEST_F(RealLayersInInstrument, ALayerWithTwoClonesReloadsAsThreeLayers)
{
    VorLayer* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    layer->getLayerSettings().numClones = 2;
    // A copy of the uid, so the checks after a load do not depend on the layer object from before
    // it.
    const std::string source = layer->getUid();

    // The second round saves a state that already holds the clones. It must load as three layers
    // again, with no clones made of clones.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        picojson::value saved(picojson::object {});
        rig.instrument->getState(saved);
        ASSERT_TRUE(rig.instrument->setState(saved));
        auto& layers = rig.instrument->getLayers();
        // The source and its two clones; the source stays first and the clones have the indices 1
        // and 2.
        ASSERT_EQ(layers.getNumPlugins(), 3u);
        EXPECT_EQ(layers.getPlugin(0)->getUid(), source);
        for (std::size_t i = 1; i < 3; ++i) {
            auto* clone = dynamic_cast<VorLayer*>(layers.getPlugin(i));
            ASSERT_NE(clone, nullptr);
            EXPECT_EQ(clone->getClonedFrom(), source);
            EXPECT_EQ(clone->getCloneIndex(), static_cast<std::int64_t>(i));
            EXPECT_EQ(clone->getOscs().getNumPlugins(), 1u);
        }
    }
}

TEST_F(RealLayersInInstrument, AGlideStepsOncePerFullTickToTheOscillatorsOfItsChannelOnly)
{
    rig.instrument->setBendUp(2);
    // A full bend up of 2 semitones in 4 steps moves 0.5 a tick.
    rig.instrument->setBendSteps(4);
    VorLayer* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    layer->noteOn(0, 60, 100);
    layer->noteOn(1, 64, 100);
    LvOscVoice* other = oscChild(*voiceOn(*layer, 0));
    LvOscVoice* bent = oscChild(*voiceOn(*layer, 1));
    // Taken before the bend, because starting the voices may already have set one.
    const int otherCalls = other->bendCalls;

    // Pitch bend on channel 1 with both data bytes at 127, the highest position.
    const unsigned char bend[3] = { 0xE1, 0x7F, 0x7F };
    layer->processMidiEvent(bend);
    for (const float expected : { 0.5f, 1.0f, 1.5f, 2.0f }) {
        layer->processControlRate();
        EXPECT_FLOAT_EQ(bent->bend, expected);
    }
    const int calls = bent->bendCalls;
    layer->processControlRate();
    EXPECT_EQ(bent->bendCalls, calls) << "nothing more once the glide arrived";
    EXPECT_EQ(other->bendCalls, otherCalls);
    EXPECT_FLOAT_EQ(layer->getPitchBend(1), 2.0f);
    // A new note on the channel must leave the bend where it is.
    layer->noteOn(1, 67, 100);
    EXPECT_FLOAT_EQ(layer->getPitchBend(1), 2.0f);
}

TEST_F(RealLayersInInstrument, RendersTicksSolosAndMixesRealLayersAndSkipsALayerThatIsOff)
{
    VorLayer* quiet = addLayer(1.0f);
    VorLayer* loud = addLayer(10.0f);
    ASSERT_NE(quiet, nullptr);
    ASSERT_NE(loud, nullptr);
    // The key is not released, so the same two voices sound through the whole test and the levels
    // can be compared.
    rig.midi.add(0, 0x90, 60, 100);
    const float both = steadyLeft();
    ASSERT_NE(both, 0.0f);
    EXPECT_TRUE(quiet->isActive());
    EXPECT_TRUE(loud->isActive());

    // With the layers off in turn, the mix is measured in its parts: the loud one must be 10 times
    // the quiet one, and both together their sum.
    loud->setOff(true);
    const float quietAlone = steadyLeft();
    loud->setOff(false);
    quiet->setOff(true);
    const float loudAlone = steadyLeft();
    quiet->setOff(false);
    EXPECT_NEAR(loudAlone, 10.0f * quietAlone, 1e-4f * std::fabs(loudAlone));
    EXPECT_NEAR(both, quietAlone + loudAlone, 1e-4f * std::fabs(both));

    loud->setSolo(true);
    // The solo takes effect through the UI queue, so it has to run before the next render.
    rig.runUiQueue();
    EXPECT_NEAR(steadyLeft(), loudAlone, 1e-4f * std::fabs(loudAlone));
    loud->setSolo(false);
    rig.runUiQueue();

    quiet->setParameter(VorLayer::kLevelParameter, 0.5f);
    ASSERT_TRUE(quiet->hasParametersChanged());
    // 40 blocks instead of 8 leave the level more time to reach 0.5. In units of the quiet layer
    // the mix goes from 11 to 10.5.
    const float halfQuiet = steadyLeft(40);
    EXPECT_FALSE(quiet->hasParametersChanged()) << "the instrument ticked the layer";
    EXPECT_FLOAT_EQ(quiet->getModulatedLevel(), 0.5f);
    EXPECT_NEAR(halfQuiet, 0.5f * quietAlone + loudAlone, 1e-3f * std::fabs(both));
}

TEST_F(RealLayersInInstrument, AnOscillatorLoadedWithTheInstrumentStateSoundsAtItsNotesPitch)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // as the engine does at construction
    const std::string text = R"({"path": "@VorInstrument", "uid": "instrument", "layers": [)"
                             R"({"path": "@VorLayer", "uid": "layer1", "oscs": [{"path": "@OmbraKOsc", "uid": "osc1"}]}]})";
    picojson::value state;
    // picojson answers an error text, so an empty one means the state was parsed.
    ASSERT_TRUE(picojson::parse(state, text).empty());
    ASSERT_TRUE(rig.instrument->setState(state));
    rig.settleGains();
    auto& layers = rig.instrument->getLayers();
    ASSERT_EQ(layers.getNumPlugins(), 1u);
    auto* layer = dynamic_cast<VorLayer*>(layers.getPlugin(0));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->getOscs().getNumPlugins(), 1u);
    EXPECT_EQ(layer->getOscs().getPlugin(0)->getProcessingLevel(), VorPlugin::kPerVoiceLevel);

    // Key 69 is A4, 440 Hz.
    rig.midi.add(0, 0x90, 69, 100);
    const std::vector<float> held = rig.renderLeft(static_cast<int>(kPitchWindow), kBlock, false);
    float peak = 0.0f;
    for (float sample : held)
        peak = std::max(peak, std::fabs(sample));
    // Without this a silent render would reach the frequency search, where a peak means nothing.
    ASSERT_GT(peak, 1e-3f) << "the loaded oscillator is heard";
    // The tolerance of 0.5% is 2.2 Hz, a little more than one bin.
    EXPECT_NEAR(peakFrequency(held, kRigRate, kPitchWindow), 440.0, 440.0 * 0.005);
}

TEST_F(VorLayerProgramLoadSanitizedConcurrency, ProgramsLoadWithFreshUidsWhileTheLayerPlays)
{
    VorLayer* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    layer->addModulator(kLvEnvelopeInfo.key, "env");
    layer->addEffect(kLvMidiFxInfo.key, "fx");
    layer->addMidiPlayer(kLvPlayerInfo.key, "player");
    picojson::value program(picojson::object {});
    // Saved once before the render thread starts; the same program is then loaded again and again.
    layer->getProgramState(program, false);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([this, &done, &blocks] {
        StereoBlock block(kBlock);
        // Goes on until the loads are done but for at least 64 blocks, so quick loads still meet a
        // playing layer.
        for (int note = 0; !done.load() || blocks.load() < 64; ++note) {
            rig.midi.add(0, 0x90, static_cast<unsigned char>(40 + note % 40), 100);
            // (note + 37) % 40 is the key from three blocks earlier, so a key sounds for three and
            // a half blocks and several overlap. In block 3 key 43 starts and key 40 ends.
            rig.midi.add(kBlock / 2, 0x80, static_cast<unsigned char>(40 + (note + 37) % 40), 0);
            rig.process(block, false);
            blocks.fetch_add(1);
        }
    });
    std::set<std::string> envelopes;
    for (int load = 0; load < 12; ++load) {
        ASSERT_TRUE(layer->setProgramStateFromJson(program, false));
        ASSERT_NE(layer->getMainEnvelope(), nullptr);
        // A load must give the envelope a fresh uid; a repeated one would leave the set smaller
        // than 12.
        envelopes.insert(layer->getMainEnvelope()->getUid());
    }
    done = true;
    // The render thread uses the rig and locals of this test, so it has to end before they go.
    audio.join();
    EXPECT_EQ(envelopes.size(), 12u);
    // A load replaces the oscillator instead of adding another.
    EXPECT_EQ(layer->getOscs().getNumPlugins(), 1u);
}

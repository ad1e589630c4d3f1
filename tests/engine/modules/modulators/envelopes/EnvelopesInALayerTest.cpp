/*
 * Runs envelope modulators inside a real layer and checks what the layer decides about them, not
 * the shape of their curves. The fixture builds a layer with one oscillator and one modulator,
 * pushes it through audio blocks and reads how many voices are left. The first test plays a note
 * through that layer. The next two use it as a source of saved state, which they edit and load
 * into fresh layers. The last switches an envelope between levels from a script. Modulators are
 * handled through raw pointers, so the layer has to outlive their use.
 */
#include "engine/instrument/LayerVoice.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/modulators/envelopes/VorADSR.h"
#include "engine/modules/modulators/envelopes/VorExtendedEnvelope.h"
#include "engine/modules/oscillators/OmbraKOsc.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"
#include "tests/support/ScriptedInstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::VorADSR;
using Vor::VorExtendedEnvelope;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

class EnvelopesInALayer : public SingletonFixture {
protected:
    // A started layer with an Ombra-K oscillator and one modulator of `tag`.
    VorModulator* build(const char* tag)
    {
        // The returned instance is not used; the call makes sure the plug-in factory exists before
        // the layer creates modules by tag.
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
        rig.getProject()->getTempoSyncDivisions().setState(
            std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText()));
        // The new layer is constructed before the previous one is let go. A modulator pointer from
        // an earlier call must not be used after this.
        layer.reset(new VorLayer(&rig, "layer1"));
        layer->start();
        layer->addOscillator(Vor::Osc::OmbraKOsc::kTag, "osc1");
        VorModulator* modulator = layer->addModulator(tag, "env1");
        layer->restartVoices(false, false);
        return modulator;
    }

    // Renders `seconds` block by block as the audio thread does; the peak of each block.
    std::vector<float> render(double seconds)
    {
        // The length ends up rounded to whole blocks: 0.1 s is 4800 frames, which takes 38 blocks
        // or 4864 frames.
        const auto frames = static_cast<std::size_t>(seconds * kRate);
        std::vector<float> left(kBlock), right(kBlock), peaks;
        for (std::size_t done = 0; done < frames; done += kBlock) {
            // Cleared for each block, so a peak cannot carry over from the block before.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            float* outputs[2] = { left.data(), right.data() };
            layer->processControlRate();
            // The lease lasts for one pass of the loop, so none is held between blocks or after
            // the method returns.
            Vudarar::VoiceManagerLease lease(layer.get());
            lease->processVoices(nullptr, outputs, 0, kBlock);
            float peak = 0.0f;
            for (float v : left)
                peak = std::max(peak, std::fabs(v));
            peaks.push_back(peak);
        }
        return peaks;
    }

    std::uint32_t activeVoices()
    {
        Vudarar::VoiceManagerLease lease(layer.get());
        // A failed lease also gives 0, so a count of 0 tells more when a count of 1 was seen
        // first.
        return lease ? lease->getNumActiveVoices() : 0;
    }

    // Declared before the layer, which receives its address, so that the layer is destroyed first.
    RatedInstrument rig { static_cast<float>(kRate) };
    ModuleHandle<VorLayer> layer;
};

} // namespace

TEST_F(EnvelopesInALayer, TheFirstEnvelopeBecomesTheMainEnvelopeAndEndsTheVoiceAfterItsRelease)
{
    struct Case {
        const char* tag;
        int releaseParameter;
    };
    for (const Case& c : { Case { VorADSR::kTag, VorADSR::kRelease },
                           Case { VorExtendedEnvelope::kTag, VorExtendedEnvelope::kRelease } }) {
        VorModulator* envelope = build(c.tag);
        ASSERT_NE(envelope, nullptr) << c.tag;
        EXPECT_EQ(layer->getMainEnvelope(), envelope) << c.tag;
        // A 200 ms release.
        if (auto* adsr = dynamic_cast<VorADSR*>(envelope))
            adsr->getAdsrSettings().minReleaseTime = adsr->getAdsrSettings().maxReleaseTime = 200.0f;
        if (auto* extended = dynamic_cast<VorExtendedEnvelope*>(envelope))
            extended->getExtendedSettings().minReleaseTime = extended->getExtendedSettings().maxReleaseTime = 200.0f;
        // With both limits at 200 ms the position has no influence on the length; 0.5 is as good
        // as any other value.
        envelope->setParameter(c.releaseParameter, 0.5f);

        layer->noteOn(0, 69, 100);
        render(3.0);
        ASSERT_EQ(activeVoices(), 1u) << c.tag;
        layer->noteOff(0, 69, 0);
        // These 38 blocks end at about 101 ms, halfway through the release. The 113 blocks
        // rendered after them bring the total to about 403 ms, well past its end.
        const std::vector<float> early = render(0.1);
        EXPECT_EQ(activeVoices(), 1u) << c.tag << ": still releasing, not a 3 ms fade";
        EXPECT_GT(early.back(), 0.0f) << c.tag;
        render(0.3);
        EXPECT_EQ(activeVoices(), 0u) << c.tag << ": ended after the release";
    }
}

TEST_F(EnvelopesInALayer, AnEnvelopeLoadedWithoutAStoredMainEnvelopeBecomesIt)
{
    build(VorADSR::kTag);
    picojson::value state;
    layer->getState(state);
    // A copy, so the same members can be changed once more for the third layer.
    picojson::object members = state.get<picojson::object>();
    // Removing the key, not emptying it, is what leaves the choice to the layer when it loads.
    members.erase(VorPlugin::kMainEnvelopeKey);

    ModuleHandle<VorLayer> loaded(new VorLayer(&rig, "layer2"));
    loaded->start();
    ASSERT_TRUE(loaded->setState(picojson::value(members)));
    ASSERT_NE(loaded->getMainEnvelope(), nullptr);
    EXPECT_EQ(loaded->getMainEnvelope()->getPluginInfo()->key, std::string(VorADSR::kTag));

    // A stored empty choice still decides.
    members[VorPlugin::kMainEnvelopeKey] = picojson::value(std::string());
    ModuleHandle<VorLayer> without(new VorLayer(&rig, "layer3"));
    without->start();
    ASSERT_TRUE(without->setState(picojson::value(members)));
    EXPECT_EQ(without->getMainEnvelope(), nullptr);
}

TEST_F(EnvelopesInALayer, AGlobalEnvelopeCountsTheKeysHeldOnItsLayer)
{
    build(VorADSR::kTag);
    picojson::value state;
    layer->getState(state);
    // A reference into the state, so the edits below change the very document that is loaded
    // afterwards.
    picojson::value& stored = state.get<picojson::object>()["mods"].get<picojson::array>().at(0);
    stored.get<picojson::object>()[VorPlugin::kProcessingLevelKey] = picojson::value(std::int64_t { 1 });
    picojson::value settings(picojson::object {});
    settings.get<picojson::object>()["globalTriggeringMode"] = picojson::value(std::int64_t { VorADSR::kFirstKeyOfPhrase });
    stored.get<picojson::object>()[VorPlugin::kPluginSettingsKey] = settings;

    ModuleHandle<VorLayer> loaded(new VorLayer(&rig, "layer2"));
    loaded->start();
    ASSERT_TRUE(loaded->setState(state));
    ASSERT_TRUE(loaded->getSettings()->setState(std::string(R"({"passMidiToGlobalModulators": true})")));
    VorADSR* envelope = nullptr;
    // Keeps the cast of the last modulator visited, which is enough because the state holds just
    // one.
    loaded->getLayerModulators().forEachPlugin([&envelope](VorModulator* m) { envelope = dynamic_cast<VorADSR*>(m); });
    ASSERT_NE(envelope, nullptr) << "a stored global level files the envelope with the layer's global modulators";
    auto* voice = firstVoice<VorADSR::Voice>(*envelope);
    ASSERT_NE(voice, nullptr);

    const unsigned char first[3] = { 0x90, 60, 100 };
    const unsigned char second[3] = { 0x90, 64, 100 };
    loaded->processMidiEvent(first);
    EXPECT_TRUE(voice->getGenerator().isGateOn()) << "the first key of a phrase triggers";
    for (int i = 0; i < 20; ++i)
        voice->processControlRate();
    // No control tick runs between this reading and the comparison, so only the second note-on
    // could move the segment.
    const std::int32_t segment = voice->getGenerator().currentSegment;
    loaded->processMidiEvent(second);
    EXPECT_EQ(voice->getGenerator().currentSegment, segment) << "a second held key does not retrigger";
}

TEST_F(EnvelopesInALayer, AScriptThatSwitchesAnEnvelopeToGlobalGetsAGlobalEnvelopeAndBack)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    ScriptedInstrumentRig s;
    s.eval("var layer = instrument.addLayer('', 'L'); var env = instrument.addModulator('" + std::string(VorADSR::kTag)
           + "', 'env', 'L');");
    // Hides the fixture's member of the same name, which this test does not build.
    VorLayer* layer = s.layer("L");
    VorPlugin* envelope = s.find("env");
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(envelope, nullptr);
    ASSERT_EQ(envelope->getProcessingLevel(), VorPlugin::kPerVoiceLevel);
    ASSERT_TRUE(rackHolds(layer->getVoiceModulators(), envelope));

    struct Step {
        int level;
        bool global;
    };
    // The envelope starts per voice, so going global first and back second makes both steps real
    // changes.
    for (const Step step : { Step { VorPlugin::kGlobalLevel, true }, Step { VorPlugin::kPerVoiceLevel, false } }) {
        SCOPED_TRACE(step.level);
        s.eval("env.processingLevel = " + std::to_string(step.level));
        EXPECT_EQ(s.eval("env.processingLevel"), std::to_string(step.level));
        // The pointer was found before the first switch, so these checks also require that the
        // same object moves between the racks and is not replaced by a new one.
        EXPECT_EQ(rackHolds(layer->getLayerModulators(), envelope), step.global);
        EXPECT_EQ(rackHolds(layer->getVoiceModulators(), envelope), !step.global);
        EXPECT_TRUE(rackHolds(layer->getAllModulators(), envelope));
        // Only a per-voice envelope can end the layer's voices.
        EXPECT_EQ(layer->getMainEnvelope() == envelope, !step.global);
    }
}

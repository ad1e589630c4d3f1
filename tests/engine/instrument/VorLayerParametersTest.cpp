/*
 * Checks how a layer's parameters are stored, shown, applied and modulated, on a test instrument
 * that records what it is told. setParameter stores a value and reports solo; applyParameter,
 * mostly called from a second thread as the audio thread would, hands it to the modulation
 * processor and, where the settings allow, on to zone, polyphony or legato. Polyphony
 * announcements from that thread wait in the UI callback queue until a test drains it. A link
 * scales a stored value when applyModulations runs. The last tests cover layer-wide oscillator
 * offsets and the renaming of the module that holds them.
 */
#include "engine/host/PluginEvents.h"
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/VorLayer.h"
#include "framework/voices/ModulationLinkModel.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Felu::Test;

namespace {

// A layer that counts the bypass switches it is told about.
class CountingLayer : public VorLayer {
public:
    using VorLayer::VorLayer;
    // Counts calls, not changes of state, so a repeated call with the same value would show in the
    // tests.
    void setBypassed(bool bypass) override
    {
        ++bypassChanges;
        VorLayer::setBypassed(bypass);
    }
    int bypassChanges = 0;
};

// A modulation source with one settable output.
class ConstantSource : public Vudarar::ModulationSource {
public:
    ConstantSource() : Vudarar::ModulationSource(nullptr) {}
    float getOutputValue(int) override { return value; }
    float value = 1.0f;
};

class VorLayerParametersTest : public SingletonFixture {
protected:
    void SetUp() override { registerLayerTestKinds(); }

    // The handle owns the layer, and reset() can end it early. The layer comes back not started;
    // tests that need it running call start themselves.
    ModuleHandle<CountingLayer> makeLayer(const std::string& uid = "layer")
    {
        return ModuleHandle<CountingLayer>(new CountingLayer(&instrument, uid));
    }

    // Runs `work` on a thread that is not the UI thread, as the audio thread would.
    template <typename Work>
    static void onAudioThread(Work&& work)
    {
        // Joined before returning, so the work may capture locals by reference and the test reads
        // its results without a race.
        std::thread audio(std::forward<Work>(work));
        audio.join();
    }

    // A link from `source` to parameter `parameter` of the layer's modulation processor.
    static void link(Vudarar::ModulationLink& runtime, ConstantSource& source, VorLayer& layer, int parameter)
    {
        auto model = std::make_shared<Vudarar::ModulationLinkModel>();
        model->setTargetParameter(parameter);
        // A failed ASSERT leaves this helper but not the calling test. The link object belongs to
        // the caller, who disconnects it before the layer goes.
        ASSERT_TRUE(runtime.connect(&source, layer.getVoiceTarget(parameter), model));
    }

    int polyphonyEvents(VorLayer* layer) const
    {
        int count = 0;
        for (VorLayer* announced : polyphonyAnnounced)
            count += announced == layer ? 1 : 0;
        return count;
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
    std::vector<VorLayer*> polyphonyAnnounced;
    // Declared last and so destroyed first: the subscriptions, which write to polyphonyAnnounced
    // and hang on the instrument's events, end before either of those goes.
    picoevents::ScopedCallbacksHolder holder;
};

} // namespace

TEST_F(VorLayerParametersTest, HasSixteenParametersWithTheirNamesAndDefaults)
{
    auto layer = makeLayer();
    ASSERT_EQ(layer->getNumParameters(), 16);
    ASSERT_EQ(layer->getParameterCount(), 16u);
    struct Row {
        int index;
        const char* name;
        float defaultValue;
    };
    // Bypass rests at 1, which means switched on. Parameter 6 is named Unused yet rests at 0.5,
    // and it carries the polyphony when the settings ask for it. Pan is the one bipolar parameter,
    // and the layer and its modulation processor have to agree on that.
    const Row rows[] = {
        { 0, "Bypass", 1.0f },       { 1, "Tempo sync", 0.0f }, { 2, "Fadein", 0.0f },  { 3, "Level", 1.0f },
        { 4, "Pan", 0.5f },          { 5, "Solo", 0.0f },       { 6, "Unused", 0.5f },  { 7, "Unused", 0.0f },
        { 8, "Unused", 0.0f },       { 9, "Unused", 0.0f },     { 10, "Unused", 0.0f }, { 11, "Unused", 0.0f },
        { 12, "Unused", 0.0f },      { 13, "Unused", 0.0f },    { 14, "Unused", 0.0f }, { 15, "Exclusive Zone", 0.0f },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(layer->getParameterName(row.index), row.name) << row.index;
        EXPECT_FLOAT_EQ(layer->getParameterDefault(row.index), row.defaultValue) << row.index;
        EXPECT_FLOAT_EQ(layer->getParameter(row.index), row.defaultValue) << row.index;
        EXPECT_EQ(layer->isParameterBipolar(row.index), row.index == 4) << row.index;
        EXPECT_EQ(layer->getModulationProcessor()->isParameterBipolar(row.index), row.index == 4) << row.index;
    }
    EXPECT_EQ(layer->getParameterName(16), "");
}

TEST_F(VorLayerParametersTest, DisplaysTimesPanLevelInDecibelsZonesAndVoiceCounts)
{
    auto layer = makeLayer();
    struct Row {
        int index;
        float value;
        const char* text;
    };
    // Fade time follows the cube of the value: 0.5 cubed is 0.125, so 12.5 of 100 ms. Level is 20
    // * log10(value), -6.0 dB at 0.5; 1e-9 would be -180 dB and is held at -150, while zero shows
    // as -oo. The zone is value * 63 rounded, so 0.5 gives 31.5 and shows 32. Bypass at 0 reads
    // ON.
    const Row rows[] = {
        { 2, 1.0f, "100 ms" }, { 2, 0.5f, "12.5 ms" }, { 4, 0.25f, "75:25" }, { 3, 0.5f, "-6.0 dB" },
        { 3, 1.0f, "0.0 dB" },  { 3, 0.0f, "-oo" },     { 3, 1e-9f, "-150.0 dB" },
        { 0, 0.0f, "ON" },     { 15, 0.0f, "None" },   { 15, 1.0f, "63" },    { 15, 0.5f, "32" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(layer->getParameterDisplay(row.index, row.value), row.text) << row.index << " at " << row.value;

    // Parameter 6 shows the count of voices it applies when it carries the polyphony (the engine's
    // "maxPolyphony" is 64), and the framework's percent otherwise.
    const std::string percent = layer->getParameterDisplay(VorLayer::kPolyphonyParameter, 0.2380952f);
    layer->getLayerSettings().useParametersForPolyAndTrueLegato = true;
    // The count is 1 + value * 63, rounded: 0.2380952 * 63 is 15, which shows 16, and 0.5 gives
    // 32.5, which shows 33.
    const Row voices[] = { { 6, 0.2380952f, "16" }, { 6, 0.0f, "1" }, { 6, 1.0f, "64" }, { 6, 0.5f, "33" } };
    for (const Row& row : voices)
        EXPECT_EQ(layer->getParameterDisplay(row.index, row.value), row.text) << row.index << " at " << row.value;
    layer->getLayerSettings().useParametersForPolyAndTrueLegato = false;
    EXPECT_EQ(layer->getParameterDisplay(VorLayer::kPolyphonyParameter, 0.2380952f), percent);

    VorLayer::LayerGlobalOscParameters* layerWide = layer->getGlobalOscParameters();
    struct TuneRow {
        bool narrow;
        float value;
        const char* text;
    };
    // Centred at 0.5, the value spans 50 either way or 100 either way, as fineTuneRange50 says; 0
    // therefore shows -50 or -100.
    const TuneRow tunes[] = { { true, 1.0f, "50" }, { true, 0.0f, "-50" }, { true, 0.5f, "0" },
                              { false, 1.0f, "100" }, { false, 0.0f, "-100" } };
    for (const TuneRow& row : tunes) {
        layer->getLayerSettings().fineTuneRange50 = row.narrow;
        EXPECT_EQ(layerWide->getParameterDisplay(VorOsc::kTuneParameter, row.value), row.text) << row.value;
    }
}

TEST_F(VorLayerParametersTest, SoloChangesOfStateReachTheInstrumentOnceEach)
{
    auto layer = makeLayer();
    const int changedBefore = layer->hasParametersChanged() ? 1 : 0;
    EXPECT_EQ(changedBefore, 0);

    // 0.7 counts as solo, and 0.2 further down does not. The report reaches the instrument within
    // the call, as this is the UI thread.
    layer->setParameter(VorLayerBase::kSoloParameter, 0.7f);
    ASSERT_EQ(instrument.soloReports.size(), 1u);
    EXPECT_EQ(instrument.soloReports[0], std::make_pair(static_cast<IVorLayer*>(layer.get()), true));
    EXPECT_TRUE(layer->hasParametersChanged());
    EXPECT_TRUE(layer->isSoloed());

    layer->clearParametersChanged();
    // 0.9 is still solo, so there is no second report, but the stored value moved and the layer
    // counts as changed. The flag was cleared first so that this call alone can set it.
    layer->setParameter(VorLayerBase::kSoloParameter, 0.9f);
    EXPECT_EQ(instrument.soloReports.size(), 1u);
    EXPECT_TRUE(layer->hasParametersChanged());

    layer->setParameter(VorLayerBase::kSoloParameter, 0.2f);
    ASSERT_EQ(instrument.soloReports.size(), 2u);
    EXPECT_FALSE(instrument.soloReports[1].second);

    layer->setSolo(true);
    layer->clearParametersChanged();
    layer->setSolo(false);
    ASSERT_EQ(instrument.soloReports.size(), 4u);
    EXPECT_FALSE(instrument.soloReports[3].second);
    EXPECT_FALSE(layer->isSoloed());
    EXPECT_TRUE(layer->hasParametersChanged());
}

TEST_F(VorLayerParametersTest, TheZoneParameterSelectsAZoneOnlyWhenTheSettingsSaySo)
{
    auto layer = makeLayer();
    VorLayer::LayerSettings& settings = layer->getLayerSettings();
    onAudioThread([&] { layer->applyParameter(VorLayer::kExclusiveZoneParameter, 1.0f); });
    EXPECT_EQ(layer->getExclusiveZone(), 0);
    EXPECT_FLOAT_EQ(layer->getModulationProcessor()->getModulationValue(VorLayer::kExclusiveZoneParameter), 1.0f);

    settings.useParameterForExclusiveZone = true;
    settings.maxExclusiveZones = 4;
    // With four zones the top index is 3, and the zone is value * 3 rounded: 0.2 gives 0.6 and
    // zone 1, 0.5 gives 1.5 and zone 2.
    const std::pair<float, std::int32_t> cases[] = { { 0.0f, 0 }, { 0.2f, 1 }, { 0.5f, 2 }, { 1.0f, 3 } };
    for (const auto& c : cases) {
        onAudioThread([&] { layer->applyParameter(VorLayer::kExclusiveZoneParameter, c.first); });
        EXPECT_EQ(layer->getExclusiveZone(), c.second) << c.first;
    }
}

TEST_F(VorLayerParametersTest, PolyphonyAndLegatoParametersSetTheSettingsAndAnnounceThePolyphonyOnTheUiThread)
{
    instrument.project->maxPolyphony = 32;
    instrument.project->maxLinuxPolyphony = 16;
    auto layer = makeLayer();
    holder.subscribe(instrument.events.layerPolyphonyChanged, [this](VorLayer* l) { polyphonyAnnounced.push_back(l); });
    VorLayer::LayerSettings& settings = layer->getLayerSettings();

    // Off: only the values move.
    onAudioThread([&] { layer->applyParameter(VorLayer::kPolyphonyParameter, 0.0f); });
    // Drained before counting, so that the zero below means nothing was queued and not that it is
    // still waiting.
    instrument.host.getUiCallbackQueue().drain();
    EXPECT_EQ(settings.polyphony.load(), 16);
    EXPECT_EQ(polyphonyEvents(layer.get()), 0);

    settings.useParametersForPolyAndTrueLegato = true;
    struct Case {
        float value;
        std::int64_t polyphony;
        std::int64_t linux;
    };
    // Each count is 1 + value * (limit - 1), rounded: at 0.5 that is 1 + 15.5, so 17 of 32, and 1
    // + 7.5, so 9 of 16.
    const Case cases[] = { { 0.0f, 1, 1 }, { 1.0f, 32, 16 }, { 0.5f, 17, 9 } };
    int expectedEvents = 0;
    for (const Case& c : cases) {
        onAudioThread([&] { layer->applyParameter(VorLayer::kPolyphonyParameter, c.value); });
        EXPECT_EQ(settings.polyphony.load(), c.polyphony) << c.value;
        EXPECT_EQ(settings.polyphonyLinux.load(), c.linux) << c.value;
        EXPECT_EQ(layer->getPolyphony(), c.polyphony) << c.value;
        // The call has set the polyphony already, but subscribers hear of it when the UI queue is
        // drained, one event for each call.
        EXPECT_EQ(polyphonyEvents(layer.get()), expectedEvents) << "not inside the call";
        instrument.host.getUiCallbackQueue().drain();
        EXPECT_EQ(polyphonyEvents(layer.get()), ++expectedEvents) << c.value;
    }

    onAudioThread([&] { layer->applyParameter(VorLayer::kTrueLegatoParameter, 0.6f); });
    EXPECT_TRUE(settings.trueLegato.load());
    EXPECT_TRUE(layer->getTrueLegato());
    // Exactly half counts as off, so legato needs a value above 0.5.
    onAudioThread([&] { layer->applyParameter(VorLayer::kTrueLegatoParameter, 0.5f); });
    EXPECT_FALSE(layer->getTrueLegato());
}

TEST_F(VorLayerParametersTest, APolyphonyChangeQueuedForAGoneLayerIsDropped)
{
    auto layer = makeLayer();
    holder.subscribe(instrument.events.layerPolyphonyChanged, [this](VorLayer* l) { polyphonyAnnounced.push_back(l); });
    layer->getLayerSettings().useParametersForPolyAndTrueLegato = true;
    onAudioThread([&] { layer->applyParameter(VorLayer::kPolyphonyParameter, 1.0f); });
    // The announcement is still queued when its layer goes. Delivering it would hand subscribers a
    // dangling pointer, so the drain has to drop it.
    layer.reset();
    instrument.host.getUiCallbackQueue().drain();
    EXPECT_TRUE(polyphonyAnnounced.empty());
}

TEST_F(VorLayerParametersTest, AModulatedLevelKeepsItsValueUntilTheNextModulationPass)
{
    auto layer = makeLayer();
    layer->start();
    VorLayer::VorLayerModulationProcessor* processor = layer->getModulationProcessor();

    // Pan has no link, so applying it writes straight through to the modulation processor.
    layer->setParameter(VorLayer::kPanParameter, 0.3f);
    layer->applyParameter(VorLayer::kPanParameter, 0.3f);
    EXPECT_FLOAT_EQ(processor->getModulationValue(VorLayer::kPanParameter), 0.3f);
    EXPECT_FLOAT_EQ(layer->getModulatedParameter(VorLayer::kPanParameter), 0.3f);

    ConstantSource source;
    source.value = 0.5f;
    Vudarar::ModulationLink runtime;
    link(runtime, source, *layer, VorLayer::kLevelParameter);
    layer->setParameter(VorLayer::kLevelParameter, 0.8f);
    layer->applyParameter(VorLayer::kLevelParameter, 0.8f);
    processor->applyModulations();
    EXPECT_FLOAT_EQ(processor->getModulationValue(VorLayer::kLevelParameter), 0.4f);

    layer->setParameter(VorLayer::kLevelParameter, 0.6f);
    layer->applyParameter(VorLayer::kLevelParameter, 0.6f);
    // A linked parameter is not written through. Putting 0.6 there would expose the unmodulated
    // level until the next pass, which works out 0.6 * 0.5 = 0.3.
    EXPECT_FLOAT_EQ(processor->getModulationValue(VorLayer::kLevelParameter), 0.4f);
    processor->applyModulations();
    EXPECT_FLOAT_EQ(processor->getModulationValue(VorLayer::kLevelParameter), 0.3f);
    EXPECT_FLOAT_EQ(layer->getModulatedParameter(VorLayer::kLevelParameter), 0.3f);
    runtime.disconnect();
}

TEST_F(VorLayerParametersTest, ALinkDrivingBypassLowBypassesTheLayerUntilItIsRemoved)
{
    auto layer = makeLayer();
    layer->start();
    VorLayer::VorLayerModulationProcessor* processor = layer->getModulationProcessor();
    ASSERT_FALSE(layer->isBypassed());

    ConstantSource source;
    source.value = 0.25f;
    Vudarar::ModulationLink runtime;
    link(runtime, source, *layer, VorPlugin::kBypassParameter);
    // The stored 1.0 times 0.25 is below half, so this pass calls setBypassed. The second pass
    // gets the same result and must not call it again.
    processor->applyModulations();
    EXPECT_TRUE(layer->isBypassed());
    EXPECT_EQ(layer->bypassChanges, 1);
    processor->applyModulations();
    EXPECT_EQ(layer->bypassChanges, 1);

    runtime.disconnect();
    // The first pass without the link restores the layer's own 1.0 and lifts the bypass.
    processor->applyModulations();
    EXPECT_FALSE(layer->isBypassed());
    EXPECT_EQ(layer->bypassChanges, 2);
    EXPECT_FLOAT_EQ(processor->getModulationValue(VorPlugin::kBypassParameter), 1.0f);
}

TEST_F(VorLayerParametersTest, LinksToLayerParametersLandInTheModulationProcessor)
{
    auto layer = makeLayer();
    EXPECT_EQ(layer->getVoiceTarget(0), layer->getModulationProcessor());
    EXPECT_EQ(layer->getVoiceTarget(15), layer->getModulationProcessor());
    EXPECT_EQ(layer->getVoiceTarget(-1), nullptr);
}

TEST_F(VorLayerParametersTest, ApplyingSettingsCarriesPolyphonyLegatoRangesAndAnnouncesThePolyphony)
{
    // applySettings announces on this thread during the call, so no queue is drained in this test.
    holder.subscribe(instrument.events.layerPolyphonyChanged, [this](VorLayer* l) { polyphonyAnnounced.push_back(l); });
    auto layer = makeLayer();
    VorLayer::LayerSettings& settings = layer->getLayerSettings();
    picojson::value stored;
    // 4294967299 is 2^32 + 3, more than 32 bits hold; the low bits, 3, are what the layer and the
    // settings end up with.
    picojson::parse(stored, R"({"useParametersForPolyAndTrueLegato": true, "trueLegato": true,
        "globalTransposeRange": 7, "globalPitchShiftRange": 5, "exclusiveZone": 4294967299})");
    ASSERT_TRUE(settings.setState(stored));

    struct Case {
        std::int64_t maxPolyphony;
        std::int64_t polyphony;
        float value;
    };
    // The value is (polyphony - 1) / (maximum - 1), the reverse of applying it. A maximum of 1
    // would divide by zero and gives 0 instead; 100 voices exceed the 64 allowed and stop at 1.
    const Case cases[] = { { 64, 16, 15.0f / 63.0f }, { 1, 16, 0.0f }, { 64, 100, 1.0f }, { 64, 1, 0.0f } };
    int expectedEvents = 0;
    for (const Case& c : cases) {
        instrument.project->maxPolyphony = c.maxPolyphony;
        settings.polyphony = c.polyphony;
        layer->applySettings();
        EXPECT_FLOAT_EQ(layer->getParameter(VorLayer::kPolyphonyParameter), c.value) << c.polyphony;
        EXPECT_FLOAT_EQ(layer->getParameter(VorLayer::kTrueLegatoParameter), 1.0f);
        EXPECT_EQ(polyphonyEvents(layer.get()), ++expectedEvents);
    }
    // Written for display, not handed to the audio thread to recompute the polyphony.
    EXPECT_EQ(layer->peekDirtyForApply(0) & (1u << VorLayer::kPolyphonyParameter), 0u);
    EXPECT_EQ(settings.polyphony.load(), 1);

    const VorOsc::OscSettings& ranges = layer->getGlobalOscParameters()->getOscSettings();
    EXPECT_EQ(ranges.transposeMin, -7);
    EXPECT_EQ(ranges.transposeMax, 7);
    EXPECT_EQ(ranges.pitchMin, -5);
    EXPECT_EQ(ranges.pitchMax, 5);
    EXPECT_EQ(layer->getExclusiveZone(), 3);
    EXPECT_EQ(settings.exclusiveZone.load(), 3);

    settings.trueLegato = false;
    layer->applySettings();
    EXPECT_FLOAT_EQ(layer->getParameter(VorLayer::kTrueLegatoParameter), 0.0f);
}

TEST_F(VorLayerParametersTest, ApplyingParametersAndModulationAllocatesNothing)
{
    auto layer = makeLayer();
    layer->start();
    VorLayer::LayerSettings& settings = layer->getLayerSettings();
    settings.useParametersForPolyAndTrueLegato = true;
    settings.useParameterForExclusiveZone = true;
    VorLayer::VorLayerModulationProcessor* processor = layer->getModulationProcessor();
    ConstantSource source;
    source.value = 0.5f;
    Vudarar::ModulationLink runtime;
    link(runtime, source, *layer, VorLayer::kLevelParameter);

    // Starts at 1, so the check fails if the thread never gets to measure.
    std::size_t allocations = 1;
    onAudioThread([&] {
        // Opened inside the thread, which keeps the cost of starting it out of the count.
        CountingAllocator::Scope scope;
        // This includes the polyphony parameter, so queueing its announcement for the UI thread
        // has to be free of allocation too.
        for (int i = 0; i < VorLayer::kNumLayerParameters; ++i)
            layer->applyParameter(i, 0.3f);
        processor->setModulationValue(VorLayer::kPanParameter, 0.7f);
        processor->applyModulations();
        layer->processIdleControlRate();
        allocations = scope.allocations();
    });
    EXPECT_EQ(allocations, 0u);
    runtime.disconnect();
    instrument.host.getUiCallbackQueue().drain();
}

TEST_F(VorLayerParametersTest, LayerWideOffsetsFollowTheSettings)
{
    auto layer = makeLayer();
    VorLayer::LayerSettings& settings = layer->getLayerSettings();
    // The layer-wide voice's values, as a target of 11 values.
    class Values : public Vudarar::ModulationTarget {
    public:
        Values() : Vudarar::ModulationTarget(VorOsc::kNumOscParameters) {}
        // The parameter values themselves sit at the centre, so the offsets in the cases come from
        // the modulation values set below.
        float getParameterValue(int) override { return 0.5f; }
        bool isParameterBipolar(int) override { return false; }
    };
    struct Case {
        float pitch, tune, shift;
        bool quantizeTranspose, quantizePitch, narrowTune;
        float transpose, fine, pitchShift;
    };
    // Pitch and shift span 24 semitones around 0.5: 0.76 gives 0.26 * 24 = 6.24, or 6 when
    // quantized, and 0.27 gives -5.52, which rounds to -6. Tune is in semitones here, so its full
    // travel is 0.5 in the narrow range and 1 in the wide one.
    const Case cases[] = {
        { 0.75f, 0.5f, 0.5f, false, false, true, 6.0f, 0.0f, 0.0f },
        { 0.76f, 0.5f, 0.5f, false, false, true, 6.24f, 0.0f, 0.0f },
        { 0.76f, 0.5f, 0.5f, true, false, true, 6.0f, 0.0f, 0.0f },
        { 0.5f, 1.0f, 0.5f, false, false, true, 0.0f, 0.5f, 0.0f },
        { 0.5f, 1.0f, 0.5f, false, false, false, 0.0f, 1.0f, 0.0f },
        { 0.5f, 0.0f, 0.25f, false, false, false, 0.0f, -1.0f, -6.0f },
        { 0.5f, 0.5f, 0.27f, false, true, true, 0.0f, 0.0f, -6.0f },
    };
    for (const Case& c : cases) {
        settings.quantizeGlobalTranspose = c.quantizeTranspose;
        settings.quantizeGlobalPitch = c.quantizePitch;
        settings.fineTuneRange50 = c.narrowTune;
        Values values;
        values.setModulationValue(VorOsc::kPitchParameter, c.pitch);
        values.setModulationValue(VorOsc::kTuneParameter, c.tune);
        values.setModulationValue(VorOsc::kPitchShiftParameter, c.shift);
        const IVorLayer::OscillatorOffsets offsets = VorLayer::LayerGlobalOscParameters::offsetsFor(settings, &values);
        EXPECT_NEAR(offsets.transpose, c.transpose, 1e-4f) << c.pitch;
        EXPECT_NEAR(offsets.tune, c.fine, 1e-6f) << c.tune;
        EXPECT_NEAR(offsets.pitch, c.pitchShift, 1e-4f) << c.shift;
    }
    // Without a layer-wide voice every value is centred.
    settings.fineTuneRange50 = false;
    const IVorLayer::OscillatorOffsets none = VorLayer::LayerGlobalOscParameters::offsetsFor(settings, nullptr);
    EXPECT_EQ(none.transpose, 0.0f);
    EXPECT_EQ(none.tune, 0.0f);
    EXPECT_EQ(none.pitch, 0.0f);
    const IVorLayer::OscillatorOffsets asked = layer->getOscillatorOffsets(nullptr);
    EXPECT_EQ(asked.transpose, 0.0f);
    EXPECT_EQ(asked.tune, 0.0f);
}

TEST_F(VorLayerParametersTest, TheLayerWideModuleFollowsTheLayersUidWhileStarted)
{
    std::vector<std::pair<std::string, std::string>> renamed;
    holder.subscribe(instrument.events.pluginRenamed,
                     [&renamed](const std::string& from, const std::string& to) { renamed.emplace_back(from, to); });
    auto layer = makeLayer("A");
    auto other = makeLayer("other");
    VorLayer::LayerGlobalOscParameters* layerWide = layer->getGlobalOscParameters();

    // Stopped: nothing follows.
    ASSERT_TRUE(layer->setUid("A1"));
    // The module's uid is the layer's plus a suffix, and it stays put while the layer is stopped:
    // the layer is now A1, the module still goes by A.
    EXPECT_EQ(layerWide->getUid(), "A.oscGlobalParameters");
    EXPECT_EQ(renamed.size(), 1u);

    layer->start();
    renamed.clear();
    ASSERT_TRUE(layer->setUid("B"));
    // The new uid is built from the layer's new one, so the A left over from the rename while
    // stopped does no harm.
    EXPECT_EQ(layerWide->getUid(), "B.oscGlobalParameters");
    EXPECT_EQ(instrument.find("B.oscGlobalParameters"), layerWide);
    EXPECT_EQ(instrument.find("A.oscGlobalParameters"), nullptr);
    // One event for the layer and one for its module. They are looked up by content, so their
    // order is left open.
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_NE(std::find(renamed.begin(), renamed.end(), std::make_pair(std::string("A1"), std::string("B"))),
              renamed.end());
    EXPECT_NE(std::find(renamed.begin(), renamed.end(),
                        std::make_pair(std::string("A.oscGlobalParameters"), std::string("B.oscGlobalParameters"))),
              renamed.end());

    // Another module's rename changes nothing here.
    renamed.clear();
    ASSERT_TRUE(other->setUid("C"));
    EXPECT_EQ(layerWide->getUid(), "B.oscGlobalParameters");
    EXPECT_EQ(renamed.size(), 1u);

    layer->stop();
    ASSERT_TRUE(layer->setUid("D"));
    // stop ends the following, so the module keeps its last uid.
    EXPECT_EQ(layerWide->getUid(), "B.oscGlobalParameters");
}

#pragma once
// Builds an instrument for tests the way the engine does: an engine plug-in object over a
// recording host owning the event hub, a project of a JSON description with a configuration
// in a temporary data folder, then the keyboard-state instrument, started and primary.
// Manual time and a recorded UI thread. Header-only; link vor_instrument.

#include "engine/content/VorProject.h"
#include "engine/content/VorProjectOwner.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/state/Configuration.h"
#include "framework/midi/KeyboardStateMidiProcessor.h"
#include "framework/midi/MidiEventHelpers.h"
#include "framework/midi/MidiEventsSource.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/events/UidGenerator.h"
#include "tests/support/InstrumentTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/RecordingVstHost.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/VstPluginRig.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Felu::Test {

// The instrument class the engine builds, with what tests need to reach inside.
class TestableInstrument : public Vudarar::KeyboardStateMidiProcessor<VorInstrument> {
public:
    using Vudarar::KeyboardStateMidiProcessor<VorInstrument>::KeyboardStateMidiProcessor;

    float* tail() { return declickTail; }
    float* last() { return lastOutput; }
    SmoothedGain& left() { return leftGain; }
    SmoothedGain& right() { return rightGain; }
    SmoothedGain& wet() { return wetGain; }
    LinearFade& fade() { return primaryFade; }
    std::int64_t silentSamples() const { return silentSamplesLeft; }
    bool noLayerWasTicked() const { return noLayerTicked.load(); }
    bool keptAliveLayerWasTicked() const { return keepAliveLayerTicked.load(); }
    int getSpanLimit() const { return spanLimit; }
    void setRule(bool& rule, bool on) { rule = on; }
    bool& ruleDontRenderBypassed() { return dontRenderBypassedLayers; }
    bool& ruleDontRenderIdle() { return dontRenderIdleLayers; }
    bool& ruleDontProcessModsOnBypassed() { return dontProcessModsOnBypassedLayers; }
    bool& ruleDontProcessModsOnIdle() { return dontProcessModsOnIdleLayers; }
    bool& exclusiveSolo() { return exclusiveLayerSolo; }
    Vudarar::IBlockSizeBuffers& layerScratchBuffers() { return layerScratch; }
};

// The engine plug-in object with the engine's hooks the instrument reaches made observable.
class InstrumentHostPlugin : public TestVstPlugin {
public:
    using TestVstPlugin::TestVstPlugin;

    void notifyParameterChanged(VstInt32 index) override { notified.push_back(index); }
    bool beginEdit(VstInt32 index) override
    {
        ++engineEdits;
        return TestVstPlugin::beginEdit(index);
    }
    bool endEdit(VstInt32 index) override
    {
        ++engineEdits;
        return TestVstPlugin::endEdit(index);
    }

    // With `engineValues` not empty they are the engine's parameters (as the engine facade keeps
    // them) and every set is recorded; otherwise the instrument's own parameters answer.
    void setParameter(VstInt32 index, float value) override
    {
        if (engineValues.empty()) {
            TestVstPlugin::setParameter(index, value);
            return;
        }
        engineSets.emplace_back(index, value);
        if (index >= 0 && static_cast<std::size_t>(index) < engineValues.size())
            engineValues[static_cast<std::size_t>(index)] = value;
    }
    float getParameter(VstInt32 index) override
    {
        if (engineValues.empty())
            return TestVstPlugin::getParameter(index);
        return index >= 0 && static_cast<std::size_t>(index) < engineValues.size()
            ? engineValues[static_cast<std::size_t>(index)]
            : 0.0f;
    }

    std::vector<VstInt32> notified;
    int engineEdits = 0;
    std::vector<float> engineValues;
    std::vector<std::pair<VstInt32, float>> engineSets;
};

// The engine side of the project: the rig's description and the plug-in's configuration.
class RigProjectOwner : public VorProjectOwner {
public:
    Vudarar::PluginDescription* getPluginDescription() override { return description; }
    Vudarar::Configuration* getConfiguration() override { return configuration; }
    std::string getDataFolder() override { return dataFolder; }
    Vudarar::HostRunnableQueue* getRunnableQueue() override { return queue; }
    picoevents::Event<std::string&>* getScriptEvaluationRequest() override { return nullptr; }

    Vudarar::PluginDescription* description = nullptr;
    Vudarar::Configuration* configuration = nullptr;
    Vudarar::HostRunnableQueue* queue = nullptr;
    std::string dataFolder;
};

// A stereo block of `frames` samples: inputs and outputs, the outputs cleared before each use.
struct StereoBlock {
    explicit StereoBlock(int frames)
        : frames(frames), inL(static_cast<std::size_t>(frames)), inR(static_cast<std::size_t>(frames)),
          outL(static_cast<std::size_t>(frames)), outR(static_cast<std::size_t>(frames))
    {
    }
    float** inputs()
    {
        inPointers = { inL.data(), inR.data() };
        return inPointers.data();
    }
    float** outputs()
    {
        outPointers = { outL.data(), outR.data() };
        return outPointers.data();
    }
    void clearOutputs()
    {
        std::fill(outL.begin(), outL.end(), 0.0f);
        std::fill(outR.begin(), outR.end(), 0.0f);
    }
    void fillInputs(float left, float right)
    {
        std::fill(inL.begin(), inL.end(), left);
        std::fill(inR.begin(), inR.end(), right);
    }

    int frames;
    std::vector<float> inL, inR, outL, outR;
    std::array<float*, 2> inPointers {};
    std::array<float*, 2> outPointers {};
};

// A block's MIDI: fixed records handed to the instrument as an event source.
class BlockMidi {
public:
    static constexpr int kCapacity = 64;

    BlockMidi() { pointers.fill(nullptr); }
    void add(int position, unsigned char status, unsigned char data1, unsigned char data2)
    {
        if (count >= kCapacity)
            return;
        Vudarar::makeVstMidiEvent(records[static_cast<std::size_t>(count)], status, data1, data2, 0, position);
        pointers[static_cast<std::size_t>(count)] = reinterpret_cast<VstEvent*>(&records[static_cast<std::size_t>(count)]);
        ++count;
        source.setEvents(pointers.data(), count);
    }
    void clear()
    {
        count = 0;
        source.setEvents(pointers.data(), 0);
    }
    Vudarar::IMidiEventsSource& events() { return source; }

private:
    std::array<VstMidiEvent, kCapacity> records {};
    std::array<VstEvent*, kCapacity> pointers {};
    int count = 0;
    Vudarar::MidiEventsSource source;
};

class InstrumentRig {
public:
    // An output gain of 2 makes the default Level (0.5) unity, as in the factory content.
    static constexpr const char* kBaseDescription =
        R"({"name":"Felu Instrument","productName":"Felu","vendorName":"Felu Vendor","vstid":"FELI",)"
        R"("numOutputs":2,"numInputs":2,"isSynth":true,"controlRate":128,"instrumentOutputGain":2.0})";

    // `overrides` are laid over the base description; the instrument is started and made
    // primary at `sampleRate` (no settings loaded: call loadSettings when needed).
    explicit InstrumentRig(const std::string& overrides = "{}", float sampleRate = 48000.0f, bool registerKinds = true)
    {
        InstrumentCallLog::get().clear();
        Vudarar::JsonPluginDescription base(kBaseDescription);
        Vudarar::JsonPluginDescription extra(overrides);
        base.mergeFrom(extra);
        picojson::value merged;
        base.getState(merged);
        description.setState(merged);
        description.dataFolder = dataFolder.str();

        events = new PluginEvents();
        plugin = std::make_unique<InstrumentHostPlugin>(host.callback(), events, &description, &parameters, nullptr);
        plugin->setSampleRate(sampleRate);

        projectOwner.description = &description;
        projectOwner.configuration = plugin->getConfiguration();
        projectOwner.queue = &plugin->getRunnableQueue();
        projectOwner.dataFolder = dataFolder.str();
        project = std::make_unique<VorProject>(&projectOwner);
        project->loadEngineSettings();

        if (registerKinds)
            registerInstrumentTestKinds();
        instrument = std::make_unique<TestableInstrument>(events, project.get(), "instrument");
        plugin->attachInstrument(instrument.get());
        instrument->setSampleRate(sampleRate);
        instrument->start();
        instrument->makePrimary(true);
    }

    ~InstrumentRig()
    {
        if (plugin != nullptr)
            plugin->attachInstrument(nullptr);
        instrument.reset();
        project.reset();
        plugin.reset();
        VorInstrument::installLayerCreator(previousLayerCreator);
    }

    InstrumentRig(const InstrumentRig&) = delete;
    InstrumentRig& operator=(const InstrumentRig&) = delete;

    // Runs one block (outputs cleared first, as the engine does).
    void process(StereoBlock& block, bool withInputs = true)
    {
        block.clearOutputs();
        instrument->process(midi.events(), withInputs ? block.inputs() : nullptr, block.outputs(), block.frames);
        midi.clear();
    }
    // Runs the UI thread's queues and timers once.
    void runUiQueue()
    {
        plugin->getUiCallbackQueue().drain();
        plugin->getRunnableQueue().drain();
        time.advanceAndTick(std::chrono::milliseconds(110));
    }

    // Both output gains at `gain`, settled (skips the glide from 0 after start).
    void settleGains(float gain = 1.0f)
    {
        for (VorInstrument::SmoothedGain* smoothed : { &instrument->left(), &instrument->right() }) {
            smoothed->target = gain;
            smoothed->jump();
        }
    }
    // The next `count` samples of the left output, block by block.
    std::vector<float> renderLeft(int count, int blockSize, bool withInputs = true)
    {
        std::vector<float> rendered;
        StereoBlock block(blockSize);
        while (static_cast<int>(rendered.size()) < count) {
            process(block, withInputs);
            rendered.insert(rendered.end(), block.outL.begin(), block.outL.end());
        }
        rendered.resize(static_cast<std::size_t>(count));
        return rendered;
    }

    // A test layer under `uid` (taken before the layer joins the rack).
    InstrumentTestLayer* addLayer(const std::string& uid)
    {
        nextTestLayerUid() = uid;
        return static_cast<InstrumentTestLayer*>(instrument->addLayer());
    }

    // The layer creator in place before the rig, put back when it goes.
    VorInstrument::LayerCreator previousLayerCreator = VorInstrument::getLayerCreator();
    ScopedManualTime time;
    ScopedSteppingUidTime uidTime;
    ScopedUiThread uiThread;
    ScopedAlertSink alerts;
    TempDir dataFolder;
    RecordingVstHost host;
    Vudarar::JsonPluginDescription description;
    TestParametersDescription parameters;
    PluginEvents* events = nullptr;
    std::unique_ptr<InstrumentHostPlugin> plugin;
    RigProjectOwner projectOwner;
    std::unique_ptr<VorProject> project;
    std::unique_ptr<TestableInstrument> instrument;
    BlockMidi midi;
};

// The host's audio thread for concurrency tests: blocks of `frames` with a note starting at
// the top and another ending halfway, until stopped (at the latest when it goes).
class RenderThread {
public:
    static constexpr int kLowestNote = 48;
    static constexpr int kNoteSpan = 24;
    static constexpr unsigned char kVelocity = 100;

    RenderThread(InstrumentRig& rig, int frames)
        : thread([this, &rig, frames] {
              StereoBlock block(frames);
              BlockMidi midi;
              int note = 0;
              while (!done.load(std::memory_order_acquire)) {
                  midi.clear();
                  midi.add(0, 0x90, static_cast<unsigned char>(kLowestNote + note % kNoteSpan), kVelocity);
                  midi.add(frames / 2, 0x80, static_cast<unsigned char>(kLowestNote + (note + kNoteSpan - 1) % kNoteSpan), 0);
                  ++note;
                  block.clearOutputs();
                  rig.instrument->process(midi.events(), block.inputs(), block.outputs(), block.frames);
                  for (std::size_t i = 0; i < block.outL.size(); ++i)
                      if (!std::isfinite(block.outL[i]) || !std::isfinite(block.outR[i]))
                          finite.store(false, std::memory_order_relaxed);
                  blocks.fetch_add(1, std::memory_order_release);
              }
          })
    {
    }
    ~RenderThread() { stop(); }
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Returns once `count` more blocks have run.
    void waitForBlocks(int count)
    {
        const int target = blocks.load(std::memory_order_acquire) + count;
        while (blocks.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    }
    void stop()
    {
        done.store(true, std::memory_order_release);
        if (thread.joinable())
            thread.join();
    }
    // Whether every sample rendered so far was finite.
    bool allFinite() const { return finite.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread thread;
};

} // namespace Felu::Test

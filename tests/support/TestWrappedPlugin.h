/*
 * Lets wrapper tests run a hosted plug-in without loading a real one. TestWrapper turns a JSON
 * description into a TestWrappedPlugin, which multiplies audio by a fixed gain and logs parameter
 * calls, chunks and MIDI events. The plug-in's own description has the form the wrapper reads, so
 * a plug-in can be built again from it. Tests reach the logs through hosted().
 */
#pragma once
// A small hosted plug-in and a concrete wrapper module around it, for the VST-to-effect
// wrapper's tests. The plug-in scales its input and records what it is sent.
// Header-only; link vor_effects.

#include "engine/modules/effects/VorVstToEffectWrapper.h"
#include "framework/state/JsonHelpers.h"
#include "framework/platform/Vst2Interface.h"
#include "tests/support/TestEffects.h"

#include <picojson.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

// Built from {"gain": g, "parameters": n}; anything without "parameters" builds nothing.
class TestWrappedPlugin : public VorVstToEffectWrapper::WrappedPlugin {
public:
    static constexpr std::size_t kRecordedEvents = 512;

    // The count must not be negative, as it becomes the vector's size. Three parameters start at
    // 0.1, 0.2 and 0.3, while getParameterDefault() reports 0.05, 0.1 and 0.15, so a test can tell
    // current values from defaults.
    TestWrappedPlugin(float gain, int parameterCount) : gain(gain), values(static_cast<std::size_t>(parameterCount))
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = 0.1f * static_cast<float>(i + 1);
    }

    int getNumChannels() override { return 2; }
    int getNumParameters() override { return static_cast<int>(values.size()); }
    float getParameterDefault(int index) override { return 0.05f * static_cast<float>(index + 1); }
    std::string getParameterName(int index) override { return "W" + std::to_string(index); }
    std::string getParameterDisplay(int index) override { return "w" + std::to_string(index); }
    // The chunk is kept as given and handed back by getChunk(); it changes neither the gain nor
    // the parameter values.
    void setChunk(const picojson::value& value) override
    {
        chunk = value;
        ++chunksSet;
    }
    picojson::value getChunk() override { return chunk; }
    picojson::value getDescription() override
    {
        picojson::object description;
        description["gain"] = picojson::value(static_cast<double>(gain));
        // Stored as an integer because createWrappedPlugin() refuses any other number type.
        // Current values and the chunk are not part of the description.
        description["parameters"] = picojson::value(static_cast<std::int64_t>(values.size()));
        return picojson::value(description);
    }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    // Does no range check, unlike setParameter(): the index must be below getNumParameters().
    float getParameter(int index) override { return values[static_cast<std::size_t>(index)]; }
    void setParameter(int index, float value) override
    {
        if (index >= 0 && static_cast<std::size_t>(index) < values.size())
            values[static_cast<std::size_t>(index)] = value;
        // Counts ignored calls too, so an index out of range still shows up here.
        ++parameterCalls;
    }
    void processEvents(VstEvents* events) override
    {
        if (events == nullptr)
            return;
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            // The event type is not looked at, so lists sent here must hold MIDI events only.
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
            // One writer at a time: the slot is filled before the count moves past it. Events
            // after the 512th are dropped.
            const std::size_t slot = recorded.load(std::memory_order_relaxed);
            if (slot < kRecordedEvents) {
                statuses[slot] = static_cast<std::uint8_t>(midi->midiData[0]);
                notes[slot] = static_cast<std::uint8_t>(midi->midiData[1]);
                frames[slot] = midi->deltaFrames;
                recorded.store(slot + 1, std::memory_order_relaxed);
            }
        }
        // Empty lists count as well; a null list does not.
        eventLists.fetch_add(1, std::memory_order_relaxed);
    }
    void processReplacing(float** inputs, float** outputs, int count) override
    {
        // Overwrites the outputs: at gain 0.5, an input of 0.5 gives 0.25.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                outputs[c][i] = inputs[c][i] * gain;
        renders.fetch_add(1, std::memory_order_relaxed);
    }

    const float gain;
    std::vector<float> values;
    picojson::value chunk;
    int chunksSet = 0;
    int starts = 0;
    int stops = 0;
    int parameterCalls = 0;
    std::atomic<std::size_t> recorded { 0 };
    std::array<std::uint8_t, kRecordedEvents> statuses {};
    std::array<std::uint8_t, kRecordedEvents> notes {};
    std::array<VstInt32, kRecordedEvents> frames {};
    std::atomic<int> eventLists { 0 };
    std::atomic<int> renders { 0 };
};

class TestWrapper : public VorVstToEffectWrapper {
public:
    TestWrapper(IVorInstrument* instrument, const std::string& uid) : VorVstToEffectWrapper(instrument, uid) {}

    const VorPluginInfo* getPluginInfo() override { return &kGainEffectInfo; }
    std::unique_ptr<WrappedPlugin> createWrappedPlugin(const picojson::value& description) override
    {
        // Counts attempts, including those that return null below.
        ++creations;
        const picojson::value* count = Vudarar::jsonMember(description, "parameters");
        // The count must be a JSON integer: 3 is accepted, while "3", 2.5 or a missing member
        // builds nothing.
        if (count == nullptr || !count->is<std::int64_t>())
            return nullptr;
        // Stays at 1.0, which passes the input through unchanged, when the description has no
        // gain.
        double gain = 1.0;
        if (const picojson::value* g = Vudarar::jsonMember(description, "gain"))
            Vudarar::jsonReadNumber(*g, gain);
        return std::make_unique<TestWrappedPlugin>(static_cast<float>(gain), static_cast<int>(count->get<std::int64_t>()));
    }

    // The cast holds because createWrappedPlugin() makes no other type; null stays null.
    TestWrappedPlugin* hosted() const { return static_cast<TestWrappedPlugin*>(getWrappedPlugin()); }

    int creations = 0;
};

} // namespace Felu::Test

#pragma once
// The engine facade with a test instrument: an EngineVst subclass that reads its
// content from a given folder and builds a CountingInstrument (counting stop and
// destruction, throwing from its block on request). Shared by the engine tests and
// the editor harness. Built and driven on the test's UI thread.

#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/midi/KeyboardStateMidiProcessor.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace Felu::Test {

// How often the substituted instrument was stopped and destroyed.
struct InstrumentCounts {
    int stops = 0;
    int destructions = 0;
};

// The engine's instrument class, counting stop and destruction, throwing from its block on request.
class CountingInstrument : public Vudarar::KeyboardStateMidiProcessor<VorInstrument> {
public:
    CountingInstrument(PluginEvents* events, VorProject* project, InstrumentCounts& counts)
        : Vudarar::KeyboardStateMidiProcessor<VorInstrument>(events, project, EngineVst::kInstrumentName),
          counts(counts)
    {
    }
    ~CountingInstrument() override { ++counts.destructions; }

    void stop() override
    {
        ++counts.stops;
        Vudarar::KeyboardStateMidiProcessor<VorInstrument>::stop();
    }
    void processReplacing(Vudarar::IMidiEventsSource& events, float** inputs, float** outputs, int frames) override
    {
        blocks.fetch_add(1);
        if (throwInNextBlock.exchange(false))
            throw std::runtime_error("block failed");
        Vudarar::KeyboardStateMidiProcessor<VorInstrument>::processReplacing(events, inputs, outputs, frames);
    }
    using Vudarar::KeyboardStateMidiProcessor<VorInstrument>::setState;
    bool setState(const picojson::value& state) override
    {
        if (duringStateLoad)
            duringStateLoad();
        return Vudarar::KeyboardStateMidiProcessor<VorInstrument>::setState(state);
    }

    std::atomic<bool> throwInNextBlock { false };
    std::atomic<int> blocks { 0 };
    // Runs at the start of every whole-state load (UI thread).
    std::function<void()> duringStateLoad;

private:
    InstrumentCounts& counts;
};

class TestEngine : public EngineVst {
public:
    TestEngine(audioMasterCallback host, Vudarar::PluginDescription* description,
               Vudarar::ParametersDescription* parameters, std::string contentPath, InstrumentCounts& counts)
        : EngineVst(host, description, parameters), contentPath(std::move(contentPath)), counts(counts)
    {
    }

    std::string getDataFilePath() override { return contentPath; }
    bool shouldLoadInitialPreset() override { return loadsInitialPreset; }
    CountingInstrument* counting() const { return static_cast<CountingInstrument*>(getInstrument()); }

    bool loadsInitialPreset = true;

protected:
    VorInstrument* createInstrument(VorProject* project) override
    {
        return new CountingInstrument(getPluginEvents(), project, counts);
    }

private:
    std::string contentPath;
    InstrumentCounts& counts;
};

} // namespace Felu::Test

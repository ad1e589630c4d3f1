// Cost of the engine plug-in object's block path at each oversampling setting, and of a large state request.
// Run: build/bench/plugin_bench (add --benchmark_filter=<regex> for some cases)

#include "framework/threading/Executionner.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/events/LocalEvents.h"
#include "framework/state/ParametersDescription.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/VstPlugin.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Cost of the engine plug-in object's block path with a pass-through instrument
// at every oversampling setting (each decimator stage costs about 10 multiply-adds
// per stage output sample), and of answering the host's state request for a large state.

namespace {

using namespace Vudarar;

// Builds a VstPlugin around a stub instrument and a JSON description, then times two of its calls:
// processReplacing on 512-frame stereo blocks and getChunk with a 1 MiB payload in the
// instrument's state. Each benchmark creates its PluginObject before the timed loop, so
// construction and teardown are not measured. The benchmark argument reaches the plug-in through
// the description, as a decimator count in one case and a compression flag in the other.
constexpr int kFrames = 512;
constexpr float kBenchRate = 48000.0f;
constexpr std::size_t kLargeStateBytes = 1 << 20;

// Copies its inputs to its outputs (or writes a quiet ramp without inputs).
class PassThroughInstrument : public InternalPlugin {
public:
    explicit PassThroughInstrument(LocalEvents* owner) : InternalPlugin(owner, nullptr, "bench") {}

    // Filled by the state benchmark and added to the saved state by getState; it stays empty in
    // the block benchmark.
    std::string payload;

    std::string getPath() override { return "@BENCH"; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::string getPluginName(bool) override { return "Bench"; }
    int getNumParameters() override { return 0; }
    std::string getParameterName(int) override { return std::string(); }
    void applyParameter(int, float) override {}
    // Touches just the frames from start to start + length - 1, at the same index in input and
    // output. Without inputs the ramp goes from 0 to 0.063 and repeats every 64 frames; it follows
    // the block index, so splitting a block does not change it.
    void renderSubBlockReplacing(float** inputs, float** outputs, int start, int length) override
    {
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + length; ++i)
                outputs[c][i] = inputs != nullptr ? inputs[c][i] : 1e-3f * static_cast<float>(i & 63);
    }
    void renderSubBlock(float** inputs, float** outputs, int start, int length) override
    {
        renderSubBlockReplacing(inputs, outputs, start, length);
    }
    // The base call comes first because get<picojson::object>() needs a value that already holds
    // an object; the payload then joins whatever the base wrote.
    void getState(picojson::value& object) override
    {
        InternalPlugin::getState(object);
        object.get<picojson::object>()["payload"] = picojson::value(payload);
    }
};

class NoParameters : public ParametersDescription {
public:
    int getNumParameters() const override { return 0; }
    std::string getParameterName(int) const override { return std::string(); }
    bool isParameterAutomatable(int) const override { return false; }
    bool getParameterFlag(int, int) const override { return false; }
};

// One plug-in object with its description, data folder and instrument.
class PluginObject {
public:
    // The random suffix keeps the folders of separate objects apart. The description and its data
    // folder are set before the plug-in is constructed, and the sample rate and block size before
    // resume().
    PluginObject(int numDecimators, bool compressed)
        : folder(std::filesystem::temp_directory_path() / ("felu-plugin-bench-" + std::to_string(std::random_device {}())))
    {
        std::filesystem::create_directories(folder);
        description = std::make_unique<JsonPluginDescription>(
            R"({"name":"Bench","numInputs":2,"numOutputs":2,"hasMidiOut":false,"numDecimators":)"
            + std::to_string(numDecimators) + R"(,"useCompression":)" + (compressed ? "true" : "false") + "}");
        description->dataFolder = folder.string();
        auto* events = new LocalEvents();
        instrument = std::make_unique<PassThroughInstrument>(events);
        plugin = std::make_unique<VstPlugin>(nullptr, events, description.get(), &parameters, instrument.get());
        plugin->setSampleRate(kBenchRate);
        plugin->setBlockSize(kFrames);
        plugin->resume();
    }
    // The plug-in goes first because it was given raw pointers to the instrument, description and
    // parameters. The folder goes last, once its users are gone.
    ~PluginObject()
    {
        plugin.reset();
        instrument.reset();
        destroyExecutionners(nullptr);
        // The error_code overload reports a failed removal instead of throwing, which would end
        // the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::unique_ptr<JsonPluginDescription> description;
    NoParameters parameters;
    std::unique_ptr<PassThroughInstrument> instrument;
    std::unique_ptr<VstPlugin> plugin;
};

// The argument is the number of decimators, 0 to 4.
void BM_ProcessReplacing(benchmark::State& state)
{
    const int numDecimators = static_cast<int>(state.range(0));
    PluginObject engine(numDecimators, false);
    std::vector<float> in0(kFrames, 0.25f), in1(kFrames, -0.25f), out0(kFrames), out1(kFrames);
    float* inputs[] = { in0.data(), in1.data() };
    float* outputs[] = { out0.data(), out1.data() };
    for (auto _ : state) {
        engine.plugin->processReplacing(inputs, outputs, kFrames);
        benchmark::DoNotOptimize(out0.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    // Seconds of 48 kHz audio per second of processing.
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / kBenchRate, benchmark::Counter::kIsRate);
    // Worked out from the argument, not measured: 4 decimators give 40.
    state.counters["decimator_macs_per_sample"] = 10.0 * numDecimators;
}
BENCHMARK(BM_ProcessReplacing)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_GetChunkOfALargeState(benchmark::State& state)
{
    const bool compressed = state.range(0) != 0;
    PluginObject engine(0, compressed);
    // The fixed seed gives both rows the same payload.
    std::mt19937 generator(7);
    std::string payload(kLargeStateBytes, 'a');
    // Sixteen equally likely letters, a to p, carry 4 bits per byte, so compression can save about
    // half at best. None of them needs escaping in JSON.
    for (char& c : payload)
        c = static_cast<char>('a' + generator() % 16);
    engine.instrument->payload = payload;
    std::size_t bytes = 0;
    for (auto _ : state) {
        void* data = nullptr;
        bytes = static_cast<std::size_t>(engine.plugin->getChunk(&data, false));
        benchmark::DoNotOptimize(data);
    }
    // Throughput counts payload bytes, not chunk bytes, so the plain and compressed rows compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeStateBytes));
    // Size returned by the last call, which shows how far compression shrank the state.
    state.counters["chunk_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetChunkOfALargeState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

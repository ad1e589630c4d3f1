// What a silent instance costs with each factory preset as its initial preset, after its tails have ended.
// Run: build/bench/idle_instance_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/BenchEngine.h"
#include "engine/content/MervicPluginDescription.h"
#include "framework/platform/DataFolder.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/state/JsonParametersDescription.h"
#include "framework/threading/Executionner.h"
#include "tests/support/FactoryContentCopy.h"
#include "tests/support/HostEventList.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// What a silent instance costs with each factory preset as its initial preset: the engine
// opened over a copy of the factory content and prepared, one note played and released, then
// the argument's seconds of silence (10, and 30 for the longest reverb tails to end); each
// iteration renders one more second of silence. Process CPU time per second of audio, as a share of one core ("core%"), and the
// peak of the second rendered after the measured ones ("peak").

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kBlocksPerSecond = static_cast<int>(kRate) / kBlock;
constexpr double kNoteSeconds = 0.5;
constexpr int kShortSilenceSeconds = 10;
constexpr int kLongSilenceSeconds = 30;
constexpr unsigned char kNoteOn = 0x90;
constexpr unsigned char kNoteOff = 0x80;
constexpr unsigned char kNote = 60;
constexpr unsigned char kVelocity = 100;
constexpr double kPercent = 100.0;

// An engine opened over a copy of the factory content whose initial preset is `preset`.
struct IdleInstance {
    explicit IdleInstance(const std::string& preset)
        : dataFolderOverride("FELU_VIRUZ_DATA_DIR", data.str()),
          userFolderOverride(Vudarar::DataFolder::kOverrideVariable, userFolder.str())
    {
        Felu::Test::copyFactoryContent(data.path());
        const auto content = data.path() / "data.mvcz";
        picojson::value description;
        picojson::parse(description, Felu::Test::readFileBytes(content / "pluginDescription.json"));
        description.get<picojson::object>()["initialPreset"] = picojson::value(preset + ".mvcp");
        std::ofstream(content / "pluginDescription.json") << description.serialize();
        pluginDescription = std::make_unique<MervicPluginDescription>(content.string());
        parameters.setState(Felu::Test::readFileBytes(content / "parameters.json"));
        Vudarar::recordUiThread();
        engine = std::make_unique<BenchEngine>(pluginDescription.get(), &parameters, content.string());
        engine->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        engine->dispatcher(effSetSampleRate, 0, 0, nullptr, kRate);
        engine->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        engine->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        Vudarar::forgetUiThread();
    }
    ~IdleInstance()
    {
        Vudarar::recordUiThread();
        engine->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        engine.reset();
        Vudarar::setOpenPathRoots({});
        Vudarar::destroyExecutionners(nullptr);
    }

    void send(unsigned char status)
    {
        Felu::Test::HostEventList<1> events;
        events.add(0, status, kNote, kVelocity);
        engine->dispatcher(effProcessEvents, 0, 0, events.get(), 0.0f);
    }

    void renderBlocks(int blocks)
    {
        float* ins[2] = { inLeft.data(), inRight.data() };
        float* outs[2] = { left.data(), right.data() };
        for (int b = 0; b < blocks; ++b)
            engine->processReplacing(ins, outs, kBlock);
        benchmark::DoNotOptimize(left.data());
    }

    // Renders `blocks` blocks; answers the peak of both channels.
    float render(int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            float* ins[2] = { inLeft.data(), inRight.data() };
            float* outs[2] = { left.data(), right.data() };
            engine->processReplacing(ins, outs, kBlock);
            for (int i = 0; i < kBlock; ++i)
                peak = std::max({ peak, std::fabs(left[static_cast<std::size_t>(i)]),
                                  std::fabs(right[static_cast<std::size_t>(i)]) });
        }
        return peak;
    }

    Felu::Test::TempDir data;
    Felu::Test::TempDir userFolder;
    Felu::Test::ScopedEnv dataFolderOverride;
    Felu::Test::ScopedEnv userFolderOverride;
    std::unique_ptr<MervicPluginDescription> pluginDescription;
    Vudarar::JsonParametersDescription parameters;
    std::unique_ptr<BenchEngine> engine;
    std::vector<float> inLeft = std::vector<float>(kBlock);
    std::vector<float> inRight = std::vector<float>(kBlock);
    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
};

void BM_IdleInstance(benchmark::State& state, const std::string& preset)
{
    IdleInstance instance(preset);
    instance.send(kNoteOn);
    instance.render(static_cast<int>(kNoteSeconds * kBlocksPerSecond));
    instance.send(kNoteOff);
    instance.render(static_cast<int>(state.range(0)) * kBlocksPerSecond);
    for (auto _ : state)
        instance.renderBlocks(kBlocksPerSecond);
    state.SetItemsProcessed(state.iterations() * kBlocksPerSecond * kBlock);
    state.counters["peak"] = instance.render(kBlocksPerSecond);
    // Seconds of CPU per second of audio, in percent of one core.
    state.counters["core%"] = benchmark::Counter(static_cast<double>(state.iterations()) / kPercent,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One case per factory preset, named after it.
const bool kRegistered = [] {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(FELU_FACTORY_CONTENT_DIR) / "data.mvcz" / "presets", error))
        if (entry.path().extension() == ".mvcp")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        benchmark::RegisterBenchmark(("BM_IdleInstance/" + name).c_str(), BM_IdleInstance, name)
            ->ArgName("silence")
            ->Arg(kShortSilenceSeconds)
            ->Arg(kLongSilenceSeconds)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

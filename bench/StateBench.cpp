// Cost of turning a large instrument state into stored text and back.
// Run: build/bench/state_bench (add --benchmark_filter=<regex> for some cases)

#include "framework/state/StateJsonWriter.h"
#include "framework/state/ZlibCodec.h"

#include <benchmark/benchmark.h>

#include <string>

// Cost of turning a large instrument state into stored text and back.

namespace {

// About 1 MB of text: 8 layers x 20 modules x 128 parameters.
constexpr int kLayers = 8;
constexpr int kModulesPerLayer = 20;
constexpr int kParametersPerModule = 128;

picojson::value makeState()
{
    picojson::array layers;
    for (int l = 0; l < kLayers; ++l) {
        picojson::array modules;
        for (int m = 0; m < kModulesPerLayer; ++m) {
            picojson::object module;
            module["tag"] = picojson::value("@Module" + std::to_string(m));
            module["uid"] = picojson::value("layer" + std::to_string(l) + "-module" + std::to_string(m));
            picojson::array parameters;
            for (int p = 0; p < kParametersPerModule; ++p)
                parameters.emplace_back(static_cast<double>((l * 31 + m * 17 + p) % 1000) / 997.0);
            module["params"] = picojson::value(parameters);
            modules.emplace_back(module);
        }
        picojson::object layer;
        layer["modules"] = picojson::value(modules);
        layer["name"] = picojson::value("Layer " + std::to_string(l));
        layers.emplace_back(layer);
    }
    picojson::object root;
    root["layers"] = picojson::value(layers);
    return picojson::value(root);
}

const picojson::value& state()
{
    static const picojson::value s = makeState();
    return s;
}

void BM_WriteState(benchmark::State& bm)
{
    std::size_t bytes = 0;
    for (auto _ : bm) {
        std::string text;
        Vudarar::StateJsonWriter::serialize(state(), text);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    bm.SetBytesProcessed(static_cast<int64_t>(bm.iterations() * bytes));
}
BENCHMARK(BM_WriteState)->Unit(benchmark::kMillisecond);

void BM_DeflateState(benchmark::State& bm)
{
    const std::string text = Vudarar::StateJsonWriter::toText(state());
    for (auto _ : bm) {
        auto packed = Vudarar::ZlibCodec::deflateFast(text);
        benchmark::DoNotOptimize(packed->data());
    }
    bm.SetBytesProcessed(static_cast<int64_t>(bm.iterations() * text.size()));
}
BENCHMARK(BM_DeflateState)->Unit(benchmark::kMillisecond);

void BM_InflateState(benchmark::State& bm)
{
    const std::string text = Vudarar::StateJsonWriter::toText(state());
    const std::string packed = *Vudarar::ZlibCodec::deflateFast(text);
    for (auto _ : bm) {
        auto result = Vudarar::ZlibCodec::inflate(packed, Vudarar::ZlibCodec::kStateInflateCap);
        benchmark::DoNotOptimize(result.data.data());
    }
    bm.SetBytesProcessed(static_cast<int64_t>(bm.iterations() * text.size()));
}
BENCHMARK(BM_InflateState)->Unit(benchmark::kMillisecond);

} // namespace

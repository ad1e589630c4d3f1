// Cost per stereo sample of the stereo delay at 48 kHz in 512-sample blocks: its eight
// loops (normal or frozen, filter only in the feedback path or not, filter present or not)
// and the capture-only path, on noise through the global voice.

#include "engine/modules/effects/builtin/time/VorDelay.h"
#include "tests/support/RatedInstrument.h"
#include "tests/support/TestModules.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr unsigned kSeed = 6142;

struct DelayRig {
    explicit DelayRig(bool filtered)
        : instrument(kRate), left(kBlock), right(kBlock), input(kBlock)
    {
        delay = Felu::Test::makeRunningModule<Vor::VorDelay>(VorPlugin::kGlobalLevel, &instrument, "delay");
        picojson::value settings;
        picojson::parse(settings, filtered ? R"({"hasFilter": true})" : R"({"hasFilter": false})");
        delay->getSettings()->setState(settings);
        delay->notifyVoicesSettingsChanged();
        std::mt19937 random(kSeed);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (float& sample : input)
            sample = noise(random);
    }

    void set(int index, float value)
    {
        delay->setParameter(index, value);
        delay->processControlRate();
    }

    void block()
    {
        std::copy(input.begin(), input.end(), left.begin());
        std::copy(input.rbegin(), input.rend(), right.begin());
        float* io[2] = { left.data(), right.data() };
        delay->renderSubBlockReplacing(io, io, 0, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }

    Felu::Test::RatedInstrument instrument;
    Felu::Test::ModuleHandle<Vor::VorDelay> delay;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> input;
};

// range(0): frozen; range(1): filter only in the feedback path; range(2): filter present.
void BM_DelayLoop(benchmark::State& state)
{
    DelayRig rig(state.range(2) != 0);
    rig.set(Vor::VorDelay::kPostFeedbackFilter, state.range(1) != 0 ? 1.0f : 0.0f);
    for (int i = 0; i < 200; ++i)
        rig.block();
    if (state.range(0) != 0)
        rig.set(Vor::VorDelay::kProcessMode, 1.0f);
    for (auto _ : state)
        rig.block();
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_DelayLoop)
    ->ArgNames({ "frozen", "postFb", "filter" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1 } });

void BM_DelayCaptureOnly(benchmark::State& state)
{
    DelayRig rig(true);
    rig.set(Vor::VorDelay::kProcessMode, 0.5f);
    for (auto _ : state)
        rig.block();
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_DelayCaptureOnly);

} // namespace

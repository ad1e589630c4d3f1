// A built-in effect created by tag with its global voice started, and the loop that renders
// blocks through that voice and reports samples; the benchmark thread plays UI and audio.

#pragma once

#include "bench/StereoRampBlock.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/kinds/VorEffect.h"
#include "framework/threading/Executionner.h"
#include "tests/support/RatedInstrument.h"
#include "tests/support/TestModules.h"

#include <benchmark/benchmark.h>
#include <picojson.h>

#include <string>

namespace Felu::Bench {

// One effect created by tag at `rate` with its global voice started after `settings`.
struct BenchEffect {
    BenchEffect(const char* tag, const std::string& settings, float rate) : instrument(rate)
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
        effect.reset(
            dynamic_cast<VorEffect*>(Vudarar::GlobalFactory<VorEffect>::getInstance().create(tag, &instrument, "fx")));
        if (!settings.empty() && effect->getSettings() != nullptr) {
            picojson::value value;
            picojson::parse(value, settings);
            effect->getSettings()->setState(value);
        }
        effect->start();
        effect->assignProcessingLevel(VorPlugin::kGlobalLevel);
        effect->restartVoices(false, true);
    }

    VorPlugin::VorVoice* voice()
    {
        Vudarar::VoiceManagerLease lease(effect.get());
        return lease ? static_cast<VorPlugin::VorVoice*>(lease->getActiveVoice(0)) : nullptr;
    }

    Felu::Test::RatedInstrument instrument;
    Felu::Test::ModuleHandle<VorEffect> effect;
};

// Renders `frames`-sample ramp blocks through the effect's voice in place, calling
// `beforeBlock(voice)` ahead of each; reports samples processed.
template <typename BeforeBlock>
void renderVoiceBlocks(benchmark::State& state, BenchEffect& fx, int frames, BeforeBlock beforeBlock)
{
    VorPlugin::VorVoice* voice = fx.voice();
    if (voice == nullptr) {
        state.SkipWithError("no voice");
        return;
    }
    StereoRampBlock block(frames);
    for (auto _ : state) {
        beforeBlock(voice);
        voice->render(block.io(), block.io(), 0, frames);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace Felu::Bench

#pragma once
// A parallel chain (or bus) with gain effects and constant modulators, built and driven
// the way its owners do, and stereo buffers to render it over. Shared by the chain and bus suites.

#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TestEffects.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <string>
#include <vector>

namespace Felu::Test {

// Two channels of `frames` samples, left at `left` and right at `right`.
struct StereoBuffer {
    StereoBuffer(int frames, float left, float right)
        : samples { std::vector<float>(static_cast<std::size_t>(frames), left),
                    std::vector<float>(static_cast<std::size_t>(frames), right) }
    {
    }
    float** channels()
    {
        pointers[0] = samples[0].data();
        pointers[1] = samples[1].data();
        return pointers;
    }
    float at(int channel, int index) const
    {
        return samples[static_cast<std::size_t>(channel)][static_cast<std::size_t>(index)];
    }

    std::vector<float> samples[2];
    float* pointers[2] = { nullptr, nullptr };
};

// A test instrument with a link pool for the modulator voices.
class ChainInstrument : public TestInstrument {
public:
    static constexpr std::size_t kLinks = 64;

    ChainInstrument() { pool.grow(kLinks); }
    Vudarar::ModulationLinkPool* getModulationLinkPool() override { return &pool; }

    Vudarar::ModulationLinkPool pool;
};

template <typename Chain>
class ChainRig {
public:
    ChainRig() : chain(new Chain(&instrument, "chain")) {}

    // A gain effect appended to the chain's rack.
    GainEffect* add(float gain, const VorPluginInfo* record = &kGainEffectInfo)
    {
        auto* effect = new GainEffect(&instrument, "fx" + std::to_string(++added), record, gain);
        chain->adoptEffect(effect);
        return effect;
    }

    // A constant modulator at `level` appended to the chain's modulators.
    ConstantModulator* addModulator(int level)
    {
        auto* modulator = new ConstantModulator(&instrument, "mod" + std::to_string(++added));
        modulator->assignProcessingLevel(level);
        chain->adoptModulator(modulator);
        return modulator;
    }

    // Starts the chain at `level` with its effects and voices, as a rack does.
    void run(int level = VorPlugin::kGlobalLevel)
    {
        chain->start();
        chain->assignProcessingLevel(level);
        chain->restartVoices(false, true);
    }

    // Sets a chain parameter and runs the control tick that hands it to the voice.
    void set(int index, float value)
    {
        chain->setParameter(index, value);
        chain->processControlRate();
    }

    typename Chain::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(chain.get());
        return lease ? static_cast<typename Chain::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    // Renders the chain in place over `buffer` in spans of `span` samples.
    void render(StereoBuffer& buffer, int span = 64)
    {
        const int frames = static_cast<int>(buffer.samples[0].size());
        float** io = buffer.channels();
        for (int start = 0; start < frames; start += span)
            chain->renderSubBlock(io, io, start, std::min(span, frames - start));
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    ChainInstrument instrument;
    ModuleHandle<Chain> chain;
    int added = 0;
};

} // namespace Felu::Test

#pragma once
// The synth multi-effect chain driven alone through a stream record, with the stages isolated
// as a test asks, and the small measures its suites share (the peak is synthPeak). Test thread.

#include "dsp/effects/patch-parts/SynthMulti.h"
#include "dsp/effects/patch-parts/SynthMultiV2.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SynthPartRig.h" // synthPeak

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Felu::Test {

template <class Chain>
struct ChainRig {
    using SM = Ysk::Z5M::SynthMulti;

    explicit ChainRig(float rate = 48000.0f, int block = 128) : rig(rate, block), fx(nullptr, &rig.info) {}

    void set(std::initializer_list<std::pair<int, float>> settings)
    {
        for (const auto& s : settings)
            fx.setParameter(s.first, s.second);
    }
    // Only the delay taps reach the output: no pitch, reverb, compressor drive, wet EQ, envelope
    // or feedback; the mix fully wet.
    void delayOnly()
    {
        set({ { SM::kPitchOn, 0.0f }, { SM::kReverbOn, 0.0f }, { SM::kCompOn, 0.0f }, { SM::kWetEqOn, 0.0f },
              { SM::kEnvFdbkOn, 0.0f }, { SM::kEnvMixOn, 0.0f }, { SM::kFeedback, 0.0f }, { SM::kMix, 1.0f },
              { SM::kDelayMix, 1.0f } });
    }
    void prepare() { fx.prepare(&rig.info); }
    PartSignal run(const PartSignal& input, std::uint64_t flags = 0) { return rig.run(fx, input, flags); }
    float rate() const { return rig.info.sampleRate; }
    std::size_t frames(double seconds) const { return static_cast<std::size_t>(seconds * rig.info.sampleRate); }
    // Silence with a unit click at `at`, on the left, the right or both.
    PartSignal click(std::size_t total, std::size_t at, bool left = true, bool right = true) const
    {
        PartSignal s = PartRig::silence(total);
        s.left[at] = left ? 1.0f : 0.0f;
        s.right[at] = right ? 1.0f : 0.0f;
        return s;
    }

    PartRig rig;
    Chain fx;
};
using SynthMultiRig = ChainRig<Ysk::Z5M::SynthMulti>;
using SynthMultiV2Rig = ChainRig<Ysk::Z5M::SynthMultiV2>;

// The allocations a prepared chain makes, counted over: every parameter set to value(index),
// blocks of a tone, calls(), blocks, a prepare and blocks again (16 blocks of a tone run first,
// uncounted).
template <class Chain, class Value, class Calls>
std::size_t smAllocationsAfterPrepare(ChainRig<Chain>& r, Value value, Calls calls)
{
    constexpr int kBlock = 128;
    PartSignal in = r.rig.sine(220.0, 0.5f, kBlock);
    PartSignal out = PartRig::silence(kBlock);
    float* ins[2] = { in.left.data(), in.right.data() };
    float* outs[2] = { out.left.data(), out.right.data() };
    auto blocks = [&] {
        for (int b = 0; b < 16; ++b) {
            std::uint64_t flags = 0;
            r.fx.process(ins, outs, kBlock, &flags, 0);
        }
    };
    blocks();
    CountingAllocator::Scope scope;
    for (int i = 0; i < Chain::kNumParameters; ++i)
        r.fx.setParameter(i, value(i));
    blocks();
    r.fx.tempoChanged(Ysk::Z5M::TransportChange::kTempo, 0.0);
    calls();
    blocks();
    r.fx.prepare(&r.rig.info);
    blocks();
    return scope.allocations();
}

inline std::size_t smFirstAbove(const std::vector<float>& s, float threshold, std::size_t from)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (std::fabs(s[i]) > threshold)
            return i;
    return s.size();
}

// The index of the largest magnitude in from .. to.
inline std::size_t smPeakAt(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < to && i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[best]))
            best = i;
    return best;
}

inline bool smFinite(const PartSignal& s)
{
    for (std::size_t i = 0; i < s.left.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i]))
            return false;
    return true;
}

} // namespace Felu::Test

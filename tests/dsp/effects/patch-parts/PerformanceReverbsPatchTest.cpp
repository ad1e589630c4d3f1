// The DJ and algorithmic reverbs are reachable only through the library's patch host: these
// renders through a patch are their end-to-end check.

#include "dsp/effects/reverbs/AlgorithmicReverb.h"
#include "dsp/effects/reverbs/DJReverb.h"
#include "dsp/host/Z5PartSlot.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr double kPerformancePatchTempo = 90.0;
constexpr int kPerformancePatchBlock = 256;
constexpr int kPerformanceReverbPart = 1; // after the input part

// A patch holding one part of `type`, prepared at `rate`, the song starting one beat before 0.
struct PerformancePatch {
    PerformancePatch(const char* type, float rate) : host(rate, kPerformancePatchBlock)
    {
        Conformance::SongPosition::start(host.info, kPerformancePatchTempo, -1.0);
        // The host's input reaches the reverb through an input part ahead of it.
        host.insert("AudioInput");
        part = host.insert(type);
        hostIn.assign(2, std::vector<float>(static_cast<std::size_t>(kPerformancePatchBlock)));
        inputChannels[0] = hostIn[0].data();
        inputChannels[1] = hostIn[1].data();
        buffers.assign(8, std::vector<float>(static_cast<std::size_t>(kPerformancePatchBlock)));
        hostOut.assign(8, std::vector<float>(static_cast<std::size_t>(kPerformancePatchBlock)));
        for (int c = 0; c < 8; ++c) {
            channels[c] = buffers[static_cast<std::size_t>(c)].data();
            hostChannels[c] = hostOut[static_cast<std::size_t>(c)].data();
        }
    }
    // One block: `input` fed to the patch's first stereo pair, its output pair read back.
    void block(const float* input, std::vector<float>& left, std::vector<float>& right)
    {
        for (auto& b : hostOut)
            std::fill(b.begin(), b.end(), 0.0f);
        for (int i = 0; i < kPerformancePatchBlock; ++i)
            hostIn[0][static_cast<std::size_t>(i)] = hostIn[1][static_cast<std::size_t>(i)] = input[i];
        std::uint64_t flags = 0;
        host.streams.beginBlock(inputChannels, hostChannels, kPerformancePatchBlock, 0);
        host.patch.process(channels, channels, kPerformancePatchBlock, &flags, 0);
        host.streams.foldOutputs(kPerformancePatchBlock, 0);
        left.insert(left.end(), hostOut[0].begin(), hostOut[0].end());
        right.insert(right.end(), hostOut[1].begin(), hostOut[1].end());
        Conformance::SongPosition::advance(host.info, kPerformancePatchBlock);
    }
    PartPatch host;
    vqDSP* part = nullptr;
    std::vector<std::vector<float>> buffers, hostOut, hostIn;
    float* inputChannels[2] = {};
    float* channels[8] = {};
    float* hostChannels[8] = {};
};

struct PerformanceRender {
    std::vector<float> left, right;
    std::size_t allocations = 0; // made while the patch processed and took its parameters
    double energy(std::size_t from, std::size_t to) const
    {
        double e = 0.0;
        for (std::size_t i = from; i < to && i < left.size(); ++i)
            e += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        return e;
    }
    bool finite() const
    {
        for (std::size_t i = 0; i < left.size(); ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return false;
        return true;
    }
};

// A noise burst of `burstSeconds`, then silence, `seconds` in all; every `setEvery` blocks the
// given call runs between blocks.
template <typename Between>
PerformanceRender renderPerformancePatch(PerformancePatch& p, double seconds, double burstSeconds, Between between)
{
    const float rate = p.host.info.sampleRate;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const auto burst = static_cast<std::size_t>(burstSeconds * rate);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
    std::vector<float> input(frames, 0.0f);
    for (std::size_t i = 0; i < burst; ++i)
        input[i] = noise(rng);
    PerformanceRender out;
    out.left.reserve(frames + kPerformancePatchBlock);
    out.right.reserve(frames + kPerformancePatchBlock);
    CountingAllocator::Scope scope;
    int k = 0;
    for (std::size_t at = 0; at + kPerformancePatchBlock <= frames; at += kPerformancePatchBlock, ++k) {
        between(k);
        p.block(input.data() + at, out.left, out.right);
    }
    out.allocations = scope.allocations();
    return out;
}

float djModeValue(int mode)
{
    return static_cast<float>(mode) / static_cast<float>(DJReverb::kModes - 1);
}

} // namespace

TEST(PerformanceReverbsPatch, ThePartFactoryCreatesBothReverbsAsEffects)
{
    Z5ModuleFactory factory;
    vqStreamInfo info;
    for (const char* name : { "DJReverb", "AlgorithmicReverb" }) {
        Z5PartSlot slot;
        factory.create(&slot, name, nullptr, &info);
        const bool right = std::string(name) == "DJReverb" ? dynamic_cast<DJReverb*>(slot.module) != nullptr
                                                           : dynamic_cast<AlgorithmicReverb*>(slot.module) != nullptr;
        EXPECT_TRUE(right) << name;
        EXPECT_EQ(slot.kind, ModuleKind::kEffect) << name;
        EXPECT_EQ(factory.getKind(name), static_cast<int>(ModuleKind::kEffect)) << name;
    }
}

// The algorithmic reverb in a patch at both rates: the burst's reflections and tail ring on
// after it and fall silent; nothing allocates and every sample is finite.
TEST(PerformanceReverbsPatch, TheAlgorithmicReverbRingsAfterABurstAndFallsSilent)
{
    for (float rate : { 44100.0f, 48000.0f }) {
        PerformancePatch p("AlgorithmicReverb", rate);
        ASSERT_NE(p.part, nullptr);
        p.host.patch.setPartParameter(kPerformanceReverbPart, AlgorithmicReverb::kMix, 0.5f);
        p.host.patch.setPartParameter(kPerformanceReverbPart, AlgorithmicReverb::kEQOn, 1.0f);
        p.host.patch.prepare(&p.host.info);
        const PerformanceRender out = renderPerformancePatch(p, 9.0, 0.3, [&](int k) {
            if (k % 40 == 20)
                p.host.patch.setPartParameter(kPerformanceReverbPart, AlgorithmicReverb::kCompOn, (k / 40) % 2 == 0 ? 1.0f : 0.0f);
            if (k == 60)
                p.host.patch.setPartParameter(kPerformanceReverbPart, AlgorithmicReverb::kSize, 0.75f);
        });
        EXPECT_EQ(out.allocations, 0u) << rate;
        EXPECT_TRUE(out.finite()) << rate;
        const auto at = [rate](double s) { return static_cast<std::size_t>(s * rate); };
        EXPECT_GT(out.energy(at(0.35), at(1.0)), 1e-2) << rate;
        EXPECT_LT(out.energy(at(8.5), at(9.0)), 1e-6) << rate;
    }
}

// A part that faded out is prepared without a record by the patch's idle: it keeps its rate and
// block and sounds again when it comes back.
TEST(PerformanceReverbsPatch, TheAlgorithmicReverbSurvivesAFadeOutsPrepare)
{
    PerformancePatch p("AlgorithmicReverb", 48000.0f);
    ASSERT_NE(p.part, nullptr);
    p.host.patch.setPartParameter(kPerformanceReverbPart, AlgorithmicReverb::kMix, 1.0f);
    p.host.patch.prepare(&p.host.info);
    p.host.patch.setBypassAllEffects(true);
    renderPerformancePatch(p, 0.2, 0.0, [](int) {});
    p.host.patch.idle();
    auto* reverb = dynamic_cast<AlgorithmicReverb*>(p.part);
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->getSampleRate(), 48000.0f);
    EXPECT_EQ(reverb->getPreparedBlock(), kPerformancePatchBlock);
    p.host.patch.setBypassAllEffects(false);
    const PerformanceRender out = renderPerformancePatch(p, 1.0, 0.2, [](int) {});
    EXPECT_TRUE(out.finite());
    EXPECT_GT(out.energy(static_cast<std::size_t>(0.25 * 48000), 48000), 1e-3);
}

// Every mode switched on in a patch at both rates: the reverb answers the burst, rings on after
// it (Drop, Rise and TR Drop play back what they gathered) and falls silent; nothing allocates and every sample is finite.
TEST(PerformanceReverbsPatch, EveryDJReverbModeRingsAfterABurstAndFallsSilent)
{
    for (float rate : { 44100.0f, 48000.0f }) {
        for (int mode = 0; mode < DJReverb::kModes; ++mode) {
            PerformancePatch p("DJReverb", rate);
            ASSERT_NE(p.part, nullptr);
            p.host.patch.setPartParameter(kPerformanceReverbPart, DJReverb::kMode, djModeValue(mode));
            p.host.patch.setPartParameter(kPerformanceReverbPart, DJReverb::kDepth, 0.45f);
            p.host.patch.setPartParameter(kPerformanceReverbPart, DJReverb::kParam1, 0.4f);
            p.host.patch.prepare(&p.host.info);
            // Drop, Rise and TR Drop fill their tank while off and play it when switched on.
            const bool dropLike = mode == DJReverb::kDrop || mode == DJReverb::kRise || mode == DJReverb::kTRDrop;
            const int burstEnd = static_cast<int>(0.5 * rate) / kPerformancePatchBlock;
            const int onAt = dropLike ? burstEnd : 0;
            const PerformanceRender out = renderPerformancePatch(p, 12.0, 0.5, [&](int k) {
                if (k == onAt)
                    p.host.patch.setPartParameter(kPerformanceReverbPart, DJReverb::kOn, 1.0f);
                // Ducking plays its reverb while the fader is down.
                if (mode == DJReverb::kDucking && k == burstEnd)
                    p.host.patch.setPartParameter(kPerformanceReverbPart, DJReverb::kFader, 0.0f);
                if (k % 50 == 25)
                    p.host.patch.setPartParameter(kPerformanceReverbPart, DJReverb::kLPHP, 0.45f);
            });
            EXPECT_EQ(out.allocations, 0u) << mode << " at " << rate;
            EXPECT_TRUE(out.finite()) << mode << " at " << rate;
            const auto at = [rate](double s) { return static_cast<std::size_t>(s * rate); };
            EXPECT_GT(out.energy(at(0.55), at(1.0)), 1e-3) << mode << " at " << rate;
            EXPECT_LT(out.energy(at(11.5), at(12.0)), 1e-6) << mode << " at " << rate;
        }
    }
}

// Values outside 0..1 and NaN sent through the patch host leave the output finite.
TEST(PerformanceReverbsPatch, OutOfRangeValuesThroughThePatchLeaveTheOutputFinite)
{
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        PerformancePatch p("AlgorithmicReverb", 44100.0f);
        ASSERT_NE(p.part, nullptr);
        p.host.patch.prepare(&p.host.info);
        const float values[] = { -0.5f, 1.5f, nan };
        const PerformanceRender out = renderPerformancePatch(p, 1.0, 0.3, [&](int k) {
            for (int index = 0; index < AlgorithmicReverb::kNumParameters; ++index)
                p.host.patch.setPartParameter(kPerformanceReverbPart, index, values[(k + index) % 3]);
        });
        EXPECT_TRUE(out.finite());
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int mode = 0; mode < DJReverb::kModes; ++mode) {
        PerformancePatch p("DJReverb", 44100.0f);
        ASSERT_NE(p.part, nullptr);
        p.host.patch.setPartParameter(kPerformanceReverbPart, DJReverb::kMode, djModeValue(mode));
        p.host.patch.prepare(&p.host.info);
        p.host.patch.setPartParameter(kPerformanceReverbPart, DJReverb::kOn, 1.0f);
        const float values[] = { -0.5f, 1.5f, nan };
        const PerformanceRender out = renderPerformancePatch(p, 1.0, 0.3, [&](int k) {
            for (int index = 0; index < DJReverb::kNumParameters; ++index)
                if (index != DJReverb::kMode)
                    p.host.patch.setPartParameter(kPerformanceReverbPart, index, values[(k + index) % 3]);
        });
        EXPECT_TRUE(out.finite()) << mode;
    }
}

// The animated reverb as a part of the library's patch host: the patch's idle prepares a part
// that faded out without a record, and the reverb keeps its tempo and sounds again after it.

#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kAnimatedPatchRate = 48000.0f;
constexpr double kAnimatedPatchTempo = 90.0;
constexpr int kAnimatedPatchBlock = 256;
constexpr int kAnimatedPatchPart = 1; // after the input part

// A patch of an input part and an animated reverb; the host's input reaches the reverb through
// the input part, its output pair is read back.
struct AnimatedPatch {
    AnimatedPatch() : host(kAnimatedPatchRate, kAnimatedPatchBlock)
    {
        Conformance::SongPosition::start(host.info, kAnimatedPatchTempo, 0.0);
        host.insert("AudioInput");
        reverb = dynamic_cast<AnimatedReverb*>(host.insert("AnimatedReverb"));
        hostIn.assign(2, std::vector<float>(kAnimatedPatchBlock));
        buffers.assign(8, std::vector<float>(kAnimatedPatchBlock));
        hostOut.assign(8, std::vector<float>(kAnimatedPatchBlock));
        for (int c = 0; c < 8; ++c) {
            channels[c] = buffers[static_cast<std::size_t>(c)].data();
            hostChannels[c] = hostOut[static_cast<std::size_t>(c)].data();
        }
        inputChannels[0] = hostIn[0].data();
        inputChannels[1] = hostIn[1].data();
    }
    // `seconds` of blocks, a short burst at the start of each beat's first block when `bursts`;
    // answers the output energy.
    double render(double seconds, bool bursts)
    {
        double energy = 0.0;
        const int blocks = static_cast<int>(seconds * kAnimatedPatchRate / kAnimatedPatchBlock);
        for (int b = 0; b < blocks; ++b) {
            for (auto& c : hostIn)
                std::fill(c.begin(), c.end(), 0.0f);
            if (bursts && b % 8 == 0)
                for (int i = 0; i < 32; ++i)
                    hostIn[0][static_cast<std::size_t>(i)] = hostIn[1][static_cast<std::size_t>(i)] = 0.5f;
            for (auto& c : hostOut)
                std::fill(c.begin(), c.end(), 0.0f);
            std::uint64_t flags = 0;
            host.streams.beginBlock(inputChannels, hostChannels, kAnimatedPatchBlock, 0);
            host.patch.process(channels, channels, kAnimatedPatchBlock, &flags, 0);
            host.streams.foldOutputs(kAnimatedPatchBlock, 0);
            for (int i = 0; i < kAnimatedPatchBlock; ++i) {
                const double l = hostOut[0][static_cast<std::size_t>(i)], r = hostOut[1][static_cast<std::size_t>(i)];
                finite = finite && std::isfinite(l) && std::isfinite(r);
                energy += l * l + r * r;
            }
            Conformance::SongPosition::advance(host.info, kAnimatedPatchBlock);
        }
        return energy;
    }
    PartPatch host;
    AnimatedReverb* reverb = nullptr;
    std::vector<std::vector<float>> buffers, hostOut, hostIn;
    float* inputChannels[2] = {};
    float* channels[8] = {};
    float* hostChannels[8] = {};
    bool finite = true;
};

} // namespace

TEST(AnimatedReverbPatch, AFadedOutPartIsPreparedWithoutARecordAndKeepsItsTempo)
{
    AnimatedPatch p;
    ASSERT_NE(p.reverb, nullptr);
    p.host.patch.setPartParameter(kAnimatedPatchPart, AnimatedReverb::kMix, 1.0f);
    p.host.patch.setPartParameter(kAnimatedPatchPart, AnimatedReverb::kDelaySync, 1.0f);
    p.host.patch.prepare(&p.host.info);
    const double samplesPerBeat = kAnimatedPatchRate * 60.0 / kAnimatedPatchTempo;
    EXPECT_NEAR(p.reverb->getSamplesPerBeat(), samplesPerBeat, 1e-6);
    EXPECT_GT(p.render(0.5, true), 1e-3) << "the reverb answers before the fade";
    const std::int32_t syncedDelay = p.reverb->getDelayTarget();
    EXPECT_GT(syncedDelay, 0);

    p.host.patch.setBypassAllEffects(true);
    p.render(0.2, true);
    p.host.patch.idle(); // prepares the faded-out part without a record
    EXPECT_NEAR(p.reverb->getSamplesPerBeat(), samplesPerBeat, 1e-6) << "the tempo survives prepare(nullptr)";
    EXPECT_EQ(p.reverb->getDelayTarget(), syncedDelay) << "the synced delay keeps its length";

    p.host.patch.setBypassAllEffects(false);
    EXPECT_GT(p.render(1.0, true), 1e-3) << "the reverb sounds again";
    EXPECT_TRUE(p.finite);
    EXPECT_NEAR(p.reverb->getSamplesPerBeat(), samplesPerBeat, 1e-6);
}

/*
 * Runs the algorithmic reverb on the test's own thread while a second thread keeps calling into
 * the same object. One test goes through a patch, setting idle against processing and damping
 * changes; the other drives the reverb directly and polls its meters. Both share one helper, which
 * joins the second thread before returning, so the checks that follow see settled values.
 */
#include "dsp/effects/reverbs/AlgorithmicReverb.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kAlgorithmicConcurrencyRounds = 300;

// `other` repeats on a second thread until the audio thread has run its rounds.
template <typename Other, typename Audio>
void besideTheAlgorithmicReverb(Other&& other, Audio&& audio)
{
    // The only state the helper itself shares between the threads. The flag is tested before each
    // call, so `other` may run zero times if `audio` finishes first.
    std::atomic<bool> done { false };
    std::thread second([&] {
        while (!done.load(std::memory_order_acquire))
            other();
    });
    audio();
    done.store(true, std::memory_order_release);
    // Joining here keeps the captured references valid for as long as the thread uses them, and
    // makes its plain writes visible to the caller.
    second.join();
}

} // namespace

// The patch's idle recomputes the loop normalisation after damping changes while the audio
// thread processes and changes the damping.
TEST(PerformanceReverbsConcurrency, PatchIdleNormalisesTheLoopWhileProcessing)
{
    PartPatch host(48000.0f, 128);
    ASSERT_NE(host.insert("AlgorithmicReverb"), nullptr);
    host.patch.setPartParameter(0, AlgorithmicReverb::kMix, 1.0f);
    host.patch.prepare(&host.info);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(128, 0.0f));
    float* channels[8];
    for (int c = 0; c < 8; ++c)
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
    besideTheAlgorithmicReverb([&] { host.patch.idle(); },
                               [&] {
                                   for (int round = 0; round < kAlgorithmicConcurrencyRounds; ++round) {
                                       // The two cycles have lengths 10 and 7, so a pair of values
                                       // recurs only after 70 rounds: round 13 sets 0.3 and 0.6
                                       // (13 % 10 = 3, 13 % 7 = 6).
                                       host.patch.setPartParameter(0, AlgorithmicReverb::kLateDamping,
                                                                   static_cast<float>(round % 10) * 0.1f);
                                       host.patch.setPartParameter(0, AlgorithmicReverb::kLowDamping,
                                                                   static_cast<float>(round % 7) * 0.1f);
                                       std::uint64_t flags = 0;
                                       host.streams.beginBlock(nullptr, nullptr, 128, 0);
                                       host.patch.process(channels, channels, 128, &flags, 0);
                                   }
                               });
    auto* reverb = dynamic_cast<AlgorithmicReverb*>(host.patch.getPartModule(0));
    ASSERT_NE(reverb, nullptr);
    // Needed beside the check for a positive value, which infinity would pass.
    EXPECT_TRUE(std::isfinite(reverb->getPendingNormalisation()));
    EXPECT_GT(reverb->getPendingNormalisation(), 0.0f);
}

// Meters read on another thread while the audio thread raises them.
TEST(PerformanceReverbsConcurrency, MetersReadWhileProcessing)
{
    PartRig rig(48000.0f, 128);
    AlgorithmicReverb reverb(nullptr, &rig.info);
    reverb.prepare(&rig.info);
    const PartSignal in = rig.sine(440.0, 0.5f, 128);
    std::atomic<int> reads { 0 };
    // A plain bool is enough: only the second thread writes it, and it is read after the join.
    bool valid = true;
    besideTheAlgorithmicReverb(
        [&] {
            for (std::uint32_t id : { AlgorithmicReverb::kInputMeterLeftId, AlgorithmicReverb::kOutputMeterRightId }) {
                std::int64_t size = 0;
                const float v = *static_cast<const float*>(reverb.getData(id, &size));
                // NaN compares false with the limit, so finiteness is tested separately; the 1e-6
                // leaves room for rounding at full scale.
                if (!std::isfinite(v) || v > 1.0f + 1e-6f)
                    valid = false;
            }
            reads.fetch_add(1, std::memory_order_relaxed);
        },
        [&] {
            for (int round = 0; round < kAlgorithmicConcurrencyRounds; ++round)
                rig.run(reverb, in);
        });
    EXPECT_TRUE(valid);
}

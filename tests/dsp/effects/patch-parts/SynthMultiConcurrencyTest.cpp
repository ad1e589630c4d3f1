/*
 * Runs a prepared chain on two threads at once: the test's own thread plays the audio side,
 * setting mode parameters and processing blocks, while a second thread formats parameter values
 * and reads meters until told to stop. The two share the chain, a stop flag and a count of
 * formatted values. The reader starts first, the blocks wait for its first count, and the join
 * comes before any shared local goes away.
 */
#include "dsp/effects/patch-parts/SynthMulti.h"
#include "dsp/effects/patch-parts/SynthMultiV2.h"
#include "tests/dsp/effects/patch-parts/SynthMultiRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using SM = SynthMulti;

namespace {

// The owner's editing thread reads descriptors of the switched parameters and the meters while
// the audio thread switches modes and processes blocks; bounded by rounds.
template <class Chain>
void readWhileSwitching(int eqModeIndex)
{
    constexpr int kRounds = 200;
    ChainRig<Chain> r(48000.0f, 128);
    r.set({ { SM::kAutoClearOn, 1.0f }, { SM::kOutLimit, 0.5f } });
    r.prepare();
    std::atomic<bool> done { false };
    std::atomic<int> seen { 0 };
    std::thread reader([&] {
        const std::uint32_t ids[] = { fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"),
                                      fourCharCode("omtr"), fourCharCode("envF"), fourCharCode("trig"),
                                      SM::kTriggerNumberId };
        char text[32];
        while (!done.load(std::memory_order_acquire)) {
            // All but 74 are indices that the table test of SynthMulti expects to be dynamic, so
            // their descriptors can change under the reader.
            for (int index : { 9, 10, 11, 18, 28, 29, 62, 66, 68, 74 }) {
                const vqParameterInfo* info = r.fx.getParameterInfo(index);
                if (info != nullptr && info->type != nullptr) {
                    info->type->formatValue(text, sizeof(text), 0.5f);
                    seen.fetch_add(1, std::memory_order_relaxed);
                }
            }
            for (const std::uint32_t id : ids) {
                std::int64_t size = 0;
                const auto* value = static_cast<const float*>(r.fx.getData(id, &size));
                if (value != nullptr && *value > 1e9f)
                    seen.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    PartSignal in = r.rig.sine(220.0, 0.5f, 128);
    PartSignal out = PartRig::silence(128);
    float* ins[2] = { in.left.data(), in.right.data() };
    float* outs[2] = { out.left.data(), out.right.data() };
    // The blocks start once the reader has read, so that the two run side by side however the
    // threads are scheduled.
    while (seen.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    // The mode settings have periods of 4, 4, 3, 2 and 5 rounds, so a combination comes back only
    // after 60. Round 5, for example, sets 1/3, 1/3, 1, 1 and 0.
    for (int round = 0; round < kRounds; ++round) {
        const float step = static_cast<float>(round % 4) / 3.0f;
        r.fx.setParameter(SM::kMod1Mode, step);
        r.fx.setParameter(SM::kMod2Mode, step);
        r.fx.setParameter(SM::kTapMode, static_cast<float>(round % 3) * 0.5f);
        r.fx.setParameter(SM::kSync, static_cast<float>(round % 2));
        r.fx.setParameter(eqModeIndex, static_cast<float>(round % 5) / 31.0f);
        in.left[0] = round % 7 == 0 ? 1.0f : 0.0f; // bursts for the auto-clear indicator
        std::uint64_t flags = 0;
        r.fx.process(ins, outs, 128, &flags, 0);
    }
    // The reader holds references to the locals here, so it must be stopped and joined before the
    // function returns.
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_GT(seen.load(), 0);
}

} // namespace

TEST(SynthMultiConcurrency, DescriptorsAndMetersReadWhileTheAudioThreadSwitchesModes)
{
    // The EQ mode index is passed in because each chain class names its own.
    readWhileSwitching<SynthMulti>(SM::kEqMode);
    readWhileSwitching<SynthMultiV2>(SynthMultiV2::kEqMode);
}

#pragma once
// Renders an effect rig on a second thread, block after block under the processing mutex as the
// host's audio thread does, while the test thread edits it between blocks. Test thread only.

#include "tests/support/EffectRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace Felu::Test {

// Runs `edit(i)` on this thread `edits` times, each after one more block of a sine (through the
// note voice when the rig has one); every sample of the output stays finite.
template <typename Edit>
void renderWhileEditing(EffectRig& rig, int edits, Edit&& edit)
{
    constexpr int kSpan = static_cast<int>(EffectRig::kControlPeriod);
    VorPlugin::VorVoice* voice = rig.noteVoice;
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        std::vector<float> left(kSpan), right(kSpan);
        int n = 0;
        while (!done.load()) {
            for (int i = 0; i < kSpan; ++i) {
                left[static_cast<std::size_t>(i)] = std::sin(0.1f * static_cast<float>(n + i));
                right[static_cast<std::size_t>(i)] = -left[static_cast<std::size_t>(i)];
            }
            n += kSpan;
            {
                std::lock_guard<std::mutex> block(rig.instrument.processingMutex);
                rig.effect->processControlRate();
                float* channels[2] = { left.data(), right.data() };
                if (voice != nullptr)
                    voice->render(channels, channels, 0, kSpan);
                else
                    rig.effect->renderSubBlockReplacing(channels, channels, 0, kSpan);
            }
            for (std::size_t i = 0; i < left.size(); ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    finite.store(false, std::memory_order_relaxed);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < edits; ++i) {
        const int seen = blocks.load();
        while (blocks.load() <= seen)
            std::this_thread::yield();
        edit(i);
    }
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
}

} // namespace Felu::Test

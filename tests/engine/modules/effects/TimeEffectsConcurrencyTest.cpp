/*
 * Changes parameters, settings and curve versions of two effects while a second thread renders
 * them. Both tests go through renderWhileEditing, which starts the audio thread, paces the edits
 * by its block counter and joins it before reading the result. Rendering holds the instrument's
 * processing mutex, while the helper calls the edits without taking it.
 */
#include "engine/modules/effects/NomadReverbEffect.h"
#include "engine/modules/effects/ThreeBandsEqEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr int kEdits = 120;
constexpr int kSpan = 128;

class TimeEffectsConcurrencyTest : public SingletonFixture {};

// Renders `rig` on a second thread, block after block under the processing mutex, while
// `edit(i)` runs on this thread kEdits times, each after one more block; the output stays finite.
template <typename Edit>
void renderWhileEditing(EffectRig& rig, Edit&& edit)
{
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
                rig.effect->renderSubBlockReplacing(channels, channels, 0, kSpan);
            }
            // Two samples stand for the block, the first on the left and the last on the right.
            // The flag is never set back to true, so one bad block fails the test.
            if (!std::isfinite(left[0]) || !std::isfinite(right[kSpan - 1]))
                finite.store(false);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < kEdits; ++i) {
        // Waiting for the counter to pass the value just read puts at least one finished block
        // before each edit, so the 120 edits cannot all run before the audio thread gets going.
        const int seen = blocks.load();
        while (blocks.load() <= seen)
            std::this_thread::yield();
        edit(i);
    }
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
}

} // namespace

TEST_F(TimeEffectsConcurrencyTest, EqParametersSettingsAndCurvesChangeWhileItRenders)
{
    EffectRig rig(Vor::ThreeBandsEqEffect::kTag);
    rig.start();
    auto* eq = static_cast<Vor::ThreeBandsEqEffect*>(rig.effect.get());
    std::unique_ptr<Vudarar::SampleProvider> curve = eq->getWaveformProvider(0, 64, 0.0f);
    renderWhileEditing(rig, [&](int i) {
        // Cycles through parameters 5 to 9 with values from 0 to 1 in sixths; i = 8 sets parameter
        // 8 to 1/6.
        rig.effect->setParameter(5 + i % 5, static_cast<float>(i % 7) / 6.0f);
        if (i % 10 == 0)
            rig.setSettings(R"({"accuracy": )" + std::to_string(i % 2) + R"(, "maxHiFreq": )" +
                            std::to_string(10000 + 100 * i) + "}");
        curve->setDataVersion(static_cast<std::int32_t>(eq->getWaveformVersion()));
        EXPECT_FALSE(rig.effect->getParameterDisplay(5, 0.5f).empty());
    });
}

TEST_F(TimeEffectsConcurrencyTest, ReverbParametersAndTransportClearsChangeWhileItRenders)
{
    EffectRig rig(Vor::NomadReverbEffect::kTag);
    ASSERT_TRUE(rig.setSettings(R"({"clearOnTransportStart": true})"));
    rig.start();
    renderWhileEditing(rig, [&](int i) {
        // Cycles through parameters 3 to 11 in quarter steps; i = 13 sets parameter 7 to 0.75.
        rig.effect->setParameter(3 + i % 9, static_cast<float>(i % 5) / 4.0f);
        if (i % 20 == 0)
            rig.setSettings(i % 40 == 0 ? R"({"clearOnTransportStart": true})" : "{}");
    });
}

/*
 * Lengthens a delay voice's lines on the test thread while a second thread renders through them,
 * by two routes: a script assigning new settings, and direct calls to grow(). Both tests wait for
 * a finished block before each change, which spreads the changes over the rendering, and check the
 * final length once the renderer has been joined.
 */
#include "engine/modules/effects/builtin/time/VorDelay.h"

#include "engine/model/VorPluginScriptApi.h"
#include "framework/script/ScriptBinding.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::VorDelay;

namespace {

constexpr int kVorDelayRounds = 24;
constexpr int kVorDelaySpan = 128;

// Owns the rig, the render thread and the two atomics through which the threads talk: `done` asks
// the renderer to stop, `blocks` counts finished blocks. As `done` is never reset, a test can
// start rendering only once.
class VorDelayConcurrencyTest : public SingletonFixture {
protected:
    VorDelay::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        // Null when the lease isn't granted, so the tests assert on the result before they first
        // use it.
        return lease ? static_cast<VorDelay::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    // Renders blocks on another thread until stopped; `locked` takes the instrument's block
    // mutex around each block as the engine's audio thread does.
    void startRendering(bool locked)
    {
        renderer = std::thread([this, locked] {
            std::vector<float> left(kVorDelaySpan), right(kVorDelaySpan);
            float* io[2] = { left.data(), right.data() };
            while (!done.load()) {
                // Rendering overwrites its input, so the buffers are refilled for each block to
                // keep the signal from feeding on itself.
                std::fill(left.begin(), left.end(), 0.5f);
                std::fill(right.begin(), right.end(), -0.5f);
                if (locked) {
                    const std::lock_guard<std::mutex> block(rig.instrument.processingMutex);
                    rig.effect->renderSubBlockReplacing(io, io, 0, kVorDelaySpan);
                } else {
                    rig.effect->renderSubBlockReplacing(io, io, 0, kVorDelaySpan);
                }
                blocks.fetch_add(1);
            }
        });
    }

    void waitForBlock()
    {
        // Returns once the count has passed the value seen here: seen at 5, it waits for 6. That
        // block may have begun before the call.
        const int seen = blocks.load();
        while (blocks.load() <= seen)
            std::this_thread::yield();
    }

    void stopRendering()
    {
        // Must come before the join, or the loop would never end. The join itself must precede the
        // fixture's destruction, because destroying a joinable std::thread terminates the program.
        done.store(true);
        renderer.join();
    }

    EffectRig rig { VorDelay::kTag };
    std::thread renderer;
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
};

} // namespace

TEST_F(VorDelayConcurrencyTest, AScriptSettingsChangeGrowsTheLinesWhileAnotherThreadRenders)
{
    rig.start();
    auto heap = Vudarar::Script::Heap::create();
    ASSERT_NE(heap, nullptr);
    duk_context* ctx = heap->context();
    VorPluginScriptApi::registerScriptApi(ctx);
    Vudarar::Script::setGlobal(ctx, "m", static_cast<VorPlugin*>(rig.effect.get()));
    ASSERT_NE(voice(), nullptr);

    startRendering(true);
    for (int round = 1; round <= kVorDelayRounds; ++round) {
        waitForBlock();
        // Goes from 550 to 1700 ms, each round above the last, so that every round asks for longer
        // lines.
        const int longest = 500 + 50 * round;
        Vudarar::Script::evaluate(ctx, "m.settings = '{\"maxDelayTime\": " + std::to_string(longest)
                                           + ", \"feedbackMode\": " + std::to_string(round % 3) + "}'");
    }
    waitForBlock();
    stopRendering();
    // The last round asks for 1700 ms, which at 44.1 samples per millisecond is 74970 samples.
    EXPECT_EQ(voice()->getLines().length(), static_cast<std::int32_t>((500 + 50 * kVorDelayRounds) * 44.1));
    heap.reset();
}

TEST_F(VorDelayConcurrencyTest, LinesGrownWhileTheVoiceRendersAreSwappedOnlyOnceUnread)
{
    rig.start();
    ASSERT_NE(voice(), nullptr);
    Vor::StereoDelayLines& lines = voice()->getLines();
    const std::int32_t start = lines.length();
    // Without the instrument's mutex, nothing in this test keeps grow() and the renderer apart;
    // that is left to the lines themselves.
    startRendering(false);
    for (int round = 1; round <= kVorDelayRounds; ++round) {
        waitForBlock();
        ASSERT_TRUE(lines.grow(start + 1000 * round));
    }
    waitForBlock();
    stopRendering();
    EXPECT_EQ(lines.length(), start + 1000 * kVorDelayRounds);
}

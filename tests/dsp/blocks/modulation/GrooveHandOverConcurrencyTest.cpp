#include "dsp/blocks/modulation/GrooveHandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Ysk::Z5M::GrooveHandOver;
using Ysk::Z5M::GrooveOffset;

// Every offered block holds one value in all sixteen steps, so a reader that ever saw a
// block being written would find two different values in one groove.
TEST(GrooveHandOverConcurrency, OffersWhileTheAudioThreadAdoptsAndReadsAreClean)
{
    constexpr int kOffers = 20000;
    GrooveHandOver handOver;
    std::atomic<bool> done{ false };
    std::atomic<int> torn{ 0 };
    std::thread audio([&] {
        float last = 0.0f;
        while (!done.load(std::memory_order_acquire)) {
            handOver.adopt();
            const GrooveOffset& groove = handOver.current();
            const double first = groove.getOffsetAt(0.0);
            for (int step = 1; step < GrooveOffset::kSteps; ++step)
                if (groove.getOffsetAt(step / GrooveOffset::kStepsPerBeat) != first)
                    torn.fetch_add(1);
            if (first < last)
                torn.fetch_add(1); // an older groove came back
            last = static_cast<float>(first);
        }
    });
    for (int i = 1; i <= kOffers; ++i) {
        float block[GrooveOffset::kSteps];
        for (float& offset : block)
            offset = static_cast<float>(i) * 1e-4f;
        handOver.offer(block, sizeof block);
    }
    done.store(true, std::memory_order_release);
    audio.join();
    handOver.adopt();
    EXPECT_FLOAT_EQ(static_cast<float>(handOver.current().getOffsetAt(0.0)), kOffers * 1e-4f);
    EXPECT_EQ(torn.load(), 0);
}

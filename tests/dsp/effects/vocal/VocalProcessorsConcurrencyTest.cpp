#include "dsp/effects/vocal/TalkBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

// The LFO Rate descriptor read on a second thread while the audio thread switches LFO Sync and
// processes: every read finds a descriptor with a type.
TEST(VocalProcessorsConcurrency, TheTalkBoxRateDescriptorIsReadWhileSyncSwitches)
{
    constexpr int kRounds = 2000;
    constexpr int kBlock = 64;
    vqStreamInfo info;
    info.setSampleRate(44100.0f);
    info.blockSize = kBlock;
    TalkBox box(nullptr, nullptr);
    box.prepare(&info);
    std::atomic<bool> done { false };
    std::atomic<int> typeless { 0 };
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            const vqParameterInfo* rate = box.getParameterInfo(TalkBox::kLfoRate);
            if (rate == nullptr || rate->type == nullptr)
                typeless.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::vector<float> l(kBlock, 0.1f), r(kBlock, 0.1f);
    float* channels[2] = { l.data(), r.data() };
    for (int round = 0; round < kRounds; ++round) {
        box.setParameter(TalkBox::kLfoSync, static_cast<float>(round % 2));
        box.process(channels, channels, kBlock, nullptr, 0);
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(typeless.load(), 0);
}

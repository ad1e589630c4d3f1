// Settings and parameters of the multimode filter change on this thread while a second thread
// renders it block after block under the processing mutex, as the host's audio thread does.

#include "engine/modules/filters/XPanderFilterEffect.h"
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

class XPanderFilterConcurrency : public SingletonFixture {};

constexpr int kEdits = 120;
constexpr int kSpan = 128;

} // namespace

TEST_F(XPanderFilterConcurrency, SettingsAndParametersChangeWhileItRenders)
{
    for (int level : { VorPlugin::kGlobalLevel, VorPlugin::kPerVoiceLevel }) {
        EffectRig rig(Vor::XPanderFilterEffect::kTag);
        rig.start(level);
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
                if (!std::isfinite(left[0]) || !std::isfinite(right[kSpan - 1]))
                    finite.store(false);
                blocks.fetch_add(1);
            }
        });
        for (int i = 0; i < kEdits; ++i) {
            const int seen = blocks.load();
            while (blocks.load() <= seen)
                std::this_thread::yield();
            rig.effect->setParameter(5 + i % 5, static_cast<float>(i % 7) / 6.0f);
            rig.setSettings("{\"cutoffSmoothingTimeMs\": " + std::to_string(i % 60) +
                            ", \"dryWetSmoothingTimeMs\": " + std::to_string(i % 30) +
                            ", \"rezSmoothingTimeMs\": " + std::to_string(5 + i % 9) + "}");
            std::vector<float> response(VorFilter::kImpulseResponseLength);
            static_cast<VorFilter*>(rig.effect.get())->computeImpulseResponse(response.data());
        }
        done.store(true);
        audio.join();
        EXPECT_TRUE(finite.load()) << level;
    }
}

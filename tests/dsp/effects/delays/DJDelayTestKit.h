#pragma once
// What the DJ delay tests share: a module over a record that advances its song position block by
// block as a host's transport does, list values by step, and finite-output checks. Header-only;
// the test thread plays the audio thread. Link felu_dsp_z5m.

#include "dsp/effects/delays/DJDelay.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Felu::Test {

constexpr int kDJDelayKitBlock = 256;

// The normalised value of entry `step` of an n-entry list.
inline float djListValue(int step, int entries)
{
    return entries > 1 ? static_cast<float>(step) / static_cast<float>(entries - 1) : 0.0f;
}

inline float djModeValue(int mode)
{
    return djListValue(mode, Ysk::Z5M::DJDelay::kNumModes);
}

struct DJDelayKitRig {
    explicit DJDelayKitRig(double bpm = 120.0, float rate = 44100.0f, double startBeat = 0.0)
    {
        info.setSampleRate(rate);
        info.setTempo(bpm);
        info.blockSize = kDJDelayKitBlock;
        info.songPosition = startBeat;
        info.playing = 1;
        dj = std::make_unique<Ysk::Z5M::DJDelay>(nullptr, &info);
        dj->prepare(&info);
    }

    // Renders n frames of input(i) (i counts from the rig's first frame) in kit-size blocks; the
    // song position advances after each block; `after` runs after every block.
    void render(std::int64_t n, const std::function<float(std::int64_t)>& input, std::vector<float>* outLeft = nullptr,
                std::vector<float>* outRight = nullptr, const std::function<void()>& after = {})
    {
        float left[kDJDelayKitBlock];
        float right[kDJDelayKitBlock];
        for (std::int64_t done = 0; done < n; done += kDJDelayKitBlock) {
            const std::int64_t count = std::min<std::int64_t>(kDJDelayKitBlock, n - done);
            for (std::int64_t i = 0; i < count; ++i)
                left[i] = right[i] = input ? input(frame + i) : 0.0f;
            float* channels[2] = { left, right };
            std::uint64_t flags = 0;
            dj->process(channels, channels, count, &flags, 0);
            for (std::int64_t i = 0; i < count; ++i) {
                if (outLeft != nullptr)
                    outLeft->push_back(left[i]);
                if (outRight != nullptr)
                    outRight->push_back(right[i]);
            }
            frame += count;
            info.advancePosition(static_cast<int>(count));
            if (after)
                after();
        }
    }

    double samplesPerBeat() const { return info.samplesPerBeat; }

    Ysk::Z5M::vqStreamInfo info;
    std::unique_ptr<Ysk::Z5M::DJDelay> dj;
    std::int64_t frame = 0;
};

inline bool djAllFinite(const std::vector<float>& signal)
{
    for (float v : signal)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace Felu::Test

#pragma once
// What the delay tests share: a stream record at a rate and tempo, a prepared module of a kind,
// and stereo rendering in prepared-size blocks with optional flags. Header-only; the test thread
// plays the audio thread. Link felu_dsp_z5m.

#include "dsp/base/vqDSP.h"
#include "dsp/base/vqStreamInfo.h"
#include "tests/support/SignalLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Felu::Test {

constexpr int kDelayKitBlock = 512;

// A module of kind Module prepared over its own record.
template <typename Module>
struct DelayKitRig {
    explicit DelayKitRig(float rate = 44100.0f, double tempo = 120.0)
    {
        info.setSampleRate(rate);
        info.setTempo(tempo);
        info.blockSize = kDelayKitBlock;
        // Kinds with a further constructor flag get it set, as their owners pass it.
        if constexpr (std::is_constructible_v<Module, Ysk::Z5M::vqDSP_Parent*, Ysk::Z5M::vqStreamInfo*, bool>)
            module = std::make_unique<Module>(nullptr, nullptr, true);
        else
            module = std::make_unique<Module>(nullptr, nullptr);
        module->prepare(&info);
    }

    // Sets values, then prepares again so that they hold from the first sample.
    void setAtOnce(std::initializer_list<std::pair<int, float>> values)
    {
        for (const auto& v : values)
            module->setParameter(v.first, v.second);
        module->prepare(&info);
    }

    // In place, in prepared-size blocks; `flags` is passed to every block.
    void render(std::vector<float>& left, std::vector<float>& right, std::uint64_t flags = 0)
    {
        for (std::size_t at = 0; at < left.size(); at += kDelayKitBlock) {
            const auto n = static_cast<std::int64_t>(std::min<std::size_t>(kDelayKitBlock, left.size() - at));
            float* channels[2] = { left.data() + at, right.data() + at };
            std::uint64_t blockFlags = flags;
            module->process(channels, channels, n, &blockFlags, 0);
        }
    }

    Ysk::Z5M::vqStreamInfo info;
    std::unique_ptr<Module> module;
};

// The first index whose magnitude exceeds threshold at or after `from`; size when none.
inline std::size_t firstAbove(const std::vector<float>& signal, float threshold, std::size_t from = 0)
{
    for (std::size_t i = from; i < signal.size(); ++i)
        if (std::fabs(signal[i]) > threshold)
            return i;
    return signal.size();
}

// The display text and unit a value type gives a normalised value.
inline std::string delayKitText(const Ysk::Z5M::vqParameterType& type, float v)
{
    char text[64];
    type.formatValue(text, sizeof text, v);
    return text;
}

inline std::string delayKitUnit(const Ysk::Z5M::vqParameterType& type, float v)
{
    char text[64];
    type.getUnit(text, sizeof text, v);
    return text;
}

inline bool allFiniteSamples(const std::vector<float>& signal)
{
    return std::all_of(signal.begin(), signal.end(), [](float v) { return std::isfinite(v); });
}

} // namespace Felu::Test

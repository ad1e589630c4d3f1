#pragma once
// Runs a library module (vqDSP) over whole signals the test builds, in blocks, with the stream
// record it is prepared with: any channel count, in place or into separate outputs, and the
// impulse response of the first channel. Header-only; the test thread plays the audio thread.

#include "dsp/base/vqDSP.h"
#include "dsp/base/vqStreamInfo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace Felu::Test {

// One vector of samples per channel, all of one length.
using DspChannels = std::vector<std::vector<float>>;

struct DspBlockRig {
    static constexpr float kDefaultRate = 48000.0f;
    static constexpr int kDefaultBlock = 128;

    explicit DspBlockRig(float rate = kDefaultRate, int block = kDefaultBlock)
    {
        info.setSampleRate(rate);
        info.blockSize = block;
    }

    float rate() const { return info.sampleRate; }

    // Renders all of `in` through the module in blocks of `block` frames (the record's block
    // size when 0), into `out` or in place when out is null. Every block's flags start at
    // `flags`; lastFlags keeps what the last block left in them.
    void render(Ysk::Z5M::vqDSP& module, DspChannels& in, DspChannels* out = nullptr, std::uint64_t flags = 0,
                int block = 0)
    {
        DspChannels& target = out != nullptr ? *out : in;
        const std::size_t step = static_cast<std::size_t>(block > 0 ? block : info.blockSize);
        const std::size_t length = in.empty() ? 0 : in[0].size();
        std::vector<float*> ins;
        std::vector<float*> outs;
        for (auto& c : in)
            ins.push_back(c.data());
        for (auto& c : target)
            outs.push_back(c.data());
        for (std::size_t start = 0; start < length; start += step) {
            const auto n = static_cast<std::int64_t>(std::min(step, length - start));
            std::uint64_t blockFlags = flags;
            module.process(ins.data(), outs.data(), n, &blockFlags, static_cast<std::int64_t>(start));
            lastFlags = blockFlags;
        }
    }

    // Renders a copy of `in` and answers the outputs, as long as the input.
    DspChannels rendered(Ysk::Z5M::vqDSP& module, const DspChannels& in, std::uint64_t flags = 0)
    {
        DspChannels input = in;
        DspChannels output;
        for (const auto& c : in)
            output.emplace_back(c.size(), 0.0f);
        render(module, input, &output, flags);
        return output;
    }

    // The first channel's response to an impulse at sample 0 of every channel.
    std::vector<float> impulseResponse(Ysk::Z5M::vqDSP& module, std::size_t length, int channels = 2)
    {
        DspChannels buffers(static_cast<std::size_t>(channels), std::vector<float>(length, 0.0f));
        for (auto& c : buffers)
            c[0] = 1.0f;
        render(module, buffers);
        return buffers[0];
    }

    // The largest sample difference, over every channel, between a render of `in` in blocks of
    // `block` frames and one in blocks of the record's size, each by a fresh module from make()
    // (a std::unique_ptr, set up but not prepared) prepared with the record. change(module) runs
    // before frame `changeAt` in both renders; changeAt should be a multiple of both sizes. A
    // change point the renders never reach (at or past the input's end) answers infinity, so that
    // a check on the answer fails rather than passing without the change.
    template <typename Make, typename Change>
    float largestBlockSizeDifference(Make make, const DspChannels& in, int block, std::size_t changeAt, Change change)
    {
        int changes = 0;
        const auto renderedIn = [&](int size) {
            auto module = make();
            module->prepare(&info);
            DspChannels input = in;
            DspChannels output;
            for (const auto& c : in)
                output.emplace_back(c.size(), 0.0f);
            std::vector<float*> ins, outs;
            for (auto& c : input)
                ins.push_back(c.data());
            for (auto& c : output)
                outs.push_back(c.data());
            const std::size_t length = in.empty() ? 0 : in[0].size();
            for (std::size_t start = 0; start < length;) {
                if (start == changeAt) {
                    change(*module);
                    ++changes;
                }
                const std::size_t end = std::min(start < changeAt ? changeAt : length, start + static_cast<std::size_t>(size));
                std::uint64_t flags = 0;
                module->process(ins.data(), outs.data(), static_cast<std::int64_t>(end - start), &flags,
                                static_cast<std::int64_t>(start));
                start = end;
            }
            return output;
        };
        const DspChannels reference = renderedIn(info.blockSize);
        const DspChannels other = renderedIn(block);
        if (changes != 2)
            return std::numeric_limits<float>::infinity();
        float largest = 0.0f;
        for (std::size_t c = 0; c < reference.size(); ++c)
            for (std::size_t i = 0; i < reference[c].size(); ++i)
                largest = std::max(largest, std::fabs(reference[c][i] - other[c][i]));
        return largest;
    }

    Ysk::Z5M::vqStreamInfo info;
    std::uint64_t lastFlags = 0;
};

// A three-note chord of `seconds` that decays over its first `soundSeconds` and then is silent,
// on every channel: the echoes and tails of a module ring on after it.
inline DspChannels decayingChord(float rate, double seconds, double soundSeconds, int channels = 2)
{
    const auto length = static_cast<std::size_t>(seconds * static_cast<double>(rate));
    DspChannels out(static_cast<std::size_t>(channels), std::vector<float>(length, 0.0f));
    constexpr double kPi = 3.14159265358979323846;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        if (t >= soundSeconds)
            break;
        const double envelope = 0.3 * std::exp(-3.0 * t / soundSeconds);
        const double v = envelope * (std::sin(2.0 * kPi * 220.0 * t) + std::sin(2.0 * kPi * 277.2 * t)
                                     + std::sin(2.0 * kPi * 329.6 * t));
        for (auto& c : out)
            c[i] = static_cast<float>(v);
    }
    return out;
}

} // namespace Felu::Test

#pragma once
// A patch of an input part and one module after it: the host's input reaches the module
// through the input part and its left output is read back. The parts only the library's
// patch host makes have their end-to-end checks in renders through such a patch.

#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Felu::Test {

template <typename Module>
struct InputPartPatch {
    static constexpr int kInputPartChannels = 8;

    InputPartPatch(const char* typeName, float rate, int block) : host(rate, block), typeName(typeName), block(block)
    {
        Conformance::SongPosition::start(host.info, 120.0, 0.0);
        const auto frames = static_cast<std::size_t>(block);
        hostIn.assign(2, std::vector<float>(frames));
        buffers.assign(kInputPartChannels, std::vector<float>(frames));
        hostOut.assign(kInputPartChannels, std::vector<float>(frames));
        for (int c = 0; c < kInputPartChannels; ++c) {
            channels[c] = buffers[static_cast<std::size_t>(c)].data();
            hostChannels[c] = hostOut[static_cast<std::size_t>(c)].data();
        }
        inputChannels[0] = hostIn[0].data();
        inputChannels[1] = hostIn[1].data();
    }
    void build()
    {
        host.insert("AudioInput");
        part = dynamic_cast<Module*>(host.insert(typeName));
    }
    // `input` (mono, to both sides) through the patch in blocks; answers the left output.
    std::vector<float> render(const std::vector<float>& input)
    {
        const auto frames = static_cast<std::size_t>(block);
        std::vector<float> left;
        for (std::size_t at = 0; at + frames <= input.size(); at += frames) {
            for (std::size_t i = 0; i < frames; ++i)
                hostIn[0][i] = hostIn[1][i] = input[at + i];
            for (auto& b : hostOut)
                std::fill(b.begin(), b.end(), 0.0f);
            std::uint64_t flags = 0;
            host.streams.beginBlock(inputChannels, hostChannels, block, 0);
            host.patch.process(channels, channels, block, &flags, 0);
            host.streams.foldOutputs(block, 0);
            left.insert(left.end(), hostOut[0].begin(), hostOut[0].end());
            Conformance::SongPosition::advance(host.info, block);
        }
        return left;
    }

    PartPatch host;
    const char* typeName;
    int block;
    Module* part = nullptr;
    std::vector<std::vector<float>> buffers, hostOut, hostIn;
    float* inputChannels[2] = {};
    float* channels[kInputPartChannels] = {};
    float* hostChannels[kInputPartChannels] = {};
};

} // namespace Felu::Test

/*
 * Runs the utilities as parts of a patch instead of calling them directly. A helper drives the
 * host's streams and the patch block by block and collects the first two host outputs. The tests
 * then check that parts can be created by name, that a router inside a chain swaps left and right,
 * and that the tester's tone reaches the host.
 */
#include "tests/dsp/effects/utility/UtilityRows.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kPatchChannels = 8;

using PatchRender = StereoSignal;

// Renders `frames` of the patch in blocks with `hostIn` (left, right) as the host's input; answers
// what reached host outputs 0 and 1.
PatchRender renderUtilityPatch(UtilityPatch& host, std::size_t frames, const PatchRender* hostIn = nullptr)
{
    PatchRender rendered;
    const auto block = static_cast<std::size_t>(host.block);
    std::vector<std::vector<float>> buffers(kPatchChannels, std::vector<float>(block));
    std::vector<std::vector<float>> hostOut(kPatchChannels, std::vector<float>(block));
    std::vector<std::vector<float>> hostInput(2, std::vector<float>(block));
    // These tables point into the vectors above, which are never resized afterwards, so the
    // pointers stay valid for the whole render.
    float* channels[kPatchChannels];
    float* hostChannels[kPatchChannels];
    for (int c = 0; c < kPatchChannels; ++c) {
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
        hostChannels[c] = hostOut[static_cast<std::size_t>(c)].data();
    }
    float* inputs[2] = { hostInput[0].data(), hostInput[1].data() };
    for (std::size_t at = 0; at < frames; at += block) {
        // Buffers are cleared before each block because a part may add to what they hold, as
        // SurroundTester does; an old block would otherwise build up.
        for (auto& b : buffers)
            std::fill(b.begin(), b.end(), 0.0f);
        for (auto& b : hostOut)
            std::fill(b.begin(), b.end(), 0.0f);
        if (hostIn != nullptr) {
            std::copy_n(hostIn->left.begin() + static_cast<std::ptrdiff_t>(at), block, hostInput[0].begin());
            std::copy_n(hostIn->right.begin() + static_cast<std::ptrdiff_t>(at), block, hostInput[1].begin());
        }
        std::uint64_t flags = 0;
        // The order matters: the streams get the host's buffers before the patch runs, and the
        // host outputs are read only after foldOutputs. The patch itself gets no input array; host
        // input reaches it through the streams.
        host.streams.beginBlock(hostIn != nullptr ? inputs : nullptr, hostChannels, host.block, 0);
        host.patch.process(nullptr, channels, host.block, &flags, 0);
        host.streams.foldOutputs(host.block, 0);
        rendered.left.insert(rendered.left.end(), hostOut[0].begin(), hostOut[0].end());
        rendered.right.insert(rendered.right.end(), hostOut[1].begin(), hostOut[1].end());
    }
    return rendered;
}

} // namespace

TEST(UtilityPatch, ThePatchHostCreatesEveryUtilityByItsName)
{
    for (const char* name : { "StereoWidth", "StereoPanTrim", "Gain", "ChannelRouter", "SurroundPan",
                              "StereoSurroundPan", "SurroundDownmix", "SurroundTester" }) {
        UtilityPatch host;
        ASSERT_NE(host.insert(name), nullptr) << name;
        EXPECT_STREQ(host.patch.getPartTypeName(0), name);
    }
}

TEST(UtilityPatch, ARouterThenAGainAtUnitySwapTheStereoInput)
{
    constexpr float kRate = 44100.0f;
    constexpr std::size_t kFrames = 44100;
    PatchRender input;
    // The sides differ in level and frequency, so a missing swap cannot go unnoticed.
    for (std::size_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        input.left.push_back(static_cast<float>(0.4 * std::sin(6.283185307179586 * 440.0 * t)));
        input.right.push_back(static_cast<float>(0.3 * std::sin(6.283185307179586 * 1250.0 * t)));
    }
    // The reference goes through the same input and gain parts without the router, so whatever
    // those parts do to the signal cancels out in the comparison.
    UtilityPatch plain(kRate);
    ASSERT_NE(plain.insert("AudioInput"), nullptr);
    ASSERT_NE(plain.insert("Gain"), nullptr);
    plain.patch.prepare(&plain.info);
    const PatchRender reference = renderUtilityPatch(plain, kFrames, &input);

    UtilityPatch swapped(kRate);
    ASSERT_NE(swapped.insert("AudioInput"), nullptr);
    ASSERT_NE(swapped.insert("ChannelRouter"), nullptr);
    ASSERT_NE(swapped.insert("Gain"), nullptr);
    // Parts are numbered in the order of insertion: 0 is the input, 1 the router and 2 the gain.
    swapped.patch.setPartParameter(1, ChannelRouter::kOutL, 2.0f / 6.0f); // "Right"
    swapped.patch.setPartParameter(1, ChannelRouter::kOutR, 1.0f / 6.0f); // "Left"
    swapped.patch.setPartParameter(2, Gain::kVol, Gain::kUnityValue);
    swapped.patch.prepare(&swapped.info);
    const PatchRender out = renderUtilityPatch(swapped, kFrames, &input);

    // Past the parts' fade-in, left carries what the plain patch puts on the right and back.
    float energy = 0.0f;
    for (std::size_t i = kFrames / 4; i < kFrames; ++i) {
        ASSERT_NEAR(out.left[i], reference.right[i], 1e-5f) << i;
        ASSERT_NEAR(out.right[i], reference.left[i], 1e-5f) << i;
        energy += out.left[i] * out.left[i];
    }
    // Guards against two silent renders that would match each other. A sine of 0.3 has a mean
    // square of 0.045, about 1488 over the 33075 samples compared.
    EXPECT_GT(energy, 100.0f);
}

TEST(UtilityPatch, ASixChannelPatchWithTheTesterCarriesItsFirstToneOnHostChannelZero)
{
    UtilityPatch host(44100.0f, 128, 6);
    ASSERT_NE(host.insert("SurroundTester"), nullptr);
    host.patch.prepare(&host.info);
    // 40960 frames are 320 blocks of 128 and last about 0.93 s, so the render ends before the
    // tester moves to its second channel after one second.
    const PatchRender out = renderUtilityPatch(host, 40960);
    EXPECT_NEAR(peakFrequency(out.left, 44100.0, 16384), 500.0, 5.0);
    float peak = 0.0f;
    for (const float v : out.left)
        peak = std::max(peak, std::fabs(v));
    // A frequency alone says nothing about level, so the tone must also be clearly present.
    EXPECT_GT(peak, 0.05f);
}

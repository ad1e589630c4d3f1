// The two-line stereo delay is reachable only through the library's patch host: these renders
// through a patch are its end-to-end check.

#include "dsp/effects/delays/ProDelay.h"
#include "dsp/host/Z5PartSlot.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kProPatchRate = 48000.0f;
constexpr int kProPatchBlock = 128;
constexpr int kProPatchPart = 1; // after the input part

// A patch of an input part and the delay; the host's input reaches the delay through the input
// part, its output pair is read back.
struct ProDelayPatch {
    ProDelayPatch() : host(kProPatchRate, kProPatchBlock)
    {
        Conformance::SongPosition::start(host.info, 120.0, 0.0);
        hostIn.assign(2, std::vector<float>(kProPatchBlock));
        buffers.assign(8, std::vector<float>(kProPatchBlock));
        hostOut.assign(8, std::vector<float>(kProPatchBlock));
        for (int c = 0; c < 8; ++c) {
            channels[c] = buffers[static_cast<std::size_t>(c)].data();
            hostChannels[c] = hostOut[static_cast<std::size_t>(c)].data();
        }
        inputChannels[0] = hostIn[0].data();
        inputChannels[1] = hostIn[1].data();
    }
    void build()
    {
        host.insert("AudioInput");
        delay = dynamic_cast<ProDelay*>(host.insert("ProDelay"));
    }
    // `input` (mono, to both sides) through the patch in blocks; answers the left output.
    std::vector<float> render(const std::vector<float>& input)
    {
        std::vector<float> left;
        for (std::size_t at = 0; at + kProPatchBlock <= input.size(); at += kProPatchBlock) {
            for (int i = 0; i < kProPatchBlock; ++i)
                hostIn[0][static_cast<std::size_t>(i)] = hostIn[1][static_cast<std::size_t>(i)] =
                    input[at + static_cast<std::size_t>(i)];
            for (auto& b : hostOut)
                std::fill(b.begin(), b.end(), 0.0f);
            std::uint64_t flags = 0;
            host.streams.beginBlock(inputChannels, hostChannels, kProPatchBlock, 0);
            host.patch.process(channels, channels, kProPatchBlock, &flags, 0);
            host.streams.foldOutputs(kProPatchBlock, 0);
            left.insert(left.end(), hostOut[0].begin(), hostOut[0].end());
            Conformance::SongPosition::advance(host.info, kProPatchBlock);
        }
        return left;
    }
    PartPatch host;
    ProDelay* delay = nullptr;
    std::vector<std::vector<float>> buffers, hostOut, hostIn;
    float* inputChannels[2] = {};
    float* channels[8] = {};
    float* hostChannels[8] = {};
};

constexpr float kProPatchPreRoll = 1e-4f;

// One second of a faint level (the loop input fades in from the first sound after a prepare,
// and the patch marks silence as such), then a click and four seconds of its echoes.
std::vector<float> proPatchClick()
{
    std::vector<float> input(static_cast<std::size_t>(5 * kProPatchRate), 0.0f);
    std::fill(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(kProPatchRate), kProPatchPreRoll);
    input[static_cast<std::size_t>(kProPatchRate)] = 1.0f;
    return input;
}

std::size_t proPatchFirstAbove(const std::vector<float>& s, float threshold, std::size_t from)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (std::fabs(s[i]) > threshold)
            return i;
    return s.size();
}

float proPatchPeak(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < to && i < s.size(); ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

} // namespace

TEST(ProDelayPatch, ThePartFactoryCreatesItAsAnEffect)
{
    Z5ModuleFactory factory;
    vqStreamInfo info;
    Z5PartSlot slot;
    factory.create(&slot, "ProDelay", nullptr, &info);
    EXPECT_NE(dynamic_cast<ProDelay*>(slot.module), nullptr);
    EXPECT_EQ(slot.kind, ModuleKind::kEffect);
    EXPECT_EQ(factory.getKind("ProDelay"), static_cast<int>(ModuleKind::kEffect));
}

// A click through the patch: the first echo at the time (Digital, within a sample), then repeats
// that decay; the patch's state written and read back into a new patch renders the same.
TEST(ProDelayPatch, AClickEchoesAtTheTimeAndTheStoredPatchRendersTheSame)
{
    ProDelayPatch p;
    p.build();
    ASSERT_NE(p.delay, nullptr);
    const float time = 0.3f;
    p.host.patch.setPartParameter(kProPatchPart, ProDelay::kMode, 0.0f);
    p.host.patch.setPartParameter(kProPatchPart, ProDelay::kTime, time);
    p.host.patch.setPartParameter(kProPatchPart, ProDelay::kMix, 1.0f);
    p.host.patch.setPartParameter(kProPatchPart, ProDelay::kFeedback, 0.4f);
    p.host.patch.prepare(&p.host.info);
    const std::vector<float> input = proPatchClick();
    const std::vector<float> out = p.render(input);

    const auto click = static_cast<std::size_t>(kProPatchRate);
    const auto d = static_cast<std::size_t>(ProDelay::typeTime()->toPlain(time) * 0.001f * kProPatchRate);
    const std::size_t first = proPatchFirstAbove(out, 0.05f, click);
    EXPECT_LE(first >= click + d ? first - click - d : d - (first - click), 1u) << "the first echo";
    EXPECT_LT(proPatchPeak(out, click, first), 10.0f * kProPatchPreRoll) << "nothing but the faint level before it";
    float previous = proPatchPeak(out, first, first + 64);
    for (std::size_t k = 2; k <= 4; ++k) {
        const std::size_t at = click + k * (d + 1);
        const float peak = proPatchPeak(out, at - 32, at + 64);
        EXPECT_GT(peak, 0.05f) << "repeat " << k;
        EXPECT_LT(peak, previous) << "repeat " << k;
        previous = peak;
    }

    int size = 0;
    const char* text = p.host.patch.writeState(&size);
    ASSERT_NE(text, nullptr);
    const std::string state(text, static_cast<std::size_t>(size));
    EXPECT_NE(state.find("ProDelay"), std::string::npos);
    ProDelayPatch again;
    ASSERT_TRUE(again.host.patch.readState(state.c_str(), static_cast<int>(state.size()), false, false));
    again.host.patch.prepare(&again.host.info);
    const std::vector<float> replay = again.render(input);
    ASSERT_EQ(replay.size(), out.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::fabs(replay[i] - out[i]));
    EXPECT_EQ(worst, 0.0f);
}

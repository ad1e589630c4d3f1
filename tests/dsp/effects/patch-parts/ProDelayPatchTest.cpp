// The two-line stereo delay is reachable only through the library's patch host: these renders
// through a patch are its end-to-end check.

#include "dsp/effects/delays/ProDelay.h"
#include "dsp/host/Z5PartSlot.h"
#include "tests/dsp/effects/patch-parts/InputPartPatch.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SignalLevels.h"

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

// An input part and the delay.
struct ProDelayPatch : InputPartPatch<ProDelay> {
    ProDelayPatch() : InputPartPatch("ProDelay", kProPatchRate, kProPatchBlock) {}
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
    ASSERT_NE(p.part, nullptr);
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
    EXPECT_LT(peakAbs(out, click, first), 10.0f * kProPatchPreRoll) << "nothing but the faint level before it";
    float previous = peakAbs(out, first, first + 64);
    for (std::size_t k = 2; k <= 4; ++k) {
        const std::size_t at = click + k * (d + 1);
        const float peak = peakAbs(out, at - 32, at + 64);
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

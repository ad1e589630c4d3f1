// The synth multi-effect chain is reachable only through the library's patch host: these renders
// through a patch are its end-to-end check.

#include "dsp/effects/patch-parts/SynthMulti.h"
#include "dsp/host/Z5PartSlot.h"
#include "tests/dsp/effects/patch-parts/InputPartPatch.h"
#include "tests/dsp/effects/patch-parts/SynthMultiRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using SM = SynthMulti;

namespace {

constexpr float kSmPatchRate = 48000.0f;
constexpr int kSmPatchBlock = 128;
constexpr int kSmPatchPart = 1; // after the input part
constexpr float kSmPatchPreRoll = 1e-4f;

// An input part and the chain.
struct SynthMultiPatch : InputPartPatch<SynthMulti> {
    SynthMultiPatch() : InputPartPatch("SynthMulti", kSmPatchRate, kSmPatchBlock) {}
};

// One second of a faint level (the delay input fades in after a prepare, and the patch marks
// silence as such), then a click and three seconds after it.
std::vector<float> smPatchClick()
{
    std::vector<float> input(static_cast<std::size_t>(4 * kSmPatchRate), 0.0f);
    std::fill(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(kSmPatchRate), kSmPatchPreRoll);
    input[static_cast<std::size_t>(kSmPatchRate)] = 1.0f;
    return input;
}

} // namespace

TEST(SynthMultiPatch, ThePartFactoryCreatesItAsAnEffect)
{
    Z5ModuleFactory factory;
    vqStreamInfo info;
    Z5PartSlot slot;
    factory.create(&slot, "SynthMulti", nullptr, &info);
    EXPECT_NE(dynamic_cast<SynthMulti*>(slot.module), nullptr);
    EXPECT_EQ(factory.getKind("SynthMulti"), static_cast<int>(ModuleKind::kEffect));
}

// Reverb and pitch off: the click's first echo 775.2 ms later (the default time), and the patch's
// state written and read back into a new patch renders the same.
TEST(SynthMultiPatch, AClickEchoesAtTheDefaultTimeAndTheStoredPatchRendersTheSame)
{
    SynthMultiPatch p;
    p.build();
    ASSERT_NE(p.part, nullptr);
    p.host.patch.setPartParameter(kSmPatchPart, SM::kReverbOn, 0.0f);
    p.host.patch.setPartParameter(kSmPatchPart, SM::kPitchOn, 0.0f);
    p.host.patch.prepare(&p.host.info);
    const std::vector<float> input = smPatchClick();
    const std::vector<float> out = p.render(input);

    const auto click = static_cast<std::size_t>(kSmPatchRate);
    const auto d = static_cast<std::size_t>(0.7752064 * kSmPatchRate) + 1;
    EXPECT_GT(std::fabs(out[click]), 0.5f) << "the dry click";
    const std::size_t echo = smPeakAt(out, click + 1000, click + d + 4800);
    EXPECT_LE(echo > click + d ? echo - click - d : click + d - echo, 1u) << "the first echo";
    EXPECT_GT(std::fabs(out[echo]), 0.1f);
    EXPECT_LT(synthPeak(out, click + 64, echo - 64), 0.01f) << "nothing between the click and its echo";

    int size = 0;
    const char* text = p.host.patch.writeState(&size);
    ASSERT_NE(text, nullptr);
    const std::string state(text, static_cast<std::size_t>(size));
    EXPECT_NE(state.find("SynthMulti"), std::string::npos);
    SynthMultiPatch again;
    ASSERT_TRUE(again.host.patch.readState(state.c_str(), static_cast<int>(state.size()), false, false));
    again.host.patch.prepare(&again.host.info);
    auto* restored = dynamic_cast<SynthMulti*>(again.host.patch.getPartModule(kSmPatchPart));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getParameter(SM::kReverbOn), 0.0f);
    const std::vector<float> replay = again.render(input);
    ASSERT_EQ(replay.size(), out.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::fabs(replay[i] - out[i]));
    EXPECT_EQ(worst, 0.0f);
}

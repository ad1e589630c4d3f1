/*
 * Sends 8 kHz bursts and steady tones through a DeEsserPro and checks when its gain falls, how
 * long it holds, how it recovers, and what its filters and meters report. DeEsserProHost inserts
 * the module into a patch by type name, applies the settings through the patch and then prepares
 * it. The tests then run the module itself through the rig, not through the patch. Filter state
 * and held gain survive from one run to the next, so signals that must be compared from a clean
 * start use separate hosts.
 */
#include "dsp/effects/dynamics/DeEsserPro.h"

#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace DeEsserProTestHelpers {
constexpr float kRate = 48000.0f;
constexpr std::size_t kLookAhead = 240; // 5 ms at 48 kHz
// The burst lasts from 100 ms to 200 ms. At six samples per cycle, frame 4800 is a whole number of
// cycles, so the sine starts at zero without a step.
constexpr std::size_t kBurstStart = 4800;
constexpr std::size_t kBurstEnd = 9600;

// Silence with an 8 kHz burst between the burst marks.
PartSignal burstSignal(float amplitude, std::size_t frames)
{
    PartSignal s = PartRig::silence(frames);
    // A signal shorter than kBurstEnd stops inside the burst, which leaves the module in
    // mid-reduction; one of 4800 frames or fewer is pure silence.
    for (std::size_t i = kBurstStart; i < std::min(kBurstEnd, frames); ++i)
        s.left[i] = s.right[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * 8000.0 * static_cast<double>(i) / kRate));
    return s;
}
} // namespace DeEsserProTestHelpers

// A patch at 48 kHz holding one DeEsserPro made by type name, prepared with `settings`.
struct DeEsserProHost {
    explicit DeEsserProHost(std::initializer_list<std::pair<int, float>> settings = {}, int block = 64)
        : host(DeEsserProTestHelpers::kRate, block), rig(DeEsserProTestHelpers::kRate, block)
    {
        // The cast gives null if the part is of another type. A constructor cannot use the fatal
        // ASSERT macros, so it records the failure and returns early, and each test asserts on
        // module before using it.
        module = dynamic_cast<DeEsserPro*>(host.insert("DeEsserPro"));
        EXPECT_NE(module, nullptr);
        if (module == nullptr)
            return;
        // Settings go in before prepare, so the module is prepared with them already in place.
        // Part 0 is the one inserted above.
        for (const auto& [index, value] : settings)
            host.patch.setPartParameter(0, index, value);
        host.patch.prepare(&host.info);
    }

    PartPatch host;
    PartRig rig;
    DeEsserPro* module = nullptr;
};

} // namespace

TEST(DeEsserPro, TheReductionIsInPlaceBeforeTheSibilantReachesTheOutput)
{
    using DeEsserProTestHelpers::burstSignal;
    using DeEsserProTestHelpers::kBurstStart;
    using DeEsserProTestHelpers::kLookAhead;
    DeEsserProHost deep({ { DeEsserPro::kSuppression, 1.0f } });
    DeEsserProHost none({ { DeEsserPro::kSuppression, 0.0f } });
    ASSERT_NE(deep.module, nullptr);
    const PartSignal burst = burstSignal(0.5f, 12000);
    const PartSignal reduced = deep.rig.run(*deep.module, burst);
    const PartSignal plain = none.rig.run(*none.module, burst);
    const std::size_t arrives = kBurstStart + kLookAhead;
    EXPECT_LT(peakAbs(reduced.left, 0, arrives), 1e-4f);
    // Its first millisecond at the output is already reduced by more than 12 dB (8 kHz sampled
    // at 48 kHz peaks at 0.866 of its amplitude).
    EXPECT_LT(peakAbs(reduced.left, arrives, arrives + 48), 0.25f * 0.433f);
    // The unsuppressed run gives the reference for the limit above: 0.5 * 0.866 = 0.433, and a
    // quarter of that is a 12 dB cut.
    EXPECT_NEAR(peakAbs(plain.left, arrives, arrives + 48), 0.433f, 0.01f);
    // Suppression 0 dB: the delayed input, at the 0 dB level.
    for (std::size_t i = kLookAhead; i < plain.left.size(); ++i)
        ASSERT_NEAR(plain.left[i], burst.left[i - kLookAhead] * 2.0f * 0.707f * 0.707f, 1e-5f) << i;
}

TEST(DeEsserPro, TheReductionHoldsFor25MsThenRecoversLinearly)
{
    using DeEsserProTestHelpers::burstSignal;
    using DeEsserProTestHelpers::kBurstEnd;
    using DeEsserProTestHelpers::kBurstStart;
    // Blocks of one frame let the held gain be read after every sample. The index into held
    // therefore counts input frames, not the delayed output.
    DeEsserProHost host({ { DeEsserPro::kSuppression, 1.0f }, { DeEsserPro::kRel, 0.0f } }, 1);
    ASSERT_NE(host.module, nullptr);
    const PartSignal burst = burstSignal(0.5f, kBurstEnd + 4800);
    std::vector<float> held;
    PartSignal one = PartRig::silence(1);
    for (std::size_t i = 0; i < burst.left.size(); ++i) {
        one.left[0] = burst.left[i];
        one.right[0] = burst.right[i];
        host.rig.run(*host.module, one);
        held.push_back(host.module->getHeldGain());
    }
    // The last frame that lowered the gain: the hold runs from there.
    std::size_t last = 0;
    // Only a strict fall moves last, so the flat hold does not count. If the gain never falls,
    // last stays 0 and the assertion below stops the test.
    for (std::size_t i = 1; i < held.size(); ++i)
        if (held[i] < held[i - 1])
            last = i;
    ASSERT_GT(last, kBurstStart);
    ASSERT_LE(last, kBurstEnd);
    const float reduced = held[last];
    ASSERT_LT(reduced, 0.2f);
    const std::size_t holdFrames = 1200; // 25 ms
    for (std::size_t i = last; i < last + holdFrames; ++i)
        ASSERT_EQ(held[i], reduced) << i - last;
    const float step = 1.0f / 1200.0f;
    std::size_t i = last + holdFrames;
    // The first step checked is the one right after the hold. With reduced at 0.1, recovery takes
    // 0.9 * 1200 = 1080 frames, so i - last ends near 2280. The loop leaves before checking the
    // step that reaches 1, since that one may be cut short. The 4800 silent frames after the burst
    // leave room for hold and recovery.
    for (; i < held.size() && held[i] < 1.0f; ++i)
        ASSERT_NEAR(held[i] - held[i - 1], step, 1e-5f) << i - last;
    // Back at 1 after the hold and (1 - reduced) of another 25 ms.
    EXPECT_NEAR(static_cast<double>(i - last), holdFrames + (1.0 - reduced) * 1200.0, 2.0);
}

TEST(DeEsserPro, AuditionOutputsTheDetectorBandScaledByLevel)
{
    DeEsserProHost host({ { DeEsserPro::kAudition, 1.0f }, { DeEsserPro::kLevel, 1.0f } });
    ASSERT_NE(host.module, nullptr);
    // Two detector sections, then Level +6 dB (x 2).
    const float section = host.module->detector().getMagnitude(9000.0f / DeEsserProTestHelpers::kRate);
    // 9 kHz advances 67.5 degrees per sample, so the samples come within 11.25 degrees of the
    // crest and show at least 0.98 of the true peak. Measuring from frame 4800 skips the filters'
    // settling.
    PartSignal out = host.rig.run(*host.module, host.rig.sine(9000.0, 0.1f, 9600));
    EXPECT_NEAR(peakAbs(out.left, 4800, 9600), 0.1f * section * section * 2.0f, 0.004f);
    // The same module runs on without a new prepare, so the skipped first half also lets the 9 kHz
    // tone die away.
    out = host.rig.run(*host.module, host.rig.sine(150.0, 0.1f, 9600));
    EXPECT_LT(peakAbs(out.left, 4800, 9600), 0.1f * 0.01f);
}

TEST(DeEsserPro, PrepareKeepsTheSuppressFreqAndStartsUnreduced)
{
    using DeEsserProTestHelpers::kLookAhead;
    using DeEsserProTestHelpers::kRate;
    // Inverts the parameter's square law, 20 + 5980 * p * p: 3000 Hz needs p of about 0.706.
    DeEsserProHost host({ { DeEsserPro::kSupprFreq, std::sqrt((3000.0f - 20.0f) / 5980.0f) } });
    ASSERT_NE(host.module, nullptr);
    EXPECT_NEAR(host.module->getSupprFreq(), 3000.0f, 0.5f);
    EXPECT_FLOAT_EQ(host.module->getHeldGain(), 1.0f);
    // Prepares a second time, so the low-pass read below shows that the frequency survives a
    // repeated prepare.
    host.host.patch.prepare(&host.host.info);
    // A low-pass of Q 0.4 turns at 3000 Hz: |H| = Q there, near 1 an octave and a half below.
    const Biquad& lowpass = host.module->suppressionLowpass();
    EXPECT_NEAR(lowpass.getMagnitude(3000.0f / kRate), 0.4f, 0.01f);
    EXPECT_GT(lowpass.getMagnitude(1000.0f / kRate), 0.75f);
    // The first block after construction passes unreduced even at the deepest suppression.
    DeEsserPro fresh(nullptr, &host.rig.info);
    fresh.setParameter(DeEsserPro::kSuppression, 1.0f);
    fresh.prepare(&host.rig.info);
    const PartSignal quiet = host.rig.sine(200.0, 0.001f, 512);
    const PartSignal out = host.rig.run(fresh, quiet);
    EXPECT_FLOAT_EQ(fresh.getHeldGain(), 1.0f);
    for (std::size_t i = kLookAhead; i < out.left.size(); ++i)
        ASSERT_NEAR(out.left[i], quiet.left[i - kLookAhead] * 2.0f * 0.707f * 0.707f, 1e-6f) << i;
}

TEST(DeEsserPro, SwitchingTheDetectModeRedesignsAndKeepsTheFilterState)
{
    DeEsserProHost host;
    ASSERT_NE(host.module, nullptr);
    host.rig.run(*host.module, DeEsserProTestHelpers::burstSignal(0.5f, 6000));
    // This must be a copy: a reference would follow the redesign and compare the filter with
    // itself. The 6000-frame run ends inside the burst, so the state is taken while signal is
    // still passing.
    const Biquad before = host.module->detector();
    host.host.patch.setPartParameter(0, DeEsserPro::kDetectMode, 1.0f);
    const Biquad& after = host.module->detector();
    EXPECT_NE(after.b0, before.b0);
    EXPECT_EQ(after.z1L, before.z1L);
    EXPECT_EQ(after.z2R, before.z2R);
    // A band-pass at the detect frequency passes it and cuts far above it.
    EXPECT_NEAR(after.getMagnitude(3400.0f / DeEsserProTestHelpers::kRate), 1.0f, 0.02f);
    EXPECT_LT(after.getMagnitude(16000.0f / DeEsserProTestHelpers::kRate), 0.5f);
}

TEST(DeEsserPro, TheMetersShowSibilanceAndReduction)
{
    DeEsserProHost host({ { DeEsserPro::kSuppression, 1.0f } });
    ASSERT_NE(host.module, nullptr);
    // 9000 frames end before the burst does, so the meters are read while the gain is still
    // reduced.
    host.rig.run(*host.module, DeEsserProTestHelpers::burstSignal(0.5f, 9000));
    std::int64_t size = 0;
    const auto* reduction = static_cast<const float*>(host.module->getData(MeterId::kReduction, &size));
    ASSERT_NE(reduction, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_LT(*reduction, -0.1f);
    const auto* sibilance = static_cast<const float*>(host.module->getData(DeEsserPro::kSibilanceId, &size));
    ASSERT_NE(sibilance, nullptr);
    EXPECT_GT(*sibilance, 0.8f);
    EXPECT_EQ(host.module->getData(MeterId::kInputLeft, &size), nullptr);
}

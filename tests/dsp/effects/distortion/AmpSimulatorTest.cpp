/*
 * Checks the amplifier and cabinet simulation in two ways: through the values it derives from its
 * parameters, and through renders of sines that show channel separation and added harmonics. The
 * modules are built bare and the rig supplies the stream info and the block-wise rendering.
 * Parameters are set before prepare, which is where the cabinet row is applied again and the comb
 * line is laid out.
 */
#include "dsp/effects/distortion/AmpSimulator.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

using namespace Felu::Test;
using Ysk::Z5M::AmpSimulator;

namespace {

constexpr float kAmpRate = 48000.0f;

// Parameters take normalised values, so a model's row number has to go through the list type
// first.
float ampModelValue(int model)
{
    return AmpSimulator::typeModels()->fromStep(model);
}

} // namespace

TEST(AmpSimulator, DriveZeroHasNoPowerStageClippingAndCompensation256)
{
    DspBlockRig rig(kAmpRate);
    AmpSimulator amp(nullptr, nullptr);
    amp.prepare(&rig.info);
    EXPECT_EQ(amp.getClipBound(), 10000.0f);
    EXPECT_EQ(amp.getPowerCubicTarget(), 0.0f);
    EXPECT_FLOAT_EQ(amp.getDriveGainTarget(), 0.25f);
    EXPECT_FLOAT_EQ(amp.getCompensation(), 256.0f);
    amp.setParameter(AmpSimulator::kDrive, 0.5f);
    amp.prepare(&rig.info);
    // Any drive brings the power stage in: the bound falls from 10000, far beyond normal signal
    // levels, to 2, and the cubic term is no longer zero.
    EXPECT_EQ(amp.getClipBound(), 2.0f);
    EXPECT_GT(amp.getPowerCubicTarget(), 0.0f);
}

TEST(AmpSimulator, EveryModelWritesItsRowIntoTheCabinetParametersAndAPrepareReappliesIt)
{
    DspBlockRig rig(kAmpRate);
    for (int model = 0; model < AmpSimulator::kNumModels; ++model) {
        AmpSimulator amp(nullptr, nullptr);
        amp.setParameter(AmpSimulator::kCabModel, ampModelValue(model));
        // The cabinet parameters lie one after another from kLowF in the order of the table's
        // columns, so column k belongs to parameter kLowF + k. Reordering either one breaks this.
        for (int k = 0; k < AmpSimulator::kCabinetSettings; ++k)
            EXPECT_FLOAT_EQ(amp.getParameter(AmpSimulator::kLowF + k), AmpSimulator::kCabinetModels[model][k])
                << model << ' ' << k;
        // The first and last columns, 0 and 11, are changed by hand. The following prepare must
        // write the model's row over them, so manual cabinet edits do not outlast a prepare.
        amp.setParameter(AmpSimulator::kLowF, 0.77f);
        amp.setParameter(AmpSimulator::kTrim, 0.01f);
        amp.prepare(&rig.info);
        EXPECT_FLOAT_EQ(amp.getParameter(AmpSimulator::kLowF), AmpSimulator::kCabinetModels[model][0]) << model;
        EXPECT_FLOAT_EQ(amp.getParameter(AmpSimulator::kTrim), AmpSimulator::kCabinetModels[model][11]) << model;
        const auto address = reinterpret_cast<std::uintptr_t>(amp.getCombLine());
        EXPECT_EQ(address % AmpSimulator::kLineAlignment, 0u) << model;
        // 480 frames are 10 ms at 48 kHz, the same for each model.
        EXPECT_EQ(amp.getCombLength(), 480);
    }
    AmpSimulator direct(nullptr, nullptr);
    direct.setParameter(AmpSimulator::kCabModel, ampModelValue(0));
    direct.prepare(&rig.info);
    EXPECT_EQ(direct.getCombDelay(0), 1);
    EXPECT_EQ(direct.getCombDelay(1), 1);
    AmpSimulator brit(nullptr, nullptr);
    brit.prepare(&rig.info);
    // Brit: n = 480 × (1 − 0.303)² = 233.2, m = n × (1 − 0.886) = 26.6.
    EXPECT_EQ(brit.getCombDelay(0), 233);
    // Delays are rounded to the nearest frame: 233.2 becomes 233 and 26.6 becomes 27, where
    // truncation would give 26.
    EXPECT_EQ(brit.getCombDelay(1), 27);
}

TEST(AmpSimulator, TheModuleAndItsCombLineLieOn32ByteBoundaries)
{
    static_assert(alignof(AmpSimulator) >= 32, "the module is over-aligned");
    DspBlockRig rig(44100.0f);
    for (int i = 0; i < 4; ++i) {
        // A heap object is the harder case: ordinary allocation need not give 32-byte alignment,
        // so this relies on the aligned operator new that C++17 picks for over-aligned types.
        auto amp = std::make_unique<AmpSimulator>(nullptr, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(amp.get()) % 32u, 0u);
        amp->prepare(&rig.info);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(amp->getCombLine()) % 32u, 0u);
    }
}

TEST(AmpSimulator, MonoNeverReadsTheRightInputAndGivesEqualOutputs)
{
    DspBlockRig rig(kAmpRate);
    AmpSimulator amp(nullptr, nullptr);
    amp.setParameter(AmpSimulator::kStereo, 0.0f);
    amp.setParameter(AmpSimulator::kDrive, 0.6f);
    amp.prepare(&rig.info);
    const std::size_t frames = 9600;
    // The right input is all NaN. Arithmetic carries NaN onward, so a right sample mixed into the
    // signal would show in the output, even if scaled by zero.
    DspChannels in = Drive::stereo(Drive::sine(220.0, 0.5f, frames, kAmpRate),
                                   std::vector<float>(frames, std::numeric_limits<float>::quiet_NaN()));
    const DspChannels out = rig.rendered(amp, in);
    for (std::size_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(std::isfinite(out[0][i])) << i;
        ASSERT_EQ(out[0][i], out[1][i]) << i;
    }
    // Two silent outputs would be finite and equal too, so the level is checked, over the second
    // half where the start has passed.
    EXPECT_GT(rmsLinear(out[0], frames / 2, frames), 1e-3);
}

TEST(AmpSimulator, StereoKeepsTheChannelsApartAndDriveAddsHarmonics)
{
    DspBlockRig rig(kAmpRate);
    const std::size_t frames = 48000;
    const DspChannels in = Drive::stereo(Drive::sine(220.0, 0.3f, frames, kAmpRate), std::vector<float>(frames, 0.0f));
    double thirdToFirst[2] = {};
    int k = 0;
    for (const float drive : { 0.0f, 0.8f }) {
        AmpSimulator amp(nullptr, nullptr);
        amp.setParameter(AmpSimulator::kDrive, drive);
        amp.setParameter(AmpSimulator::kCabModel, ampModelValue(0));
        amp.prepare(&rig.info);
        const DspChannels out = rig.rendered(amp, in);
        // The right input is silent, so its output must stay 60 dB below the left one at either
        // drive.
        EXPECT_LT(rmsLinear(out[1], frames / 2, frames), 1e-3 * rmsLinear(out[0], frames / 2, frames));
        std::vector<float> tail(out[0].begin() + static_cast<std::ptrdiff_t>(frames / 2), out[0].end());
        double h1 = 0.0, h3 = 0.0;
        // Correlates the tail with a sine and a cosine at each frequency; the hypotenuse gives a
        // magnitude that does not depend on phase. The 24000 frames hold exactly 110 cycles of 220
        // Hz and 330 of 660 Hz, so the fundamental does not leak into the third harmonic.
        for (const auto& [hz, level] : { std::pair<double, double*> { 220.0, &h1 }, { 660.0, &h3 } }) {
            double s = 0.0, c = 0.0;
            for (std::size_t i = 0; i < tail.size(); ++i) {
                const double w = Drive::kTwoPi * hz * static_cast<double>(i) / kAmpRate;
                s += tail[i] * std::sin(w);
                c += tail[i] * std::cos(w);
            }
            *level = std::hypot(s, c);
        }
        thirdToFirst[k++] = h3 / h1;
    }
    EXPECT_GT(thirdToFirst[1], 2.0 * thirdToFirst[0]);
}

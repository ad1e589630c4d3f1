#include "dsp/effects/modulation/RotarySpeaker.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Revolutions per second of a rotor moving `speed` positions per control step over `positions` a turn.
double rotaryRevolutions(float speed, float rate, int positions)
{
    return static_cast<double>(speed) * rate / RotarySpeaker::kControlPeriod / positions;
}

double rotarySpeedStep(float value)
{
    return RotarySpeaker::typeSpeed()->fromStep(static_cast<int>(value));
}

} // namespace

TEST(RotarySpeaker, DefaultsSpinTheRotorsAndSizeTheLineAndHeadsForTheRate)
{
    ModulationRig rig;
    RotarySpeaker speaker(nullptr, nullptr);
    speaker.prepare(&rig.info);
    EXPECT_NEAR(rotaryRevolutions(speaker.getHornTarget(), rig.rate(), RotarySpeaker::kHornPositions), 6.52, 0.005);
    EXPECT_NEAR(rotaryRevolutions(speaker.getDrumTarget(), rig.rate(), 1), 5.77, 0.005);
    EXPECT_EQ(speaker.getLineLength(), 2205 + 2);
    EXPECT_NEAR(speaker.getHeadOffset(), 18.64f, 1e-3f);
    EXPECT_NEAR(speaker.getChorusDepth(), 29.99f, 0.005f);
    // The first blocks start the rotors at their target speeds.
    rig.render(speaker, rig.noise(0.3f, 0.01));
    EXPECT_FLOAT_EQ(speaker.getHornSpeed(), speaker.getHornTarget());

    // Slow: 0.85 (v + 0.5) and 1.42 (v + 0.5) revolutions a second.
    speaker.setParameter(RotarySpeaker::kSpeed, static_cast<float>(rotarySpeedStep(RotarySpeaker::kSpeedSlow)));
    EXPECT_NEAR(rotaryRevolutions(speaker.getHornTarget(), rig.rate(), RotarySpeaker::kHornPositions), 0.85, 0.005);
    EXPECT_NEAR(rotaryRevolutions(speaker.getDrumTarget(), rig.rate(), 1), 1.42, 0.005);
}

TEST(RotarySpeaker, StopSlowsTheRotorsAndParksHornAndDrum)
{
    ModulationRig rig;
    RotarySpeaker speaker(nullptr, nullptr);
    speaker.prepare(&rig.info);
    rig.render(speaker, rig.noise(0.3f, 0.5));
    speaker.setParameter(RotarySpeaker::kSpeed, static_cast<float>(rotarySpeedStep(RotarySpeaker::kSpeedStop)));
    EXPECT_EQ(speaker.getHornTarget(), 0.0f);
    // The drum takes about five seconds to stop (1.17 revolutions a second per second); each
    // block then pulls both rotors a little closer to their parking positions.
    ModulationRig slowRig(44100.0f, 512);
    const ModulationSignal out = slowRig.render(speaker, slowRig.noise(0.3f, 14.0));
    EXPECT_NEAR(speaker.getHornPosition(), RotarySpeaker::kHornParkPosition, 0.03f);
    EXPECT_NEAR(speaker.getDrumPosition(), RotarySpeaker::kDrumParkPosition, 0.01f);
    EXPECT_LT(std::fabs(speaker.getHornSpeed()), 1e-3f);
    EXPECT_TRUE(allFiniteAndNormal(out.left));

    // Prepared while stopped, the rotors start parked.
    RotarySpeaker parked(nullptr, nullptr);
    parked.setParameter(RotarySpeaker::kSpeed, static_cast<float>(rotarySpeedStep(RotarySpeaker::kSpeedStop)));
    parked.prepare(&rig.info);
    rig.render(parked, rig.noise(0.3f, 0.003));
    EXPECT_NEAR(parked.getHornPosition(), RotarySpeaker::kHornParkPosition, 1e-3f);
    EXPECT_NEAR(parked.getDrumPosition(), RotarySpeaker::kDrumParkPosition, 1e-3f);
}

TEST(RotarySpeaker, WidthModelOverdriveAndBalanceSettings)
{
    RotarySpeaker speaker(nullptr, nullptr);
    speaker.setParameter(RotarySpeaker::kWidth, 1.0f);
    EXPECT_FLOAT_EQ(speaker.getWidthFactor(), -0.15f);
    speaker.setParameter(RotarySpeaker::kWidth, 0.0f);
    EXPECT_FLOAT_EQ(speaker.getWidthFactor(), 0.5f);
    // Width 0 is mono: both outputs alike once the mix is full.
    ModulationRig rig;
    speaker.setParameter(RotarySpeaker::kDrive, 0.0f);
    speaker.prepare(&rig.info);
    const ModulationSignal input = rig.noise(0.3f, 0.3);
    const ModulationSignal mono = rig.render(speaker, input);
    EXPECT_LT(mono.channelDifference(), 1e-6f);
    // Overdrive 0 leaves the mono sum as it is.
    EXPECT_EQ(speaker.getLastDriven(), speaker.getLastSum());
    EXPECT_NE(speaker.getLastSum(), 0.0f);
    speaker.setParameter(RotarySpeaker::kDrive, 0.8f);
    rig.render(speaker, input);
    EXPECT_NE(speaker.getLastDriven(), speaker.getLastSum());

    // The balance reads back from its "lo:hi" display.
    char text[32];
    RotarySpeaker::typeLoHiBal()->formatValue(text, sizeof(text), 0.3f);
    EXPECT_EQ(std::string(text), "70:30");
    EXPECT_FLOAT_EQ(RotarySpeaker::typeLoHiBal()->parseValue(text, 0.9f), 0.3f);
}

TEST(RotarySpeaker, TheLatticeRowsAndTableFollowTheWorkingRate)
{
    struct RotaryRateCase {
        float rate;
        std::int64_t rows;
        bool highTable;
    };
    for (const RotaryRateCase c : { RotaryRateCase { 44100.0f, 3, false }, RotaryRateCase { 48000.0f, 3, true },
                                    RotaryRateCase { 96000.0f, 6, true }, RotaryRateCase { 192000.0f, 12, true } }) {
        SCOPED_TRACE(c.rate);
        ModulationRig rig(c.rate);
        RotarySpeaker speaker(nullptr, nullptr);
        speaker.setParameter(RotarySpeaker::kModel, 1.0f);
        speaker.prepare(&rig.info);
        EXPECT_TRUE(speaker.usesModelB());
        EXPECT_EQ(speaker.getLatticeRows(), c.rows);
        EXPECT_EQ(speaker.usesHighRateTable(), c.highTable);
        EXPECT_FLOAT_EQ(speaker.getLatticeGain(), c.highTable ? 0.4028f : 0.3556f);
        const ModulationSignal out = rig.render(speaker, rig.noise(0.3f, 0.3));
        EXPECT_TRUE(allFiniteAndNormal(out.left));
        EXPECT_GT(rmsLinear(out.left, rig.frames(0.1), out.size()), 0.01);
    }
}

TEST(RotarySpeaker, TheRotationSwaysTheLevelOfASteadyTone)
{
    // Fast: the horn turns 6.5 times a second; a 2 kHz tone (horn band) swells and fades with it.
    ModulationRig rig;
    RotarySpeaker speaker(nullptr, nullptr);
    speaker.prepare(&rig.info);
    const ModulationSignal out = rig.render(speaker, rig.sine(2000.0, 0.2f, 1.0));
    double lowest = 1e9;
    double highest = 0.0;
    const std::size_t window = rig.frames(0.01);
    for (std::size_t from = rig.frames(0.2); from + window <= out.size(); from += window) {
        const double level = rmsLinear(out.left, from, from + window);
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    }
    EXPECT_GT(20.0 * std::log10(highest / lowest), 6.0);
}

TEST(RotarySpeaker, TheRendersLevelTurnsAtEachSpeedsRotorRate)
{
    // Speed 0 (Slow), 0.5 (Stop) and 1 (Fast) at the default Slow and Fast Speed (0.5): the horn
    // turns 0.85 (v + 0.5) or 6.52 (v + 0.5) times a second and its gain follows its position, so
    // a treble tone's level repeats once a turn; with Balance 0 only the drum is heard, 1.42 or
    // 5.77 (v + 0.5) turns a second, in a bass tone's level. Stop parks both: a steady level.
    ModulationRig rig;
    const float rate = rig.rate();
    const double treble = rate / 16.0, bass = rate / 256.0; // whole cycles in each window
    struct Case {
        float speed;
        bool drumOnly;
        double revolutions; // 0: parked
    };
    const Case cases[] = { { 1.0f, false, 6.52 }, { 0.0f, false, 0.85 }, { 0.5f, false, 0.0 },
                           { 1.0f, true, 5.77 },  { 0.0f, true, 1.42 },  { 0.5f, true, 0.0 } };
    for (const Case& c : cases) {
        RotarySpeaker speaker(nullptr, nullptr);
        speaker.setParameter(RotarySpeaker::kSpeed, c.speed);
        if (c.drumOnly)
            speaker.setParameter(RotarySpeaker::kBalance, 0.0f);
        speaker.prepare(&rig.info);
        const double seconds = c.revolutions > 0.0 ? std::max(2.0, 6.0 / c.revolutions) : 2.0;
        const ModulationSignal out = rig.render(speaker, rig.sine(c.drumOnly ? bass : treble, 0.2f, seconds));
        const std::size_t window = c.drumOnly ? 256 : 64;
        const std::size_t from = rig.frames(0.5);
        const std::string label = std::string(c.drumOnly ? "drum" : "horn") + " at Speed " + std::to_string(c.speed);
        if (c.revolutions == 0.0) {
            double lowest = 1e9, highest = 0.0;
            for (std::size_t at = from; at + window <= out.size(); at += window) {
                lowest = std::min(lowest, rmsLinear(out.left, at, at + window));
                highest = std::max(highest, rmsLinear(out.left, at, at + window));
            }
            EXPECT_LT(20.0 * std::log10(highest / lowest), 0.5) << label;
            continue;
        }
        const double expected = rate / c.revolutions;
        const LevelPeriod period = levelPeriod(out.left, from, window, expected);
        EXPECT_NEAR(period.samples, expected, expected * 0.01) << label;
        EXPECT_GT(period.correlation, 0.8) << label << ": the level repeats turn after turn";
        EXPECT_LT(period.halfShare, 0.5) << label << ": once a turn, not twice";
    }
}

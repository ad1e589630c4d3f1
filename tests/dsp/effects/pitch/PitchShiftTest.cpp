#include "dsp/effects/pitch/PitchShift.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace PitchShiftTestHelpers {
constexpr std::size_t kFft = 16384;
// The frames' latency and the ratio's glide are over after this long.
constexpr double kSettled = 0.25;
// Output over input level of a steady sine at no shift: the frame gain with only the positive
// bins resynthesised, and the window's main lobe (several bins) gathered onto the one bin
// nearest the partial, whose magnitudes add.
constexpr double kUnshiftedGainDb = 5.1;
constexpr double kGainToleranceDb = 0.5;

float value(float semitones)
{
    return PitchShift::typeShift()->fromPlain(semitones);
}

std::vector<float> steadyPart(const std::vector<float>& x, const ModulationRig& rig)
{
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(rig.frames(kSettled)), x.end());
}
} // namespace PitchShiftTestHelpers

} // namespace

TEST(PitchShift, MovesASineByAnOctaveEitherWayFromTheLeftInputOnly)
{
    using PitchShiftTestHelpers::kFft;
    using PitchShiftTestHelpers::steadyPart;
    using PitchShiftTestHelpers::value;
    struct PitchShiftCase {
        float semitones;
        double hz;
    };
    for (const PitchShiftCase c : { PitchShiftCase { 12.0f, 2000.0 }, PitchShiftCase { -12.0f, 500.0 },
                                    PitchShiftCase { 0.0f, 1000.0 } }) {
        SCOPED_TRACE(c.semitones);
        ModulationRig rig;
        PitchShift shift(nullptr, nullptr);
        shift.setParameter(PitchShift::kShift, value(c.semitones));
        shift.prepare(&rig.info);
        EXPECT_NEAR(shift.getCurrentRatio(), std::pow(2.0, c.semitones / 12.0), 1e-5);
        // The right input carries another tone, which must not be heard.
        ModulationSignal input = rig.sine(1000.0, 0.5f, 1.0);
        input.right = rig.sine(3100.0, 0.5f, 1.0).left;
        const ModulationSignal out = rig.render(shift, input);
        EXPECT_EQ(out.left, out.right);
        const std::vector<float> steady = steadyPart(out.left, rig);
        const double binWidth = rig.rate() / static_cast<double>(kFft);
        EXPECT_NEAR(peakFrequency(steady, rig.rate(), kFft), c.hz, binWidth);
        const std::vector<double> spectrum = welchSpectrum(steady, 4096);
        EXPECT_LT(bandLevelDb(spectrum, rig.rate(), 3000.0, 3200.0), bandLevelDb(spectrum, rig.rate(), c.hz - 50.0, c.hz + 50.0) - 60.0)
            << "the right input is heard";
    }
}

TEST(PitchShift, AtNoShiftASteadySineKeepsAPinnedLevel)
{
    ModulationRig rig;
    PitchShift shift(nullptr, nullptr);
    shift.prepare(&rig.info);
    const ModulationSignal input = rig.sine(1000.0, 0.5f, 1.0);
    const ModulationSignal out = rig.render(shift, input);
    const std::size_t from = rig.frames(PitchShiftTestHelpers::kSettled);
    const double gainDb = 20.0 * std::log10(rmsLinear(out.left, from, out.size())
                                            / rmsLinear(input.left, from, input.size()));
    std::printf("level at no shift: %.2f dB\n", gainDb);
    EXPECT_NEAR(gainDb, PitchShiftTestHelpers::kUnshiftedGainDb, PitchShiftTestHelpers::kGainToleranceDb);
}

TEST(PitchShift, ABinWhoseMeasuredFrequencyJumpsMoreThanAFifthOfABinTakesItsAnalysisPhase)
{
    // Bin 10 alone: a first frame at phase π (measured exactly at bin 10), then a second whose
    // phase runs δ ahead of a steady partial's, which measures 10 + 2δ/π.
    constexpr int kBin = 10;
    constexpr float kPi = 3.1415927f;
    const auto wrap = [kPi](float x) { return x - 2.0f * kPi * std::floor((x + kPi) / (2.0f * kPi)); };
    for (const float delta : { 0.2f, 0.5f }) {
        SCOPED_TRACE(delta);
        ModulationRig rig;
        PitchShift shift(nullptr, nullptr);
        shift.prepare(&rig.info);
        std::vector<float> frame(2 * PitchShift::kFrameSize, 0.0f);
        frame[2 * kBin] = -1.0f;
        shift.processSpectrum(frame.data(), PitchShift::kFrameSize);
        EXPECT_NEAR(shift.getMeasuredBin(kBin), 10.0f, 1e-4f);
        const float before = shift.getSynthesisPhase(kBin);

        std::fill(frame.begin(), frame.end(), 0.0f);
        frame[2 * kBin] = std::cos(delta);
        frame[2 * kBin + 1] = std::sin(delta);
        shift.processSpectrum(frame.data(), PitchShift::kFrameSize);
        const float measured = 10.0f + delta * 2.0f / kPi;
        EXPECT_NEAR(shift.getMeasuredBin(kBin), measured, 1e-4f);
        const bool jumped = measured - 10.0f > PitchShift::kPhaseResetBins;
        EXPECT_EQ(jumped, delta > 0.4f);
        const float start = jumped ? delta : before;
        EXPECT_NEAR(shift.getSynthesisPhase(kBin), wrap(measured * kPi / 2.0f + start), 1e-4f);
        EXPECT_NEAR(std::hypot(frame[2 * kBin], frame[2 * kBin + 1]), 1.0f, 1e-5f);
        EXPECT_NEAR(std::atan2(frame[2 * kBin + 1], frame[2 * kBin]), shift.getSynthesisPhase(kBin), 1e-4f);
    }
}

TEST(PitchShift, ARatioChangeGlidesATenthOfTheWayPerFrame)
{
    ModulationRig rig;
    PitchShift shift(nullptr, nullptr);
    shift.prepare(&rig.info);
    shift.setParameter(PitchShift::kShift, 1.0f);
    EXPECT_FLOAT_EQ(shift.getTargetRatio(), 2.0f);
    EXPECT_FLOAT_EQ(shift.getCurrentRatio(), 1.0f);
    std::vector<float> frame(2 * PitchShift::kFrameSize, 0.0f);
    shift.processSpectrum(frame.data(), PitchShift::kFrameSize);
    EXPECT_FLOAT_EQ(shift.getCurrentRatio(), 1.1f);
    shift.processSpectrum(frame.data(), PitchShift::kFrameSize);
    EXPECT_FLOAT_EQ(shift.getCurrentRatio(), 1.19f);
}

// Two partials an octave apart (a low note's first two) lie closer than a frame of a fixed size
// resolves at the highest rates: the frame doubles with the rate, so at 96 and 192 kHz both come
// out an octave up where they do at 48 kHz, within kRateCents. (At 44.1 kHz the same
// frame puts them on other bins: 5 and 48 cents apart.)
TEST(PitchShift, MovesALowNotesPartialsUpAnOctaveAt96And192kHzAsAt48kHz)
{
    constexpr double kLowNoteHz = 130.8128;
    constexpr double kRateCents = 5.0;
    constexpr double kRateSeconds = 1.2;
    const auto partialsAt = [&](float rate) {
        ModulationRig rig(rate);
        PitchShift shift(nullptr, nullptr);
        shift.setParameter(PitchShift::kShift, PitchShiftTestHelpers::value(12.0f));
        shift.prepare(&rig.info);
        ModulationSignal input = rig.sine(kLowNoteHz, 0.4f, kRateSeconds);
        const ModulationSignal second = rig.sine(2.0 * kLowNoteHz, 0.2f, kRateSeconds);
        for (std::size_t i = 0; i < input.size(); ++i)
            input.left[i] += second.left[i];
        const std::vector<float> steady = PitchShiftTestHelpers::steadyPart(rig.render(shift, input).left, rig);
        // About 0.7 s at every rate.
        const std::size_t size = rate > 150000.0f ? 131072 : rate > 75000.0f ? 65536 : 32768;
        EXPECT_GE(steady.size(), size);
        std::vector<double> found;
        for (const double partial : { 2.0 * kLowNoteHz, 4.0 * kLowNoteHz })
            found.push_back(steady.size() >= size ? peakFrequencyNear(steady, rig.rate(), size, partial) : 0.0);
        return found;
    };
    const std::vector<double> reference = partialsAt(48000.0f);
    for (const float rate : { 96000.0f, 192000.0f }) {
        const std::vector<double> found = partialsAt(rate);
        for (std::size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(1200.0 * std::log2(found[k] / reference[k]), 0.0, kRateCents)
                << rate << " Hz: " << found[k] << " against " << reference[k];
    }
}

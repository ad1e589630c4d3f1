/*
 * Tests the seven-saw oscillator by its sound and its fields, and its impulse table on its own.
 * The table tests read the entries directly, interpolated or as one long signal through an FFT.
 * The sound tests describe a note in a settings struct, render it from a fixed random seed, drop
 * the settling samples and compare levels in dB from the power spectrum. The reset and control
 * tests read the oscillator's fields instead.
 */
#include "dsp/instruments/superanalog/SevenSawOscillator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/superanalog/SevenSawImpulseTable.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr double kSevenSawRate = 48000.0;
constexpr std::size_t kSevenSawSettle = 4096;
constexpr std::size_t kSevenSawWindow = 16384;

struct SevenSawSettings {
    double noteHz = 441.0;
    float detune = -1.0f; // no spread
    float shape = 0.0f;
    float sub = 0.0f;
};

// The oscillator's output after it settled, at the note's master increment (twice the note).
std::vector<float> sevenSawRender(const SevenSawSettings& s, std::size_t frames = kSevenSawSettle + kSevenSawWindow)
{
    // reset() draws the sides' phases at random, so the seed has to come first for a render to
    // repeat.
    RandomTesting::seedThisThread(20261219u);
    SevenSawOscillator osc;
    osc.reset();
    osc.setControls(s.detune, s.shape, s.sub);
    // 441 Hz gives 2 × 441 / 48000 = 0.018375. The limit of 0.4 is met at 9600 Hz; a higher note
    // would sound lower than asked, and the level checks would look in the wrong place.
    const float increment = SevenSawOscillator::limitIncrement(static_cast<float>(2.0 * s.noteHz / kSevenSawRate));
    std::vector<float> out(frames);
    for (float& x : out)
        x = osc.sample(increment);
    return std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>(kSevenSawSettle), out.end());
}

// Power in dB of the strongest bin within 1 % of hz, over a Hann window.
double sevenSawLevelAt(const std::vector<double>& spectrum, double hz)
{
    const double bin = kSevenSawRate / static_cast<double>(kSevenSawWindow);
    // Rounding outwards keeps hz inside the range: 441 Hz gives 149.02 to 152.03, so bins 149 to
    // 153 are searched.
    const auto low = static_cast<std::size_t>(std::floor(hz * 0.99 / bin));
    const auto high = static_cast<std::size_t>(std::ceil(hz * 1.01 / bin));
    double best = 1e-300;
    for (std::size_t k = low; k <= high && k < spectrum.size(); ++k)
        best = std::max(best, spectrum[k]);
    return 10.0 * std::log10(best);
}

// The impulse b(x) read from the table at x samples (0 ≤ x ≤ 32) by linear interpolation.
double sevenSawImpulseAt(double x)
{
    const float* table = SevenSawImpulseTable::entries();
    const double n = x * SevenSawImpulseTable::kPhases;
    // Holding i at kEntries - 2 keeps table[i + 1] inside the table. When n is the last index, u
    // comes out as 1 and the last entry is returned.
    const auto i = std::min(static_cast<int>(n), SevenSawImpulseTable::kEntries - 2);
    const double u = n - i;
    return table[i] + (table[i + 1] - table[i]) * u;
}

} // namespace

// Taps one sample apart have to add up to 1 from each starting fraction, so that an impulse
// carries the same total wherever it falls between two samples. The half steps lie between entries
// and test the interpolation too.
TEST(SevenSawImpulseTable, EveryOffsetsTapsSumToOne)
{
    const float* table = SevenSawImpulseTable::entries();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[SevenSawImpulseTable::kEntries - 1], 0.0f);
    for (int p = 0; p < SevenSawImpulseTable::kPhases; ++p) {
        for (const double u : {0.0, 0.5}) {
            double sum = 0.0;
            for (int t = 0; t < SevenSawImpulseTable::kTaps; ++t)
                sum += sevenSawImpulseAt(t + (p + u) / SevenSawImpulseTable::kPhases);
            EXPECT_NEAR(sum, 1.0, 1e-5) << p << " " << u;
        }
    }
}

TEST(SevenSawImpulseTable, PassesToFourTenthsAndStopsFromSixTenthsOfTheRate)
{
    // The table as a signal 64 times the sample rate, zero-padded: bin k is k / 1024 of the rate.
    constexpr std::size_t kSize = 1u << 16;
    // 65536 / 64 = 1024 bins span the sample rate, so the pass band is checked to bin 409, the
    // half-rate point is bin 512 and the stop band starts at bin 615.
    constexpr double kBinsPerRate = kSize / static_cast<double>(SevenSawImpulseTable::kPhases);
    const float* table = SevenSawImpulseTable::entries();
    std::vector<std::complex<double>> spectrum(kSize);
    for (int n = 0; n < SevenSawImpulseTable::kEntries; ++n)
        spectrum[static_cast<std::size_t>(n)] = table[n];
    fftInPlace(spectrum);
    const double dc = std::abs(spectrum[0]);
    // The entries are 64 interleaved sets of taps, each adding up to 1, so their sum over kPhases
    // is 1.
    EXPECT_NEAR(dc / SevenSawImpulseTable::kPhases, 1.0, 1e-5);
    auto db = [&](std::size_t k) { return 20.0 * std::log10(std::abs(spectrum[k]) / dc + 1e-300); };
    double passWorst = 0.0;
    for (std::size_t k = 1; k <= static_cast<std::size_t>(0.4 * kBinsPerRate); ++k)
        passWorst = std::max(passWorst, std::fabs(db(k)));
    EXPECT_LT(passWorst, 0.01);
    EXPECT_NEAR(db(static_cast<std::size_t>(0.5 * kBinsPerRate)), -6.02, 0.3);
    double stopWorst = -400.0;
    for (std::size_t k = static_cast<std::size_t>(std::ceil(0.6 * kBinsPerRate)); k <= kSize / 2; ++k)
        stopWorst = std::max(stopWorst, db(k));
    EXPECT_LT(stopWorst, -79.0);
}

TEST(SevenSawImpulseTable, TheImpulseIsFrontLoaded)
{
    // Close to the shape the oscillator was voiced with: whole-sample values, the peak near 3.1
    // samples, almost nothing from 29 samples on.
    const double listed[] = {0,       0.0082,  0.2383,  0.7953,  0.1084,  -0.3116, 0.2929,  -0.2306,
                             0.1716,  -0.1252, 0.0906,  -0.0655, 0.0474,  -0.0343, 0.0250,  -0.0183,
                             0.0134,  -0.0099, 0.0073,  -0.0053, 0.0039,  -0.0029, 0.0021,  -0.0014,
                             0.0010,  -0.0006, 0.0004,  -0.0002, 0.0001,  0,       0,       0};
    for (int x = 0; x < SevenSawImpulseTable::kTaps; ++x)
        EXPECT_NEAR(sevenSawImpulseAt(x), listed[x], 0.03) << x;
    double peak = 0.0;
    double peakAt = 0.0;
    double tail = 0.0;
    // Whole samples miss the peak: the list has 0.7953 at 3, while the top of 0.8068 lies near
    // 3.11. Going through the entries moves x by 1/64 and finds it.
    for (int n = 0; n < SevenSawImpulseTable::kEntries; ++n) {
        const double x = static_cast<double>(n) / SevenSawImpulseTable::kPhases;
        const double v = sevenSawImpulseAt(x);
        if (v > peak) {
            peak = v;
            peakAt = x;
        }
        if (x >= 29.0)
            tail = std::max(tail, std::fabs(v));
    }
    EXPECT_NEAR(peak, 0.8068, 0.03);
    EXPECT_NEAR(peakAt, 3.11, 0.2);
    EXPECT_LT(tail, 1e-4);
}

TEST(SevenSawOscillator, ResetLeavesTheMasterEdgeDueAndTheSidesAtRandomPhases)
{
    SevenSawOscillator osc;
    osc.ring[5] = 2.0f;
    osc.integrator = 9.0f;
    osc.slope = 3.0f;
    osc.ringIndex = 17;
    osc.reset();
    EXPECT_EQ(osc.ringIndex, 0);
    for (float v : osc.ring)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(osc.integrator, -3.0f);
    EXPECT_EQ(osc.slope, 0.0f);
    // With phase and nextEvent both at 1 and the master pending, its edge is already due when the
    // first sample is asked for.
    EXPECT_EQ(osc.phase, 1.0f);
    EXPECT_EQ(osc.nextEvent, 1.0f);
    EXPECT_EQ(osc.pending, SevenSawOscillator::kMaster);
    for (float t : osc.eventTimes) {
        EXPECT_GE(t, 0.0f);
        EXPECT_LT(t, 1.0f);
    }
    for (int k = 0; k < SevenSawOscillator::kOscillators; ++k) {
        const float expected = k == SevenSawOscillator::kMaster ? 1.0f : 0.707f;
        EXPECT_EQ(osc.signs[k], expected) << k;
        EXPECT_EQ(osc.subSigns[k], expected) << k;
    }
    // A second reset has to draw other phases. The times are copied into vectors because bare
    // arrays would be compared by address and always differ.
    SevenSawOscillator other;
    other.reset();
    EXPECT_NE(std::vector<float>(std::begin(osc.eventTimes), std::end(osc.eventTimes)),
              std::vector<float>(std::begin(other.eventTimes), std::end(other.eventTimes)));
}

TEST(SevenSawOscillator, ControlsSetSpreadHeightsAndPull)
{
    struct Case {
        float detune;
        float shape;
        float sub;
        float spread;
        float baseHeight;
        float slope;
    };
    // The expected spread is detune² / 4, with negative detune taken as 0 and the result held at
    // 2, so 1 gives 0.25 and 10 gives 2, not 25. baseHeight is 1 − shape, and slope is baseHeight
    // × (7 + 0.2243 × spread²): at spread 2 and shape 0.5 that is 0.5 × 7.8972 = 3.9486.
    const Case cases[] = {
        {-0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 7.0f},          {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 7.0f},
        {2.0f, 0.0f, 0.0f, 1.0f, 1.0f, 7.2243f},        {std::sqrt(8.0f), 0.0f, 0.0f, 2.0f, 1.0f, 7.8972f},
        {10.0f, 0.5f, 0.25f, 2.0f, 0.5f, 3.9486f},      {1.0f, 1.0f, 1.0f, 0.25f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SevenSawOscillator osc;
        osc.reset();
        osc.setControls(c.detune, c.shape, c.sub);
        EXPECT_NEAR(osc.spread, c.spread, 1e-5f) << c.detune;
        EXPECT_NEAR(osc.baseHeight, c.baseHeight, 1e-6f) << c.shape;
        EXPECT_NEAR(osc.slope, c.slope, 1e-4f) << c.detune << " " << c.shape;
        EXPECT_EQ(osc.subLevel, c.sub);
    }
    struct Limit {
        float increment;
        float held;
    };
    // NaN has to come out as 0; one that passed through would fail the comparison, since NaN
    // equals nothing.
    const Limit limits[] = {{0.1f, 0.1f}, {0.4f, 0.4f}, {0.9f, 0.4f}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
    for (const Limit& l : limits)
        EXPECT_EQ(SevenSawOscillator::limitIncrement(l.increment), l.held) << l.increment;
}

TEST(SevenSawOscillator, AHighNoteStaysBandLimited)
{
    // 4410 Hz at 48 kHz: harmonics above 0.6 of the rate fold back between the harmonics; every
    // bin below 0.4 of the rate away from the harmonics stays 80 dB under the fundamental.
    SevenSawSettings s;
    s.noteHz = 4410.0;
    const std::vector<float> out = sevenSawRender(s);
    ASSERT_TRUE(allFiniteAndNormal(out));
    const std::vector<double> spectrum = powerSpectrum(out, 0, kSevenSawWindow);
    const double fundamental = sevenSawLevelAt(spectrum, s.noteHz);
    const double bin = kSevenSawRate / static_cast<double>(kSevenSawWindow);
    double worst = -400.0;
    // The seventh harmonic, 30870 Hz, would fold to 48000 − 30870 = 17130 Hz, 510 Hz from the
    // fourth, so the scan would see it. The sixth folds to 21540 Hz, above the scan's end at
    // 19200.
    for (std::size_t k = static_cast<std::size_t>(100.0 / bin); k < static_cast<std::size_t>(0.4 * kSevenSawRate / bin); ++k) {
        const double hz = k * bin;
        const double nearest = std::round(hz / s.noteHz) * s.noteHz;
        // Leaves out about 34 bins on both sides of a harmonic, where the window smears the
        // harmonic itself.
        if (std::fabs(hz - nearest) < 100.0)
            continue;
        worst = std::max(worst, 10.0 * std::log10(spectrum[k] + 1e-300));
    }
    EXPECT_LT(worst - fundamental, -80.0);
    EXPECT_NEAR(peakFrequency(out, kSevenSawRate, kSevenSawWindow), s.noteHz, 5.0);
}

TEST(SevenSawOscillator, ShapeMorphsTheSawIntoASquare)
{
    // A saw holds every harmonic; a square (half-wave symmetric) only the odd ones.
    for (const float shape : {0.0f, 0.5f, 1.0f}) {
        SevenSawSettings s;
        s.shape = shape;
        const std::vector<double> spectrum = powerSpectrum(sevenSawRender(s), 0, kSevenSawWindow);
        const double first = sevenSawLevelAt(spectrum, s.noteHz);
        // In an ideal saw the second harmonic lies 6 dB below the first and the third 9.5 dB; a
        // square keeps that third but has no second. The sides' random phases shift these levels,
        // so the −20 dB limits are wide.
        const double second = sevenSawLevelAt(spectrum, 2.0 * s.noteHz) - first;
        const double third = sevenSawLevelAt(spectrum, 3.0 * s.noteHz) - first;
        EXPECT_GT(third, -20.0) << shape;
        if (shape == 1.0f)
            EXPECT_LT(second, -60.0);
        else
            EXPECT_GT(second, -20.0) << shape;
        EXPECT_NEAR(peakFrequency(sevenSawRender(s), kSevenSawRate, kSevenSawWindow), s.noteHz, 2.0) << shape;
    }
}

TEST(SevenSawOscillator, SubAddsASquareAnOctaveDown)
{
    for (const float sub : {0.0f, 1.0f}) {
        for (const float shape : {0.0f, 1.0f}) {
            SevenSawSettings s;
            s.sub = sub;
            s.shape = shape;
            const std::vector<double> spectrum = powerSpectrum(sevenSawRender(s), 0, kSevenSawWindow);
            // For 441 Hz the sub sounds at 220.5 Hz with its third harmonic at 661.5 Hz. The saw
            // has no partial at either, so a level there comes from the sub.
            const double half = sevenSawLevelAt(spectrum, 0.5 * s.noteHz) - sevenSawLevelAt(spectrum, s.noteHz);
            const double threeHalves = sevenSawLevelAt(spectrum, 1.5 * s.noteHz) - sevenSawLevelAt(spectrum, s.noteHz);
            if (sub == 0.0f) {
                EXPECT_LT(half, -80.0) << shape;
            } else {
                EXPECT_GT(half, -6.0) << shape;
                // A square: its third harmonic, at 1.5 × the note.
                EXPECT_GT(threeHalves, -30.0) << shape;
            }
        }
    }
}

TEST(SevenSawOscillator, DetuneSpreadsTheSidesAroundTheMaster)
{
    // Side j runs at the note / (1 + spread × D[j]): with spread 1 the outermost sides sound at
    // 0.783 and 1.384 times the note, where spread 0 leaves nothing.
    const double outer[] = {1.0 / (1.0 + 0.2775), 1.0 / (1.0 - 0.2775), 1.0 / (1.0 - 0.160025)};
    SevenSawSettings none;
    SevenSawSettings spread;
    spread.detune = 2.0f;
    const std::vector<double> flat = powerSpectrum(sevenSawRender(none), 0, kSevenSawWindow);
    const std::vector<double> wide = powerSpectrum(sevenSawRender(spread), 0, kSevenSawWindow);
    // Both renders are measured against the flat one, where the sides sit on the note with the
    // master. In the wide one they have moved off, so the level at the note may drop by up to 20
    // dB.
    const double reference = sevenSawLevelAt(flat, none.noteHz);
    for (const double ratio : outer) {
        const double hz = ratio * none.noteHz;
        EXPECT_LT(sevenSawLevelAt(flat, hz) - reference, -80.0) << ratio;
        EXPECT_GT(sevenSawLevelAt(wide, hz) - reference, -30.0) << ratio;
    }
    // The master keeps the note.
    EXPECT_GT(sevenSawLevelAt(wide, none.noteHz) - reference, -20.0);
}

TEST(SevenSawOscillator, ThePullKeepsTheSawCentredAtEverySpread)
{
    for (const float detune : {-1.0f, 1.0f, 2.0f, 2.8284271f}) {
        for (const float shape : {0.0f, 0.5f, 1.0f}) {
            SevenSawSettings s;
            s.detune = detune;
            s.shape = shape;
            // 91904 samples remain after settling, almost two seconds, so the slow beating of
            // detuned sides averages out of the mean.
            const std::vector<float> out = sevenSawRender(s, 96000);
            double sum = 0.0;
            // Starting both at 0 makes the swing include zero. An output stuck between 2 and 3
            // then has a swing of 3 and a mean near 2.5, far above the limit of 0.15.
            float low = 0.0f;
            float high = 0.0f;
            for (float x : out) {
                sum += x;
                low = std::min(low, x);
                high = std::max(high, x);
            }
            // Within 5 % of its swing (the pull is exact at no spread, near it at the widest).
            EXPECT_LT(std::fabs(sum / static_cast<double>(out.size())), 0.05 * (high - low)) << detune << " " << shape;
            EXPECT_LT(high - low, 12.0f) << detune << " " << shape;
        }
    }
}

/*
 * Measures the Modern Analog V2 filters against the response each mode should have, then checks
 * the section that wires the two filters together. The response tests run one filter inside a gain
 * meter and compare decibels at chosen frequencies, while the state tests read public members
 * after a start, a pre-charge or a control tick. Where audio runs, start picks the mode and
 * setCoefficients sets cutoff and resonance before the first process call. In the section both
 * filters read and write one table of taps, so their running order decides which of them hears the
 * other's previous sample.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterCutoff.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterSection.h"

#include "dsp/filters/analog/SaturationFilterTables.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FilterTestKit.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// Filters take their cutoff as a fraction of this rate, so 1000 Hz goes in as about 0.0208.
constexpr float kMa2FilterRate = 48000.0f;

// Gain in dB of Filter 1 in mode at hz, set up once with cutoff (Hz) and resonance.
double filter1GainDb(int mode, double cutoffHz, float reso, double hz, float svfMode = 0.0f, float svfBand = 0.0f,
                     bool analog = false)
{
    // A fresh filter for each probe keeps the ringing of one frequency out of the next
    // measurement.
    ModernAnalogV2Filter1 filter;
    filter.start(mode, kMa2FilterRate);
    filter.setAnalog(analog);
    const float fc = static_cast<float>(cutoffHz) / kMa2FilterRate;
    // The cutoff goes in twice, as a fraction of the rate and as the natural logarithm of its
    // value in Hz, and here both describe the same frequency. The last argument is true for the
    // first set-up after start; the tests that set coefficients again pass false.
    filter.setCoefficients(fc, std::log(static_cast<float>(cutoffHz)), reso, kMa2FilterRate, true);
    Felu::Test::FilterGainMeter meter;
    meter.rate = kMa2FilterRate;
    return meter.gainDb([&](float** in, float** out, int start, int length) {
        // The meter hands over a range of its buffers. The filter is captured by reference, so its
        // state carries on from one call to the next and a response can settle.
        for (int i = start; i < start + length; ++i)
            filter.process(in[0][i], in[1][i], svfMode, svfBand, out[0][i], out[1][i]);
        return true;
    }, hz);
}

double filter2GainDb(int mode, double cutoffHz, float reso, double hz)
{
    ModernAnalogV2Filter2 filter;
    filter.start(mode, 0, kMa2FilterRate);
    // The order start, beginBlock, setCoefficients is the one the allocation test uses for its
    // control ticks too.
    filter.beginBlock();
    filter.setCoefficients(static_cast<float>(cutoffHz) / kMa2FilterRate, reso, 0.0f, 0.8f, 1.0f);
    Felu::Test::FilterGainMeter meter;
    meter.rate = kMa2FilterRate;
    return meter.gainDb([&](float** in, float** out, int start, int length) {
        // Each range from the meter counts as a new block, while the coefficients stay as they
        // were set before the measurement.
        filter.beginBlock();
        for (int i = start; i < start + length; ++i)
            filter.process(in[0][i], in[1][i], out[0][i], out[1][i]);
        return true;
    }, hz);
}

// A response's steepness: the gain change per octave between two probes an octave apart.
struct SlopeCase {
    const char* name;
    int mode;
    double cutoffHz;
    double probeHz;    // the lower probe; the upper one is twice it
    // Positive when the gain rises with frequency: a 24 dB high-pass has +24 here and a 24 dB
    // low-pass −24.
    double slopeDb;    // expected gain change per octave
    double toleranceDb;
};

} // namespace

TEST(ModernAnalogV2Filter1, EachModeHasTheSlopeOfItsName)
{
    // The probes lie well away from the cutoff, where the response has come close to a straight
    // line: 2400 and 4800 Hz are three and four octaves above 300 Hz. A band-pass divides its
    // order between its two sides, so BP24 falls by 12 dB per octave above the centre and rises by
    // 12 below it, and needs a case for each.
    const SlopeCase cases[] = {
        { "Ladder LP24", 0, 300, 2400, -24, 2.5 },  { "Ladder LP18", 1, 300, 2400, -18, 2.5 },
        { "Ladder LP12", 2, 300, 2400, -12, 2.0 },  { "Ladder LP6", 3, 300, 2400, -6, 1.5 },
        { "Ladder HP24", 4, 4000, 250, 24, 2.5 },   { "Ladder HP12", 5, 4000, 250, 12, 2.0 },
        { "Ladder BP24 above", 6, 300, 2400, -12, 2.5 }, { "Ladder BP24 below", 6, 1000, 80, 12, 2.5 },
        { "Ladder BP12 above", 7, 300, 2400, -6, 1.5 }, { "Ladder BP12 below", 7, 1000, 80, 6, 1.5 },
        { "Sallen LP12", 8, 300, 2400, -12, 1.5 },  { "Sallen HP6", 9, 4000, 125, 6, 1.0 },
    };
    for (const SlopeCase& c : cases) {
        // Only the difference between the two probes counts, so a constant gain of the mode
        // cancels out and cannot hide or fake a slope.
        const double low = filter1GainDb(c.mode, c.cutoffHz, 0.0f, c.probeHz);
        const double high = filter1GainDb(c.mode, c.cutoffHz, 0.0f, 2.0 * c.probeHz);
        EXPECT_NEAR(high - low, c.slopeDb, c.toleranceDb) << c.name;
    }
}

TEST(ModernAnalogV2Filter1, StateVariableModeMorphsFromLowToHighPassAndBlendsInTheBand)
{
    // Mode 10 takes two more values per sample: the morph position, 0 for low-pass and 1 for
    // high-pass, and the share of the band-pass. They go to process, not to setCoefficients, so
    // they can change on any sample.
    const double cutoff = 1000.0;
    // Low-pass: flat below, 12 dB per octave above.
    EXPECT_NEAR(filter1GainDb(10, cutoff, 0.0f, 60.0), 0.0, 0.5);
    EXPECT_NEAR(filter1GainDb(10, 300.0, 0.0f, 4800.0) - filter1GainDb(10, 300.0, 0.0f, 2400.0), -12.0, 1.5);
    // High-pass: the mirror.
    EXPECT_NEAR(filter1GainDb(10, cutoff, 0.0f, 16000.0, 1.0f), 0.0, 0.5);
    EXPECT_NEAR(filter1GainDb(10, cutoff, 0.0f, 120.0, 1.0f) - filter1GainDb(10, cutoff, 0.0f, 60.0, 1.0f), 12.0, 1.5);
    // The middle notches the cutoff; the band mix peaks there.
    EXPECT_LT(filter1GainDb(10, cutoff, 0.0f, cutoff, 0.5f), -30.0);
    // Without resonance the damping is 2: the band-pass peak is a half.
    EXPECT_NEAR(filter1GainDb(10, cutoff, 0.0f, cutoff, 0.0f, 1.0f), -6.02, 0.5);
    // A full band share has to replace the low-pass, not add to it. At 50 Hz, a twentieth of the
    // cutoff, the band-pass gives about 0.05 or −26 dB, whereas low-pass signal left in the output
    // would hold the level near 0 dB.
    EXPECT_LT(filter1GainDb(10, cutoff, 0.0f, 50.0, 0.0f, 1.0f), -20.0);
    // Resonance lifts the low-pass at the cutoff.
    EXPECT_GT(filter1GainDb(10, cutoff, 0.8f, cutoff), filter1GainDb(10, cutoff, 0.0f, cutoff) + 10.0);
}

TEST(ModernAnalogV2Filter1, BellsLiftOrCutTheirCentreByTheSquareOfTheirGainFactor)
{
    const double centre = 2000.0;
    for (int step = 0; step < ModernAnalogV2Filter1::kBellCount; ++step) {
        const int mode = ModernAnalogV2Filter1::kBellFirst + step;
        const auto& shape = ModernAnalogV2Filter1::kBellShapes[step];
        for (float reso : { 0.0f, 0.5f, 1.0f }) {
            // The gain at the centre is this factor squared, hence 40 and not 20 times the
            // logarithm. A factor of 2 would mean about 12 dB. Resonance 0 gives factor 1 and 0
            // dB, so the bell is then flat.
            const double factor = 1.0 + shape.range * reso * reso;
            // The inverted bell cuts by the amount that the same factor would lift elsewhere, so
            // only the sign changes.
            const double expected = (mode == ModernAnalogV2Filter1::kInvertedBell ? -40.0 : 40.0) * std::log10(factor);
            EXPECT_NEAR(filter1GainDb(mode, centre, reso, centre), expected, 0.2) << mode << " " << reso;
            // At 60 Hz, about five octaves below the centre, even the strongest bell has to leave
            // the level alone.
            EXPECT_NEAR(filter1GainDb(mode, centre, reso, 60.0), 0.0, 0.5) << mode << " " << reso;
        }
    }
}

TEST(ModernAnalogV2Filter1, PhaserWithoutFeedbackPassesEveryFrequencyAtUnity)
{
    // Without feedback only the phase may change, so the gain is tested at several frequencies
    // around and far from the 1000 Hz cutoff.
    for (double hz : { 80.0, 700.0, 3000.0, 11000.0 })
        EXPECT_NEAR(filter1GainDb(ModernAnalogV2Filter1::kPhaser, 1000.0, 0.0f, hz), 0.0, 0.1) << hz;
    // With feedback the allpass chain turns into peaks and notches.
    double lowest = 0.0, highest = -100.0;
    // The steps of 1.25 are about a third of an octave, which gives 22 probes up to 12 kHz. The
    // positions of the peaks need not be known, because only the spread between the extremes is
    // compared.
    for (double hz = 100.0; hz < 12000.0; hz *= 1.25) {
        const double g = filter1GainDb(ModernAnalogV2Filter1::kPhaser, 1000.0, 0.9f, hz);
        lowest = std::min(lowest, g);
        highest = std::max(highest, g);
    }
    EXPECT_GT(highest - lowest, 6.0);
}

TEST(ModernAnalogV2Filter1, CombEchoesAfterItsDelayAndHoldsTheLongestDelayForLowCutoffs)
{
    ModernAnalogV2Filter1 filter;
    filter.start(ModernAnalogV2Filter1::kComb, kMa2FilterRate);
    // The delay in samples is the reciprocal of the normalised cutoff. Here that would be 3999.5,
    // just over the longest delay, so it is held at 3999.
    filter.setCoefficients(1.0f / 3999.5f, std::log(12.0f), 0.5f, kMa2FilterRate, true);
    EXPECT_EQ(filter.combPhaser[0].delay, 3999.0f);
    // One value asks for 5000 samples, one for ten million, and zero and a negative cutoff have no
    // usable reciprocal. All of them have to end at the longest delay, in both channels.
    for (float fc : { 1.0f / 5000.0f, 1e-7f, 0.0f, -1.0f }) {
        filter.setCoefficients(fc, 0.0f, 0.5f, kMa2FilterRate, false);
        EXPECT_EQ(filter.combPhaser[0].delay, 3999.0f) << fc;
        EXPECT_EQ(filter.combPhaser[1].delay, 3999.0f) << fc;
    }
    filter.setCoefficients(0.01f, 0.0f, 1.0f, kMa2FilterRate, false);
    EXPECT_FLOAT_EQ(filter.combPhaser[0].delay, 100.0f);
    // Full resonance stops at 0.97, below 1, so the echoes die away instead of going round for
    // ever.
    EXPECT_FLOAT_EQ(filter.combPhaser[0].feedback, 0.97f);
    // Index 400 holds the fourth echo of a 100-sample delay, so 401 samples are just enough.
    std::vector<float> out(401);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float r = 0.0f;
        // A single 1 in the left channel makes the output the impulse response: first the direct
        // sample, then one pulse for each trip through the delay.
        filter.process(i == 0 ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f, out[i], r);
    }
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    for (int echo = 1; echo <= 4; ++echo) {
        // Every trip multiplies by the feedback once more, so the echoes are about 0.97, 0.94,
        // 0.91 and 0.89. Halfway between two of them the output must be close to silent.
        EXPECT_NEAR(out[static_cast<std::size_t>(100 * echo)], std::pow(0.97, echo), 0.03) << echo;
        EXPECT_NEAR(out[static_cast<std::size_t>(100 * echo - 50)], 0.0f, 0.01f) << echo;
    }
}

TEST(ModernAnalogV2Filter1, LadderWithAnalogOffRunsAtAQuarterInAndFourTimesOut)
{
    for (bool analog : { false, true }) {
        ModernAnalogV2Filter1 filter;
        filter.start(0, kMa2FilterRate);
        filter.setAnalog(analog);
        filter.setCoefficients(0.02f, 0.0f, 0.6f, kMa2FilterRate, true);
        // A bare ladder core with the same mode, cutoff and resonance serves as the reference, so
        // that only the gains around it are under test.
        LadderFilterCore reference;
        reference.setMode(0);
        reference.setCoefficients(0.02f, 0.6f);
        // The two gains multiply to 1 in either case, so the setting changes the level inside the
        // core and not the nominal level outside. Both are powers of two and scale a float without
        // rounding, which lets the outputs be compared for exact equality.
        const float in = analog ? 1.0f : 0.25f, outGain = analog ? 1.0f : 4.0f;
        for (int i = 0; i < 2000; ++i) {
            const float x = 0.8f * std::sin(0.05f * static_cast<float>(i));
            float l = 0.0f, r = 0.0f;
            filter.process(x, -x, 0.0f, 0.0f, l, r);
            ASSERT_EQ(l, reference.tick(x * in) * outGain) << i;
        }
    }
}

TEST(ModernAnalogV2Filter1, FirstTickChargesTheStatesOfItsMode)
{
    // The click is stored straight into filter states, and the mode decides which ones. That is
    // why start comes before each preCharge call, and why each mode looks at different members.
    const float click = 0.4f;
    ModernAnalogV2Filter1 filter;
    filter.start(0, kMa2FilterRate);
    filter.preCharge(click);
    // The ladder scales the click by twice its table entry, while the other modes checked here
    // store it unchanged. The checks take the left channel in some places and the right in others.
    EXPECT_FLOAT_EQ(filter.ladder[1].stage[0], 2.0f * click * LadderFilterCore::kPreCharge[0]);
    filter.start(ModernAnalogV2Filter1::kSallenLowpass, kMa2FilterRate);
    filter.preCharge(click);
    EXPECT_EQ(filter.sallen[0].stage1, click);
    EXPECT_EQ(filter.sallen[1].stage2, click);
    filter.start(ModernAnalogV2Filter1::kSvf, kMa2FilterRate);
    filter.preCharge(click);
    EXPECT_EQ(filter.svf.z1[1], click);
    EXPECT_EQ(filter.svf.z2[0], click);
    filter.start(ModernAnalogV2Filter1::kPhaser, kMa2FilterRate);
    filter.preCharge(click);
    EXPECT_EQ(filter.combPhaser[0].dc, click);
    EXPECT_EQ(filter.combPhaser[1].dc, click);
}

TEST(ModernAnalogV2Filter2, HybridStepsRunTheMixAndTypeOfTheirTable)
{
    // The ten hybrid steps do not map one to one onto the mix table: rows 6 and 7 are passed over,
    // so step 6 runs row 8. The list needs an entry for every step below kHybridCount, or the loop
    // would read past its end.
    const int mixes[] = { 0, 1, 2, 3, 4, 5, 8, 9, 10, 11 };
    for (int step = 0; step < ModernAnalogV2Filter2::kHybridCount; ++step) {
        ModernAnalogV2Filter2 filter;
        // The second argument picks the distortion type. 1 stands for kDistort, as the list of
        // types further down confirms.
        filter.start(step, 1, kMa2FilterRate);
        filter.beginBlock();
        EXPECT_EQ(filter.hybrid[0].filterMode, mixes[step]) << step;
        EXPECT_EQ(filter.hybrid[1].filterMode, mixes[step]) << step;
        EXPECT_EQ(filter.hybrid[0].type, FilterCoreB::kDistort) << step;
        for (int tap = 0; tap < FilterMix::kTaps; ++tap)
            EXPECT_EQ(filter.hybrid[0].m[tap], FilterMix::kWeights[mixes[step]][tap]) << step;
    }
    const int types[] = { FilterCoreB::kOverdrive, FilterCoreB::kDistort, FilterCoreB::kHardClip };
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(ModernAnalogV2Filter2::hybridType(mode), types[mode]);
    // Values outside the lists land on the nearest end: type 7 becomes the last type, mix −2 the
    // first row and mix 40 row 11.
    EXPECT_EQ(ModernAnalogV2Filter2::hybridType(7), FilterCoreB::kHardClip);
    EXPECT_EQ(ModernAnalogV2Filter2::hybridMix(-2), 0);
    EXPECT_EQ(ModernAnalogV2Filter2::hybridMix(40), 11);
}

TEST(ModernAnalogV2Filter2, EachModeHasTheSlopeOfItsName)
{
    // The steeper low-passes are probed from two octaves above the cutoff instead of three, and
    // the high-passes from three octaves below it. As in Filter 1, a band-pass shows half its
    // order on each side.
    const SlopeCase cases[] = {
        { "Hybrid LP24", 0, 300, 1200, -24, 3.0 }, { "Hybrid LP18", 1, 300, 1200, -18, 3.0 },
        { "Hybrid LP12", 2, 300, 2400, -12, 2.5 }, { "Hybrid LP6", 3, 300, 2400, -6, 2.0 },
        { "Hybrid BP12 above", 4, 300, 2400, -6, 2.0 },  { "Hybrid BP12 below", 4, 2000, 200, 6, 2.0 },
        { "Hybrid BP24 above", 5, 300, 2400, -12, 2.5 }, { "Hybrid BP24 below", 5, 2000, 200, 12, 2.5 },
        { "Hybrid HP24", 6, 3000, 375, 24, 3.0 }, { "Hybrid HP18", 7, 3000, 375, 18, 3.0 },
        { "Hybrid HP12", 8, 3000, 375, 12, 2.5 }, { "Hybrid HP6", 9, 3000, 375, 6, 2.0 },
        { "Sallen LP12", 10, 300, 2400, -12, 1.5 }, { "Sallen HP6", 11, 4000, 125, 6, 1.0 },
    };
    for (const SlopeCase& c : cases) {
        const double low = filter2GainDb(c.mode, c.cutoffHz, 0.0f, c.probeHz);
        const double high = filter2GainDb(c.mode, c.cutoffHz, 0.0f, 2.0 * c.probeHz);
        EXPECT_NEAR(high - low, c.slopeDb, c.toleranceDb) << c.name << " " << low << " " << high;
    }
}

TEST(ModernAnalogV2Filter2, SallenClipperBoundsALoudToneAndAddsOddHarmonics)
{
    ModernAnalogV2Filter2 filter;
    filter.start(ModernAnalogV2Filter2::kSallenLowpass, 0, kMa2FilterRate);
    filter.setCoefficients(0.2f, 0.0f, 0.0f, 0.01f, 2.05f);
    // 375 Hz repeats every 128 samples at this rate. A stretch whose length is a power of two from
    // 128 up therefore holds whole cycles, and the tone and its third harmonic at 1125 Hz do not
    // smear into neighbouring bins.
    std::vector<float> out(1 << 15);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float x = 2.0f * std::sin(2.0f * 3.14159265f * 375.0f * static_cast<float>(i) / kMa2FilterRate);
        float r = 0.0f;
        filter.process(x, x, out[i], r);
        // The input peaks at 2, twice this bound, so the limit has to come from the clipper.
        // ASSERT stops at the first sample that breaks it instead of reporting thousands.
        ASSERT_LE(std::fabs(out[i]), 1.0f);
    }
    const std::vector<double> spectrum = Felu::Test::powerSpectrum(out, 8192, 16384);
    const double fundamental = Felu::Test::bandLevelDb(spectrum, kMa2FilterRate, 360.0, 390.0);
    const double third = Felu::Test::bandLevelDb(spectrum, kMa2FilterRate, 1110.0, 1140.0);
    // Within 20 dB means more than a tenth of the fundamental's amplitude. For comparison, a
    // square wave has its third harmonic at a third, or −9.5 dB.
    EXPECT_GT(third, fundamental - 20.0);
}

TEST(ModernAnalogV2FilterSection, Filter1FedFromFilter2HearsThePreviousSampleAndFilter2FromFilter1TheSame)
{
    ModernAnalogV2FilterSection section;
    // Sallen high-pass at the top cutoff without resonance is close to a wire; a bell at zero
    // resonance is one exactly (gain factor 1).
    section.inputs.start(4, 1); // Filter 1 from "Filt 2 Out", Filter 2 from the mixer
    section.filter1.start(ModernAnalogV2Filter1::kBellFirst, kMa2FilterRate);
    section.filter1.setCoefficients(0.1f, 0.0f, 0.0f, kMa2FilterRate, true);
    // The low-pass stands at 0.49 of the rate, the highest cutoff in use, so it answers within the
    // same sample and adds no delay that could be mistaken for that of the routing.
    section.filter2.start(ModernAnalogV2Filter2::kSallenLowpass, 0, kMa2FilterRate);
    section.filter2.setCoefficients(0.49f, 0.0f, 0.0f, 0.8f, 1.0f);
    std::vector<float> f1, f2;
    for (int i = 0; i < 8; ++i) {
        // The mixer tap is written before each process call, with one pulse at sample 2. The
        // silent samples ahead of it show that nothing arrives early.
        section.inputs.tap[ModernAnalogV2FilterInputs::kMixerLeft] = i == 2 ? 0.1f : 0.0f;
        section.process(1.0f, 1.0f, 0.0f, 0.0f);
        f1.push_back(section.inputs.tap[ModernAnalogV2FilterInputs::kFilter1Left]);
        f2.push_back(section.inputs.tap[ModernAnalogV2FilterInputs::kFilter2Left]);
    }
    // Filter 2's first response sample is at 2; Filter 1 copies it one sample later.
    EXPECT_EQ(f2[1], 0.0f);
    EXPECT_GT(f2[2], 0.01f);
    // Filter 1 runs first, so the tap it reads still holds what Filter 2 wrote one call earlier.
    // The comparison starts at 1 because sample 0 has no earlier entry in f2.
    for (int i = 1; i < 8; ++i)
        EXPECT_NEAR(f1[static_cast<std::size_t>(i)], f2[static_cast<std::size_t>(i - 1)], 1e-7f) << i;

    // The other way round Filter 2 hears Filter 1's output of the same sample.
    section.inputs.start(1, 4);
    section.filter1.start(ModernAnalogV2Filter1::kBellFirst, kMa2FilterRate);
    section.filter1.setCoefficients(0.1f, 0.0f, 0.0f, kMa2FilterRate, true);
    section.filter2.start(ModernAnalogV2Filter2::kSallenLowpass, 0, kMa2FilterRate);
    section.filter2.setCoefficients(0.49f, 0.0f, 0.0f, 0.8f, 1.0f);
    // The tap is set after inputs.start, which clears the taps and would otherwise erase this
    // value.
    section.inputs.tap[ModernAnalogV2FilterInputs::kMixerLeft] = 0.1f;
    section.process(0.5f, 1.0f, 0.0f, 0.0f);
    // The first argument of process scales Filter 1: 0.1 × 0.5 = 0.05, as the flat bell adds
    // nothing of its own.
    EXPECT_FLOAT_EQ(section.inputs.tap[ModernAnalogV2FilterInputs::kFilter1Left], 0.05f);
    // One call is enough for a signal here, because Filter 1 has already written its tap when
    // Filter 2 reads it.
    EXPECT_GT(section.inputs.tap[ModernAnalogV2FilterInputs::kFilter2Left], 0.0f);
}

TEST(ModernAnalogV2FilterInputs, ChoicesPickTheirTapsAndStayInsideTheTable)
{
    struct Case {
        int step;
        ModernAnalogV2FilterInputs::Pair one, two;
    };
    using T = ModernAnalogV2FilterInputs;
    // Each step is tried on both filters, since their tables differ. Step 4 gives each filter the
    // output of the other, and step 9 feeds Filter 1 the left tap twice but Filter 2 the left and
    // right taps. Step 99 has to end on the same pairs as step 10, and step −5 on those of step 0.
    const Case cases[] = {
        { 0, { T::kZero, T::kZero }, { T::kZero, T::kZero } },
        { 1, { T::kMixerLeft, T::kMixerRight }, { T::kMixerLeft, T::kMixerRight } },
        { 4, { T::kFilter2Left, T::kFilter2Right }, { T::kFilter1Left, T::kFilter1Right } },
        { 9, { T::kOsc2Left, T::kOsc2Left }, { T::kOsc2Left, T::kOsc2Right } },
        { 10, { T::kSub2, T::kSub2 }, { T::kSub2, T::kSub2 } },
        { 99, { T::kSub2, T::kSub2 }, { T::kSub2, T::kSub2 } },
        { -5, { T::kZero, T::kZero }, { T::kZero, T::kZero } },
    };
    for (const Case& c : cases) {
        T inputs;
        // A leftover sample in a tap has to be gone after start, or the old signal would leak into
        // the new one.
        inputs.tap[3] = 1.0f;
        inputs.start(c.step, c.step);
        EXPECT_EQ(inputs.filter1.left, c.one.left) << c.step;
        EXPECT_EQ(inputs.filter1.right, c.one.right) << c.step;
        EXPECT_EQ(inputs.filter2.left, c.two.left) << c.step;
        EXPECT_EQ(inputs.filter2.right, c.two.right) << c.step;
        EXPECT_EQ(inputs.tap[3], 0.0f);
    }
}

TEST(ModernAnalogV2FilterCutoff, GlideEnvelopeAndCutoffFollowTheirFormulas)
{
    // The speed grows with the fourth power of the distance plus a floor of 0.01, so a glide still
    // moves when it is close to its target. At 48 kHz a distance of 0 gives about 0.0066 and 0.5
    // about 0.048.
    EXPECT_FLOAT_EQ(ModernAnalogV2FilterCutoff::glideSpeed(0.0f, 48000.0f), 0.01f * 0.990099f * 32000.0f / 48000.0f);
    EXPECT_FLOAT_EQ(ModernAnalogV2FilterCutoff::glideSpeed(0.5f, 48000.0f), (0.0625f + 0.01f) * 0.990099f * 32000.0f / 48000.0f);
    // At a rate of 1000 Hz the formula would give about 32. It is held at 1, because a larger step
    // would shoot past the target.
    EXPECT_EQ(ModernAnalogV2FilterCutoff::glideSpeed(1.0f, 1000.0f), 1.0f);
    // The depth is (a⁴ + a) × 3.80045, with the sign turned for an inverted envelope. Amount 0.5
    // gives 2.138 in natural-log units, a frequency factor of about 8.5.
    EXPECT_FLOAT_EQ(ModernAnalogV2FilterCutoff::envelopeDepth(0.5f, false), (0.0625f + 0.5f) * 3.80045f);
    EXPECT_FLOAT_EQ(ModernAnalogV2FilterCutoff::envelopeDepth(0.5f, true), -(0.0625f + 0.5f) * 3.80045f);
    // The cutoff parameter's ends are 20 Hz and 20 × e^7.6009 ≈ 40 kHz.
    EXPECT_NEAR(std::exp(ModernAnalogV2FilterCutoff::logCutoff(0.0f, 0.0f)), 20.0, 1e-3);
    EXPECT_NEAR(std::exp(ModernAnalogV2FilterCutoff::logCutoff(1.0f, 0.0f)), 40000.0, 20.0);
    EXPECT_NEAR(ModernAnalogV2FilterCutoff::normalised(std::log(4800.0f), 48000.0f), 0.1f, 1e-6f);
    // The argument is a logarithm, so 30 means e³⁰ Hz. The result stops at 0.49, just below half
    // the rate.
    EXPECT_EQ(ModernAnalogV2FilterCutoff::normalised(30.0f, 48000.0f), 0.49f);
}

TEST(ModernAnalogV2FilterSection, EveryModeRunsWithoutAllocating)
{
    ModernAnalogV2FilterSection section;
    float sum = 0.0f;
    // Counting begins once the section exists, so only the work done while playing is measured.
    Felu::Test::CountingAllocator::Scope scope;
    for (int mode1 = 0; mode1 < ModernAnalogV2Filter1::kModeCount; ++mode1) {
        // Filter 2 has its own number of modes and wraps round, and the remainder by 3 takes its
        // hybrid modes through the three types.
        const int mode2 = mode1 % ModernAnalogV2Filter2::kModeCount;
        section.inputs.start(1, 4);
        section.filter1.start(mode1, kMa2FilterRate);
        section.filter2.start(mode2, mode1 % 3, kMa2FilterRate);
        section.filter1.preCharge(0.2f);
        for (int tick = 0; tick < 20; ++tick) {
            section.filter2.beginBlock();
            // The cutoff climbs from 0.001 to 0.381 of the rate over the 20 ticks, so the
            // coefficients change in every block.
            const float fc = 0.001f + 0.02f * static_cast<float>(tick);
            section.filter1.setCoefficients(fc, std::log(fc * kMa2FilterRate), 0.7f, kMa2FilterRate, tick == 0);
            section.filter2.setCoefficients(fc, 0.7f, 0.5f, 0.4f, 1.5f);
            for (int i = 0; i < 32; ++i) {
                section.inputs.tap[1] = section.inputs.tap[2] = std::sin(0.3f * static_cast<float>(i + 32 * tick));
                section.process(1.0f, 1.0f, 0.3f, 0.2f);
                // A NaN or an infinity never leaves a running sum, so one check at the end covers
                // all modes and samples.
                sum += section.inputs.tap[5];
            }
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(ModernAnalogV2FilterSection, ControlTickSnapsOnTheFirstTickThenGlidesAndSumsTheCutoffTerms)
{
    ModernAnalogV2FilterSection section;
    section.filter1.start(ModernAnalogV2Filter1::kSallenLowpass, kMa2FilterRate);
    section.filter2.start(ModernAnalogV2Filter2::kSallenHighpass, 0, kMa2FilterRate);
    // After restart the next control tick counts as the first one, which jumps to its target and
    // charges the filter states.
    section.restart();
    section.targetCutoff[0] = 0.5f;
    section.targetCutoff[1] = 0.25f;
    ModernAnalogV2FilterSection::Tick tick;
    tick.click = 0.3f;
    tick.filter[0].resonance = 0.4f;
    section.beginBlock(kMa2FilterRate);
    section.controlTick(tick, kMa2FilterRate);
    EXPECT_EQ(section.smoothedCutoff[0], 0.5f);
    EXPECT_EQ(section.smoothedCutoff[1], 0.25f);
    EXPECT_EQ(section.filter1.sallen[0].stage1, 0.3f); // pre-charged with the click
    // Half of the cutoff range is 20 × e^3.80045, about 894 Hz, or 0.0186 of the rate. The
    // tolerance is relative because the value is so small.
    const double expected1 = 20.0 * std::exp(0.5 * 7.6009) / kMa2FilterRate;
    EXPECT_NEAR(section.normalisedCutoff[0], expected1, 1e-5 * expected1);
    EXPECT_NEAR(section.filter1.sallen[0].cutoff, expected1, 1e-5 * expected1);
    EXPECT_FLOAT_EQ(section.filter1.sallen[0].k, 0.707f + 1.283f * 0.4f);

    // The later ticks glide: one step moves by the block's speed, without a second pre-charge.
    section.filter1.sallen[0].stage1 = 0.0f;
    section.targetCutoff[0] = 0.7f;
    section.beginBlock(kMa2FilterRate);
    // The block's speed comes from the distance at its start. The even power makes −0.2 count like
    // 0.2, giving about 0.0077, so one tick moves the cutoff only from 0.5 to about 0.5015.
    const float speed = ModernAnalogV2FilterCutoff::glideSpeed(0.5f - 0.7f, kMa2FilterRate);
    EXPECT_EQ(section.glide[0], speed);
    section.controlTick(tick, kMa2FilterRate);
    EXPECT_NEAR(section.smoothedCutoff[0], 0.5f + 0.2f * speed, 1e-7f);
    // The state was cleared by hand after the first tick, so a second pre-charge would show up as
    // 0.3.
    EXPECT_EQ(section.filter1.sallen[0].stage1, 0.0f);

    // Each term of the logarithmic cutoff: key, envelope (inverted), velocity, offsets.
    ModernAnalogV2FilterSection::Tick terms;
    terms.keyPitch = 0.5f;
    terms.velocity = 0.5f;
    terms.cutoff = -0.25f;
    // The terms go to the second filter only, and each has its own size, so that a missing or
    // swapped one changes the sum.
    auto& f = terms.filter[1];
    f.keyTrack = 2.0f;
    f.envelopeAmount = 0.5f;
    f.envelopeInvert = true;
    f.envelope = 0.8f;
    f.velocityAmount = 1.0f;
    f.cutoffOffset = 0.1f;
    const float before = section.smoothedCutoff[1];
    section.controlTick(terms, kMa2FilterRate);
    const float glided = before + (0.25f - before) * section.glide[1];
    // The terms add as logarithms and so multiply as frequencies. Velocity counts from full scale:
    // 0.5 lowers the sum by 0.5 and 1 would leave it alone. With the cutoff resting at 0.25 the
    // sum is about 3.536, or 34 Hz.
    const float L = 2.0f * 0.5f - (0.0625f + 0.5f) * 3.80045f * 0.8f + (0.5f - 1.0f) * 1.0f + glided * 7.6009f
                    + std::log(20.0f) + 0.1f - 0.25f;
    EXPECT_NEAR(section.logCutoff[1], L, 1e-5f);
    EXPECT_NEAR(section.normalisedCutoff[1], std::exp(L) / kMa2FilterRate, 1e-6f);
    // A cutoff above the top is held at 0.49 of the rate.
    terms.cutoff = 40.0f;
    section.controlTick(terms, kMa2FilterRate);
    EXPECT_EQ(section.normalisedCutoff[1], 0.49f);
    // The held value is also the one handed on to the filter, not just the one stored in the
    // section.
    EXPECT_EQ(section.filter2.sallen[0].cutoff, 0.49f);
}

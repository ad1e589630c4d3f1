/*
 * Renders the oscillator sample by sample and checks it against reference values, a second copy of
 * its filters, a naive waveform, or measured spectra. An oscillator needs init() first, which also
 * reports the oversampling factor it settled on, then its setters, then render() once per output
 * sample. Sync, FM and ring inputs go in by reference and come back changed, so passing the same
 * variables from one oscillator to the next links the two. OscRig wraps this order for the tests
 * that need one plain oscillator, while the linked ones call render() on its osc themselves.
 */
#include "dsp/instruments/modernanalog/models/ModernAnalogOscillator.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// An oscillator started with plain settings: no FM, noise or sine; controls at shape 1, skew
// 0.5 (straight) and the rest 0, set before the first render.
struct OscRig {
    ModernAnalogOscillator osc;
    // init() overwrites this with the factor in use, which for some waves is lower than the one
    // requested.
    int factor = 1;

    OscRig(int wave, int factorRequest, float rate, int sub = ModernAnalogOscillator::kSquareDown1,
           int fm = ModernAnalogOscillator::kFmOff, float startPhase = 0.0f, float startFreq = 220.0f)
    {
        osc.init(factorRequest, wave, sub, fm, false, 0, false, factor, rate, startPhase, startFreq);
        // The skew rests at 0.5, not 0, since 0.5 is the setting that leaves the wave straight.
        controls(1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
        osc.setFm(0.0f, 0.0f);
        osc.setSoftSync(0.0f);
        osc.setSubFilter(2000.0f);
        osc.setRingFilter(20000.0f);
    }
    void controls(float p1, float p2, float p3, float p4, float p5, float p6)
    {
        osc.setShape(p1);
        osc.setSkew(p2);
        osc.setSweepRatio(p3);
        osc.setSweepAmount(p4);
        osc.setDrive(p5);
        osc.setCrush(p6);
    }
    // Renders one sample of an unlinked oscillator. A sync index of −1 means that no master
    // wrapped, and the two null pointers let render() supply its own inputs. All four are local,
    // so nothing carries over to the next call except the oscillator's own state.
    ModernAnalogOscillatorOutputs render(float frequency)
    {
        ModernAnalogOscillatorOutputs out;
        int sync = -1;
        float syncPhase = 0.0f;
        const float* fm = nullptr;
        const float* ring = nullptr;
        osc.render(out, frequency, sync, syncPhase, fm, ring);
        return out;
    }
};

// Share of the power more than `guard` Hz away from every harmonic of f0, in dB.
double offHarmonicDb(const std::vector<float>& signal, double rate, double f0, double guard)
{
    // The whole signal is one block, so its length sets the resolution: 32768 samples at 48 kHz
    // give bins 1.46 Hz apart, and a guard of 30 Hz takes in about 20 bins on either side of a
    // harmonic.
    const std::size_t size = signal.size();
    const std::vector<double> spectrum = Felu::Test::powerSpectrum(signal, 0, size);
    double on = 0.0;
    double off = 0.0;
    for (std::size_t bin = 1; bin < spectrum.size(); ++bin) {
        const double f = static_cast<double>(bin) * rate / static_cast<double>(size);
        // Rounds to the closest multiple of f0. With f0 at 5000, a bin at 12000 Hz gives
        // round(2.4) × 5000 = 10000 and lies 2000 Hz off, so it counts as aliasing.
        const double nearest = std::round(f / f0) * f0;
        if (nearest == 0.0 && f <= guard)
            continue; // what is left of DC is not aliasing
        (std::fabs(f - nearest) <= guard ? on : off) += spectrum[bin];
    }
    // Relative to the harmonic power, not to the total. The result falls as the aliasing does.
    return 10.0 * std::log10(off / on);
}

} // namespace

TEST(ModernAnalogOscillator, InitChoosesTheFactorByWaveType)
{
    struct Case {
        int wave;
        int request;
        int factor;
        bool stereo;
    };
    // Waves below 9 take the requested factor. From 9 on the wave is a model: 10 is held to 2, and
    // the other models listed here run at 1 whatever is asked. Stereo depends on the model, so 16
    // is mono while 17 is not.
    const Case cases[] = { { 0, 4, 4, false },  { 8, 2, 2, false },  { 10, 4, 2, false }, { 11, 2, 1, false },
                           { 9, 4, 1, false },  { 16, 4, 1, false }, { 17, 4, 1, true },  { 12, 2, 1, true },
                           { 19, 4, 1, true },  { 3, 1, 1, false } };
    for (const Case& c : cases) {
        ModernAnalogOscillator osc;
        // Starts at 0, which is no valid factor, so the check below fails if init() does not write
        // it.
        int factor = 0;
        osc.init(c.request, c.wave, 0, 0, false, 0, false, factor, 48000.0f, 0.0f, 220.0f);
        EXPECT_EQ(factor, c.factor) << c.wave;
        EXPECT_EQ(osc.factor, c.factor) << c.wave;
        EXPECT_EQ(osc.stereo != 0, c.stereo) << c.wave;
        EXPECT_EQ(osc.isModel != 0, c.wave >= 9) << c.wave;
        EXPECT_FLOAT_EQ(osc.internalRate, 48000.0f * c.factor);
    }
}

// Feeds a single 1 at one sub-sample position and zeros afterwards. The outputs that follow are
// then the filter's coefficients for that position, one per output sample of age.
TEST(ModernAnalogOscillator, DecimatorsReproduceTheirCoefficientTables)
{
    struct Case {
        int factor;
        float rate;
        int position;
        float expected[6];
        int taps;
    };
    const Case cases[] = {
        { 2, 48000.0f, 0, { 0.21932212f, 0.39054409f, -0.14116994f, 0.029676897f }, 4 },
        { 2, 44100.0f, 1, { 0.013112199f, -0.020121576f, 0.020860927f, -0.0078059612f }, 4 },
        { 4, 48000.0f, 0, { 0.17147627f, 0.12660269f, -0.077955663f, 0.038956009f, -0.016257435f, 0.0054394808f }, 6 },
        { 4, 48000.0f, 3, { 0.019985639f, 0.21907358f, 0.037048832f, -0.043729257f, 0.026804402f, -0.012524242f }, 6 },
        { 4, 44100.0f, 2, { 0.064974673f, 0.23513706f, -0.065787032f, 0.021501815f, -0.0082771573f, 0.0017517746f }, 6 },
        { 4, 96000.0f, 1, { 0.12559755f, 0.18648103f, -0.090808004f, 0.044148669f, -0.021277677f, 0.0070862821f }, 6 },
    };
    for (const Case& c : cases) {
        OscRig rig(0, c.factor, c.rate);
        ASSERT_EQ(rig.osc.taps, c.taps);
        // The history and its write index belong to the caller and must persist between calls,
        // starting from zeros; otherwise older input would mix into the response.
        float history[ModernAnalogOscillator::kMaxFactor][ModernAnalogOscillator::kMaxTaps] = {};
        std::int32_t index = 0;
        // Runs two samples beyond the last tap to show that the response ends there.
        for (int n = 0; n < c.taps + 2; ++n) {
            float input[4] = {};
            if (n == 0)
                input[c.position] = 1.0f;
            const float y = rig.osc.decimate(input, history, index);
            // The factor 2 output is twice its table value: at 48 kHz, position 0 and age 1,
            // 0.39054409 becomes 0.78108818. The factor 4 output equals its table.
            const float want = n < c.taps ? c.expected[n] * (c.factor == 2 ? 2.0f : 1.0f) : 0.0f;
            EXPECT_FLOAT_EQ(y, want) << c.factor << " " << c.rate << " " << c.position << " age " << n;
        }
    }
}

TEST(ModernAnalogOscillator, AtFactorOneTheMainOutputPassesTwoDcBlockers)
{
    for (float rate : { 44100.0f, 48000.0f }) {
        OscRig rig(WaveType::kSawPlusPulse, 1, rate); // a saw from −1 to 0: plenty of DC
        // With one sub-sample per output sample both blockers run at the same rate, so their
        // coefficients must agree.
        EXPECT_FLOAT_EQ(rig.osc.subSampleDcCoef, rig.osc.dcCoef);
        const float c = Z5Effect::onePoleCoefficient(20.0f / rate);
        EXPECT_FLOAT_EQ(rig.osc.dcCoef, c);
        float m1 = 0.0f;
        float m2 = 0.0f;
        double mean = 0.0;
        const int n = static_cast<int>(rate);
        for (int i = 0; i < n; ++i) {
            const float out = rig.render(300.0f).main;
            // The raw sample is still in subSamples after render(), which lets the test run its
            // own copy of the filters on the same input.
            const float x = rig.osc.subSamples[0];
            // A blocker subtracts a slow average from its input. The output uses the average from
            // before this sample, so the subtraction has to come before the update.
            const float y1 = x - m1;
            m1 += (x - m1) * c;
            // The gain sits between the two blockers, so the second average follows the scaled
            // signal.
            const float y2 = y1 * rig.osc.gain - m2;
            m2 += (y1 * rig.osc.gain - m2) * c;
            ASSERT_NEAR(out, y2, 1e-5f) << i;
            // The first half second is left out while the blockers settle. The second half holds
            // 150 whole cycles of 300 Hz, so the wave itself averages out and only remaining DC
            // would show.
            if (i >= n / 2)
                mean += out;
        }
        EXPECT_NEAR(mean / (n / 2), 0.0, 2e-3);
    }
}

TEST(ModernAnalogOscillator, TheBandLimitedSawHasFarLessAliasingThanTheNaiveOne)
{
    const float rate = 48000.0f;
    // 5000 Hz does not divide 48000, so harmonics above half the rate fold to places between the
    // true ones: 25 kHz lands on 23 kHz, 2 kHz from the nearest harmonic.
    const float f0 = 5000.0f;
    const std::size_t size = 1 << 15;
    OscRig rig(WaveType::kSaw, 1, rate);
    std::vector<float> blep;
    std::vector<float> naive;
    float phase = 0.0f;
    for (std::size_t i = 0; i < size + 4096; ++i) {
        const float out = rig.render(f0).main;
        // The reference saw jumps from 1 to −1 with no smoothing. Its different level does not
        // matter, as the measure is a ratio within each signal.
        naive.push_back(2.0f * phase - 1.0f);
        phase += f0 / rate;
        if (phase >= 1.0f)
            phase -= 1.0f;
        blep.push_back(out);
    }
    // Drops the first 85 ms, where the DC blockers are still settling, and leaves exactly 32768
    // samples.
    blep.erase(blep.begin(), blep.begin() + 4096);
    naive.erase(naive.begin(), naive.begin() + 4096);
    const double guard = 30.0;
    const double blepDb = offHarmonicDb(blep, rate, f0, guard);
    const double naiveDb = offHarmonicDb(naive, rate, f0, guard);
    RecordProperty("AliasingMarginDb", std::to_string(naiveDb - blepDb));
    std::printf("off-harmonic power: band-limited %.1f dB, naive %.1f dB, margin %.1f dB\n", blepDb, naiveDb,
                naiveDb - blepDb);
    EXPECT_GE(naiveDb - blepDb, 30.0);
}

// The master's render() writes the wrap's index into sync and its position into syncPhase, and the
// follower then reads the same variables. A negative index means no wrap.
TEST(ModernAnalogOscillator, AFollowerResetsOnlyOnTheMastersWraps)
{
    const float rate = 48000.0f;
    for (float soft : { 0.0f, 1.0f }) {
        OscRig master(WaveType::kSaw, 2, rate);
        OscRig follower(WaveType::kSaw, 2, rate);
        follower.osc.setSoftSync(soft);
        int resets = 0;
        int masterWraps = 0;
        for (int n = 0; n < 48000; ++n) {
            ModernAnalogOscillatorOutputs out;
            int sync = -1;
            float syncPhase = 0.0f;
            const float* fm = nullptr;
            const float* ring = nullptr;
            master.osc.render(out, 110.0f, sync, syncPhase, fm, ring);
            // Saved before the follower renders, because sync is passed to it by reference too and
            // may come back changed.
            const int masterIndex = sync;
            const float before = follower.osc.phase;
            follower.osc.render(out, 317.0f, sync, syncPhase, fm, ring);
            // At factor 2 the follower takes two sub-steps per output sample, each 317 / 96000 of
            // a cycle. Without a reset it must therefore end at the old phase plus two steps,
            // wrapped.
            const float u = 317.0f / (2.0f * rate);
            float free = before + 2.0f * u;
            free -= std::floor(free);
            if (masterIndex < 0) {
                // No wrap of the master in this sample: the follower runs on.
                ASSERT_NEAR(follower.osc.phase, free, 1e-4f) << n;
            } else {
                ++masterWraps;
                // A reset is recognised by where the phase ends up. One that moved it by less than
                // 1e-4 would not be counted.
                if (std::fabs(follower.osc.phase - free) > 1e-4f)
                    ++resets;
            }
        }
        // One second at 110 Hz gives 110 wraps, with one more or less depending on how the ends
        // fall.
        EXPECT_NEAR(masterWraps, 110, 1);
        if (soft == 0.0f) {
            EXPECT_EQ(resets, masterWraps) << "threshold 0 is hard sync";
        } else {
            // The division is in integers: 110 / 20 = 5, so fewer than 5 resets are allowed.
            EXPECT_LT(resets, masterWraps / 20) << "near 1 only a late phase resets";
        }
    }
}

// Four master cycles make one cycle of this sub, so the offset moves on by 0.25 at each master
// wrap and returns to 0 after the fourth. At 441 Hz and 44.1 kHz a wrap comes about every 100
// samples.
TEST(ModernAnalogOscillator, SubSineTwoOctavesDownStepsItsOffsetByQuarters)
{
    const float rate = 44100.0f;
    OscRig rig(WaveType::kSaw, 1, rate, ModernAnalogOscillator::kSineDown2);
    EXPECT_EQ(rig.osc.subSineInc, 0.25f);
    std::vector<float> offsets;
    std::vector<float> sub;
    float last = rig.osc.subSinePhase;
    for (int n = 0; n < 44100; ++n) {
        sub.push_back(rig.render(441.0f).sub);
        // Notes the offset when it changes, and also after the first sample, so the list begins
        // with the starting offset.
        if (rig.osc.subSinePhase != last || (offsets.empty() && n == 0))
            offsets.push_back(rig.osc.subSinePhase);
        last = rig.osc.subSinePhase;
    }
    ASSERT_GE(offsets.size(), 8u);
    const float expected[] = { 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(offsets[i + (offsets[0] == 0.0f ? 1 : 0)], expected[i]) << i;
    // The bins are 2.7 Hz apart at this length, hence the tolerance of 3 Hz around 110.25 Hz.
    EXPECT_NEAR(Felu::Test::peakFrequency(sub, rate, 16384), 441.0 / 4.0, 3.0);
}

TEST(ModernAnalogOscillator, SquareAndPulseSubsRunAnOctaveOrTwoDown)
{
    const float rate = 48000.0f;
    struct Case {
        int shape;
        double divisor;
    };
    const Case cases[] = { { ModernAnalogOscillator::kSquareDown1, 2.0 }, { ModernAnalogOscillator::kSquareDown2, 4.0 },
                           { ModernAnalogOscillator::kPulseDown1, 2.0 }, { ModernAnalogOscillator::kPulseDown2, 4.0 } };
    for (const Case& c : cases) {
        OscRig rig(WaveType::kSaw, 2, rate, c.shape);
        // Raises the filter from the rig's 2000 Hz so that it hardly touches the sub's level.
        rig.osc.setSubFilter(20000.0f);
        std::vector<float> sub;
        for (int n = 0; n < 65536; ++n)
            sub.push_back(rig.render(800.0f).sub);
        sub.erase(sub.begin(), sub.begin() + 4096);
        EXPECT_NEAR(Felu::Test::peakFrequency(sub, rate, 32768), 800.0 / c.divisor, 4.0) << c.shape;
        float highest = 0.0f;
        for (float v : sub)
            highest = std::max(highest, std::fabs(v));
        // The lower bound catches a silent sub, whose spectrum would have no meaningful peak; the
        // upper one catches a runaway.
        EXPECT_GT(highest, 0.5f) << c.shape;
        EXPECT_LT(highest, 2.0f) << c.shape;
    }
}

// With FM input 0.9 at full depth, 15 kHz would go beyond 20 kHz in both modes, as 15000 × 1.9 =
// 28500 shows for the linear one. The phase must then move by 20000 / 48000 = 0.4167 cycles per
// sample.
TEST(ModernAnalogOscillator, FmHoldsTheFrequencyToTwentyKilohertzAndPlainRunsDoNot)
{
    const float rate = 48000.0f;
    for (int mode : { ModernAnalogOscillator::kFmLinear, ModernAnalogOscillator::kFmExponential }) {
        OscRig rig(WaveType::kSaw, 1, rate, 0, mode);
        rig.osc.setFm(1.0f, 0.0f);
        const float fmIn[4] = { 0.9f, 0.9f, 0.9f, 0.9f };
        for (int n = 0; n < 100; ++n) {
            const float before = rig.osc.phase;
            ModernAnalogOscillatorOutputs out;
            int sync = -1;
            float syncPhase = 0.0f;
            const float* fm = fmIn;
            const float* ring = nullptr;
            rig.osc.render(out, 15000.0f, sync, syncPhase, fm, ring);
            float moved = rig.osc.phase - before;
            // Adds back the cycle lost when the phase wrapped within this sample.
            moved -= std::floor(moved);
            ASSERT_NEAR(moved, 20000.0f / rate, 1e-4f) << mode << " " << n;
            ASSERT_EQ(fm, fmIn) << "a given input stays";
            ASSERT_EQ(ring, rig.osc.ringOut) << "a missing input is filled";
        }
    }
    // Without FM a frequency above the internal rate still advances the phase.
    OscRig plain(WaveType::kSaw, 1, rate);
    // 1.3 cycles per sample leave 0.3 after the wrap. The plain difference works because the rig
    // starts at phase 0.
    const float before = plain.osc.phase;
    plain.render(1.3f * rate);
    EXPECT_NEAR(plain.osc.phase - before, 0.3f, 1e-4f);
}

TEST(ModernAnalogOscillator, RingModulationMultipliesByTheOtherOscillator)
{
    const float rate = 48000.0f;
    OscRig first(WaveType::kSine, 1, rate);
    OscRig second(WaveType::kSine, 1, rate);
    std::vector<float> ring;
    for (int n = 0; n < 40000; ++n) {
        ModernAnalogOscillatorOutputs out;
        int sync = -1;
        float syncPhase = 0.0f;
        const float* fm = nullptr;
        const float* ringIn = nullptr;
        // With no ring input given, the first oscillator's ring output is 0, but render() points
        // ringIn at its own signal. The second oscillator then multiplies by that.
        first.osc.render(out, 1000.0f, sync, syncPhase, fm, ringIn);
        EXPECT_EQ(out.ring, 0.0f);
        // Clears the first oscillator's wrap, which would otherwise sync the second one to it and
        // add tones of its own.
        sync = -1;
        second.osc.render(out, 1500.0f, sync, syncPhase, fm, ringIn);
        ring.push_back(out.ring);
    }
    // Leaves 32768 samples for the spectrum and drops the settling at the start.
    ring.erase(ring.begin(), ring.begin() + 7232);
    // Sum and difference tones: 500 Hz and 2500 Hz.
    const std::vector<double> spectrum = Felu::Test::powerSpectrum(ring, 0, 32768);
    const double low = Felu::Test::bandLevelDb(spectrum, rate, 480.0, 520.0);
    const double high = Felu::Test::bandLevelDb(spectrum, rate, 2480.0, 2520.0);
    // A true product holds the sum and the difference but not the inputs, so the level around 1000
    // Hz has to be at least 20 dB lower.
    const double carrier = Felu::Test::bandLevelDb(spectrum, rate, 980.0, 1020.0);
    EXPECT_GT(low, carrier + 20.0);
    EXPECT_GT(high, carrier + 20.0);
}

TEST(ModernAnalogOscillator, NoiseColoursTiltTheirSpectra)
{
    const float rate = 48000.0f;
    struct Case {
        int colour;
        double minTilt; // dB of the top octave over the 500 Hz .. 1 kHz band
        double maxTilt;
    };
    // The two bands lie four octaves apart. At the usual slopes of −3, 0, +3 and +6 dB per octave
    // that makes about −12, 0, 12 and 24 dB, and the limits leave room around those figures.
    const Case cases[] = { { ModernAnalogOscillator::kPink, -25.0, -8.0 }, { ModernAnalogOscillator::kWhite, -3.0, 3.0 },
                           { ModernAnalogOscillator::kBlue, 3.0, 20.0 },   { ModernAnalogOscillator::kViolet, 8.0, 40.0 } };
    for (const Case& c : cases) {
        ModernAnalogOscillator osc;
        int factor = 0;
        osc.init(1, WaveType::kSaw, 0, 0, true, c.colour, false, factor, rate, 0.0f, 220.0f);
        std::vector<float> noise;
        for (int n = 0; n < 65536; ++n) {
            ModernAnalogOscillatorOutputs out;
            int sync = -1;
            float syncPhase = 0.0f;
            const float* fm = nullptr;
            const float* ring = nullptr;
            osc.render(out, 220.0f, sync, syncPhase, fm, ring);
            noise.push_back(out.noise);
        }
        // Averages over blocks of 4096 samples, since one spectrum of noise scatters too widely to
        // compare bands.
        const std::vector<double> spectrum = Felu::Test::welchSpectrum(noise, 4096);
        const double low = Felu::Test::bandLevelDb(spectrum, rate, 500.0, 1000.0);
        const double high = Felu::Test::bandLevelDb(spectrum, rate, 8000.0, 16000.0);
        EXPECT_GT(high - low, c.minTilt) << c.colour;
        EXPECT_LT(high - low, c.maxTilt) << c.colour;
    }
}

TEST(ModernAnalogOscillator, ThePlainSineRunsAtTheUnmodulatedFundamental)
{
    const float rate = 44100.0f;
    ModernAnalogOscillator osc;
    int factor = 0;
    osc.init(4, WaveType::kSquare, 0, ModernAnalogOscillator::kFmLinear, false, 0, true, factor, rate, 0.0f, 220.0f);
    osc.setFm(1.0f, 0.5f);
    // The values average 0.175 rather than 0, so frequency modulation would shift the mean pitch
    // as well. A peak at 331 Hz therefore shows that the plain sine ignores the FM input.
    const float fmIn[4] = { 0.3f, -0.2f, 0.5f, 0.1f };
    std::vector<float> sine;
    for (int n = 0; n < 32768; ++n) {
        ModernAnalogOscillatorOutputs out;
        int sync = -1;
        float syncPhase = 0.0f;
        const float* fm = fmIn;
        const float* ring = nullptr;
        osc.render(out, 331.0f, sync, syncPhase, fm, ring);
        sine.push_back(out.sine);
    }
    EXPECT_NEAR(Felu::Test::peakFrequency(sine, rate, 32768), 331.0, 2.0);
}

TEST(ModernAnalogOscillator, WithoutSweepAmountTheRatioLeavesTheWaveUntouched)
{
    const float rate = 48000.0f;
    struct Case {
        float ratio;
        float amount;
        bool same;
    };
    // Against ratio 0 and amount 0; below a ratio of 0.2 the amount fades in from 0.
    const Case cases[] = { { 0.7f, 0.0f, true }, { 0.1f, 0.0f, true }, { 0.0f, 1.0f, true }, { 0.7f, 0.5f, false },
                           { 0.1f, 1.0f, false } };
    for (const Case& c : cases) {
        // Both rigs start alike and differ in the two sweep settings alone, so whatever separates
        // their outputs comes from the sweep.
        OscRig plain(WaveType::kSaw, 2, rate);
        OscRig swept(WaveType::kSaw, 2, rate);
        swept.osc.setSweepRatio(c.ratio);
        swept.osc.setSweepAmount(c.amount);
        double difference = 0.0;
        for (int n = 0; n < 4800; ++n)
            difference += std::fabs(plain.render(220.0f).main - swept.render(220.0f).main);
        if (c.same) {
            // Exactly 0: a neutral setting may not change even the last bit of a sample.
            EXPECT_EQ(difference, 0.0) << c.ratio << " " << c.amount;
        } else {
            // Over 4800 samples a sum of 10 is a mean difference of about 0.002.
            EXPECT_GT(difference, 10.0) << c.ratio << " " << c.amount;
        }
    }
}

TEST(ModernAnalogOscillator, DriveAndCrushChangeTheWaveOnlyWhenSet)
{
    const float rate = 44100.0f;
    struct Case {
        float drive;
        float crush;
        bool same;
    };
    // A drive of 0.004 still counts as off, so the output must match bit for bit; 0.5 is clearly
    // on. Crush is tried alone in the last case, so that each effect has to show by itself.
    const Case cases[] = { { 0.0f, 0.0f, true }, { 0.004f, 0.0f, true }, { 0.5f, 0.0f, false }, { 0.0f, 0.8f, false } };
    for (const Case& c : cases) {
        OscRig plain(WaveType::kTriangle, 1, rate);
        OscRig shaped(WaveType::kTriangle, 1, rate);
        shaped.osc.setDrive(c.drive);
        shaped.osc.setCrush(c.crush);
        double difference = 0.0;
        for (int n = 0; n < 4410; ++n)
            difference += std::fabs(plain.render(330.0f).main - shaped.render(330.0f).main);
        if (c.same) {
            EXPECT_EQ(difference, 0.0) << c.drive << " " << c.crush;
        } else {
            // The sum covers 4410 samples, a tenth of a second at this rate, so 10 is again a mean
            // difference of about 0.002.
            EXPECT_GT(difference, 10.0) << c.drive << " " << c.crush;
        }
    }
}

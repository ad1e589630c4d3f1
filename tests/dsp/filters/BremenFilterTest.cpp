/*
 * Checks BremenFilter, a composite of five member filters in which a mode number decides which
 * member runs and which of its outputs is returned. Many tests build a composite through
 * makeComposite, feed it seeded noise and compare each sample exactly with a stand-alone kernel, a
 * second composite or a closed formula. Exact equality can be asked for because both sides do the
 * same arithmetic from the same reset state. Where audio is processed, reset gives the sample rate
 * first, then setFilterParams gives the parameters. Tests of the level control switch it on
 * themselves or take their parameters straight from kernelParams.
 */
#include "dsp/filters/BremenFilter.h"
#include "tests/dsp/filters/KernelMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

using namespace Ruvaze;
using namespace Felu::Test;

namespace {

constexpr double kCutoff = 1500.0;
constexpr double kResonance = 4.0;
constexpr std::size_t kSamples = 2048;

// The order must match the kernels array in standAlone, which is indexed by the enumerator's
// value.
enum class Member { onePole, stateVariable, korg35, ladder, diode };

KernelParams compositeParams(std::uint32_t mode, bool matched)
{
    KernelParams p = kernelParams(kCutoff, kResonance);
    p.mode = mode;
    p.matchedOutputs = matched;
    // With the level control off, the composite's output can equal the output of a lone member.
    p.levelTracking = false;
    return p;
}

BremenFilter makeComposite(const KernelParams& p, double rate = kKernelTestRate)
{
    BremenFilter composite;
    // The rate is set before the parameters so that the coefficients are computed for this rate.
    composite.reset(rate);
    composite.setFilterParams(p);
    return composite;
}

bool allZero(const KernelOutputs& outputs)
{
    // A NaN counts as not zero here, while a negative zero counts as zero.
    return std::all_of(outputs.values.begin(), outputs.values.end(), [](double v) { return v == 0.0; });
}

// The member outputs of every composite member that has not been run since its reset.
bool untouched(const BremenFilter& c, Member except)
{
    // The member named by `except` is skipped because it is expected to have run. A noise run in
    // any other member would leave a nonzero output and make the result false.
    return (except == Member::onePole || allZero(c.onePole.outputs))
        && (except == Member::stateVariable || allZero(c.stateVariable.outputs))
        && (except == Member::korg35 || allZero(c.korg35.outputs))
        && (except == Member::ladder || allZero(c.ladder.outputs))
        && (except == Member::diode || allZero(c.diode.outputs));
}

// Runs a stand-alone kernel of `member` on `noise` and returns `output` per sample.
std::vector<double> standAlone(Member member, const KernelParams& p, KernelOutput output, const std::vector<double>& noise)
{
    VA1Filter onePole;
    VASVFilter stateVariable;
    VAKorg35Filter korg35;
    VADizizFilter ladder;
    VADiodeFilter diode;
    IFilterBaseEx* kernels[] = { &onePole, &stateVariable, &korg35, &ladder, &diode };
    // The enumerator is the index: Member::ladder has the value 3 and picks the fourth entry.
    IFilterBaseEx& kernel = *kernels[static_cast<int>(member)];
    kernel.reset(kKernelTestRate);
    kernel.setFilterParams(p);
    std::vector<double> y;
    // One process call computes the whole set of outputs, and `output` selects the one that is
    // kept.
    for (double x : noise)
        y.push_back(kernel.process(x)[output]);
    return y;
}

} // namespace

// Each mode is run with plain and with matched outputs, and must equal its member run alone while
// the other members stay at rest.
TEST(BremenFilter, EachModeRunsOneMemberAndPicksItsOutput)
{
    struct Case {
        std::uint32_t mode;
        Member member;
        KernelOutput plain;
        // Rows whose last two entries are equal, such as the high pass ones, expect the matched
        // switch to change nothing in the output choice.
        KernelOutput matched;
    };
    const Case cases[] = {
        { 0, Member::onePole, lowPass1, matchedLowPass1 },         { 1, Member::onePole, highPass1, highPass1 },
        { 2, Member::onePole, allPass1, allPass1 },                { 3, Member::stateVariable, lowPass2, matchedLowPass2 },
        { 4, Member::stateVariable, highPass2, highPass2 },        { 5, Member::stateVariable, bandPass2, bandPass2 },
        { 6, Member::stateVariable, bandStop2, bandStop2 },        { 7, Member::korg35, lowPass2, matchedLowPass2 },
        { 8, Member::korg35, highPass2, highPass2 },               { 9, Member::ladder, lowPass1, matchedLowPass1 },
        { 10, Member::ladder, lowPass2, matchedLowPass2 },         { 11, Member::ladder, lowPass3, matchedLowPass3 },
        { 12, Member::ladder, lowPass4, matchedLowPass4 },         { 13, Member::diode, lowPass4, matchedLowPass4 },
    };
    const std::vector<double> noise = seededNoise(kSamples);
    for (const Case& c : cases)
        for (bool matched : { false, true }) {
            const KernelParams p = compositeParams(c.mode, matched);
            // A new composite for each pass is needed by the untouched check below, since outputs
            // left by an earlier mode would fail it.
            BremenFilter composite = makeComposite(p);
            const std::vector<double> expected = standAlone(c.member, p, matched ? c.matched : c.plain, noise);
            for (std::size_t n = 0; n < noise.size(); ++n)
                ASSERT_EQ(composite.process(noise[n]), expected[n])
                    << "mode " << c.mode << ", matched " << matched << ", sample " << n << ", seed " << kKernelNoiseSeed;
            EXPECT_TRUE(untouched(composite, c.member)) << "mode " << c.mode;
        }
}

TEST(BremenFilter, ModesPastTheLastReturnTheDrivenInputAndRunNoMember)
{
    const std::vector<double> noise = seededNoise(kSamples);
    // 14 is the first value past the mode table above, and 1000 shows that far larger numbers are
    // treated alike.
    for (std::uint32_t mode : { 14u, 15u, 1000u })
        for (double drive : { 1.0, 3.0 }) {
            KernelParams p = compositeParams(mode, true);
            p.drive = drive;
            BremenFilter composite = makeComposite(p);
            for (double x : noise) {
                // The drive stage still works without a member. At a drive of 1 the input passes
                // unchanged; at 3 it becomes tanh(3x) / tanh(3) times the make-up gain. The order
                // of the operations matters, because the comparison allows no rounding difference.
                const double driven = drive > 1.05 ? std::tanh(drive * x) / std::tanh(drive) * BremenFilter::driveCompensation(drive) : x;
                ASSERT_EQ(composite.process(x), driven) << "mode " << mode;
            }
            // untouched leaves out the one-pole member, so its outputs are checked separately to
            // cover all five.
            EXPECT_TRUE(untouched(composite, Member::onePole) && allZero(composite.onePole.outputs)) << "mode " << mode;
            // Internal states are checked besides the outputs, as a member could advance without
            // its outputs being used.
            EXPECT_EQ(composite.onePole.z, 0.0);
            EXPECT_EQ(composite.stateVariable.s1, 0.0);
            EXPECT_EQ(composite.ladder.stages[0].z, 0.0);
            EXPECT_EQ(composite.diode.stages[0].z, 0.0);
        }
}

TEST(BremenFilter, DriveSaturatesAboveOnePointZeroFiveWithAMakeUpGain)
{
    struct Case {
        double drive;
        double compensation; // NaN where the stage is off
        double output;       // for an input of 0.5
    };
    // NaN never equals itself, so the loop has to find these rows with std::isnan and not with a
    // comparison.
    constexpr double kOff = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { 1.0, kOff, 0.5 },
        { 1.05, kOff, 0.5 },
        { 2.0, 0.6000198, 0.47402 },
        { 20.0, 0.404003, std::tanh(10.0) / std::tanh(20.0) * 0.404003 },
    };
    for (const Case& c : cases) {
        if (!std::isnan(c.compensation)) {
            EXPECT_NEAR(BremenFilter::driveCompensation(c.drive), c.compensation, 1e-6) << c.drive;
        }
        // A mode past the last runs no member, so the output shows the drive stage alone. For a
        // drive of 2 and an input of 0.5 it is tanh(1) / tanh(2) * 0.60002, about 0.7900 * 0.60002
        // = 0.47402.
        KernelParams p = compositeParams(BremenFilter::kLastFilterMode + 1, false);
        p.drive = c.drive;
        BremenFilter composite = makeComposite(p);
        EXPECT_NEAR(composite.process(0.5), c.output, 5e-6) << c.drive;
    }
    // The make-up gain stops changing at a drive of 10, while the tanh still uses the full 20, as
    // the last row of the table expects.
    EXPECT_EQ(BremenFilter::driveCompensation(20.0), BremenFilter::driveCompensation(10.0));
    BremenFilter unchanged = makeComposite([] {
        KernelParams p = compositeParams(BremenFilter::kLastFilterMode + 1, false);
        // Exactly 1.05 still counts as off, so the input must come back bit for bit; only a larger
        // drive starts the saturation.
        p.drive = 1.05;
        return p;
    }());
    EXPECT_EQ(unchanged.process(0.123456789), 0.123456789);
}

TEST(BremenFilter, SwitchingModesAwayAndBackResumesAMemberWhereItStopped)
{
    const std::vector<double> noise = seededNoise(3 * kSamples);
    BremenFilter composite = makeComposite(compositeParams(3, false));
    VASVFilter reference;
    reference.reset(kKernelTestRate);
    reference.setFilterParams(compositeParams(3, false));
    for (std::size_t n = 0; n < kSamples; ++n)
        ASSERT_EQ(composite.process(noise[n]), reference.process(noise[n])[lowPass2]);

    composite.setFilterParams(compositeParams(9, false));
    // Only the composite gets this second block. The reference pauses, so the states below agree
    // only if the state variable member also stood still while the ladder ran.
    for (std::size_t n = kSamples; n < 2 * kSamples; ++n)
        composite.process(noise[n]);
    EXPECT_EQ(composite.stateVariable.s1, reference.s1);
    EXPECT_EQ(composite.stateVariable.s2, reference.s2);

    // Setting the mode back must not clear the member's state, or the first samples would already
    // differ from the reference.
    composite.setFilterParams(compositeParams(3, false));
    for (std::size_t n = 2 * kSamples; n < noise.size(); ++n)
        ASSERT_EQ(composite.process(noise[n]), reference.process(noise[n])[lowPass2]) << "sample " << n;
}

TEST(BremenFilter, UpdateAfterAResetRefreshesEveryMember)
{
    constexpr double kNewRate = 96000.0;
    // Mode 0 selects the one-pole member, so the checks on the other four show that update is not
    // limited to the member in use.
    const KernelParams p = compositeParams(0, true);
    BremenFilter composite = makeComposite(p);
    const BremenFilter atNewRate = makeComposite(p, kNewRate);
    // The parameters are not set again: reset brings the new rate and update must recompute from
    // the parameters already stored.
    composite.reset(kNewRate);
    composite.update();
    EXPECT_EQ(composite.onePole.alpha, atNewRate.onePole.alpha);
    EXPECT_EQ(composite.stateVariable.g, atNewRate.stateVariable.g);
    EXPECT_EQ(composite.stateVariable.sigma, atNewRate.stateVariable.sigma);
    EXPECT_EQ(composite.korg35.alpha0, atNewRate.korg35.alpha0);
    EXPECT_EQ(composite.ladder.alpha0, atNewRate.ladder.alpha0);
    EXPECT_EQ(composite.diode.records[0].alpha, atNewRate.diode.records[0].alpha);
    EXPECT_EQ(composite.diode.matchedGain, atNewRate.diode.matchedGain);
}

TEST(BremenFilter, CopiedCoefficientsReproduceTheSourceFromRest)
{
    const std::vector<double> noise = seededNoise(kSamples);
    // The upper bound goes one past the last mode, so the path without a member is copied as well.
    for (std::uint32_t mode = 0; mode <= BremenFilter::kLastFilterMode + 1; ++mode)
        for (bool matched : { false, true }) {
            KernelParams p = compositeParams(mode, matched);
            p.drive = 2.5;
            p.resonance = 7.0;
            p.saturate = true;
            p.passbandCompensation = 0.5;
            p.levelTracking = true;
            BremenFilter source = makeComposite(p);

            KernelParams other = kernelParams(300.0, 1.0);
            // The receiver starts in another mode: 0 becomes 5 and 12 becomes 2. The result never
            // equals `mode`, since 5 is not a multiple of 15.
            other.mode = (mode + 5) % 15;
            other.matchedOutputs = !matched;
            other.levelTracking = false;
            BremenFilter copy = makeComposite(other);
            // The receiver differs in cutoff, resonance, mode, output choice and level tracking,
            // so a setting left behind can show up as a different sample. Both filters are still
            // at rest, which matters because the test is about coefficients and not about states.
            copy.copyCoefficientsFrom(source);
            for (std::size_t n = 0; n < noise.size(); ++n)
                ASSERT_EQ(copy.process(noise[n]), source.process(noise[n]))
                    << "mode " << mode << ", matched " << matched << ", sample " << n;
        }
}

TEST(BremenFilter, DetectorTimesFollowTheRateRoundedToFloat)
{
    BremenFilter composite;
    composite.reset(44100.0);
    EXPECT_NEAR(composite.attack, 0.0049762, 1e-7);
    EXPECT_NEAR(composite.release, 0.00024940, 1e-8);
    // Floats near 48000 are 1/256 apart, so the extra 1e-9 disappears in the rounding. A double
    // would keep it, and the exact comparisons below would fail.
    composite.reset(48000.0 + 1e-9);
    EXPECT_EQ(composite.detectorSampleRate, 48000.0);
    EXPECT_EQ(composite.detectorSamplePeriod, 1.0 / 48000.0);
}

TEST(BremenFilter, FreshCompositesStartTheLevelControlFromDefinedValues)
{
    // One composite built over garbage: nothing it reads may depend on the memory it got.
    alignas(BremenFilter) unsigned char storage[sizeof(BremenFilter)];
    std::memset(storage, 0xA5, sizeof(storage));
    // Without parentheses this is default initialisation: a member with no initialiser of its own
    // would keep the 0xA5 bytes and could differ from `clean`.
    BremenFilter* dirty = new (storage) BremenFilter;
    BremenFilter clean;
    EXPECT_EQ(dirty->threshold, 0.0);
    EXPECT_EQ(dirty->smoothing, 0.999);
    EXPECT_EQ(dirty->ceiling, 1.0);

    // Taken from kernelParams directly, so levelTracking keeps the value given there and is not
    // switched off by compositeParams.
    KernelParams p = kernelParams(kCutoff, 9.0);
    p.mode = 12;
    p.drive = 4.0;
    for (BremenFilter* c : { dirty, &clean }) {
        c->reset(kKernelTestRate);
        c->setFilterParams(p);
    }
    for (double x : seededNoise(kSamples, 3.0)) {
        // Each filter is advanced once per sample and the result kept, so that the two checks
        // below look at the same step.
        const double a = dirty->process(x);
        const double b = clean.process(x);
        ASSERT_TRUE(std::isfinite(a));
        ASSERT_EQ(a, b);
    }
    // An object made by placement new is not destroyed at the end of the scope, so the destructor
    // is called by hand; the storage itself is a local array.
    dirty->~BremenFilter();
}

TEST(BremenFilter, LevelTrackingPassesModestLevelsAndHoldsLoudOnesNearTheCeiling)
{
    constexpr double kFrequency = 440.0;
    const auto sine = [](double amplitude, std::size_t n) {
        return amplitude * std::sin(2.0 * kTestPi * kFrequency * static_cast<double>(n) / kKernelTestRate);
    };
    KernelParams p = compositeParams(BremenFilter::kLastFilterMode + 1, false);
    p.levelTracking = true;

    BremenFilter quiet = makeComposite(p);
    // Two seconds at amplitude 0.5 must pass with no change at all, so the level control has to
    // stay at exactly unity gain.
    for (std::size_t n = 0; n < 2 * static_cast<std::size_t>(kKernelTestRate); ++n)
        ASSERT_EQ(quiet.process(sine(0.5, n)), sine(0.5, n)) << "sample " << n;

    BremenFilter loud = makeComposite(p);
    // The first 1.5 seconds let the level control settle; the peak is taken from the last half
    // second alone.
    const auto settle = static_cast<std::size_t>(1.5 * kKernelTestRate);
    const auto end = static_cast<std::size_t>(2.0 * kKernelTestRate);
    double peak = 0.0;
    for (std::size_t n = 0; n < end; ++n) {
        const double y = loud.process(sine(4.0, n));
        if (n >= settle)
            peak = std::max(peak, std::fabs(y));
    }
    // With a ceiling of 1 the peak has to lie between 0.9 and 1.1, although the input reaches 4.
    EXPECT_NEAR(peak, loud.ceiling, 0.1 * loud.ceiling) << "peak " << peak;
}

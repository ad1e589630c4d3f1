// Behaviour every virtual-analog kernel shares: silence in, silence out; coefficient caching in
// setFilterParams; measured responses; no allocation while running.

#include "dsp/filters/BremenFilter.h"
#include "dsp/filters/VA1Filter.h"
#include "dsp/filters/VADiodeFilter.h"
#include "dsp/filters/VADizizFilter.h"
#include "dsp/filters/VAKorg35Filter.h"
#include "dsp/filters/VASVFilter.h"
#include "tests/dsp/filters/KernelMeasure.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace Ruvaze;
using namespace Felu::Test;

namespace {
namespace FilterKernelsTestHelpers {
// The response tables further down were worked out for this cutoff, so changing it invalidates
// their numbers.
constexpr double kCutoff = 1000.0;
} // namespace FilterKernelsTestHelpers
// Twice the 48000 Hz test rate, so moving to it halves the ratio of cutoff to rate and the
// coefficients must come out smaller.
constexpr double kOtherRate = 96000.0;
// From a decade below the cutoff to a decade above it. The response tables are indexed by position
// in this list, so the order matters.
constexpr double kProbeFrequencies[] = { 100.0, 500.0, 1000.0, 2000.0, 10000.0 };
constexpr double kResponseToleranceDb = 0.05;
// A tenth of a second at 48000 Hz.
constexpr int kNoiseSamples = 4800;

// One coefficient of each kernel that `update` recomputes from the cutoff.
double& coefficientOf(VA1Filter& f) { return f.alpha; }
// Overload resolution on the kernel type picks the member, so a type added to Kernels needs an
// overload here too. The result is a reference because one test overwrites the coefficient.
double& coefficientOf(VASVFilter& f) { return f.g; }
double& coefficientOf(VAKorg35Filter& f) { return f.g; }
double& coefficientOf(VADizizFilter& f) { return f.g; }
double& coefficientOf(VADiodeSubFilter& f) { return f.c.alpha; }
// The first record stands for the whole chain, since a recompute has to rewrite it.
double& coefficientOf(VADiodeFilter& f) { return f.records[0].alpha; }

// Holds no state: each test constructs its own TypeParam, so nothing carries over between tests.
template <typename Kernel>
class FilterKernel : public ::testing::Test {};

using Kernels = ::testing::Types<VA1Filter, VASVFilter, VAKorg35Filter, VADizizFilter, VADiodeSubFilter, VADiodeFilter>;
TYPED_TEST_SUITE(FilterKernel, Kernels);

} // namespace

// The whole output record is compared, not just the outputs a kernel is known for, so an entry
// left unset would show up here. High resonance is included because feedback must not turn silence
// into a signal.
TYPED_TEST(FilterKernel, SilenceInGivesAnAllZeroOutputRecord)
{
    for (double resonance : { 1.0, 5.0, 10.0 }) {
        TypeParam kernel;
        // The rate has to be known before the parameters arrive, because the coefficients come
        // from cutoff and rate together.
        kernel.reset(kKernelTestRate);
        kernel.setFilterParams(kernelParams(FilterKernelsTestHelpers::kCutoff, resonance));
        const KernelOutputs& out = kernel.process(0.0);
        for (std::size_t i = 0; i < KernelOutputs::kCount; ++i)
            EXPECT_EQ(out.values[i], 0.0) << "entry " << i << ", resonance " << resonance;
    }
}

// Follows one coefficient through a rate change, a repeated call, an explicit update, a new cutoff
// and a NaN cutoff. The order matters, because each comparison uses the value left by the step
// before.
TYPED_TEST(FilterKernel, RecomputesCoefficientsOnlyWhenAParameterChangesOrOnRequest)
{
    TypeParam kernel;
    kernel.reset(kKernelTestRate);
    kernel.setFilterParams(kernelParams(FilterKernelsTestHelpers::kCutoff, 2.0));
    const double atFirstRate = coefficientOf(kernel);

    // A new rate alone keeps the coefficients, and so do unchanged parameters.
    kernel.reset(kOtherRate);
    EXPECT_EQ(coefficientOf(kernel), atFirstRate);
    kernel.setFilterParams(kernelParams(FilterKernelsTestHelpers::kCutoff, 2.0));
    EXPECT_EQ(coefficientOf(kernel), atFirstRate);

    // This is the explicit request: reset has already stored the new rate, and update now applies
    // it. At 96000 Hz the same 1000 Hz is 1/96 of the rate instead of 1/48, so the coefficient
    // drops.
    kernel.update();
    const double atOtherRate = coefficientOf(kernel);
    EXPECT_LT(atOtherRate, atFirstRate);

    // A changed cutoff recomputes at once.
    kernel.setFilterParams(kernelParams(2.0 * FilterKernelsTestHelpers::kCutoff, 2.0));
    EXPECT_GT(coefficientOf(kernel), atOtherRate);

    // A NaN never compares equal, so every call recomputes, for the held (smallest) cutoff.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // From the second call on, the arguments are the same as in the call before, so an equality
    // test that treated NaN as unchanged would skip the recompute.
    for (int call = 0; call < 3; ++call) {
        // Zeroing the coefficient first makes the check conclusive: a positive value afterwards
        // can only have been written by setFilterParams.
        coefficientOf(kernel) = 0.0;
        kernel.setFilterParams(kernelParams(nan, 2.0));
        EXPECT_TRUE(std::isfinite(coefficientOf(kernel)) && coefficientOf(kernel) > 0.0) << "call " << call;
    }
}

TYPED_TEST(FilterKernel, RunsWithoutAllocating)
{
    TypeParam kernel;
    // The noise is built before the counting scope opens, because its vector allocates and would
    // spoil the count.
    const std::vector<double> noise = seededNoise(kNoiseSamples);
    // Counting starts here, so reset, the parameter changes, update and the processing loop all
    // have to manage without the heap. Constructing the kernel lies outside the scope.
    CountingAllocator::Scope scope;
    kernel.reset(kKernelTestRate);
    kernel.setFilterParams(kernelParams(FilterKernelsTestHelpers::kCutoff, 9.0));
    double sum = 0.0;
    for (double x : noise)
        sum += kernel.process(x)[lowPass1];
    // Changing both parameters in mid-run covers the recompute path, not just the processing path.
    kernel.setFilterParams(kernelParams(2.0 * FilterKernelsTestHelpers::kCutoff, 3.0));
    kernel.update();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum)) << "seed " << kKernelNoiseSeed;
}

// Runs each kernel at the ends of the cutoff range, with low and high resonance. Each combination
// gets a fresh kernel, so a blow-up in one cannot leak into the next.
TYPED_TEST(FilterKernel, StaysFiniteThroughTenSecondsOfNoiseAtExtremeSettings)
{
    // 480000 samples, generated once and shared by all the settings so that they are compared on
    // the same input.
    const std::vector<double> noise = seededNoise(10 * static_cast<std::size_t>(kKernelTestRate));
    // A cutoff of 0 (a parameter at its end) is held just above 0 by the kernels.
    for (double cutoff : { 0.0, 20.0, 0.49 * kKernelTestRate })
        for (double resonance : { 1.0, 10.0 }) {
            TypeParam kernel;
            kernel.reset(kKernelTestRate);
            KernelParams p = kernelParams(cutoff, resonance);
            // Set to 1 so that the compensation term takes part as well, which kernelParams leaves
            // at its default.
            p.passbandCompensation = 1.0;
            kernel.setFilterParams(p);
            // Failures are gathered in a flag and reported once per setting, instead of once per
            // sample and output. The highest cutoff is 0.49 × 48000 = 23520 Hz, just under half
            // the rate.
            bool finite = true;
            for (double x : noise) {
                const KernelOutputs& out = kernel.process(x);
                for (double value : out.values)
                    finite = finite && std::isfinite(value);
            }
            EXPECT_TRUE(finite) << cutoff << " Hz, resonance " << resonance << ", seed " << kKernelNoiseSeed;
        }
}

// One composite is carried through all the modes without a reset, so switching modes while it
// holds signal must not allocate either.
TEST(FilterKernels, CompositeRunsWithoutAllocating)
{
    BremenFilter composite;
    const std::vector<double> noise = seededNoise(kNoiseSamples);
    CountingAllocator::Scope scope;
    composite.reset(kKernelTestRate);
    KernelParams p = kernelParams(FilterKernelsTestHelpers::kCutoff, 9.0);
    p.drive = 3.0;
    double sum = 0.0;
    // The loop deliberately goes one past the last mode, so an out-of-range mode number is
    // exercised along with the valid ones.
    for (std::uint32_t mode = 0; mode <= BremenFilter::kLastFilterMode + 1; ++mode) {
        p.mode = mode;
        composite.setFilterParams(p);
        for (double x : noise)
            sum += composite.process(x);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum)) << "seed " << kKernelNoiseSeed;
}

TEST(FilterKernels, CompositeStaysFiniteInEveryModeAtACutoffOfZeroAndAfterARateChange)
{
    const std::vector<double> noise = seededNoise(kNoiseSamples);
    for (std::uint32_t mode = 0; mode <= BremenFilter::kLastFilterMode + 1; ++mode)
        for (bool matched : { false, true })
            for (double cutoff : { 0.0, FilterKernelsTestHelpers::kCutoff }) {
                // A fresh composite for each combination keeps the state of one mode from hiding
                // or causing a failure in another.
                BremenFilter composite;
                composite.reset(kKernelTestRate);
                KernelParams p = kernelParams(cutoff, 10.0);
                p.mode = mode;
                p.matchedOutputs = matched;
                composite.setFilterParams(p);
                bool finite = true;
                for (double x : noise)
                    finite = finite && std::isfinite(composite.process(x));
                // For the kernels a new rate alone keeps the old coefficients, so update follows
                // reset here before the second stretch of noise.
                composite.reset(kOtherRate);
                composite.update();
                for (double x : noise)
                    finite = finite && std::isfinite(composite.process(x));
                EXPECT_TRUE(finite) << "mode " << mode << ", matched " << matched << ", cutoff " << cutoff
                                    << ", seed " << kKernelNoiseSeed;
            }
}

TEST(FilterKernels, CompositeGivesSilenceForSilenceInEveryMode)
{
    for (std::uint32_t mode = 0; mode <= BremenFilter::kLastFilterMode + 1; ++mode)
        for (bool matched : { false, true }) {
            BremenFilter composite;
            composite.reset(kKernelTestRate);
            KernelParams p = kernelParams(FilterKernelsTestHelpers::kCutoff, 10.0);
            p.mode = mode;
            p.matchedOutputs = matched;
            // Drive is raised together with high resonance, so the driven path must also map zero
            // to exactly zero, without an offset.
            p.drive = 4.0;
            composite.setFilterParams(p);
            EXPECT_EQ(composite.process(0.0), 0.0) << "mode " << mode << ", matched " << matched;
        }
}

TEST(FilterKernels, ImpulseResponsesMatchTheAnalogPrototypesAtAThousandHertz)
{
    // Gain in dB at kProbeFrequencies; a value of kAtMost means "at most the bound".
    struct Case {
        const char* name;
        // Deferred so that the table can hold kernels of different types; the measurement runs
        // when the loop calls it.
        std::function<std::vector<double>()> response;
        double expected[5];
        // At each frequency one of the two arrays holds a number and the other kFree. A number
        // here turns the check into an upper bound, and the matching entry of expected is not
        // read.
        double atMost[5];
    };
    // NaN serves as the marker because no real gain equals it. It has to be detected with isnan,
    // since NaN does not compare equal even to itself.
    constexpr double kFree = std::numeric_limits<double>::quiet_NaN();
    const auto responseOf = [](auto kernel, KernelOutput output, double resonance) {
        // The kernel is captured by value, and the lambda is mutable because reset and process
        // change that captured copy.
        return [kernel, output, resonance]() mutable {
            kernel.reset(kKernelTestRate);
            kernel.setFilterParams(kernelParams(FilterKernelsTestHelpers::kCutoff, resonance));
            return impulseResponse(kernel, output);
        };
    };
    // The figures include the frequency warping of the digital filters. For the one-pole at 2000
    // Hz, tan(π·2000/48000) / tan(π·1000/48000) is 2.009, and -10·log10(1 + 2.009²) gives -7.02 dB
    // rather than the analog -6.99. The ladder at resonance 1 is four such stages: 4 × -3.01 =
    // -12.04 dB at the cutoff and 4 × -7.02 = -28.08 dB at 2000 Hz.
    const Case cases[] = {
        { "one-pole lowPass1", responseOf(VA1Filter {}, lowPass1, 1.0), { -0.04, -0.97, -3.01, -7.02, -21.40 }, { kFree, kFree, kFree, kFree, kFree } },
        { "one-pole highPass1", responseOf(VA1Filter {}, highPass1, 1.0), { -20.06, -7.00, -3.01, -0.96, -0.03 }, { kFree, kFree, kFree, kFree, kFree } },
        { "state-variable lowPass2", responseOf(VASVFilter {}, lowPass2, 1.0), { 0.00, -0.26, -3.01, -12.38, -42.74 }, { kFree, kFree, kFree, kFree, kFree } },
        { "state-variable bandStop2", responseOf(VASVFilter {}, bandStop2, 1.0), { -0.09, -2.76, kFree, -2.73, -0.06 }, { kFree, kFree, -100.0, kFree, kFree } },
        { "state-variable lowPass2, resonance 5", responseOf(VASVFilter {}, lowPass2, 5.0), { 0.09, 2.48, 21.39, -9.66, -42.67 }, { kFree, kFree, kFree, kFree, kFree } },
        { "Korg35 lowPass2", responseOf(VAKorg35Filter {}, lowPass2, 1.0), { 0.01, 0.09, -2.22, -11.96, -40.91 }, { kFree, kFree, kFree, kFree, kFree } },
        { "Korg35 highPass2", responseOf(VAKorg35Filter {}, highPass2, 1.0), { -19.96, -4.98, 0.78, 1.05, 0.04 }, { kFree, kFree, kFree, kFree, kFree } },
        { "ladder lowPass4", responseOf(VADizizFilter {}, lowPass4, 1.0), { -0.17, -3.87, -12.04, -28.08, kFree }, { kFree, kFree, kFree, kFree, -60.0 } },
        { "ladder lowPass4, resonance 5", responseOf(VADizizFilter {}, lowPass4, 5.0), { -8.78, -6.08, -6.94, -27.93, kFree }, { kFree, kFree, kFree, kFree, -60.0 } },
        { "diode lowPass4", responseOf(VADiodeFilter {}, lowPass4, 1.0), { -4.49, -19.44, -30.85, -47.20, kFree }, { kFree, kFree, kFree, kFree, -60.0 } },
    };
    for (const Case& c : cases) {
        const std::vector<double> h = c.response();
        for (int i = 0; i < 5; ++i) {
            const double db = responseDb(h, kProbeFrequencies[i], kKernelTestRate);
            const std::string where = std::string(c.name) + " at " + std::to_string(kProbeFrequencies[i]) + " Hz";
            // Deep stopband points and the notch centre get a bound, because the exact decibel
            // value of a near-zero magnitude depends on rounding.
            if (std::isnan(c.atMost[i]))
                EXPECT_NEAR(db, c.expected[i], kResponseToleranceDb) << where;
            else
                EXPECT_LE(db, c.atMost[i]) << where;
        }
    }
}

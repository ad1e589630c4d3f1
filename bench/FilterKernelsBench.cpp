// Cost of the virtual-analog filter kernels in ns per sample: each kernel's process through its
// concrete type (as an owner holding it by value calls it) and through the interface, the
// switches that change the per-sample work, the composite per member, and setFilterParams.
// The ns_per_sample and ns_per_call counters print with the library's seconds suffix.

#include "dsp/filters/BremenFilter.h"
#include "dsp/filters/VA1Filter.h"
#include "dsp/filters/VADiodeFilter.h"
#include "dsp/filters/VADizizFilter.h"
#include "dsp/filters/VAKorg35Filter.h"
#include "dsp/filters/VASVFilter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace Ruvaze;

constexpr double kRate = 48000.0;
constexpr double kCutoff = 1000.0;
constexpr double kOtherCutoff = 1200.0;
constexpr double kResonance = 5.0;
constexpr int kBlock = 512;
// A fixed seed gives each case the same noise, so differences in time don't come from the input.
constexpr unsigned kSeed = 4049;
constexpr double kNanosecond = 1e-9;

std::vector<double> noiseBlock()
{
    std::mt19937 generator(kSeed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> block(kBlock);
    for (double& x : block)
        x = uniform(generator);
    return block;
}

// Fields not set here keep their KernelParams defaults, so a case differs from another only in
// what it changes itself.
KernelParams benchParams()
{
    KernelParams p;
    p.cutoff = kCutoff;
    p.resonance = kResonance;
    return p;
}

// kIsRate divides the counter by the elapsed seconds and kInvert takes the reciprocal, which
// leaves nanoseconds per sample. For example, 1000 iterations of 512 samples in 5.12 ms give
// 512000 × 1e-9 / 0.00512 = 0.1, inverted to 10.
void reportPerSample(benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * samplesPerIteration * kNanosecond,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One block of noise through `kernel`, called on its concrete (final) type.
template <typename Kernel>
void runConcrete(benchmark::State& state, Kernel& kernel, KernelOutput output)
{
    // Generated before the timed loop, so the random draws aren't measured.
    const std::vector<double> input = noiseBlock();
    for (auto _ : state) {
        // Summing uses each result, so the calls can't be dropped as dead code. The kernel isn't
        // reset between iterations; its state runs on from block to block.
        double sum = 0.0;
        for (double x : input)
            sum += kernel.process(x)[output];
        benchmark::DoNotOptimize(sum);
    }
    reportPerSample(state, kBlock);
}

// The same through the interface, with the pointer hidden from the optimiser.
void runThroughInterface(benchmark::State& state, IFilterBaseEx& kernel, KernelOutput output)
{
    IFilterBaseEx* base = &kernel;
    // Otherwise the compiler could work out the dynamic type after inlining and call process
    // directly, making this the same measurement as runConcrete.
    benchmark::DoNotOptimize(base);
    const std::vector<double> input = noiseBlock();
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : input)
            sum += base->process(x)[output];
        benchmark::DoNotOptimize(sum);
    }
    reportPerSample(state, kBlock);
}

// Needs only a default constructor, reset and setFilterParams, so SetFilterParams can use it for
// BremenFilter as well. The rate goes in first, since a cutoff in hertz has a meaning only
// relative to it.
template <typename Kernel>
Kernel preparedKernel(const KernelParams& p)
{
    Kernel kernel;
    kernel.reset(kRate);
    kernel.setFilterParams(p);
    return kernel;
}

// `switchOn` sets both saturate and matchedOutputs; the wrappers below name it after the one their
// case is about. The output to sum is chosen separately, so a caller must keep the two in step.
template <typename Kernel>
void Process(benchmark::State& state, KernelOutput output, bool throughInterface, bool switchOn)
{
    KernelParams p = benchParams();
    p.saturate = switchOn;
    p.matchedOutputs = switchOn;
    Kernel kernel = preparedKernel<Kernel>(p);
    if (throughInterface)
        runThroughInterface(state, kernel, output);
    else
        runConcrete(state, kernel, output);
}

void OnePole(benchmark::State& state, bool viaInterface) { Process<VA1Filter>(state, lowPass1, viaInterface, false); }
void StateVariable(benchmark::State& state, bool viaInterface, bool saturate)
{
    Process<VASVFilter>(state, lowPass2, viaInterface, saturate);
}
void Korg35(benchmark::State& state, bool viaInterface) { Process<VAKorg35Filter>(state, lowPass2, viaInterface, false); }
void Ladder(benchmark::State& state, bool viaInterface, bool matched)
{
    // One flag picks the output and turns on its computation, so the matched output is read only
    // when matchedOutputs is set.
    Process<VADizizFilter>(state, matched ? matchedLowPass4 : lowPass4, viaInterface, matched);
}
void DiodeStage(benchmark::State& state, bool viaInterface) { Process<VADiodeSubFilter>(state, lowPass1, viaInterface, false); }
void Diode(benchmark::State& state, bool viaInterface, bool matched)
{
    Process<VADiodeFilter>(state, matched ? matchedLowPass4 : lowPass4, viaInterface, matched);
}

// The values after the case name fill the parameters after `state`, so the first is
// `viaInterface`. Where there is a second, it is the saturate or matched switch.
BENCHMARK_CAPTURE(OnePole, concrete, false);
BENCHMARK_CAPTURE(OnePole, via_interface, true);
BENCHMARK_CAPTURE(StateVariable, concrete, false, false);
BENCHMARK_CAPTURE(StateVariable, concrete_saturate, false, true);
BENCHMARK_CAPTURE(StateVariable, via_interface, true, false);
BENCHMARK_CAPTURE(Korg35, concrete, false);
BENCHMARK_CAPTURE(Korg35, via_interface, true);
BENCHMARK_CAPTURE(Ladder, concrete_matched_off, false, false);
BENCHMARK_CAPTURE(Ladder, concrete_matched_on, false, true);
BENCHMARK_CAPTURE(Ladder, via_interface_matched_on, true, true);
BENCHMARK_CAPTURE(DiodeStage, concrete, false);
BENCHMARK_CAPTURE(DiodeStage, via_interface, true);
BENCHMARK_CAPTURE(Diode, concrete_matched_off, false, false);
BENCHMARK_CAPTURE(Diode, concrete_matched_on, false, true);
BENCHMARK_CAPTURE(Diode, via_interface_matched_on, true, true);

// The composite per member: args are the mode, the drive (×10) and level tracking.
void Composite(benchmark::State& state)
{
    KernelParams p = benchParams();
    p.mode = static_cast<std::uint32_t>(state.range(0));
    // Benchmark arguments are integers, so the drive comes in tenths: 10 is 1.0 and 30 is 3.0.
    p.drive = static_cast<double>(state.range(1)) / 10.0;
    p.levelTracking = state.range(2) != 0;
    BremenFilter composite;
    composite.reset(kRate);
    composite.setFilterParams(p);
    const std::vector<double> input = noiseBlock();
    for (auto _ : state) {
        // The composite's process gives a single value to add, with no output index as the kernels
        // have; this is why it has its own loop rather than going through runConcrete.
        double sum = 0.0;
        for (double x : input)
            sum += composite.process(x);
        benchmark::DoNotOptimize(sum);
    }
    reportPerSample(state, kBlock);
    // Indexed by mode, 0 to 14, with empty names for modes that aren't registered below.
    // Registering one of those needs its name here, and a mode above 14 needs a longer table.
    static const char* const kMembers[] = { "one-pole", "", "", "state-variable", "", "", "", "Korg35", "", "", "", "", "ladder", "diode", "none" };
    state.SetLabel(std::string(kMembers[p.mode]) + (p.drive > BremenFilter::kDriveThreshold ? ", driven" : "")
                   + (p.levelTracking ? ", level tracking" : ""));
}
// Six modes, two drives and two tracking settings make 24 cases.
BENCHMARK(Composite)->ArgsProduct({ { 0, 3, 7, 12, 13, 14 }, { 10, 30 }, { 0, 1 } });

// setFilterParams per call, with the cutoff alternating (every call recomputes) or held.
template <typename Kernel>
void SetFilterParams(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    KernelParams first = benchParams();
    KernelParams second = first;
    if (changing)
        second.cutoff = kOtherCutoff;
    // Starts from `first`, so in the held case even the first timed call repeats the parameters
    // already set.
    Kernel kernel = preparedKernel<Kernel>(first);
    for (auto _ : state) {
        // Ending on `first` makes both calls a change when alternating: 1000 to 1200 Hz, then back
        // to 1000, in each iteration.
        kernel.setFilterParams(second);
        kernel.setFilterParams(first);
        benchmark::ClobberMemory();
    }
    // Called for its item count, with 2 standing for the two calls per iteration. Its counter
    // would mislabel calls as samples, so it is erased and the same formula is stored as
    // ns_per_call.
    reportPerSample(state, 2);
    state.counters.erase("ns_per_sample");
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * kNanosecond,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(changing ? "changed" : "unchanged");
}
// Arg(0) holds the cutoff and Arg(1) alternates it, so each type gives an "unchanged" and a
// "changed" row.
BENCHMARK_TEMPLATE(SetFilterParams, VA1Filter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, VASVFilter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, VAKorg35Filter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, VADizizFilter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, VADiodeFilter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, BremenFilter)->Arg(0)->Arg(1);

} // namespace

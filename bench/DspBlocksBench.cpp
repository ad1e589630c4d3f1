// Cost of the DSP library's blocks: filter cores, smoothed biquad, EQ band, envelopes, modulation matrix.
// Run: build/bench/dsp_blocks_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/filters/sections/Biquad.h"
#include "dsp/filters/sections/DJFilter.h"
#include "dsp/filters/sections/EQBand.h"
#include "dsp/filters/analog/FilterCoreA.h"
#include "dsp/filters/analog/FilterCoreB.h"
#include "dsp/blocks/modulation/EnvelopeState.h"
#include "dsp/blocks/modulation/ModMatrix.h"
#include "dsp/blocks/modulation/ModulatorState.h"
#include "dsp/filters/analog/SallenKeyCore.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

// Cost of the DSP library's filter blocks per stereo sample: the two saturating filter cores
// with a moving cutoff, the Sallen-Key core with moving and repeated coefficients, the DJ
// filter while ramping and settled, the smoothed biquad and the equaliser band while ramping
// and steady. Items are stereo frames. Also the modulation blocks: the envelope tick over 64
// voices (items: voice samples), a 16-row matrix pass with mixed operations (items: control
// ticks) and the modulator tick (items: ticks).

namespace {

// Block length shared by the filter benches: the noise, the output buffers and the item counts use
// it, so a loop that handles a different number of frames would report a wrong time per sample. At
// 512 it also holds exactly 16 of the 32-sample ticks used by the Sallen-Key case.
constexpr int kFrames = 512;
constexpr float kRate = 48000.0f;

// One block of noise per channel, built when the object is constructed and replayed in every
// iteration. The fixed seeds 1 and 2 give the channels different signals while repeated runs of
// the same build get the same input.
struct StereoNoise {
    std::vector<float> left = make(1);
    std::vector<float> right = make(2);

    static std::vector<float> make(std::uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> v(kFrames);
        for (float& x : v)
            x = dist(rng);
        return v;
    }
};

// Call after the timing loop, when the iteration count is final; it assumes that one iteration
// processed kFrames frames.
void reportFrames(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kFrames);
    // The rate flag multiplies the value by the iterations and divides by the elapsed time, and
    // kInvert turns the result over, leaving time / (iterations * 512e-9). A block that takes 1024
    // ns therefore reads 1024e-9 / 512e-9 = 2 ns per stereo sample.
    state.counters["ns_per_stereo_sample"] =
        benchmark::Counter(static_cast<double>(kFrames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

// A stereo pair of filter cores on noise, the cutoff stepping through 16 values one per block:
// update(core) runs after each cutoff change, process(core, x) returns one output sample.
template <typename Core, typename Update, typename Process>
void runFilterCores(benchmark::State& state, Core (&cores)[2], Update update, Process process)
{
    StereoNoise in;
    std::vector<float> out(kFrames);
    int block = 0;
    for (auto _ : state) {
        // Runs from 0.1 at block 0 to 0.1 + 0.8 * 15 / 16 = 0.85 at block 15, then jumps back to
        // 0.1 at block 16.
        const float cutoff = 0.1f + 0.8f * static_cast<float>(block++ % 16) / 16.0f;
        // The coefficient work is inside the timed region, once per core and block, so its cost is
        // spread over 512 frames in the reported figure. The cores are not reset between
        // iterations, and their state carries on from block to block.
        for (auto& core : cores) {
            core.setCutoff(cutoff);
            update(core);
        }
        // Summing the two channels makes both cores' results reach the buffer, so neither call can
        // be dropped as unused.
        for (int i = 0; i < kFrames; ++i)
            out[static_cast<std::size_t>(i)] = process(cores[0], in.left[static_cast<std::size_t>(i)]) +
                                               process(cores[1], in.right[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(out.data());
    }
    reportFrames(state);
}

void filterCoreAProcessSample(benchmark::State& state)
{
    Ysk::Z5M::FilterCoreA cores[2];
    for (auto& core : cores) {
        core.setSampleRate(kRate);
        core.prepare(1.0f / kRate);
        core.requestedSaturationType = Ysk::Z5M::FilterCoreA::kDistort;
        core.requestedFilterMode = 0;
        core.setDrive(0.5f);
        core.setResonance(0.7f);
    }
    // Both calls run in this order after each cutoff change, so the figure includes the saturation
    // setup as well as the filter update.
    runFilterCores(state, cores, [](auto& core) {
        core.update();
        core.setupSaturation();
    }, [](auto& core, float x) { return core.processSample(x); });
}
BENCHMARK(filterCoreAProcessSample);

// Mirrors the core A case with the same 0.5 and 0.7 settings and the same cutoff steps, so the two
// figures can be set side by side. This core takes the sample period, 1 / 48000 s, and not the
// rate.
void filterCoreBProcess(benchmark::State& state)
{
    Ysk::Z5M::FilterCoreB cores[2];
    for (auto& core : cores) {
        core.setSamplePeriod(1.0f / kRate);
        core.setRequestedType(Ysk::Z5M::FilterCoreB::kDistort);
        core.setRequestedFilterMode(0);
        core.setAmount(0.5f);
        core.setResonance(0.7f);
    }
    runFilterCores(state, cores, [](auto& core) {
        core.updateState();
        core.updateType();
    }, [](auto& core, float x) { return core.process(x); });
}
BENCHMARK(filterCoreBProcess);

// A stereo pair of Sallen-Key cores, new coefficients every 32 samples (a control tick) and
// the 12 dB low-pass read; argument 1 moves the cutoff each tick, 0 repeats it (the skip).
void sallenKeyCoreProcess(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    Ysk::Z5M::SallenKeyCore cores[2];
    for (auto& core : cores)
        core.prepare(kRate);
    StereoNoise in;
    std::vector<float> out(kFrames);
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            // True at i = 0, 32, ... 480, which makes 16 coefficient updates per block.
            if ((i & 31) == 0) {
                // The moving cutoff climbs from 0.001 to 0.001 + 0.2 * 63 / 64, about 0.198, and
                // restarts after 64 ticks, or four blocks. It is computed once before the core
                // loop so that both channels get the same value and the tick advances once.
                const float f = moving ? 0.001f + 0.2f * static_cast<float>(tick++ % 64) / 64.0f : 0.05f;
                for (auto& core : cores)
                    core.setCoefficients(f, 0.6f);
            }
            const auto n = static_cast<std::size_t>(i);
            out[n] = cores[0].process(in.left[n])[Ysk::Z5M::SallenKeyCore::kLowpass12] +
                     cores[1].process(in.right[n])[Ysk::Z5M::SallenKeyCore::kLowpass12];
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportFrames(state);
}
BENCHMARK(sallenKeyCoreProcess)->Arg(1)->Arg(0);

// range(0): 1 = a cutoff ramp runs through every block, 0 = settled.
void djFilterProcess(benchmark::State& state)
{
    const bool ramping = state.range(0) != 0;
    StereoNoise in;
    Ysk::Z5M::DJFilter filter;
    filter.setSampleRate(kRate);
    filter.setResonance(0.5f);
    filter.setBypass(false);
    filter.setKeepEngaged(false);
    filter.setPosition(0.2f);
    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    const float* inputs[2] = {in.left.data(), in.right.data()};
    // Runs 51200 frames, a little over a second at 48 kHz, before timing, so that the move to
    // position 0.2 is over and the settled case does not measure its tail.
    for (int i = 0; i < 100; ++i)
        filter.process(const_cast<float* const*>(inputs), channels, kFrames);
    int block = 0;
    for (auto _ : state) {
        // Block 0 goes to 0.3, away from the 0.2 set above, and block 1 back to 0.2, so the target
        // changes in every block including the first. Swapping the two values would leave the
        // first block without a ramp.
        if (ramping)
            filter.setPosition((block++ & 1) != 0 ? 0.2f : 0.3f);
        // The cast only fits the parameter type. The inputs are replayed in later blocks, so they
        // must stay unwritten.
        filter.process(const_cast<float* const*>(inputs), channels, kFrames);
        benchmark::DoNotOptimize(left.data());
    }
    reportFrames(state);
}
BENCHMARK(djFilterProcess)->Arg(1)->Arg(0);

void biquadProcessStereoSmoothed(benchmark::State& state)
{
    StereoNoise in;
    Ysk::Z5M::Biquad biquad;
    biquad.setPeaking(true, 1000.0f, 2.0f, 1.0f, 1.0f, kRate);
    std::vector<float> left(kFrames), right(kFrames);
    int block = 0;
    for (auto _ : state) {
        // The second argument steps from 500 to 2000 in hundreds over 16 blocks, then drops back
        // to 500, so each block has a new target to smooth towards. The first argument is true
        // only in the setup call before the loop.
        biquad.setPeaking(false, 500.0f + 100.0f * static_cast<float>(block++ % 16), 2.0f, 1.0f, 1.0f, kRate);
        for (std::size_t i = 0; i < kFrames; ++i)
            biquad.processStereoSmoothed(left[i], right[i], in.left[i], in.right[i]);
        benchmark::DoNotOptimize(left.data());
    }
    reportFrames(state);
}
BENCHMARK(biquadProcessStereoSmoothed);

// range(0): 1 = each block runs inside a coefficient ramp, 0 = steady.
void eqBandProcessStereo(benchmark::State& state)
{
    const bool ramping = state.range(0) != 0;
    StereoNoise in;
    Ysk::Z5M::EQBand start;
    start.prepare(kRate);
    start.setup(Ysk::Z5M::EQBand::kPeaking, true, 0.1f, 1.0f, 6.0f);
    float l = 0.0f, r = 0.0f;
    start.processStereo(&l, &r, 1); // starts the ramp, which outlasts one block
    // The steady case feeds 4096 more silent frames through the band so that the ramp has run out
    // before it is copied in the loop.
    if (!ramping) {
        std::vector<float> a(4096), b(4096);
        start.processStereo(a.data(), b.data(), 4096);
    }
    std::vector<float> left(kFrames), right(kFrames);
    for (auto _ : state) {
        // A fresh copy puts each iteration at the same point of the ramp; reusing one band would
        // let the ramp end after some iterations and the rest would measure the steady state.
        Ysk::Z5M::EQBand band = start;
        // The band works in place, so the noise has to be restored each time. These copies and the
        // copy of the band are part of the measured time in both cases.
        left = in.left;
        right = in.right;
        band.processStereo(left.data(), right.data(), kFrames);
        benchmark::DoNotOptimize(left.data());
    }
    reportFrames(state);
}
BENCHMARK(eqBandProcessStereo)->Arg(1)->Arg(0);


constexpr int kVoices = 64;
constexpr int kTicks = 512;
// One control tick per 32 samples at 44.1 kHz, or 1378.125 Hz. The modulation cases use this rate
// and not kRate.
constexpr float kControlRate = 44100.0f / 32.0f;

// The same arithmetic as reportFrames for a chosen item count and counter name. The items must
// match the work of one iteration: the envelope case passes 512 * 64 = 32768, so an iteration of
// 65536 ns reads 2 ns.
void reportPer(benchmark::State& state, std::int64_t items, const char* name)
{
    state.SetItemsProcessed(state.iterations() * items);
    state.counters[name] = benchmark::Counter(static_cast<double>(items) * 1e-9,
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void envelopeTick64Voices(benchmark::State& state)
{
    Ysk::Z5M::EnvelopeParams params;
    params.setParameter(Ysk::Z5M::EnvelopeParams::kAttackTime, 0.3f);
    params.setParameter(Ysk::Z5M::EnvelopeParams::kDecayTime, 0.6f);
    params.setParameter(Ysk::Z5M::EnvelopeParams::kSustainLevel, 0.5f);
    params.setParameter(Ysk::Z5M::EnvelopeParams::kSlopeShape, 0.8f);
    // The voices are started once, with a second argument from 0.5 to 0.815. The timed loop
    // neither restarts nor releases them, so each iteration continues where the previous one
    // stopped.
    std::vector<Ysk::Z5M::EnvelopeState> voices(kVoices);
    for (int v = 0; v < kVoices; ++v)
        voices[static_cast<std::size_t>(v)].start(&params, 0.5f + 0.005f * static_cast<float>(v), 0.0f);
    std::vector<float> out(kFrames);
    for (auto _ : state) {
        // Renders voice by voice, with one refresh after each voice's 512 ticks. The buffer is
        // added to and not cleared, so it holds a running total that only keeps the results in
        // use.
        for (auto& voice : voices) {
            for (int i = 0; i < kFrames; ++i)
                out[static_cast<std::size_t>(i)] += voice.tick();
            voice.refresh();
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportPer(state, static_cast<std::int64_t>(kFrames) * kVoices, "ns_per_voice_sample");
}
BENCHMARK(envelopeTick64Voices);

void modMatrixPass16Rows(benchmark::State& state)
{
    using Ysk::Z5M::ModMatrix;
    ModMatrix matrix;
    matrix.setControlRate(kControlRate);
    // One entry per row, so that the pass mixes different operations and not one repeated branch.
    // The list must keep step with kRows: a larger value would silently fill the added rows with
    // 0.
    const int vias[ModMatrix::kRows] = { 0, ModMatrix::kLfo2, ModMatrix::kOffset, ModMatrix::kScale,
                                         ModMatrix::kDrive, ModMatrix::kWrap, ModMatrix::kCrossfade, ModMatrix::kCurve,
                                         ModMatrix::kExp, ModMatrix::kQuantize, ModMatrix::kSampleHold,
                                         ModMatrix::kDrift, ModMatrix::kFadeIn, ModMatrix::kLag, ModMatrix::kSmooth,
                                         ModMatrix::kPeakHold };
    // Choices go in the second argument and continuous values in the third. Row 5, for example,
    // gets source kLfo1 + 1, via kWrap and, as 5 % 3 is 2, the cutoff destination; rows 0, 3, 6,
    // 9, 12 and 15 go to the amp.
    for (int r = 0; r < ModMatrix::kRows; ++r) {
        const int base = r * ModMatrix::kFieldsPerRow;
        matrix.setRowParameter(base + ModMatrix::kSourceField, ModMatrix::kLfo1 + r % 4, 0.0f);
        matrix.setRowParameter(base + ModMatrix::kViaField, vias[r], 0.0f);
        matrix.setRowParameter(base + ModMatrix::kViaParameterField, 0, 0.3f);
        matrix.setRowParameter(base + ModMatrix::kDestinationField, r % 3 == 0 ? ModMatrix::kAmp : ModMatrix::kCutoff, 0.0f);
        matrix.setRowParameter(base + ModMatrix::kAmountField, 0, 0.7f);
    }
    Ysk::Z5M::ModRoute routes[ModMatrix::kRows];
    float sources[4] = { 0.1f, -0.4f, 0.7f, 0.2f };
    float via = 0.5f;
    float cutoff = 0.0f;
    float amp = 1.0f;
    // Follows the row setup because it reads mappedAmount. The r % 4 and r % 3 choices repeat
    // those made above and must change together with them, or a route's pointers would disagree
    // with its row.
    for (int r = 0; r < ModMatrix::kRows; ++r)
        matrix.prepareRoute(routes[r], r, matrix.row(r).mappedAmount, &sources[r % 4], &via,
                            r % 3 == 0 ? &amp : &cutoff);
    for (auto _ : state) {
        for (int t = 0; t < kTicks; ++t) {
            // All routes share these two destinations, so both are put back before the rows run
            // and each tick starts from the same values.
            cutoff = 0.0f;
            amp = 1.0f;
            for (auto& route : routes)
                route.run();
            // Flips one source per tick in turn, so the routes do not see constant input. Each
            // source flips 128 times in 512 ticks, an even number, so every iteration starts with
            // the original signs.
            sources[t % 4] = -sources[t % 4];
            // Inside the tick loop because the next tick overwrites both values.
            benchmark::DoNotOptimize(cutoff);
            benchmark::DoNotOptimize(amp);
        }
    }
    reportPer(state, kTicks, "ns_per_control_tick");
}
BENCHMARK(modMatrixPass16Rows);

void modulatorTick(benchmark::State& state)
{
    Ysk::Z5M::vqStreamInfo info;
    info.setSampleRate(44100.0f);
    Ysk::Z5M::ModulatorParams params;
    // Gets the 44.1 kHz stream rate and the control rate, which are a factor of 32 apart; one
    // tick() in the loop stands for one control tick.
    params.setRates(&info, kControlRate);
    params.setParameter(Ysk::Z5M::ModulatorParams::kOn, 1.0f);
    params.setParameter(Ysk::Z5M::ModulatorParams::kRate, 0.8f);
    Ysk::Z5M::ModulatorState modulator;
    // Started once, so the modulator runs on through all iterations without a restart in the timed
    // part.
    modulator.start(&params, true);
    for (auto _ : state) {
        // The sum makes each tick's return value count, so that the calls cannot be removed.
        float sum = 0.0f;
        for (int t = 0; t < kTicks; ++t)
            sum += modulator.tick();
        benchmark::DoNotOptimize(sum);
    }
    reportPer(state, kTicks, "ns_per_tick");
}
BENCHMARK(modulatorTick);

} // namespace

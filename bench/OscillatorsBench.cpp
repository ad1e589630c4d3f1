// Cost of the oscillators: the oscillator voices, the analogue bank and the wavetables.
// Run: build/bench/oscillators_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/oscillators/AnalogOscillatorBank.h"
#include "dsp/wavetables/WavetableDefinition.h"
#include "dsp/wavetables/WavetableFft.h"
#include "dsp/wavetables/WavetableRenderCore.h"
#include "engine/modules/oscillators/NoiseOsc.h"
#include "engine/modules/oscillators/OmbraKOsc.h"
#include "engine/modules/oscillators/PerinthOsc.h"
#include "engine/modules/oscillators/WavetableLoader.h"
#include "engine/modules/oscillators/WavetableOsc.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"
#include "tests/support/WavetableFixtures.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the oscillator voices: 64 voices rendering 512-sample blocks at 48 kHz, the
// four-lane Ombra-K bank at each shape and a mix, and the noise voice per colour and smoothing;
// and the analogue oscillator bank's per-sample tick on one shape and on mixed shapes.
namespace oscillator_voices {

namespace {

using namespace Felu::Test;
using Vor::Osc::NoiseOsc;
using Vor::Osc::OmbraKOsc;

// renderVoices turns samples into seconds with this constant, so a module handed to it must live
// in an instrument made at kRate. PerinthVoices varies the rate and does its own sum.
constexpr float kRate = 48000.0f;
// Voices are started on notes 36 + i, so 64 voices use notes 36 to 99. More than 92 voices would
// run past 127, the highest MIDI note.
constexpr int kVoices = 64;
constexpr int kBlock = 512;
// Argument value of OmbraKVoices that stands for the mix instead of one shape; 0 to 5 put the same
// shape on every lane.
constexpr int kMixedShapes = 6;
constexpr float kPercent = 100.0f;

// Renders every voice once per iteration and reports the share of real time used.
template <typename Voice>
void renderVoices(benchmark::State& state, VorPlugin& module)
{
    // The notes start before the timed loop, so only rendering is measured. The pointers are
    // borrowed: nothing here deletes a voice.
    std::vector<Voice*> voices;
    for (int i = 0; i < kVoices; ++i)
        voices.push_back(startNote<Voice>(module, static_cast<std::uint8_t>(36 + i)));
    // One stereo pair serves all voices, and it is not cleared between iterations.
    std::vector<float> left(kBlock), right(kBlock);
    std::array<float*, 2> channels { left.data(), right.data() };
    for (auto _ : state) {
        // One iteration is 64 voices times 512 samples, or 32,768 voice samples.
        for (Voice* voice : voices)
            voice->render(nullptr, channels.data(), 0, kBlock);
        // Publishing the buffer's address and then clobbering memory makes the compiler treat the
        // written samples as used, so it cannot drop the rendering.
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // The block counts once and not once per voice, because the voices sound at the same time. For
    // example, 1000 iterations are 1000 * 512 / 48000 = 10.67 seconds of audio.
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / kRate;
    // Items are voice samples, so the rate shown is comparable between benchmarks with different
    // voice counts.
    state.SetItemsProcessed(state.iterations() * kVoices * kBlock);
    // Elapsed time over audio time, in percent.
    state.counters["cpu_percent_of_realtime"] =
        benchmark::Counter(audioSeconds / kPercent, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Sets the shape and level of each lane first and leaves the notes to renderVoices, so the voices
// start with the wanted shapes already in place. The argument selects one shape for every lane, or
// the mix.
void OmbraKVoices(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<OmbraKOsc>(instrument, "ombra");
    const int shape = static_cast<int>(state.range(0));
    // Normalised shape values, one for each lane, spread from the lowest to the highest end of the
    // parameter.
    const float mixed[OmbraKOsc::kNumLanes] = { 0.0f, 0.4f, 0.8f, 1.0f };
    for (int lane = 0; lane < OmbraKOsc::kNumLanes; ++lane) {
        // Parameters take normalised values, so a shape index is divided by the number of steps.
        // The cast makes this a float division; with integers every shape below the last step
        // would become 0.
        const float value = shape == kMixedShapes ? mixed[lane] : static_cast<float>(shape) / OmbraKOsc::kShapeSteps;
        setModuleParameter(*osc, OmbraKOsc::kFirstShape + lane, value);
        setModuleParameter(*osc, OmbraKOsc::kFirstLevel + lane, 1.0f);
    }
    renderVoices<OmbraKOsc::Voice>(state, *osc);
    state.SetLabel(shape == kMixedShapes ? "mixed shapes" : "shape " + std::to_string(shape));
}
// DenseRange includes both ends, which gives seven cases: six single shapes and the mix.
BENCHMARK(OmbraKVoices)->DenseRange(0, kMixedShapes);

// Sets colour and smoothing as normalised parameters before renderVoices starts the notes. The
// first argument is the colour index, the second turns smoothing on.
void NoiseVoices(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<NoiseOsc>(instrument, "noise");
    const int type = static_cast<int>(state.range(0));
    const bool smooth = state.range(1) != 0;
    setModuleParameter(*osc, NoiseOsc::kTypeParameter, static_cast<float>(type) / NoiseOsc::kTypeSteps);
    setModuleParameter(*osc, NoiseOsc::kSmoothParameter, smooth ? 1.0f : 0.0f);
    renderVoices<NoiseOsc::Voice>(state, *osc);
    // Indexed directly by the first argument, so the names must stay in the order of the type
    // parameter, and a new type in the argument list needs a name here too.
    static const char* const kTypes[] = { "white", "pink", "brown" };
    state.SetLabel(std::string(kTypes[type]) + (smooth ? ", smooth" : ""));
}
// ArgsProduct runs every combination: three colours, each without and with smoothing, makes six
// cases.
BENCHMARK(NoiseVoices)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } });

// One tick of the four lanes per sample, each lane's chosen output summed as an owner reads
// it; argument 0 … 7 puts every lane on that shape, 8 mixes them. Reports time per sample.
void AnalogOscillatorBankTick(benchmark::State& state)
{
    using Ysk::Z5M::AnalogOscillatorBank;
    using namespace Vudarar::Dsp;
    // One past the last valid shape index, so it can mark the mix without hiding a real shape.
    constexpr int kMixed = AnalogOscillatorBank::kNumShapes;
    constexpr int kSamplesPerIteration = 512;
    const int shape = static_cast<int>(state.range(0));
    // One shape index per lane, used only in the mixed case.
    const int mixed[AnalogOscillatorBank::kNumLanes] = { 1, 2, 4, 6 };
    AnalogOscillatorBank bank;
    bank.reset();
    for (int lane = 0; lane < AnalogOscillatorBank::kNumLanes; ++lane)
        bank.setShape(lane, shape == kMixed ? mixed[lane] : shape);
    // Builds one mask per waveform: 1.0 in the lanes that use it and 0.0 in the others. If
    // bank.waveform held {0, 1, 1, 0}, chosen[0] would be {1, 0, 0, 1} and chosen[1] {0, 1, 1, 0}.
    // The shapes do not change during the run, so the masks are made once, after the last
    // setShape.
    Float4 chosen[AnalogOscillatorBank::kNumWaveforms];
    for (int k = 0; k < AnalogOscillatorBank::kNumWaveforms; ++k)
        chosen[k] = keepWhere(bank.waveform == splatInt(k), splat(1.0f));
    // Each lane gets its own increment, so the four lanes do not run in step with each other.
    const Float4 increments { 0.0051f, 0.0077f, 0.0102f, 0.0153f };
    for (auto _ : state) {
        // Every output is multiplied by its mask and added, with no branch on the shape, so the
        // reading costs the same work in each case. Handing the sum to DoNotOptimize keeps the
        // ticks from being removed.
        Float4 sum = splat(0.0f);
        for (int n = 0; n < kSamplesPerIteration; ++n) {
            bank.tick(increments);
            for (int k = 0; k < AnalogOscillatorBank::kNumWaveforms; ++k)
                sum += chosen[k] * bank.output[k];
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts ticks, not lanes: one tick advances all four lanes and is one sample here.
    const auto samples = state.iterations() * kSamplesPerIteration;
    state.SetItemsProcessed(samples);
    // An inverted rate is elapsed time divided by the value, and scaling the value by 1e-9 turns
    // seconds into nanoseconds. With 1,000,000 samples in 0.02 s this is 0.02 / 0.001 = 20 ns per
    // sample.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(samples) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(shape == kMixed ? "mixed shapes" : "shape " + std::to_string(shape));
}
BENCHMARK(AnalogOscillatorBankTick)->DenseRange(0, Ysk::Z5M::AnalogOscillatorBank::kNumShapes);

// ---- Wavetable oscillator: one core's kernel per (interpolation, oversampling) in its all-moving
// (A) and all-settled (D) variants on a 2048-sample table; 64 voices; a voice in a crossfade;
// and the publication's wait while 64 voices render.

using Vor::Osc::WavetableList;
using Vor::Osc::WavetableOsc;
using Vudarar::Dsp::Float4;
using Vudarar::Dsp::VectorSmoother;
using Vudarar::Dsp::WavetableRenderCore;

constexpr std::uint64_t kWavetableLength = 2048;
constexpr double kNanosecondsPerSecond = 1.0e9;

// Fills a list with sine definitions, each made by its own call, and hands it out as a pointer to
// const, the form that publishWavetableList is given.
std::shared_ptr<const WavetableList> benchWavetableList(std::size_t count)
{
    auto list = std::make_shared<WavetableList>();
    for (std::size_t j = 0; j < count; ++j)
        list->push_back(makeSineDefinition(kWavetableLength));
    return list;
}

// Arguments: interpolation 0 … 2, oversample amount 0 … 2, settled (variant D) or not (A).
void WavetableKernel(benchmark::State& state)
{
    // Kept in a local for the whole run, because the core is bound to the raw pointer taken from
    // it below.
    const auto definition = makeSineDefinition(kWavetableLength);
    const int interpolation = static_cast<int>(state.range(0));
    const int amount = static_cast<int>(state.range(1));
    const bool settled = state.range(2) != 0;
    WavetableRenderCore core(WavetableRenderCore::rateCoefficientFor(kRate));
    // The kernel is picked directly instead of through a voice. The amount given here must match
    // the one that divides the increment in bind, or the pitch would not fit the oversampling.
    core.kernel = WavetableRenderCore::dispatcherFor(interpolation, amount);
    // Note 69 is 440 Hz in MIDI tuning. The increment is in cycles per rendered sample, so it
    // halves with each oversampling step: 440 / 48000 = 0.00917 at 1x and 0.00229 at 4x.
    core.bind(definition.get(), 69, 440.0f / kRate / static_cast<float>(1 << amount));
    VectorSmoother left;
    VectorSmoother right;
    VectorSmoother phase;
    for (VectorSmoother* s : { &left, &right, &phase }) {
        s->coefficient = 1.0e-9f; // moving for the whole run in variant A
        s->value = Float4 { 0.1f, 0.2f, 0.3f, 0.4f };
    }
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    // A different frequency ratio for each of the four lanes, close to 1, so that they read the
    // table at different speeds.
    const Float4 ratios { 0.9753125f, 1.0f, 1.0253125f, 1.01f };
    for (auto _ : state) {
        // Variant A sets targets that differ from the start values before every block, so the
        // smoothers have a distance to cover. Variant D never calls retarget and leaves them at
        // rest.
        if (!settled) {
            left.retarget(Float4 { 0.25f, 0.25f, 0.25f, 0.25f });
            right.retarget(Float4 { 0.25f, 0.25f, 0.25f, 0.25f });
            phase.retarget(Float4 { 0.5f, 0.5f, 0.5f, 0.5f });
        }
        core.render(outLeft.data(), outRight.data(), left, right, phase, ratios, kBlock);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // One voice's share: voices per core = 1 s / (48000 x time per sample).
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kNanosecondsPerSecond,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Without inversion the counter is seconds of audio rendered per second of CPU time, which for
    // a single voice is the number of voices one core could carry. 10.67 s of audio in 0.1 s would
    // show about 107.
    state.counters["voices_per_core"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(settled ? "D" : "A") + ", interpolation " + std::to_string(interpolation) + ", " +
                   std::to_string(1 << amount) + "x");
}
// Three interpolations, three oversampling amounts and two variants make 18 cases.
BENCHMARK(WavetableKernel)->ArgsProduct({ { 0, 1, 2 }, { 0, 1, 2 }, { 0, 1 } });

void WavetableVoices(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<WavetableOsc>(instrument, "wavetable");
    // The list is published before renderVoices starts the notes, so the voices have tables to
    // play from their first block.
    osc->publishWavetableList(benchWavetableList(4));
    renderVoices<WavetableOsc::Voice>(state, *osc);
}
BENCHMARK(WavetableVoices);

// One voice that crossfades all the time (a new index whenever a fade ends).
void WavetableVoiceInCrossfade(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<WavetableOsc>(instrument, "wavetable");
    osc->publishWavetableList(benchWavetableList(4));
    auto* voice = startNote<WavetableOsc::Voice>(*osc, 60);
    voice->trigger();
    // Only one voice renders here, so the time per sample below is that of a single voice and not
    // of 64.
    std::vector<float> left(kBlock), right(kBlock);
    std::array<float*, 2> channels { left.data(), right.data() };
    std::uint32_t step = 0;
    for (auto _ : state) {
        // The index changes only when no fade is running, so a running fade is never restarted.
        // The check happens between blocks: a fade that ends inside a block is followed by a new
        // one at the next block. Incrementing first gives the values 1, 0, 1, 0, so each request
        // differs from the one before.
        if (voice->crossfadeRemaining == 0)
            voice->setParameter(WavetableOsc::kIndexParameter, static_cast<float>(++step % 2));
        voice->render(nullptr, channels.data(), 0, kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kNanosecondsPerSecond,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(WavetableVoiceInCrossfade);

// The publication's wait for readers while another thread renders 64 voices.
void WavetablePublicationWhileRendering(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto osc = makeOscillator<WavetableOsc>(instrument, "wavetable");
    // Both lists are built before the loop and held by these locals until the function ends.
    // Replacing a list therefore never frees it, and neither building nor destruction enters the
    // measured time.
    const auto first = benchWavetableList(2);
    const auto second = benchWavetableList(2);
    osc->publishWavetableList(first);
    // The two flags connect the threads: the render thread raises running when its notes are
    // started, and the main thread raises stop when the measurement is over.
    std::atomic<bool> stop { false };
    std::atomic<bool> running { false };
    // The lambda captures locals by reference, so the thread has to be joined before this function
    // returns.
    std::thread audio([&] {
        std::vector<WavetableOsc::Voice*> voices;
        for (int i = 0; i < kVoices; ++i)
            voices.push_back(startNote<WavetableOsc::Voice>(*osc, static_cast<std::uint8_t>(36 + i)));
        std::vector<float> left(kBlock), right(kBlock);
        std::array<float*, 2> channels { left.data(), right.data() };
        // Raised only after all notes are started, so that starting them does not overlap with the
        // timed publications.
        running.store(true);
        while (!stop.load())
            for (auto* voice : voices)
                voice->render(nullptr, channels.data(), 0, kBlock);
    });
    // Waits for the render thread, since publishing without a reader would measure the cost of an
    // idle oscillator.
    while (!running.load())
        std::this_thread::yield();
    bool flip = false;
    for (auto _ : state) {
        // The first list is already published, so the first flip selects the second one. From then
        // on each call replaces the current list with the other.
        osc->publishWavetableList((flip = !flip) ? second : first);
    }
    // The flag must be set before join, because the render loop ends only when it sees it. It
    // looks once per round of 64 voices, so join can last for up to one round.
    stop.store(true);
    audio.join();
}
// Time spent waiting for another thread uses little CPU time, so the wall clock is the measure
// that includes it.
BENCHMARK(WavetablePublicationWhileRendering)->UseRealTime();

// ---- Perinth oscillator: 64 voices of each kernel (shaper x oversampling) in 512-sample
// blocks at 44.1 and 48 kHz, settled or with "SQR Level1" changed every block so that the
// level smoothers keep stepping.

using Vor::Osc::PerinthOsc;

// Arguments: high quality 0/1, oversample amount 0 … 2, rate 44100 or 48000, unsettled 0/1.
void PerinthVoices(benchmark::State& state)
{
    // Keeps its own render loop, because renderVoices assumes kRate and has no place for a
    // parameter change between blocks.
    const bool highQuality = state.range(0) != 0;
    const std::int64_t amount = state.range(1);
    const auto rate = static_cast<float>(state.range(2));
    const bool unsettled = state.range(3) != 0;
    RatedInstrument instrument(rate);
    auto osc = makeOscillator<PerinthOsc>(instrument, "perinth");
    // Quality and oversampling are set on the module before any note starts, so all voices begin
    // with the same settings.
    osc->getPerinthSettings().highQuality = highQuality;
    osc->getPerinthSettings().oversampleAmount = amount;
    std::vector<PerinthOsc::Voice*> voices;
    for (int i = 0; i < kVoices; ++i)
        voices.push_back(startNote<PerinthOsc::Voice>(*osc, static_cast<std::uint8_t>(36 + i)));
    std::vector<float> left(kBlock), right(kBlock);
    std::array<float*, 2> channels { left.data(), right.data() };
    bool high = false;
    for (auto _ : state) {
        // Alternates the level between 1.0 and 0.5 so that each block has a new target. The
        // parameter call is inside the timed loop, so the unsettled cases include its cost.
        if (unsettled) {
            high = !high;
            setModuleParameter(*osc, PerinthOsc::kSquareLevel1, high ? 1.0f : 0.5f);
        }
        for (PerinthOsc::Voice* voice : voices)
            voice->render(nullptr, channels.data(), 0, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // Uses the rate of the case: a block lasts 11.6 ms at 44.1 kHz and 10.7 ms at 48 kHz, so equal
    // work takes a smaller share of real time at the lower rate.
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / rate;
    state.SetItemsProcessed(state.iterations() * kVoices * kBlock);
    state.counters["cpu_percent_of_realtime"] =
        benchmark::Counter(audioSeconds / kPercent, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Voices one core renders in real time: 64 voices over the share of real time they take.
    state.counters["voices_per_core"] =
        benchmark::Counter(audioSeconds * kVoices, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(highQuality ? "hiq" : "standard") + ", " + std::to_string(1 << amount) + "x, " +
                   std::to_string(state.range(2)) + " Hz" + (unsettled ? ", unsettled" : ""));
}
// Two qualities, three oversampling amounts, two rates and two settling modes make 24 cases.
BENCHMARK(PerinthVoices)->ArgsProduct({ { 0, 1 }, { 0, 1, 2 }, { 44100, 48000 }, { 0, 1 } });

} // namespace

} // namespace oscillator_voices

// ------------------------------------------------------------------------------------------------
// Cost of wavetables: the FFT per transform, building the band-limited tables of one definition,
// and loading a default wavetable (128 tables of 2048 samples) from a WAV file end to end, with
// the memory that wavetable's list holds.
namespace wavetables {

namespace {

using namespace Felu::Test;
using Vudarar::Dsp::WavetableDefinition;

// A fixed seed gives the transforms the same input in each run, so timings can be compared.
constexpr unsigned kSeed = 3939u;
constexpr std::uint64_t kTableLength = 2048;
// Half the table length, the highest harmonic a cycle of 2048 samples can hold.
constexpr std::uint64_t kHarmonics = 1024;
constexpr std::size_t kDefaultTables = 128;

// Returns count random samples from -1 up to but not including 1. The generator is local, so the
// same seed and count give the same values again.
std::vector<float> noise(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = value(random);
    return values;
}

// A cycle with a falling spectrum, so every table has content.
std::vector<float> sawCycle(std::size_t length, std::size_t shift)
{
    // The modulo rotates the ramp without changing its length. With length 2048 and shift 0,
    // sample 0 is -1, sample 1024 is 0 and sample 2047 is just below 1; a shift of 16 starts at
    // -0.984.
    std::vector<float> cycle(length);
    for (std::size_t i = 0; i < length; ++i)
        cycle[i] = 2.0f * static_cast<float>((i + shift) % length) / static_cast<float>(length) - 1.0f;
    return cycle;
}

void BM_Fft(benchmark::State& state)
{
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const bool inverse = state.range(1) != 0;
    // The imaginary part takes the next seed, so it is not a copy of the real part.
    const std::vector<float> re = noise(n, kSeed), im = noise(n, kSeed + 1);
    std::vector<float> outRe(n), outIm(n);
    const auto size = Vudarar::Dsp::FftSize::of(n);
    for (auto _ : state) {
        // The transform writes to separate buffers and leaves its input as it was, so each
        // iteration works on the same data and values cannot grow from round to round.
        Vudarar::Dsp::fft(size, re.data(), im.data(), outRe.data(), outIm.data(), inverse);
        benchmark::DoNotOptimize(outRe.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_Fft)->ArgNames({ "points", "inverse" })->ArgsProduct({ { 512, 2048, 4096 }, { 0, 1 } });

void BM_BuildTables(benchmark::State& state)
{
    const bool fixedSize = state.range(0) != 0;
    WavetableDefinition definition(kTableLength, kHarmonics, 0);
    // The options and the waveform are set once before the loop, so only buildTables is timed,
    // again and again on the same definition.
    definition.setBandLimited(true, false);
    definition.setTableOptions(12, fixedSize, true, true);
    const std::vector<float> cycle = sawCycle(kTableLength, 0);
    definition.setWaveform(cycle.data(), kTableLength);
    for (auto _ : state) {
        definition.buildTables();
        benchmark::DoNotOptimize(definition.tables.data());
    }
    // A counter without flags is shown as it stands, here the number of tables after the last
    // build.
    state.counters["tables"] = static_cast<double>(definition.tables.size());
}
BENCHMARK(BM_BuildTables)->ArgName("fixedSize")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Writes a WAV file of 128 different cycles into its own temporary folder. The folder is a member,
// so the path is usable as long as the object lives, and it is declared first so that it exists
// when the constructor writes to it.
struct DefaultWavetableFile {
    TempDir dir;
    std::string path;

    DefaultWavetableFile()
    {
        std::vector<float> frames;
        // 128 * 2048 = 262,144 samples, or 1 MiB of floats, reserved at once so that appending
        // does not reallocate.
        frames.reserve(kDefaultTables * kTableLength);
        for (std::size_t table = 0; table < kDefaultTables; ++table) {
            // Each table is rotated 16 samples further than the one before. The last shift is 127
            // * 16 = 2032, still below 2048, so no two tables are equal; a table 128 would repeat
            // table 0.
            const auto cycle = sawCycle(kTableLength, table * 16);
            frames.insert(frames.end(), cycle.begin(), cycle.end());
        }
        std::string data(frames.size() * sizeof(float), '\0');
        std::memcpy(data.data(), frames.data(), data.size());
        // In a WAV header format 3 means floating-point samples. One channel of 32 bits matches
        // the raw float bytes copied above, and the two have to be changed together.
        path = dir.write("Default.wav", Riff::wave({ Riff::fmt(3, 1, 44100, 32), Riff::chunk("data", data) })).string();
    }
};

void BM_LoadDefaultWavetable(benchmark::State& state)
{
    ScopedUiThread uiThread;
    // Static, so the file is written once and then shared by both cases and by every repeated call
    // of this function.
    static DefaultWavetableFile file;
    TestInstrument instrument("{}");
    TestModule module(&instrument, "");
    const bool fixedSize = state.range(0) != 0;
    // Takes over each loaded list so that it can be freed while the clock is stopped.
    Vor::Osc::WavetableListPtr last;
    for (auto _ : state) {
        Vor::Osc::WavetableListPtr held;
        Vor::Osc::WavetableLoadSettings settings;
        settings.fixedTableSize = fixedSize;
        // The callback stores into held by reference, so held is declared before the loader and
        // outlives it. Making and destroying the loader belong to the timed part.
        Vor::Osc::WavetableLoader loader(module, [settings] { return settings; },
                                         [&held](const Vor::Osc::WavetableListPtr& list) { held = list; });
        loader.setWavetable(file.path);
        benchmark::DoNotOptimize(held.get());
        // Freeing the list and clearing the registry would otherwise count as loading time.
        state.PauseTiming();
        last = std::move(held);
        // Each round decodes and builds anew: forget the decoded sample's record and the list.
        Vor::SampleMetaDataRegistry::clearAll();
        last.reset();
        state.ResumeTiming();
    }
    // Memory of one list of this shape: every table's samples.
    Vor::Osc::WavetableLoadSettings settings;
    settings.fixedTableSize = fixedSize;
    // Loads once more outside the loop, because the timed rounds have already released their lists
    // and the counters need one to inspect.
    Vor::Osc::WavetableLoader loader(module, [settings] { return settings; },
                                     [&last](const Vor::Osc::WavetableListPtr& list) { last = list; });
    loader.setWavetable(file.path);
    double bytes = 0.0, tables = 0.0;
    // If no list was delivered, both counters stay at 0.
    if (last) {
        for (const auto& definition : *last) {
            tables += static_cast<double>(definition->tables.size());
            // Adds only the samples, length times four bytes for each table, and leaves out the
            // objects and pointers around them.
            for (const auto& table : definition->tables)
                bytes += static_cast<double>(table->length * sizeof(float));
        }
    }
    state.counters["tableBytes"] = bytes;
    state.counters["tables"] = tables;
    last.reset();
    // The registry outlives this call, so it is cleared again; otherwise the next case would start
    // with the record of this last load.
    Vor::SampleMetaDataRegistry::clearAll();
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_LoadDefaultWavetable)->ArgName("fixedSize")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace wavetables

// Cost of convolution: the library's engines and pitch shifter, and the engine's convolver effect.
// Run: build/bench/convolution_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/ReferenceOverlapSave.h"
#include "dsp/blocks/spectral/FftPlanCache.h"
#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/FFTConvolver.h"
#include "dsp/convolution/PhaseVocoderPitchShifter.h"
#include "dsp/convolution/TwoStageConvolver.h"
#include "engine/modules/convolution/MultiThreadedTwoStageConvolver.h"
#include "engine/modules/effects/convolver/ConvolverEffect.h"
#include "engine/modules/effects/convolver/ConvolverEffectVoice.h"
#include "tests/support/MemoryImpulseSource.h"
#include "tests/support/RatedInstrument.h"
#include "tests/support/TestModules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <picojson.h>
#include <random>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Convolution engines and the pitch shifter: share of one core at 44.1 kHz, against a plain
// uniformly partitioned overlap-save convolution on the same FFTW plans.
namespace convolution_engines {

namespace {

// Kept as a double because impulse lengths, budgets and core shares are calculated from it.
constexpr double kSampleRate = 44100.0;
constexpr std::size_t kDefaultHead = 128;
// One tail period is 64 heads and lasts 8192 / 44100 = 185.8 ms.
constexpr std::size_t kDefaultTail = 8192;
constexpr unsigned kSeed = 77;

// Noise under an exponential envelope that falls to one millionth (-120 dB) at the end: halfway
// through, the factor is 1e-3. The fixed seed gives every row and run with the same length the
// same impulse.
std::vector<float> decayingNoise(std::size_t length)
{
    std::mt19937 random(kSeed);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    std::vector<float> out(length);
    const double decay = std::log(1e-6) / static_cast<double>(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = noise(random) * static_cast<float>(std::exp(decay * static_cast<double>(i)));
    return out;
}

// Seeded differently from the impulse, so the input is not the same random sequence as the
// response it is convolved with.
std::vector<float> inputNoise(std::size_t length)
{
    std::mt19937 random(kSeed + 1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> out(length);
    for (auto& sample : out)
        sample = value(random);
    return out;
}

// Reports how much of one core the processing would take in real time. `samplesPerIteration` must
// be the audio length one iteration handles, or the share is scaled wrongly.
void reportCoreShare(benchmark::State& state, std::size_t samplesPerIteration)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samplesPerIteration));
    // Seconds per iteration over audio seconds per iteration, averaged by the framework.
    state.counters["core%"] = benchmark::Counter(static_cast<double>(samplesPerIteration) / (100.0 * kSampleRate),
                                                 benchmark::Counter::kIsIterationInvariantRate
                                                     | benchmark::Counter::kInvert);
}

void BM_FFTConvolver(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(1));
    // The first argument is in seconds: 2 gives 88200 samples and 5 gives 220500.
    const auto ir = decayingNoise(static_cast<std::size_t>(state.range(0) * kSampleRate));
    fftconvolver::FFTConvolver engine;
    // The partition size equals the number of samples passed per call, so each call delivers one
    // full partition and the cost does not vary with partly filled ones.
    engine.init(block, ir.data(), ir.size());
    auto in = inputNoise(block);
    std::vector<float> out(block);
    for (auto _ : state) {
        engine.process(in.data(), out.data(), block);
        benchmark::DoNotOptimize(out.data());
    }
    reportCoreShare(state, block);
}

void BM_ReferenceOverlapSave(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(1));
    const auto ir = decayingNoise(static_cast<std::size_t>(state.range(0) * kSampleRate));
    // Gets the same impulse, input and block sizes as BM_FFTConvolver, since both draw from the
    // same seeds. Rows with equal arguments can be compared directly.
    Felu::Bench::ReferenceOverlapSave engine(block, ir);
    auto in = inputNoise(block);
    std::vector<float> out(block);
    for (auto _ : state) {
        engine.process(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    reportCoreShare(state, block);
}

// One iteration is one tail period of host buffers; the worst buffer on the calling thread is kept.
template <typename Engine>
void runTwoStage(benchmark::State& state, Engine& engine)
{
    // The buffer size must divide 8192, or the last call of a period would read and write past the
    // end of the vectors. The registered sizes do: 32 makes 256 calls per iteration and 512 makes
    // 16.
    const auto buffer = static_cast<std::size_t>(state.range(0));
    const auto in = inputNoise(kDefaultTail);
    std::vector<float> out(kDefaultTail);
    // Declared outside the loop, so it is the maximum over all iterations and not an average.
    double worst = 0.0;
    for (auto _ : state) {
        for (std::size_t done = 0; done < kDefaultTail; done += buffer) {
            // Each buffer is timed on its own because the tail's work falls on particular buffers,
            // which the mean over a period would hide. The clock reads add a little to the row,
            // most at 32 samples, where there are 256 pairs per iteration.
            const auto start = std::chrono::steady_clock::now();
            engine.process(in.data() + done, out.data() + done, buffer);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
        }
        benchmark::DoNotOptimize(out.data());
    }
    // A plain value without rate flags, so it is shown as measured. It is wall time and includes
    // any interruption of the thread.
    state.counters["worst_us"] = worst;
    // The time the host allows for one buffer: 128 samples give 2902 µs and 32 give 726 µs. A
    // worst_us above it means that a buffer would have missed its deadline.
    state.counters["budget_us"] = 1e6 * static_cast<double>(buffer) / kSampleRate;
    reportCoreShare(state, kDefaultTail);
}

void BM_TwoStageFFTHead(benchmark::State& state)
{
    const auto ir = decayingNoise(static_cast<std::size_t>(5 * kSampleRate));
    fftconvolver::TwoStageConvolver<fftconvolver::FFTConvolver> engine;
    // Uses the same sizes and impulse as the threaded row below, so the difference in worst_us
    // shows what moving the tail to a worker gains.
    engine.init(kDefaultHead, kDefaultTail, ir.data(), ir.size());
    runTwoStage(state, engine);
}

void BM_ThreadedTwoStageFFTHead(benchmark::State& state)
{
    const auto ir = decayingNoise(static_cast<std::size_t>(5 * kSampleRate));
    fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::FFTConvolver>::Options options;
    // With waiting switched off, a late tail does not show up as a longer buffer time, so
    // late_periods has to be read next to worst_us.
    options.waitWhenLate = false;
    fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::FFTConvolver> engine(std::move(options));
    engine.init(kDefaultHead, kDefaultTail, ir.data(), ir.size());
    // Periods follow each other without pause here, whereas a host would spread each over 185.8
    // ms. The worker therefore has far less time per period than in real playback, which matters
    // when judging late_periods.
    runTwoStage(state, engine);
    state.counters["late_periods"] = static_cast<double>(engine.latePeriods());
    // Counters hold numbers only, so the flag is reported as 1 or 0.
    state.counters["realtime"] = engine.realTimeScheduling() ? 1.0 : 0.0;
}

void BM_TwoStageDirectHead(benchmark::State& state)
{
    // The impulse is 2 seconds here and 5 in the FFT-head rows, so the core shares are not
    // directly comparable.
    const auto ir = decayingNoise(static_cast<std::size_t>(2 * kSampleRate));
    fftconvolver::TwoStageConvolver<fftconvolver::DirectConvolver> engine;
    engine.init(kDefaultHead, kDefaultTail, ir.data(), ir.size());
    runTwoStage(state, engine);
}

// The far tail's job alone (what the worker runs once per period), against its deadline.
void BM_TailJob(benchmark::State& state)
{
    const auto ir = decayingNoise(static_cast<std::size_t>(5 * kSampleRate));
    fftconvolver::FFTConvolver tail;
    // Skips the first two tail periods, 16384 samples, leaving 220500 - 16384 = 204116 for this
    // engine. The impulse must be longer than the skipped part, since the unsigned subtraction
    // would otherwise wrap.
    tail.init(kDefaultTail, ir.data() + 2 * kDefaultTail, ir.size() - 2 * kDefaultTail);
    const auto in = inputNoise(kDefaultTail);
    std::vector<float> out(kDefaultTail);
    for (auto _ : state) {
        tail.process(in.data(), out.data(), kDefaultTail);
        benchmark::DoNotOptimize(out.data());
    }
    // The job has to finish within one tail period, 185.8 ms, so the row's time can be read
    // directly against this value.
    state.counters["deadline_ms"] = 1e3 * static_cast<double>(kDefaultTail) / kSampleRate;
    reportCoreShare(state, kDefaultTail);
}

void BM_PitchShifter(benchmark::State& state)
{
    // One second of audio at kSampleRate, so the core share is simply the time of one pass as a
    // percentage of a second.
    constexpr std::size_t kLength = 44100;
    auto shifter = std::make_unique<fftconvolver::PhaseVocoderPitchShifter>();
    shifter->init(1024, 32);
    auto buffer = inputNoise(kLength);
    for (auto _ : state) {
        // The buffer is both input and output and is not refilled, so each pass shifts the
        // previous result up by 1.25 again.
        shifter->process(static_cast<int64_t>(kLength), buffer.data(), buffer.data(), 1.25f);
        benchmark::DoNotOptimize(buffer.data());
    }
    reportCoreShare(state, kLength);
}

} // namespace

// The first list is the impulse length in seconds and the second the block size, which gives eight
// rows. The order has to match range(0) and range(1) in the function.
BENCHMARK(BM_FFTConvolver)->ArgsProduct({{2, 5}, {64, 128, 256, 512}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceOverlapSave)->ArgsProduct({{2, 5}, {64, 128, 256, 512}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoStageFFTHead)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
// Measured by wall clock, so time the calling thread spends waiting also counts. The worker's own
// CPU time is not added, which means core% describes the calling thread only.
BENCHMARK(BM_ThreadedTwoStageFFTHead)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs only at 128, where the host buffer equals the head size.
BENCHMARK(BM_TwoStageDirectHead)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TailJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchShifter)->Unit(benchmark::kMillisecond);

} // namespace convolution_engines

// ------------------------------------------------------------------------------------------------
// Cost of the convolver effect: one voice with both slots stereo (four convolution paths) per
// engine, impulse length and host block; the two-stage engine's worst block; impulse preparation;
// one engine-pair exchange; a plain overlap-save convolution of the same four paths as the
// reference. Percent of one core at 44.1 kHz.
namespace convolver_effect {

namespace {

// A float in this namespace, as the instrument, the impulses and the shaping take it; the engine
// rows above have their own double.
constexpr float kSampleRate = 44100.0f;
constexpr unsigned kSeed = 59;
// Both impulses, each with a left and a right channel.
constexpr std::size_t kTrueStereoPaths = 4;

// Both channels share one envelope that falls to 1e-4 (-80 dB) but take alternating draws from one
// generator, so they differ. The generator is seeded anew on each call, so equal lengths give
// identical impulses.
Felu::Test::MemoryImpulse decayingStereoNoise(double seconds)
{
    std::mt19937 random(kSeed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    const auto length = static_cast<std::size_t>(seconds * kSampleRate);
    const double decay = std::log(1e-4) / static_cast<double>(length);
    Felu::Test::MemoryImpulse impulse;
    impulse.sampleRate = kSampleRate;
    impulse.left.resize(length);
    impulse.right.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto level = static_cast<float>(std::exp(decay * static_cast<double>(i)));
        impulse.left[i] = noise(random) * level;
        impulse.right[i] = noise(random) * level;
    }
    return impulse;
}

void reportCoreShare(benchmark::State& state, std::size_t samplesPerIteration)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samplesPerIteration));
    // The same formula as in the engine rows, so percentages from both groups can be compared.
    state.counters["core%"] = benchmark::Counter(static_cast<double>(samplesPerIteration) / (100.0 * kSampleRate),
                                                 benchmark::Counter::kIsIterationInvariantRate
                                                     | benchmark::Counter::kInvert);
}

struct ConvolverBenchRig {
    // Settings are applied before start(), the source is attached before any path is set, and the
    // paths come last, once the voices exist. `source` is declared last but has its initialiser,
    // so it is ready when the body runs.
    ConvolverBenchRig(const std::string& settingsJson, double seconds) : instrument(kSampleRate)
    {
        effect.reset(new Vor::ConvolverEffect(&instrument, "conv"));
        source->add("impulses/A.mvcs", decayingStereoNoise(seconds));
        // With the same length and seed, B has the same samples as A. Both slots are still loaded
        // under separate names.
        source->add("impulses/B.mvcs", decayingStereoNoise(seconds));
        effect->setImpulseSource(source);
        picojson::value settings;
        picojson::parse(settings, settingsJson);
        effect->getSettings()->setState(settings);
        effect->start();
        effect->assignProcessingLevel(VorPlugin::kGlobalLevel);
        // The voice manager is rebuilt after the settings and level are in place, and only then
        // are the voices restarted.
        effect->recreateVoiceManager();
        effect->restartVoices(false, true);
        effect->setImpulsePath(0, "impulses/A.mvcs");
        effect->setImpulsePath(1, "impulses/B.mvcs");
    }

    // Declared before the effect so that it outlives it, since the effect is constructed with a
    // pointer to this instrument.
    Felu::Test::RatedInstrument instrument;
    Felu::Test::ModuleHandle<Vor::ConvolverEffect> effect;
    std::shared_ptr<Felu::Test::MemoryImpulseSource> source = std::make_shared<Felu::Test::MemoryImpulseSource>();
};

// Indexed by the first benchmark argument, so reordering the entries changes what the registered
// rows measure.
const char* const kEngineSettings[] = {
    "{}", // two stages, tail on a worker thread
    "{\"useTwoStagesConvolver\":false}", // one uniformly partitioned FFT engine per path
    "{\"useBackgroundThread\":false}", // two stages, tail on the audio thread
};

// Args: engine settings, impulse seconds, host block.
void BM_ConvolverTrueStereo(benchmark::State& state)
{
    ConvolverBenchRig rig(kEngineSettings[state.range(0)], static_cast<double>(state.range(1)));
    const auto block = static_cast<int>(state.range(2));
    std::mt19937 random(kSeed + 1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    double worst = 0.0;
    for (auto _ : state) {
        // The render writes into its input buffers, so fresh noise is drawn for every block with
        // the clock stopped. Otherwise the convolver would be fed its own output.
        state.PauseTiming();
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = value(random);
            right[i] = value(random);
        }
        float* channels[2] = { left.data(), right.data() };
        state.ResumeTiming();
        // A separate clock surrounds the render alone, so worst_us contains neither the refill nor
        // the pausing and resuming of the benchmark timer.
        const auto begin = std::chrono::steady_clock::now();
        rig.effect->renderSubBlockReplacing(channels, channels, 0, block);
        worst = std::max(worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["worst_us"] = worst;
    reportCoreShare(state, static_cast<std::size_t>(block));
}

// The reference for BM_ConvolverTrueStereo: the same four paths (both impulses, both channels)
// through plain overlap-save engines whose partitions are the host block. Args: seconds, block.
void BM_ReferenceTrueStereo(benchmark::State& state)
{
    // The arguments are seconds and then block here, while BM_ConvolverTrueStereo has the engine
    // settings in front of them.
    const auto block = static_cast<std::size_t>(state.range(1));
    const Felu::Test::MemoryImpulse impulse = decayingStereoNoise(static_cast<double>(state.range(0)));
    std::vector<Felu::Bench::ReferenceOverlapSave> paths;
    // Even paths use the left impulse channel and odd ones the right. One impulse serves both
    // slots, which matches the rig, where A and B hold the same samples.
    for (std::size_t path = 0; path < kTrueStereoPaths; ++path)
        paths.emplace_back(block, path % 2 == 0 ? impulse.left : impulse.right);
    // The seed and the order of draws are those of BM_ConvolverTrueStereo, so both get the same
    // input for the same block size.
    std::mt19937 random(kSeed + 1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> left(block), right(block), outLeft(block), outRight(block), wet(block);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < block; ++i) {
            left[i] = value(random);
            right[i] = value(random);
        }
        state.ResumeTiming();
        // The outputs are accumulated with += below, so they have to be cleared for each block.
        std::fill(outLeft.begin(), outLeft.end(), 0.0f);
        std::fill(outRight.begin(), outRight.end(), 0.0f);
        for (std::size_t path = 0; path < paths.size(); ++path) {
            // Paths 0 and 1 take the left input and 2 and 3 the right, while even paths add to the
            // left output and odd ones to the right. Path 2, for example, runs right input through
            // the left impulse channel into the left output.
            paths[path].process(path < 2 ? left.data() : right.data(), wet.data());
            std::vector<float>& out = path % 2 == 0 ? outLeft : outRight;
            for (std::size_t i = 0; i < block; ++i)
                out[i] += wet[i];
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    reportCoreShare(state, block);
}

// Args: impulse seconds, stretch value (0.5: ×1, 1: ×4), pitch preservation.
void BM_ConvolverPreparation(benchmark::State& state)
{
    Felu::Test::MemoryImpulseSource source;
    source.add("impulses/A.mvcs", decayingStereoNoise(static_cast<double>(state.range(0))));
    Vor::ImpulseShaping shaping;
    shaping.sampleRate = kSampleRate;
    // The argument names the stretch factor, not the value: 1 selects 0.5 and anything else
    // selects 1.0.
    shaping.stretchValue = state.range(1) == 1 ? 0.5f : 1.0f;
    shaping.pitchPreservingStretch = state.range(2) != 0;
    for (auto _ : state) {
        // A new object on each pass means nothing prepared earlier can be reused; its construction
        // and destruction are timed as well.
        Vor::ConvolverImpulse impulse;
        impulse.prepare("impulses/A.mvcs", &source, shaping);
        benchmark::DoNotOptimize(impulse.getLength());
    }
}

// One engine-pair exchange on the changing thread, with the render idle (default threaded engines).
void BM_ConvolverChangeImpulse(benchmark::State& state)
{
    ConvolverBenchRig rig("{}", static_cast<double>(state.range(0)));
    // The already prepared impulse of slot 0 is handed back on every iteration, so the loop
    // excludes loading and shaping.
    const Vor::ConvolverEffect::Impulse impulse = rig.effect->getImpulse(0);
    // Held until the function returns, because the voice pointer taken from it is used throughout
    // the loop.
    Vudarar::VoiceManagerLease lease(rig.effect.get());
    auto* voice = dynamic_cast<Vor::ConvolverEffect::VoiceWithChangeableImpulse*>(lease->getPooledVoice(0));
    for (auto _ : state)
        voice->changeImpulse(0, impulse);
}

} // namespace

// Sixteen rows: the first two engine settings, two lengths and four blocks. CPU time is that of
// the benchmark thread, so for setting 0 the worker's share is not part of core%.
BENCHMARK(BM_ConvolverTrueStereo)
    ->ArgsProduct({ { 0, 1 }, { 2, 5 }, { 64, 128, 256, 512 } })
    ->Unit(benchmark::kMicrosecond);
// The engine with its tail on the audio thread runs only with the 5-second impulse, but also at 32
// samples, the smallest block and tightest deadline.
BENCHMARK(BM_ConvolverTrueStereo)
    ->ArgsProduct({ { 2 }, { 5 }, { 32, 64, 128, 256, 512 } })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceTrueStereo)->ArgsProduct({ { 2, 5 }, { 64, 128, 256, 512 } })->Unit(benchmark::kMicrosecond);
// The iteration count is fixed at two, since each pass prepares a complete impulse of up to 10
// seconds.
BENCHMARK(BM_ConvolverPreparation)
    ->ArgsProduct({ { 2, 10 }, { 1, 4 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ConvolverChangeImpulse)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace convolver_effect
